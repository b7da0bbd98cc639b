# Drives the qel_pak tool through create, list and extract, and checks that
# a failure gives a non-zero exit status. Run with -DPAK=<tool> -DWORK=<folder>.
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/in/a.txt" "abc")
file(WRITE "${WORK}/in/Sub/b.bin" "12345")

function(run expected_status)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL expected_status)
        message(FATAL_ERROR "${ARGN}: exit status ${status}, expected ${expected_status}")
    endif()
    set(output "${out}" PARENT_SCOPE)
    set(errors "${err}" PARENT_SCOPE)
endfunction()

# A failure exits with 1 and says why on standard error.
function(fails_saying reason)
    run(1 ${ARGN})
    string(FIND "${errors}" "${reason}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${ARGN}: said \"${errors}\", expected it to mention \"${reason}\"")
    endif()
endfunction()

run(0 "${PAK}" create "${WORK}/in" "${WORK}/x.pak")
file(SIZE "${WORK}/x.pak" size)
if(NOT size EQUAL 82)
    message(FATAL_ERROR "pack of ${size} bytes, expected 82")
endif()

run(0 "${PAK}" list "${WORK}/x.pak")
if(NOT output STREQUAL "5\tSub/b.bin\n3\ta.txt\n")
    message(FATAL_ERROR "unexpected listing: ${output}")
endif()

run(0 "${PAK}" extract "${WORK}/x.pak" "${WORK}/out")
file(READ "${WORK}/out/Sub/b.bin" body)
if(NOT body STREQUAL "12345")
    message(FATAL_ERROR "extracted ${body}")
endif()

run(0 "${PAK}" --help)
string(FIND "${output}" "usage: qel_pak create" at)
if(at EQUAL -1)
    message(FATAL_ERROR "--help printed: ${output}")
endif()
run(2 "${PAK}")
run(2 "${PAK}" unknown "${WORK}/x.pak")

fails_saying("is not a pack" "${PAK}" list "${WORK}/in/a.txt")
fails_saying("does not exist" "${PAK}" list "${WORK}/nothing.pak")
fails_saying("does not exist" "${PAK}" extract "${WORK}/nothing.pak" "${WORK}/out2")
fails_saying("does not exist" "${PAK}" create "${WORK}/missing" "${WORK}/y.pak")
# Into a folder that does not exist: refused, and no folder is made.
fails_saying("does not exist" "${PAK}" create "${WORK}/in" "${WORK}/no/such/y.pak")
if(EXISTS "${WORK}/no")
    message(FATAL_ERROR "create made the missing folder")
endif()
# An entry that cannot be written is named.
file(MAKE_DIRECTORY "${WORK}/blocked/a.txt")
fails_saying("entry a.txt could not be written" "${PAK}" extract "${WORK}/x.pak" "${WORK}/blocked")
file(REMOVE_RECURSE "${WORK}")

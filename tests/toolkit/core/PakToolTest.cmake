# Drives the qel_pak tool through create, list and extract, and checks that
# a failure gives a non-zero exit status. Run with -DPAK=<tool> -DWORK=<folder>.
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/in/a.txt" "abc")
file(WRITE "${WORK}/in/Sub/b.bin" "12345")

function(run expected_status)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_QUIET)
    if(NOT status EQUAL expected_status)
        message(FATAL_ERROR "${ARGN}: exit status ${status}, expected ${expected_status}")
    endif()
    set(output "${out}" PARENT_SCOPE)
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

run(1 "${PAK}" list "${WORK}/in/a.txt")
run(1 "${PAK}" create "${WORK}/missing" "${WORK}/y.pak")
run(2 "${PAK}" unknown "${WORK}/x.pak")
file(REMOVE_RECURSE "${WORK}")

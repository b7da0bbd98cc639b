# The built pack holds the four faces under the names the product context
# asks for. Run with -DPAK=<qel_pak> -DPACK=<Qel3.pak>.
execute_process(COMMAND "${PAK}" list "${PACK}" RESULT_VARIABLE status OUTPUT_VARIABLE listing)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "qel_pak list ${PACK}: exit status ${status}")
endif()
foreach(face Regular Bold Light Italic)
    if(NOT listing MATCHES "[0-9]+\tFonts/Roboto/Roboto-${face}\\.ttf\n")
        message(FATAL_ERROR "Fonts/Roboto/Roboto-${face}.ttf missing from the pack:\n${listing}")
    endif()
endforeach()

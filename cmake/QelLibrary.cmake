# qel_add_library(<name> [OPTIMISED] [NO_JUCE] SOURCES <file>...
#                 [PUBLIC <library>...] [PRIVATE <library>...])
#
# One static library of ours, set up in one place: the source root as the
# include root (every include names its folder: "toolkit/core/Timer.h"), our
# warnings, and the precompiled header that fits its flags.
#   OPTIMISED  inner loops written for the vectoriser: -O3 outside Debug. GCC
#              ignores a precompiled header made at another optimisation, so
#              such a library makes its own.
#   NO_JUCE    the library uses no JUCE header: its precompiled header holds
#              the standard headers alone.
function(qel_add_library name)
    cmake_parse_arguments(LIB "OPTIMISED;NO_JUCE" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    if(NOT LIB_SOURCES)
        message(FATAL_ERROR "qel_add_library(${name}) needs SOURCES")
    endif()
    add_library(${name} STATIC ${LIB_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${LIB_PUBLIC} PRIVATE ${LIB_PRIVATE} qel_warnings)

    if(LIB_NO_JUCE)
        set(headers ${QEL_PCH_STD})
    else()
        set(headers ${QEL_PCH_STD} ${QEL_PCH_JUCE})
    endif()
    if(LIB_OPTIMISED)
        target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
        target_precompile_headers(${name} PRIVATE ${headers})
    elseif(LIB_NO_JUCE)
        target_precompile_headers(${name} PRIVATE ${headers})
    else()
        qel_reuse_pch(qel_pch_juce ${name})
    endif()
endfunction()

# Precompiled headers. Every source file of ours would otherwise parse 50k to
# 130k lines of JUCE, standard and GoogleTest headers on its own. A header is
# precompiled once per set of compile flags and reused by every target that
# shares those flags (GCC ignores a precompiled header made with other
# definitions or optimisation, so targets with their own flags get their own).

set(QEL_PCH_STD <algorithm> <array> <atomic> <cmath> <complex> <cstdint> <cstring>
    <functional> <map> <memory> <mutex> <string> <thread> <vector>)
set(QEL_PCH_JUCE
    <juce_core/juce_core.h> <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h> <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h> <juce_audio_devices/juce_audio_devices.h>
    <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h>
    <juce_gui_extra/juce_gui_extra.h> <juce_audio_processors/juce_audio_processors.h>)
set(QEL_PCH_GTEST <gtest/gtest.h>)

set(QEL_PCH_EMPTY_SOURCE "${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp")

# qel_pch_source(<name> [FOR_EXECUTABLES] HEADERS <header>... LINK <library>...)
# An object library that only makes a precompiled header for the flags its
# links give: position-independent code for libraries, or for executables
# (GCC refuses a header made with -fPIC in a -fPIE compilation).
function(qel_pch_source name)
    cmake_parse_arguments(PCH "FOR_EXECUTABLES" "" "HEADERS;LINK" ${ARGN})
    add_library(${name} OBJECT ${QEL_PCH_EMPTY_SOURCE})
    if(PCH_FOR_EXECUTABLES)
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_compile_options(${name} PRIVATE -fPIE)
    endif()
    target_link_libraries(${name} PRIVATE ${PCH_LINK})
    target_precompile_headers(${name} PRIVATE ${PCH_HEADERS})
endfunction()

# qel_reuse_pch(<pch source> <target>...): the targets compile with the
# source's precompiled header; their flags must be the source's.
function(qel_reuse_pch source)
    foreach(target ${ARGN})
        target_precompile_headers(${target} REUSE_FROM ${source})
    endforeach()
endfunction()

# Our JUCE libraries at the default optimisation.
qel_pch_source(qel_pch_juce HEADERS ${QEL_PCH_STD} ${QEL_PCH_JUCE} LINK qel_juce_headers qel_warnings)

# The targets defined in a folder and the folders below it.
function(qel_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        qel_targets_below(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every executable below a folder the precompiled header that fits its
# flags: <juce source> for those that link JUCE (qel_juce), <plain source> for
# the others. Libraries get theirs in qel_add_library. Left alone: targets
# that turn precompiled headers off, and those with an optimisation level of
# their own or a sanitizer of their own (GCC ignores a header made with
# other code generation).
function(qel_apply_pch dir juce_source plain_source)
    qel_targets_below(${dir} targets)
    foreach(target ${targets})
        get_target_property(target_type ${target} TYPE)
        if(NOT target_type STREQUAL "EXECUTABLE")
            continue()
        endif()
        get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
        get_target_property(options ${target} COMPILE_OPTIONS)
        if(disabled OR options MATCHES "(^|;)-(O|fsanitize)")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        if(NOT sources)
            continue()
        endif()
        get_target_property(links ${target} LINK_LIBRARIES)
        if("qel_juce" IN_LIST links)
            qel_reuse_pch(${juce_source} ${target})
        else()
            qel_reuse_pch(${plain_source} ${target})
        endif()
    endforeach()
endfunction()

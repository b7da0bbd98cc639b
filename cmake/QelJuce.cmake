# JUCE is compiled exactly once for every non-plug-in binary: `qel_juce` is a
# static library holding the modules, and `qel_juce_headers` carries only its
# include folders and definitions so that our own libraries can use JUCE
# without each of them pulling in a second copy of the module sources.
# Plug-in targets compile their own JUCE (with the plug-in client module) and
# link our libraries, never `qel_juce`.

find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

# Settings shared by every copy of JUCE in the project (the static library and
# each plug-in), so that our libraries see one consistent configuration.
set(QEL_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

set(QEL_JUCE_MODULES
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_devices
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_dsp
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_opengl)

add_library(qel_juce STATIC)
target_link_libraries(qel_juce
    PRIVATE ${QEL_JUCE_MODULES}
    PUBLIC juce::juce_recommended_config_flags
           juce::juce_recommended_lto_flags
           ZLIB::ZLIB PNG::PNG JPEG::JPEG)
# The tests host our plug-ins the way a DAW does, so this copy of JUCE also
# holds VST3 and VST2 hosting (VST2 over the fst headers of plugin/vst2).
target_compile_definitions(qel_juce
    PUBLIC ${QEL_JUCE_DEFINITIONS} JUCE_STANDALONE_APPLICATION=1
           JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_VST=1
    INTERFACE $<TARGET_PROPERTY:qel_juce,COMPILE_DEFINITIONS>)
target_include_directories(qel_juce PRIVATE
    ${PROJECT_SOURCE_DIR}/plugin/vst2
    ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
# The fst headers mark their guesses with #warning.
target_compile_options(qel_juce PRIVATE -Wno-cpp)
target_include_directories(qel_juce
    INTERFACE $<TARGET_PROPERTY:qel_juce,INCLUDE_DIRECTORIES>)
set_target_properties(qel_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# What a library of ours links to use JUCE: the module headers and the
# definitions every copy of JUCE in the project shares, nothing else, so that
# the plug-in (which compiles its own JUCE) can link our libraries the
# ordinary way. A program or test built from our libraries gets the static
# JUCE through it, after all of them whatever order it lists them in; a
# target that sets QEL_COMPILES_JUCE (the plug-in and its formats) does not.
set(QEL_JUCE_MODULE_NAMES)
foreach(module ${QEL_JUCE_MODULES})
    string(REPLACE "juce::" "" name "${module}")
    list(APPEND QEL_JUCE_MODULE_NAMES ${name})
endforeach()
list(TRANSFORM QEL_JUCE_MODULE_NAMES PREPEND "JUCE_MODULE_AVAILABLE_" OUTPUT_VARIABLE available)
list(TRANSFORM available APPEND "=1")

add_library(qel_juce_headers INTERFACE)
target_include_directories(qel_juce_headers SYSTEM INTERFACE ${JUCE_MODULES_DIR})
target_compile_definitions(qel_juce_headers INTERFACE
    ${QEL_JUCE_DEFINITIONS}
    ${available}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    LINUX=1
    $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>)
target_link_libraries(qel_juce_headers INTERFACE
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:QEL_COMPILES_JUCE>>>:qel_juce>)

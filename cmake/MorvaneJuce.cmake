# The JUCE modules and the processor code, compiled once into one static library that the two
# programs and the tests link. The JUCE modules are linked privately (so their sources are not
# compiled again by every consumer) and their include paths and definitions are passed on.

set(MORVANE_JUCE_DEFINITIONS
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_FLAC=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_APP_CONFIG_HEADER="${CMAKE_SOURCE_DIR}/cmake/MorvaneJuceConfig.h")

add_library(morvane_juce STATIC)
target_link_libraries(morvane_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
    PUBLIC
        juce::juce_recommended_config_flags)
target_compile_definitions(morvane_juce PUBLIC ${MORVANE_JUCE_DEFINITIONS})
target_include_directories(morvane_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:morvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(morvane_juce INTERFACE
    $<TARGET_PROPERTY:morvane_juce,COMPILE_DEFINITIONS>)
# JUCE's own system libraries (X11 and friends are loaded at run time; these are linked).
find_package(PkgConfig REQUIRED)
pkg_check_modules(MORVANE_LINUX_DEPS REQUIRED IMPORTED_TARGET alsa jack freetype2 fontconfig libpng libjpeg zlib)
target_link_libraries(morvane_juce PUBLIC PkgConfig::MORVANE_LINUX_DEPS dl pthread rt)

file(GLOB MORVANE_PROCESSOR_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/processor/*.cpp)
list(REMOVE_ITEM MORVANE_PROCESSOR_SOURCES ${CMAKE_SOURCE_DIR}/processor/SynthTables.cpp)
file(GLOB MORVANE_EDITOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/editor/*.cpp)

add_library(morvane_core STATIC ${MORVANE_PROCESSOR_SOURCES} ${MORVANE_EDITOR_SOURCES})
target_include_directories(morvane_core PUBLIC ${CMAKE_SOURCE_DIR}/processor ${CMAKE_SOURCE_DIR}/editor)
target_link_libraries(morvane_core PUBLIC morvane_dsp morvane_juce)
# Every XML text from outside is tokenized by expat before anything of JUCE reads it.
pkg_check_modules(MORVANE_EXPAT REQUIRED IMPORTED_TARGET expat)
target_link_libraries(morvane_core PRIVATE PkgConfig::MORVANE_EXPAT)
# JSON from outside is read by nlohmann's reader, whose events build the values JUCE's reader would;
# JUCE's reader sees only the texts it refuses, within bounds on their bytes.
find_package(nlohmann_json 3.10 REQUIRED)
target_link_libraries(morvane_core PRIVATE nlohmann_json::nlohmann_json)

include(${CMAKE_CURRENT_LIST_DIR}/MorvaneResources.cmake)

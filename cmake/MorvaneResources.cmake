# The embedded files: every file below resources/ (factory presets, UI geometry, images) becomes
# one constant of the namespace EmbeddedResources, named from its file name by JUCE's binary-data
# generator (dots and spaces to "_", other characters dropped, "_" before a leading digit) and
# found by the 31-multiplier hash of that name. Files go in in byte order of their file names, so
# the list of identifiers follows that order too.

file(GLOB_RECURSE MORVANE_RESOURCE_FILES CONFIGURE_DEPENDS
    LIST_DIRECTORIES false ${CMAKE_SOURCE_DIR}/resources/*)

set(MORVANE_RESOURCE_KEYS)
foreach(path IN LISTS MORVANE_RESOURCE_FILES)
    get_filename_component(name "${path}" NAME)
    if(name MATCHES "^\\.")
        continue() # editor and system droppings (".DS_Store", swap files) are not resources
    endif()
    list(APPEND MORVANE_RESOURCE_KEYS "${name}|${path}")
endforeach()
list(SORT MORVANE_RESOURCE_KEYS COMPARE STRING)

set(MORVANE_RESOURCE_SOURCES)
foreach(key IN LISTS MORVANE_RESOURCE_KEYS)
    string(FIND "${key}" "|" bar)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${key}" ${start} -1 path)
    list(APPEND MORVANE_RESOURCE_SOURCES "${path}")
endforeach()

# JUCE's generator only reruns when its file list is rewritten; the list is rewritten at every
# configure, and a changed resource file makes the build configure again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MORVANE_RESOURCE_SOURCES})

juce_add_binary_data(morvane_resources
    NAMESPACE EmbeddedResources
    HEADER_NAME EmbeddedResourcesData.h
    SOURCES ${MORVANE_RESOURCE_SOURCES})

target_link_libraries(morvane_core PUBLIC morvane_resources)

# A tool that renders a preset to a WAV file, to listen to and measure the presets.
if(NOT TARGET render_preset)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tools/render ${CMAKE_BINARY_DIR}/tools/render)
endif()

# Checks the layers' dependency picture (run by ctest with cmake -P):
#   - a source file includes no header of a layer above its own, in the order
#     core < platform < sound < desktop < app < gui (the windows);
#   - the windows include no header of the wave layer (src/platform/wave):
#     they hear of sounds and outputs in the sound layer's own types;
#   - the windows' library links neither X11 nor Qt's network module directly
#     (GUI_LINKS: dormix_gui's LINK_LIBRARIES), and no library of the desktop
#     or app layers links Qt Widgets (DESKTOP_LINKS, APP_LINKS).
# SOURCE_DIR: the project's source folder.
cmake_minimum_required(VERSION 3.25)
set(layers core platform sound desktop app gui)

foreach(layer IN LISTS layers)
    file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}/src/${layer} ${SOURCE_DIR}/src/${layer}/*.h)
    set(names "")
    foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        list(APPEND names ${name})
    endforeach()
    set(headers_${layer} ${names})
endforeach()

set(faults "")
set(above ${layers})
foreach(layer IN LISTS layers)
    list(REMOVE_AT above 0)
    file(GLOB_RECURSE sources ${SOURCE_DIR}/src/${layer}/*.h ${SOURCE_DIR}/src/${layer}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^#include \"[^\"]+\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
            get_filename_component(included ${included} NAME)
            foreach(higher IN LISTS above)
                if(included IN_LIST headers_${higher})
                    file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
                    list(APPEND faults "${where} (${layer}) includes ${included} of ${higher}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

file(GLOB_RECURSE wave_headers RELATIVE ${SOURCE_DIR}/src/platform/wave
     ${SOURCE_DIR}/src/platform/wave/*.h)
file(GLOB_RECURSE gui_sources ${SOURCE_DIR}/src/gui/*.h ${SOURCE_DIR}/src/gui/*.cpp)
foreach(source IN LISTS gui_sources)
    file(STRINGS ${source} includes REGEX "^#include \"[^\"]+\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
        get_filename_component(included ${included} NAME)
        if(included IN_LIST wave_headers)
            file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
            list(APPEND faults "${where} (gui) includes ${included} of the wave layer")
        endif()
    endforeach()
endforeach()

foreach(link IN LISTS GUI_LINKS)
    if(link MATCHES "X11|Network")
        list(APPEND faults "dormix_gui links ${link}")
    endif()
endforeach()
foreach(link IN LISTS DESKTOP_LINKS)
    if(link MATCHES "Widgets")
        list(APPEND faults "a desktop library links ${link}")
    endif()
endforeach()
foreach(link IN LISTS APP_LINKS)
    if(link MATCHES "Widgets|dormix_gui")
        list(APPEND faults "an app library links ${link}")
    endif()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Layer faults:\n  ${text}")
endif()
message(STATUS "Layers: no include reaches up, the windows include no wave header; dormix_gui links neither X11 nor Qt Network")

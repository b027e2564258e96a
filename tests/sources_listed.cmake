# Fails when a .cpp or .h file that git tracks anywhere in the checkout (a new library's folder
# too) is named in no CMakeLists.txt. Run as: cmake -DSOURCE_DIR=<checkout> [-DGIT=git] -P sources_listed.cmake
#
# A name counts where a CMakeLists.txt writes it as a path: relative to that file's folder, or
# starting with ${PROJECT_SOURCE_DIR}, ${CMAKE_SOURCE_DIR} or ${CMAKE_CURRENT_SOURCE_DIR}.
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "sources_listed.cmake: SOURCE_DIR is not set")
endif()
if(NOT GIT)
    set(GIT git)
endif()
execute_process(COMMAND ${GIT} ls-files -- "*.cpp" "*.h"
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE tracked ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sources_listed.cmake: git ls-files failed: ${err}")
endif()
execute_process(COMMAND ${GIT} ls-files -- CMakeLists.txt "*/CMakeLists.txt"
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE build_files)
string(REPLACE "\n" ";" tracked "${tracked}")
string(REPLACE "\n" ";" build_files "${build_files}")

# Every path the build files name, made absolute.
set(named "")
foreach(build_file ${build_files})
    if(build_file STREQUAL "")
        continue()
    endif()
    get_filename_component(folder ${SOURCE_DIR}/${build_file} DIRECTORY)
    file(STRINGS ${SOURCE_DIR}/${build_file} lines)
    foreach(line ${lines})
        string(REGEX REPLACE "#.*" "" line "${line}")
        string(REGEX MATCHALL "[^ \t()\"]+\\.(cpp|h)" paths "${line}")
        foreach(path ${paths})
            string(REPLACE "\${PROJECT_SOURCE_DIR}" "${SOURCE_DIR}" path "${path}")
            string(REPLACE "\${CMAKE_SOURCE_DIR}" "${SOURCE_DIR}" path "${path}")
            string(REPLACE "\${CMAKE_CURRENT_SOURCE_DIR}" "${folder}" path "${path}")
            if(NOT IS_ABSOLUTE "${path}")
                set(path "${folder}/${path}")
            endif()
            get_filename_component(path "${path}" ABSOLUTE)
            list(APPEND named "${path}")
        endforeach()
    endforeach()
endforeach()

set(missing "")
foreach(file ${tracked})
    if(NOT file MATCHES "\\.(cpp|h)$")
        continue()
    endif()
    get_filename_component(path "${SOURCE_DIR}/${file}" ABSOLUTE)
    list(FIND named "${path}" at)
    if(at LESS 0)
        list(APPEND missing "${file}")
    endif()
endforeach()

if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "Tracked files that no CMakeLists.txt names, so nothing builds them:\n  ${text}\n"
        "List each in the CMakeLists.txt of its target.")
endif()
message(STATUS "Every tracked source file is named in a CMakeLists.txt.")

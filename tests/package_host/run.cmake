# Installs one build, or a Qt 5 and a Qt 6 build side by side, into a scratch prefix, then
# configures, builds and runs a host program that knows the library only through find_package()
# against each package installed there, and the demo host built from each package alone.
# BUILD_DIRS and QT_MAJORS, comma-separated: the builds and the Qt each is built on (5: ZupClip,
# 6: ZupClip6).
string(REPLACE "," ";" BUILD_DIRS "${BUILD_DIRS}")
string(REPLACE "," ";" QT_MAJORS "${QT_MAJORS}")
if(NOT BUILD_DIRS OR NOT QT_MAJORS)
    message(FATAL_ERROR "run.cmake needs BUILD_DIRS and QT_MAJORS")
endif()
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run_step)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "step failed (${rc}): ${ARGN}\n${out}")
    endif()
endfunction()

# The files one build installs, relative to the prefix.
function(installed_files build out)
    set(alone ${WORK_DIR}/alone)
    file(REMOVE_RECURSE ${alone})
    run_step(${CMAKE_COMMAND} --install ${build} --prefix ${alone})
    file(GLOB_RECURSE files RELATIVE ${alone} ${alone}/*)
    file(REMOVE_RECURSE ${alone})
    set(${out} ${files} PARENT_SCOPE)
endfunction()

list(LENGTH BUILD_DIRS builds)
if(builds GREATER 1)
    # Side by side: no file of one build is a file of the other.
    set(seen)
    foreach(build ${BUILD_DIRS})
        if(NOT EXISTS ${build}/CMakeCache.txt)
            message(STATUS "no build in ${build}: nothing to install side by side")
            return()
        endif()
        installed_files(${build} files)
        foreach(file ${files})
            if(file IN_LIST seen)
                message(FATAL_ERROR "${build} installs ${file}, which another build installs too")
            endif()
        endforeach()
        list(APPEND seen ${files})
    endforeach()
endif()
foreach(build ${BUILD_DIRS})
    run_step(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
endforeach()

find_program(PKG_CONFIG_EXECUTABLE pkg-config)
foreach(major ${QT_MAJORS})
    if(major EQUAL 6)
        set(suffix 6)
    else()
        set(suffix "")
    endif()
    set(work ${WORK_DIR}/qt${major})
    run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package_host -B ${work}/host
        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
        -DZUPCLIP_PACKAGE=ZupClip${suffix} -DZUPCLIP_QT_MAJOR=${major})
    run_step(${CMAKE_COMMAND} --build ${work}/host)
    run_step(${work}/host/package_host)
    message(STATUS "package host built against ZupClip${suffix} and ran from ${prefix}")

    # The pkg-config files name every library (the exporter has its own).
    if(PKG_CONFIG_EXECUTABLE)
        foreach(module zupclip zupexport)
            execute_process(COMMAND ${CMAKE_COMMAND} -E env
                    "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig"
                    ${PKG_CONFIG_EXECUTABLE} --cflags --libs ${module}${suffix}
                RESULT_VARIABLE rc OUTPUT_VARIABLE flags ERROR_VARIABLE flags)
            if(NOT rc EQUAL 0 OR NOT flags MATCHES "-l${module}${suffix}( |$)"
               OR NOT flags MATCHES "include/zupclip${suffix}( |$)")
                message(FATAL_ERROR "pkg-config ${module}${suffix}: ${flags}")
            endif()
        endforeach()
    endif()

    # The demo host builds from the package alone too, and runs from its own prefix.
    run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/clipedit -B ${work}/clipedit
        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${prefix}
        -DZUPCLIP_QT_MAJOR=${major})
    run_step(${CMAKE_COMMAND} --build ${work}/clipedit)
    run_step(${CMAKE_COMMAND} --install ${work}/clipedit)
    run_step(${prefix}/bin/clipedit${suffix} --help)
    run_step(${prefix}/bin/clipedit${suffix} --batch --lang de --screenshot ${work}/clipedit.png
        testsrc:duration=5)
    if(NOT EXISTS ${work}/clipedit.png)
        message(FATAL_ERROR "the installed clipedit${suffix} wrote no screenshot")
    endif()
    message(STATUS "clipedit${suffix} built against ${prefix} and ran")
endforeach()

# Installs the build into a scratch prefix, then configures, builds and runs a host program that
# knows the library only through find_package(ZupClip).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run_step)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "step failed (${rc}): ${ARGN}\n${out}")
    endif()
endfunction()

run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package_host -B ${WORK_DIR}/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run_step(${WORK_DIR}/build/package_host)
message(STATUS "package host built and ran against ${prefix}")

# The pkg-config files name every library (the exporter has its own).
find_program(PKG_CONFIG_EXECUTABLE pkg-config)
if(PKG_CONFIG_EXECUTABLE)
    foreach(module zupclip zupexport)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env
                "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig"
                ${PKG_CONFIG_EXECUTABLE} --cflags --libs ${module}
            RESULT_VARIABLE rc OUTPUT_VARIABLE flags ERROR_VARIABLE flags)
        if(NOT rc EQUAL 0 OR NOT flags MATCHES "-l${module}")
            message(FATAL_ERROR "pkg-config ${module}: ${flags}")
        endif()
    endforeach()
endif()

# The demo host builds from the package alone too, and runs from its own prefix.
run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/clipedit -B ${WORK_DIR}/clipedit
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${prefix})
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/clipedit)
run_step(${CMAKE_COMMAND} --install ${WORK_DIR}/clipedit)
run_step(${prefix}/bin/clipedit --help)
run_step(${prefix}/bin/clipedit --batch --lang de --screenshot ${WORK_DIR}/clipedit.png
    testsrc:duration=5)
if(NOT EXISTS ${WORK_DIR}/clipedit.png)
    message(FATAL_ERROR "the installed clipedit wrote no screenshot")
endif()
message(STATUS "clipedit built against ${prefix} and ran")

# Builds the Debian package from the build and checks that it holds the libraries, the headers,
# the translations and the demo host.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed (${rc}):\n${out}")
endif()
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .deb in ${WORK_DIR}, found: ${debs}")
endif()
execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot read ${debs}")
endif()
foreach(expected
        "lib/libzupclip.so.0" "lib/libzupplayer.so.0" "lib/libzufc.so.0"
        "include/zupclip/zuclipdialog.h" "include/zupclip/zuwidget.h"
        "include/zupclip/zumediapreviewwidget.h" "cmake/ZupClip/ZupClipConfig.cmake"
        "pkgconfig/zupclip.pc" "share/zupclip/translations/zupclip_de.qm"
        "share/zupclip/translations/zupclip_br.qm" "bin/clipedit")
    string(FIND "${listing}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package lacks ${expected}:\n${listing}")
    endif()
endforeach()
message(STATUS "package ${debs} holds everything")

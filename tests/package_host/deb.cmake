# Builds the Debian package from the build and checks that it holds the libraries, the headers,
# the translations and the demo host, under the names of its Qt (SUFFIX: empty for Qt 5, 6 for
# Qt 6: libzupclip6, libzupclip6.so, include/zupclip6, ...).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed (${rc}):\n${out}")
endif()
file(GLOB debs ${WORK_DIR}/libzupclip${SUFFIX}_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .deb in ${WORK_DIR}, found: ${debs}")
endif()
execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot read ${debs}")
endif()
set(s ${SUFFIX})
foreach(expected
        "lib/libzupclip${s}.so.0" "lib/libzupplayer${s}.so.0" "lib/libzufc${s}.so.0"
        "lib/libzupexport${s}.so.0"
        "include/zupclip${s}/zuclipdialog.h" "include/zupclip${s}/zuwidget.h"
        "include/zupclip${s}/zumediapreviewwidget.h" "cmake/ZupClip${s}/ZupClip${s}Config.cmake"
        "cmake/ZupClip${s}/ZupClip${s}Targets.cmake"
        "pkgconfig/zupclip${s}.pc" "pkgconfig/zupexport${s}.pc"
        "share/zupclip${s}/translations/zupclip_de.qm"
        "share/zupclip${s}/translations/zupclip_br.qm" "bin/clipedit${s}\n")
    string(FIND "${listing}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package lacks ${expected}:\n${listing}")
    endif()
endforeach()
message(STATUS "package ${debs} holds everything")

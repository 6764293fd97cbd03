# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack once the packages are built (CPACK_POST_BUILD_SCRIPTS).
foreach(package ${CPACK_PACKAGE_FILES})
    if(package MATCHES "\\.deb$")
        execute_process(COMMAND "${CPACK_OSTREL_PYTHON}" "${CPACK_OSTREL_SOURCE_DIR}/cmake/deb_member_modes.py" "${package}"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()

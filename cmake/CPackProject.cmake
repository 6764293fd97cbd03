# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it builds a package.
if(CPACK_GENERATOR STREQUAL "DEB")
    # A .deb needs the tools that find its library dependencies: stop here when they are missing.
    foreach(tool dpkg-shlibdeps file)
        find_program(found_${tool} ${tool})
        if(NOT found_${tool})
            message(FATAL_ERROR "cpack needs ${tool} to build the .deb: run scripts/deps.sh build")
        endif()
    endforeach()
endif()

# Every time stored in a package is the source's own, so that two builds of one source give
# the same bytes: SOURCE_DATE_EPOCH when the builder sets it, else the time of the last
# commit, else (a tree without git) the date of the changelog's latest entry. cpack stamps
# each member of the package with it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C "${CPACK_OSTREL_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR NOT epoch MATCHES "^[0-9]+$")
        file(STRINGS "${CPACK_OSTREL_SOURCE_DIR}/packaging/deb/changelog.in" trailer REGEX "^ -- ")
        list(GET trailer 0 trailer)
        string(REGEX REPLACE "^.*  " "" date "${trailer}")
        execute_process(COMMAND date -d "${date}" +%s OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# After cpack: the modes in the .deb's ar headers, which follow the builder's umask, made fixed.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_POST_BUILD_SCRIPTS "${CPACK_OSTREL_SOURCE_DIR}/cmake/CPackPostBuild.cmake")
endif()

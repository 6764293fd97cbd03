# Read by cpack before it builds a package: a .deb needs the tools that find its
# library dependencies, and stops here when they are missing.
if(CPACK_GENERATOR STREQUAL "DEB")
    foreach(tool dpkg-shlibdeps file)
        find_program(found_${tool} ${tool})
        if(NOT found_${tool})
            message(FATAL_ERROR "cpack needs ${tool} to build the .deb: run scripts/deps.sh build")
        endif()
    endforeach()
endif()

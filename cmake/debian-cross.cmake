# What a cross build to another Debian architecture needs beyond the processor, shared
# by the toolchain files that set CMAKE_LIBRARY_ARCHITECTURE (the GNU triplet) and
# OSTREL_DEBIAN_ARCH (Debian's name for the architecture).
set(CMAKE_C_COMPILER ${CMAKE_LIBRARY_ARCHITECTURE}-gcc)
set(CMAKE_CXX_COMPILER ${CMAKE_LIBRARY_ARCHITECTURE}-g++)
# Debian's multiarch layout: find_package and find_library look in the folders of
# CMAKE_LIBRARY_ARCHITECTURE (/usr/lib/<triplet>), where the target's Qt is; the build
# machine's programs (python3, Qt's host tools) are found as usual.
# Without it cpack labels the package with the build machine's architecture.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${OSTREL_DEBIAN_ARCH})

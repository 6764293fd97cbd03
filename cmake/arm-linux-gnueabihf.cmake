# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building the Raspberry Pi package for 32-bit Raspberry Pi OS and Debian armhf (ARMv7
# and later), on Debian with multiarch: the cross compiler, and Qt's armhf libraries
# installed beside the amd64 Qt, whose host tools do the build's own work. find_package and
# find_library look in /usr/lib/arm-linux-gnueabihf. scripts/arm-debs does this in a build
# root of its own:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# Without it cpack labels the package with the build machine's architecture.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)

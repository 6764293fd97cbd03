# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building the Raspberry Pi package for 64-bit Raspberry Pi OS and Debian arm64, on
# Debian with multiarch: the cross compiler, and Qt's arm64 libraries installed beside the
# amd64 Qt, whose host tools do the build's own work. find_package and find_library look in
# /usr/lib/aarch64-linux-gnu. scripts/arm-debs does this in a build root of its own:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Without it cpack labels the package with the build machine's architecture.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)

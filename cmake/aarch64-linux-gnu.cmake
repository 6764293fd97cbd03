# Cross-building the Raspberry Pi package for 64-bit Raspberry Pi OS and Debian arm64, with
# Debian's cross compiler and Qt's arm64 libraries installed beside the amd64 Qt (whose
# host tools do the build's own work). scripts/arm-debs does this in a build root of its own:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(OSTREL_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

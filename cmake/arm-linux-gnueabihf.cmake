# Cross-building the Raspberry Pi package for 32-bit Raspberry Pi OS and Debian armhf
# (ARMv7 and later), with Debian's cross compiler and Qt's armhf libraries installed beside
# the amd64 Qt (whose host tools do the build's own work). scripts/arm-debs does this in a
# build root of its own:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(OSTREL_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

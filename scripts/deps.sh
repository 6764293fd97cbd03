#!/usr/bin/env bash
# Installs the Debian packages that Ostrel needs to build, run and test:
#   scripts/deps.sh build   to build and run it
#   scripts/deps.sh demo    to run the demo with Dire Wolf as the TNC
#   scripts/deps.sh test    to build and run every test as well
#   scripts/deps.sh windows to cross-build the Windows executable
set -euo pipefail
packages=(cmake g++ make pkg-config python3 qt6-base-dev libxcb1-dev fonts-liberation)
packages+=(file dpkg-dev)  # cpack: the .deb and its library dependencies
if [ "${1:-build}" = windows ]; then
    packages=(cmake make python3 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 nsis)
fi
if [ "${1:-build}" = demo ]; then
    packages+=(direwolf alsa-utils)
fi
if [ "${1:-build}" = test ]; then
    packages+=(libgtest-dev libbenchmark-dev xvfb xdotool x11-utils x11-apps imagemagick
               direwolf alsa-utils sox python3 python3-serial clang libclang-rt-14-dev valgrind
               desktop-file-utils appstream dpkg-dev procps
               qemu-system-x86 busybox-static cpio)
    packages+=(openbox weston qt6-wayland debootstrap)  # window manager, Wayland, a clean system for the .deb
    packages+=(dbus-daemon at-spi2-core python3-pyatspi python3-gi)  # the accessibility stack a screen reader reads
    packages+=(orca)  # the screen reader itself, heard through its log (no speech server)
    packages+=(wine64 python3-pefile g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 nsis)  # the Windows build under Wine
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that Ostrel needs to build, run and test:
#   scripts/deps.sh build   to build and run it
#   scripts/deps.sh demo    to run the demo with Dire Wolf as the TNC
#   scripts/deps.sh test    to build and run every test as well
#   scripts/deps.sh windows to cross-build the Windows programs (64-bit and 32-bit)
#   scripts/deps.sh arm     to build the release .debs in their Debian build roots (scripts/arm-debs)
set -euo pipefail
mingw=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-i686 nsis)
packages=(cmake g++ make pkg-config python3 qt6-base-dev libxcb1-dev fonts-liberation)
packages+=(file dpkg-dev)  # cpack: the .deb and its library dependencies
if [ "${1:-build}" = windows ]; then
    packages=(cmake make python3 git "${mingw[@]}")
fi
if [ "${1:-build}" = arm ]; then
    packages=(python3 debootstrap)  # the build root holds the rest
fi
if [ "${1:-build}" = demo ]; then
    packages+=(direwolf alsa-utils)
fi
i386=no
if [ "${1:-build}" = test ]; then
    packages+=(libgtest-dev xvfb xdotool x11-utils x11-apps imagemagick
               direwolf alsa-utils sox python3 python3-serial clang libclang-rt-14-dev valgrind
               desktop-file-utils appstream dpkg-dev procps lintian man-db groff-base
               qemu-system-x86 busybox-static cpio)
    packages+=(gdb)  # where each thread of a program stands, when a test finds it hung
    packages+=(qemu-user-static qemu-system-arm)  # the Raspberry Pi packages, run under emulation
    packages+=(openbox weston qt6-wayland debootstrap)  # window manager, Wayland, a clean system for the .deb
    packages+=(dbus-daemon at-spi2-core python3-pyatspi python3-gi)  # the accessibility stack a screen reader reads
    packages+=(orca)  # the screen reader itself, heard through its log (no speech server)
    packages+=(wine64 python3-pefile git "${mingw[@]}")  # the Windows builds under Wine
    packages+=(wine32:i386)  # 32-bit Wine, from Debian's i386 architecture
    i386=yes
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900)
echo "Installing: ${missing[*]}"
if [ $i386 = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
"${apt[@]}" update -qq
# An i386 library must have the same version as its amd64 twin (Multi-Arch: same), so
# apt upgrades those amd64 libraries to the archive's versions along with wine32; that
# is an ordinary upgrade of installed packages to their current Debian releases, nothing
# is removed (a plan that would remove a package stops here instead).
"${apt[@]}" install -y -qq --no-install-recommends --no-remove "${missing[@]}"

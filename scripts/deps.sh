#!/usr/bin/env bash
# Installs the Debian packages that Ostrel needs to build, run and test:
#   scripts/deps.sh build   to build and run it
#   scripts/deps.sh demo    to run the demo with Dire Wolf as the TNC
#   scripts/deps.sh test    to build and run every test as well
set -euo pipefail
packages=(cmake g++ make pkg-config qt6-base-dev fonts-liberation)
if [ "${1:-build}" = demo ]; then
    packages+=(direwolf alsa-utils)
fi
if [ "${1:-build}" = test ]; then
    packages+=(libgtest-dev libbenchmark-dev xvfb xdotool x11-utils x11-apps imagemagick
               direwolf alsa-utils sox python3 python3-serial clang libclang-rt-14-dev valgrind
               desktop-file-utils appstream dpkg-dev procps
               dbus-daemon at-spi2-core python3-pyatspi python3-gi)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

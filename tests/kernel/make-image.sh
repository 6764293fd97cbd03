#!/usr/bin/env bash
# Builds the guest for the kernel test: make-image.sh PRESS-BINARY OUT-DIR
# Leaves OUT-DIR/vmlinuz (Debian's kernel) and OUT-DIR/initrd.gz (busybox, the USB
# serial modules, the press program and tests/kernel/init). The kernel package is
# fetched once with apt-get download into a cache folder and never installed.
set -euo pipefail
press=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
cache=${OSTREL_KERNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ostrel-kernel}
mkdir -p "$cache" "$out"
exec 9>"$cache/lock"
flock 9  # one fetch at a time

if [ ! -f "$cache/vmlinuz" ]; then
    dl=$(mktemp -d)
    trap 'rm -rf "$dl"' EXIT
    # A fresh machine may have no package lists yet.
    get() { (cd "$dl" && apt-get download -qq -o APT::Sandbox::User="$(id -un)" "$1"); }
    fetch() { get "$1" || { apt-get update -qq && get "$1"; }; }
    fetch linux-image-amd64
    # The meta package names the versioned one that holds the kernel and its modules.
    image=$(dpkg-deb -f "$dl"/linux-image-amd64_*.deb Depends | grep -o 'linux-image-[0-9][^ ,]*' | head -n1)
    fetch "$image"
    dpkg-deb -x "$dl/${image}"_*.deb "$dl/root"
    rm -rf "$cache/modules" && mkdir "$cache/modules"
    for m in usb/common/usb-common usb/core/usbcore usb/host/xhci-hcd usb/host/xhci-pci \
             usb/serial/usbserial usb/serial/ftdi_sio; do
        cp "$dl"/root/lib/modules/*/kernel/drivers/$m.ko "$cache/modules/"
    done
    cp "$dl"/root/boot/vmlinuz-* "$cache/vmlinuz.part" && mv "$cache/vmlinuz.part" "$cache/vmlinuz"
fi

root=$(mktemp -d)
trap 'rm -rf "$root" "${dl:-}"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,modules}
cp /bin/busybox "$root/bin/busybox"
cp "$cache"/modules/*.ko "$root/modules/"
cp "$press" "$root/bin/press"
cp "$here/init" "$root/init"
chmod 755 "$root/init" "$root/bin/press"
cp "$cache/vmlinuz" "$out/vmlinuz"
(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 > "$out/initrd.gz"

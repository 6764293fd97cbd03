#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the guest for the kernel test: make-image.sh PRESS-BINARY OUT-DIR
# Leaves OUT-DIR/vmlinuz (Debian's kernel) and OUT-DIR/initrd.gz (busybox, the modules of
# the guest's devices, the press program and tests/kernel/init). The kernel package is
# fetched once into a cache folder and never installed. OSTREL_KERNEL_ARCH picks the
# guest: amd64 (the default; packages fetched with this machine's apt-get) or arm64
# (fetched, with an arm64 busybox, through the ARM build root, tests/arm/buildroot.py).
set -euo pipefail
press=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
arch=${OSTREL_KERNEL_ARCH:-amd64}
cache=${OSTREL_KERNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ostrel-kernel}
[ "$arch" = amd64 ] || cache=$cache/$arch
# The modules, in the order init loads them: the FTDI adapter on xHCI, and on arm64 the
# virtio console that carries the guest's shell (its one PL011 is the port under test).
modules="usb/common/usb-common usb/core/usbcore usb/host/xhci-hcd usb/host/xhci-pci usb/serial/usbserial usb/serial/ftdi_sio"
[ "$arch" = arm64 ] && modules="virtio/virtio_mmio char/virtio_console $modules"
mkdir -p "$cache" "$out"
exec 9>"$cache/lock"
flock 9  # one fetch at a time

if [ ! -f "$cache/vmlinuz" ]; then
    dl=$(mktemp -d)
    trap 'rm -rf "$dl"' EXIT
    if [ "$arch" = amd64 ]; then
        # A fresh machine may have no package lists yet.
        get() { (cd "$dl" && apt-get download -qq -o APT::Sandbox::User="$(id -un)" "$1"); }
        fetch() { get "$1" || { apt-get update -qq && get "$1"; }; }
    else
        fetch() { python3 "$here/../arm/buildroot.py" download "$dl" "$1:$arch"; }
        fetch busybox-static
        dpkg-deb -x "$dl"/busybox-static_*.deb "$dl/busybox"
        cp "$dl/busybox/bin/busybox" "$cache/busybox"
    fi
    fetch "linux-image-$arch"
    # The meta package names the versioned one that holds the kernel and its modules.
    image=$(dpkg-deb -f "$dl/linux-image-${arch}"_*.deb Depends | grep -o 'linux-image-[0-9][^ ,]*' | head -n1)
    fetch "$image"
    dpkg-deb -x "$dl/${image}"_*.deb "$dl/root"
    rm -rf "$cache/modules" && mkdir "$cache/modules"
    for m in $modules; do
        cp "$dl"/root/lib/modules/*/kernel/drivers/$m.ko "$cache/modules/"
    done
    cp "$dl"/root/boot/vmlinuz-* "$cache/vmlinuz.part" && mv "$cache/vmlinuz.part" "$cache/vmlinuz"
fi

root=$(mktemp -d)
trap 'rm -rf "$root" "${dl:-}"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,modules}
if [ "$arch" = amd64 ]; then cp /bin/busybox "$root/bin/busybox"; else cp "$cache/busybox" "$root/bin/busybox"; fi
cp "$cache"/modules/*.ko "$root/modules/"
for m in $modules; do echo "${m##*/}"; done > "$root/modules/order"
cp "$press" "$root/bin/press"
cp "$here/init" "$root/init"
chmod 755 "$root/init" "$root/bin/press"
cp "$cache/vmlinuz" "$out/vmlinuz"
(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 > "$out/initrd.gz"

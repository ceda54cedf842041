#!/usr/bin/env bash
# Unpacks the SDL 1.2 compatibility layer over SDL 2 (the SDL 1.2 most current
# distributions ship) into a folder, without installing it, so the tests can run
# the game on it as well as on the classic library. SDL 2 itself must be installed.
# Usage: tools/fetch-sdl12-compat.sh DEST
set -euo pipefail

dest=$1
[ -e "$dest/libSDL-1.2.so.0" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
if ! apt-get download libsdl1.2-compat >/dev/null 2>&1; then
    # A fresh machine may not have read the package lists yet.
    [ "$(id -u)" -eq 0 ] && apt-get update -qq
    apt-get download libsdl1.2-compat >/dev/null
fi
dpkg-deb -x libsdl1.2-compat_*.deb unpacked
library=$(find unpacked -name 'libSDL-1.2.so.0' -path '*sdl12-compat*' | head -n 1)
[ -n "$library" ] || { echo "libsdl1.2-compat holds no libSDL-1.2.so.0" >&2; exit 1; }
mkdir -p "$dest"
cp -a "$(dirname "$library")"/. "$dest"/
# Where the system's SDL 1.2 is the layer itself, the package's folder only links to it.
if [ ! -f "$dest/libSDL-1.2.so.0" ]; then
    echo "libsdl1.2-compat's libSDL-1.2.so.0 is only a link to the system's own library" >&2
    exit 1
fi

#!/usr/bin/env bash
# Prints which SDL 1.2 this system gives the game: the Debian source package and
# version of the libSDL-1.2.so.0 beside the libSDL that pkg-config links with, e.g.
# "libsdl1.2 1.2.15+dfsg2-8" for the classic library or "sdl12-compat 1.2.68-3"
# for the compatibility layer over SDL 2. Prints nothing when dpkg cannot tell.
set -euo pipefail

library=$(pkg-config --variable=libdir sdl 2>/dev/null)/libSDL-1.2.so.0
[ -e "$library" ] || exit 0
owner=$(dpkg-query --search "$(readlink -f "$library")" 2>/dev/null | head -n 1 | cut -d: -f1) ||
    true
[ -n "$owner" ] || exit 0
dpkg-query -W -f='${source:Package} ${Version}\n' "$owner" | head -n 1

#!/usr/bin/env bash
# Builds the game the way the README tells packagers to, and installs it with
# DESTDIR into a staging folder, which is then made read-only: the installed
# game must run without writing into its own files. The tests make it writable
# again when they are done.
# Usage: stage_install.sh SOURCE BUILD STAGE
set -euo pipefail

source=$1
build=$2
stage=$3

cmake -S "$source" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DWYRMBORE_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)"
if [ -e "$stage" ]; then
    chmod -R u+w "$stage"
    rm -rf "$stage"
fi
DESTDIR="$stage" cmake --install "$build"
chmod -R a-w "$stage"

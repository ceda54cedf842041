#!/usr/bin/env bash
# Builds the release as a distribution would (tools/release.sh --snapshot: the
# release archive of the working tree's tracked files and the Debian packages
# built from it) into RELEASE, and unpacks the game's package into a staging
# folder, which is then made read-only: the installed game must run without
# writing into its own files. The tests make it writable again when done.
# Usage: stage_install.sh SOURCE RELEASE STAGE
set -euo pipefail

source=$1
release=$2
stage=$3

started=$SECONDS
rm -rf "$release"
"$source/tools/release.sh" --snapshot "$release"
echo "The release and its packages took $((SECONDS - started)) s"
if [ -e "$stage" ]; then
    chmod -R u+w "$stage"
    rm -rf "$stage"
fi
dpkg-deb -x "$release"/wyrmbore_*_"$(dpkg --print-architecture)".deb "$stage"
chmod -R a-w "$stage"

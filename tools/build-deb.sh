#!/usr/bin/env bash
# Builds the Debian source and binary packages from a release archive, as a
# distribution would: the archive is the upstream tarball, unpacked afresh into
# FOLDER with a copy of the packaging folder DEBIAN as its debian/, and
# dpkg-buildpackage -us -uc runs there. The results (.dsc, .debian.tar.xz,
# .deb, .buildinfo, .changes) are left in FOLDER.
# DEB_BUILD_OPTIONS is passed on (nocheck leaves out the unit tests); the build
# uses every core unless it names parallel=N.
# Usage: tools/build-deb.sh ARCHIVE DEBIAN FOLDER
set -euo pipefail

archive=$(realpath "$1")
debian=$(realpath "$2")
folder=$3
name=$(basename "$archive" .tar.gz) # wyrmbore-VERSION
version=${name#wyrmbore-}

rm -rf "$folder"
mkdir -p "$folder"
folder=$(realpath "$folder")
ln -s "$archive" "$folder/wyrmbore_$version.orig.tar.gz"
tar -xzf "$archive" -C "$folder"
cp -a "$debian" "$folder/$name/debian"
cd "$folder/$name"
upstream=$(dpkg-parsechangelog -S Version)
upstream=${upstream%-*}
if [ "$upstream" != "$version" ]; then
    echo "debian/changelog is at upstream version $upstream, the archive at $version" >&2
    exit 1
fi
dpkg-buildpackage -us -uc -Jauto

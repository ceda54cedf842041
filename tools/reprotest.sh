#!/usr/bin/env bash
# The full reproducibility check, for a release: reprotest builds the Debian
# packages twice from the release archive, the second time with the build's
# surroundings varied (environment, build path, kernel and CPU count, time,
# time zone, locale, umask, home folder, PATH, ASLR), and compares the .debs
# with diffoscope. The file order, user and host name stay as they are: they
# take disorderfs, another user and namespaces. About 6 minutes on 15 cores,
# as the varied build runs on one; it works in build/reprotest. The test
# command's own check is the cheap form: a second build in another folder.
# Usage: tools/reprotest.sh [RELEASE] (the output of tools/release.sh, by
# default build/release; run that first)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
release=$(realpath "${1:-$root/build/release}")
archive=$(find "$release" -maxdepth 1 -name 'wyrmbore-*.tar.gz' | head -n 1)
[ -n "$archive" ] || { echo "No release archive in $release: run tools/release.sh first" >&2; exit 1; }
"$root/tools/apt-install.sh" $(for p in reprotest faketime diffoscope-minimal; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || echo "$p"
done)

# A folder of its own: the test command remakes build/release whenever it runs.
work=$(dirname "$release")/reprotest
rm -rf "$work"
mkdir -p "$work"
name=$(basename "$archive" .tar.gz)
ln -s "$archive" "$work/wyrmbore_${name#wyrmbore-}.orig.tar.gz"
tar -xzf "$archive" -C "$work"
cp -a "$release/debian" "$work/$name/debian"
cd "$work"
reprotest --vary=-fileordering,-user_group,-domain_host --store-dir "$work/out" "$name" -- null

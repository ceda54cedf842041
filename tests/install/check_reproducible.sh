#!/usr/bin/env bash
# Builds the packages of RELEASE (made by stage_install.sh) a second time, from
# the same release archive and packaging, in another folder OTHER and without
# the build-time tests, and expects every .deb to come out byte for byte the
# same: the build honours SOURCE_DATE_EPOCH (from debian/changelog) and maps
# its folder out of the binaries. diffoscope names any difference.
# Usage: check_reproducible.sh RELEASE OTHER
set -euo pipefail
export LC_ALL=C

release=$1
other=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

started=$SECONDS
archive=$(find "$release" -maxdepth 1 -name 'wyrmbore-*.tar.gz' | head -n 1)
DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" \
    "$root/tools/build-deb.sh" "$archive" "$release/debian" "$other" >"$other.log" 2>&1 ||
    { tail -n 40 "$other.log"; echo "FAILED: the second build failed (log: $other.log)"; exit 1; }
echo "The second build, in $other, took $((SECONDS - started)) s"

failures=0
count=0
for first in "$release"/*.deb; do
    second=$other/$(basename "$first")
    count=$((count + 1))
    if [ ! -f "$second" ]; then
        echo "FAILED: the second build made no $(basename "$first")"
        failures=$((failures + 1))
    elif cmp -s "$first" "$second"; then
        echo "identical: $(basename "$first") ($(sha256sum <"$first" | cut -d' ' -f1))"
    else
        echo "FAILED: $(basename "$first") differs between the two builds:"
        diffoscope --no-progress --text - "$first" "$second" | head -n 200 || true
        failures=$((failures + 1))
    fi
done
[ "$count" -gt 0 ] || { echo "FAILED: no .deb in $release"; exit 1; }
[ "$failures" -eq 0 ]

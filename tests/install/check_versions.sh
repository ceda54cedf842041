#!/usr/bin/env bash
# The version lives in one place, project() in CMakeLists.txt; every other
# file that names the version of the latest release must agree with it.
# Usage: check_versions.sh SOURCE
set -euo pipefail

source=$1
version=$("$source/tools/version.sh")
failures=0
agrees() { # WHAT VERSION
    echo "$1: $2"
    [ "$2" = "$version" ] || { echo "FAILED: $1 names $2, CMakeLists.txt $version"; failures=$((failures + 1)); }
}
echo "CMakeLists.txt: $version"
[ -n "$version" ] || { echo "FAILED: no version in CMakeLists.txt"; exit 1; }
debian=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
agrees "debian/changelog (upstream part)" "${debian%-*}"
agrees "CHANGES.md" "$(sed -n 's/^## \([^ ]*\) .*/\1/p' "$source/CHANGES.md" | head -n 1)"
agrees "the AppStream metadata's latest release" \
    "$(grep -o '<release version="[^"]*"' "$source/data/org.example.wyrmbore.metainfo.xml" |
        head -n 1 | cut -d'"' -f2)"
# Each release the metadata names has its entry in CHANGES.md, with the same
# date, and the other way round.
diff <(sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' \
           "$source/data/org.example.wyrmbore.metainfo.xml") \
     <(sed -n 's/^## \([^ ]*\) (\(.*\))$/\1 \2/p' "$source/CHANGES.md") ||
    { echo "FAILED: the metadata's releases are not those of CHANGES.md"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]

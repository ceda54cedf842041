#!/usr/bin/env bash
# Makes a release: the archive wyrmbore-VERSION.tar.gz from the release's tag
# with git archive, its SHA-256 in wyrmbore-VERSION.tar.gz.sha256, and the
# Debian packages built from that archive and the tag's debian/, which the
# archive leaves out (tools/build-deb.sh), all in OUTPUT
# (by default build/release). VERSION is the one in CMakeLists.txt's project();
# debian/changelog, CHANGES.md and the AppStream metadata must agree with it.
# The tag is vVERSION; --snapshot takes the tracked files of the working tree
# as they stand instead (untracked files are left out), for a test build.
# Usage: tools/release.sh [--snapshot] [OUTPUT]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
snapshot=false
if [ "${1:-}" = --snapshot ]; then
    snapshot=true
    shift
fi
output=${1:-$root/build/release}

version=$("$root/tools/version.sh")
name=wyrmbore-$version
if $snapshot; then
    # A commit of the working tree that touches neither the tree nor the index.
    revision=$(git -C "$root" stash create)
    revision=${revision:-HEAD}
else
    revision=v$version
    git -C "$root" rev-parse -q --verify "refs/tags/$revision" >/dev/null ||
        { echo "There is no tag $revision for version $version" >&2; exit 1; }
fi

mkdir -p "$output"
output=$(realpath "$output")
# git archive stamps every file with the commit's time, and gzip -n leaves out
# its own name and time: the archive of a tag is the same wherever it is made.
git -C "$root" archive --format=tar --prefix="$name/" "$revision" | gzip -9 -n >"$output/$name.tar.gz"
(cd "$output" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
echo "$output/$name.tar.gz: $(cut -d' ' -f1 "$output/$name.tar.gz.sha256")"

# The packaging of the same commit; as a tree of its own, it is not left out.
rm -rf "$output/debian"
mkdir "$output/debian"
git -C "$root" archive --format=tar "$revision:debian" | tar -x -C "$output/debian"
"$root/tools/build-deb.sh" "$output/$name.tar.gz" "$output/debian" "$output/build"
for built in "$output"/build/*; do
    if [ -f "$built" ] && [ ! -L "$built" ]; then
        mv "$built" "$output"/
    fi
done
ln -sf "$name.tar.gz" "$output/wyrmbore_$version.orig.tar.gz"
ls -l "$output"

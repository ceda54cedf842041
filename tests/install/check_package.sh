#!/usr/bin/env bash
# Makes the Debian package from the packager's build and checks it: its name
# and control fields, dependencies on exactly the SDL libraries the game was
# linked with, the same files as the staged install, and no lintian errors.
# Usage: check_package.sh BUILD STAGE OUTPUT
set -euo pipefail
export LC_ALL=C

build=$1
stage=$2
output=$3
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

rm -rf "$output"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$output"
deb=$output/wyrmbore_1.0_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "FAILED: no $deb"; exit 1; }

echo "== dpkg-deb -I $(basename "$deb")"
dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = wyrmbore ] || fail "the package is called $(field Package)"
[ "$(field Version)" = 1.0 ] || fail "the version is $(field Version)"
[ "$(field Section)" = games ] || fail "the section is $(field Section)"

# dpkg-shlibdeps must have named the packages that hold the libraries the game loads.
game=$build/src/app/wyrmbore
for library in libSDL-1.2.so.0 libSDL_image-1.2.so.0; do
    path=$(ldd "$game" | awk -v name="$library" '$1 == name { print $3 }')
    [ -n "$path" ] || { fail "the game is not linked with $library"; continue; }
    # dpkg knows a library by the path its package ships, with or without the links of /lib.
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path")
    owner=$(head -n 1 <<<"$owner" | cut -d: -f1)
    echo "$library: $path, from $owner"
    grep -Eq "(^|, )$owner( |,|$)" <<<"$(field Depends)" ||
        fail "Depends does not ask for $owner"
done

echo "== dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb"
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort)
installed=$(cd "$stage" && find . ! -type d | sed 's|^\.||' | sort)
diff -u <(echo "$installed") <(echo "$packaged") ||
    fail "the package does not hold the files of the install"
if dpkg-deb -c "$deb" | awk '{ print $2 }' | grep -vqx root/root; then
    fail "not every file belongs to root"
fi
# The same contents too, but for the programs, which the package holds stripped.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
while read -r file; do
    case "$file" in
    /usr/libexec/wyrmbore/wyrmbore | /usr/bin/wyrmbore-verify) continue ;;
    esac
    if ! cmp -s "$stage$file" "$unpacked$file"; then
        fail "$file differs from the installed one"
    fi
done <<<"$packaged"

# Lintian warns when it runs as root, and need not: it runs as nobody then.
echo "== lintian $(basename "$deb")"
chmod 755 "$unpacked"
cp "$deb" "$unpacked/"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/nonexistent)
fi
# From a folder nobody may enter, such as a build under /root, lintian would stop.
status=0
(cd "$unpacked" && "${as_user[@]}" lintian --fail-on error --display-level '>=info' \
    "$(basename "$deb")") || status=$?
[ "$status" -eq 0 ] || fail "lintian found errors (exit status $status)"

[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Checks a staged install (the game's Debian package, unpacked): every file
# where freedesktop.org and Debian expect it and nothing else, the files that
# refer to each other agreeing, and the desktop entry, the AppStream metadata
# (pedantic) and the manual page passing their validators without a warning.
# Usage: check_install.sh STAGE EXPECTED_FILE_LIST
set -euo pipefail
export LC_ALL=C

stage=$1
expected=$(realpath "$2")
# The score of tests/install/smoke.wyrmrun, an autopilot's run on musl's rand.
smoke_score=329
cd "$stage"
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

echo "== Installed files"
installed=$(find . ! -type d | sed 's|^\.||' | sort)
echo "$installed"
diff -u "$expected" <(echo "$installed") || fail "the installed files are not the expected ones"
programs=$(find . -type f -perm /111 | sed 's|^\.||' | sort)
[ "$programs" = $'/usr/games/wyrmbore\n/usr/games/wyrmbore-verify\n/usr/libexec/wyrmbore/wyrmbore' ] ||
    fail "the executable files are: $programs"

id=org.example.wyrmbore
desktop=usr/share/applications/$id.desktop
metainfo=usr/share/metainfo/$id.metainfo.xml
manual=usr/share/man/man6/wyrmbore.6.gz

echo "== The files agree with each other"
command=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "usr/games/$command" ] || fail "the desktop entry starts '$command', which is not installed"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$id" ] || fail "the desktop entry's icon is not $id"
for icon in usr/share/icons/hicolor/*x*/apps/$id.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    file -b "$icon" | grep -q "PNG image data, ${size/x/ x }," ||
        fail "$icon is not a $size PNG: $(file -b "$icon")"
done
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metadata does not launch $id.desktop"
grep -q "<binary>$command</binary>" "$metainfo" || fail "the metadata does not provide $command"
verify_manual=usr/share/man/man1/wyrmbore-verify.1.gz
for compressed in "$manual" "$verify_manual" usr/share/doc/wyrmbore/changelog.gz \
    usr/share/doc/wyrmbore/changelog.Debian.gz; do
    gzip -t "$compressed" || fail "$compressed is no gzip file"
done
# Every installed path the manual names is there.
for path in $(gzip -dc "$manual" | grep -o '/usr/[^ ,]*' | sort -u); do
    [ -e ".$path" ] || fail "the manual names $path, which is not installed"
done

# Runs a validator; it must succeed and report no error and no warning.
validate() {
    local output status=0
    output=$("$@" 2>&1) || status=$?
    echo "\$ $*"
    echo "$output"
    if [ "$status" -ne 0 ] || grep -Eiq '^ *(E|W): |error|warning' <<<"$output"; then
        fail "$1 found problems (exit status $status)"
    fi
}

# Runs appstreamcli; its one allowed warning is the home page that the
# metadata leaves out, as the project has none (newer appstreamcli asks for
# it, older ones do not).
validate_appstream() {
    local output status=0
    output=$(appstreamcli "$@" 2>&1) || status=$?
    echo "\$ appstreamcli $*"
    echo "$output"
    local problems
    problems=$(grep -E '^ *[EW]: ' <<<"$output" | grep -v ': url-homepage-missing$' || true)
    if [ -n "$problems" ] || { [ "$status" -ne 0 ] && ! grep -q ': url-homepage-missing$' <<<"$output"; }; then
        fail "appstreamcli $1 found problems (exit status $status)"
    fi
}

echo "== Validators"
validate desktop-file-validate "$desktop"
validate_appstream validate --pedantic --no-net "$metainfo"
validate_appstream validate-tree --pedantic --no-net .
# mandoc checks the section against the file's name, so the page keeps its own.
pages=$(mktemp -d)
trap 'rm -rf "$pages"' EXIT
page=$pages/wyrmbore.6
gzip -dc "$manual" >"$page"
validate mandoc -T lint "$page"
gzip -dc "$verify_manual" >"$pages/wyrmbore-verify.1"
validate mandoc -T lint "$pages/wyrmbore-verify.1"

# The packager's headless smoke test: the installed verifier proves a stored
# record's score with no display at all.
echo "== The installed verifier"
score=$(env -u DISPLAY usr/games/wyrmbore-verify "$(dirname "$expected")/smoke.wyrmrun") ||
    fail "wyrmbore-verify refused the stored record"
[ "$score" = "$smoke_score" ] || fail "wyrmbore-verify gave $score for the stored record, not $smoke_score"

[ "$failures" -eq 0 ]

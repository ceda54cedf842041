#!/usr/bin/env bash
# Tries the README's play and test commands on a freshly installed minimal Debian
# release, as a new player's machine would run them.
# Usage: tools/test-release.sh bookworm|trixie [--lean] [CHECKOUT]
#   --lean hands the test command its --lean: no sanitized build and no fuzzing,
#   which try the code alike on every release (CI's form of this check).
#
# The release is debootstrapped once into /var/tmp/wyrmbore-release/RELEASE/base
# and kept; each run works on a fresh copy of it, into which the committed HEAD of
# CHECKOUT (by default the repository this script is in) is cloned twice:
#  1. the play command runs in one clone on the untouched system, so that nothing
#     the tests install can hide a package it lacks, and the game it builds and
#     starts must show its window on an Xvfb display and quit on Escape;
#  2. the test command runs in the other clone.
# Everything runs as root with Debian's archive as the only source of packages.
# Downloaded packages are kept in .../RELEASE/cache between runs, so only the
# first run fetches them. A failed run's copy is kept for a look until the next run.
# Needs root: it debootstraps, mounts and chroots.
set -euo pipefail

release=${1:-}
shift || true
test_options=
if [ "${1:-}" = --lean ]; then
    test_options=" --lean"
    shift
fi
case $release in
bookworm | trixie) ;;
*)
    echo "Usage: $0 bookworm|trixie [--lean] [CHECKOUT]" >&2
    exit 2
    ;;
esac
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
checkout=$(cd "${1:-$tools/..}" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "$0 needs root: it debootstraps a Debian tree, mounts into it and chroots." >&2
    exit 1
fi

mirror=http://deb.debian.org/debian
home=/var/tmp/wyrmbore-release/$release
base=$home/base
copy=$home/run
cache=$home/cache
# A base older than this is made anew, so that the first upgrade stays small.
base_days=30
started=$SECONDS

mkdir -p "$home"
# One run of a release at a time; the lock is not handed on to the tree's processes.
exec 9>"$home/lock"
flock 9

# Removes a folder of ours that no mount of any process still uses.
remove_tree() {
    [ -e "$1" ] || return 0
    if grep -q " $1[/ ]" /proc/*/mountinfo 2>/dev/null; then
        echo "$1 is still mounted somewhere; not removing it" >&2
        return 1
    fi
    rm -rf --one-file-system "$1"
}

# Long steps run as children that an interrupt of this script stops too, each
# cleaning up after itself; the lock is not handed on to them.
child=
stop_child() {
    [ -z "$child" ] || kill -TERM "$child" 2>/dev/null || true
    [ -z "$child" ] || wait "$child" 2>/dev/null || true
}
trap 'stop_child; exit 130' INT
trap 'stop_child; exit 143' TERM
trap 'stop_child; exit 129' HUP
run_child() { # COMMAND...
    local status=0
    "$@" 9>&- &
    child=$!
    wait "$child" || status=$?
    child=
    return "$status"
}

in_tree() { # SCRIPT [ARGUMENT...]
    run_child "$tools/chroot-run.sh" "$copy" "$cache" "$@"
}

if ! command -v debootstrap >/dev/null; then
    echo "== Installing debootstrap"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends debootstrap debian-archive-keyring </dev/null
fi

if [ ! -d "$base" ] || [ -n "$(find "$base" -maxdepth 0 -mtime +"$base_days")" ]; then
    echo "== Debootstrapping a minimal Debian $release into $base"
    remove_tree "$base.new"
    # Its own mounts in the new tree then never outlive it.
    run_child unshare --mount --propagation private -- \
        debootstrap --variant=minbase "$release" "$base.new" "$mirror" >"$home/debootstrap.log" 2>&1 ||
        {
            tail -n 30 "$home/debootstrap.log" >&2
            exit 1
        }
    cat >"$base.new/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb http://deb.debian.org/debian-security $release-security main
EOF
    # Packages installed into the tree must not start services.
    printf '#!/bin/sh\nexit 101\n' >"$base.new/usr/sbin/policy-rc.d"
    chmod 755 "$base.new/usr/sbin/policy-rc.d"
    # Every copy is thrown away after its run, so dpkg need not sync each file it writes.
    echo force-unsafe-io >"$base.new/etc/dpkg/dpkg.cfg.d/unsafe-io"
    remove_tree "$base"
    mv "$base.new" "$base"
    touch "$base"
    echo "   made in $((SECONDS - started)) s"
else
    echo "== Debian $release: the base made $(stat -c %y "$base" | cut -d. -f1) is kept"
fi

remove_tree "$copy"
trap 'status=$?; [ "$status" -eq 0 ] || echo "Debian $release: failed; $copy stays for a look until the next run" >&2' EXIT
cp -a "$base" "$copy"
[ ! -e /etc/resolv.conf ] || cp -L /etc/resolv.conf "$copy/etc/resolv.conf"

# The checkout's committed HEAD, as a clone would give it.
clone() { # DESTINATION
    git init -q "$1"
    git -C "$1" fetch -q --depth 1 "$checkout" HEAD
    git -C "$1" checkout -q FETCH_HEAD
}
clone "$copy/root/wyrmbore-play"
clone "$copy/root/wyrmbore"
echo "   a fresh copy of it with commit $(git -C "$copy/root/wyrmbore" log -1 --format='%h %s')"
if [ -n "$(git -C "$checkout" status --porcelain)" ]; then
    echo "   (the changes not committed in $checkout are not part of this check)"
fi

# The command given in a README section: its first indented line.
readme_command() { # SECTION
    awk -v heading="## $1" '
        $0 == heading { inside = 1; next }
        inside && /^## / { exit }
        inside && /^    [^ ]/ { sub(/^    /, ""); print; exit }' "$copy/root/wyrmbore/README.md"
}
play_command=$(readme_command Play)
test_command=$(readme_command Test)
if [ -z "$play_command" ] || [ -z "$test_command" ]; then
    echo "README.md names no play or no test command" >&2
    exit 1
fi

phase=$SECONDS
echo "== Debian $release: the play command, $play_command, until the game's window shows"
in_tree "$(cat "$tools/play-window-check.sh")" /root/wyrmbore-play "$play_command"
echo "   play command: $((SECONDS - phase)) s"

# The tree reaches no package registry but Debian's archive, so the npm packages
# that the checkout's lock files pin come from the kept cache; the host fetches
# what is missing there, checked against the lock files' hashes.
if command -v npm >/dev/null; then
    while IFS= read -r lock; do
        locked=$(mktemp -d)
        cp "$(dirname "$lock")"/package.json "$lock" "$locked"/
        (cd "$locked" && npm ci --prefer-offline --ignore-scripts --no-audit --no-fund \
            --loglevel=error --cache "$cache/root/.npm" >/dev/null)
        rm -rf "$locked"
    done < <(find "$copy/root/wyrmbore" -name package-lock.json -not -path '*/node_modules/*')
fi

phase=$SECONDS
test_command+=$test_options
echo "== Debian $release: the test command, $test_command"
in_tree "set -euo pipefail; cd /root/wyrmbore; $test_command; apt-get autoclean -qq"
echo "   test command: $((SECONDS - phase)) s"

remove_tree "$copy"
echo "Debian $release: the README's play and test commands passed in $((SECONDS - started)) s"

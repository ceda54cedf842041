#!/usr/bin/env bash
# Installs the Debian packages given, as root with apt-get; as anyone else it
# prints the apt-get line to run and fails.
# Usage: tools/apt-install.sh PACKAGE...
set -euo pipefail

[ $# -gt 0 ] || exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "Wyrmbore needs these Debian packages. Install them, then run this again:"
    echo "  sudo apt-get install $*"
    exit 1
fi

# On a freshly booted desktop the automatic updates often hold apt's locks for a
# while: wait for them rather than give up, for at most this many seconds.
lock_wait=${WYRMBORE_APT_LOCK_WAIT:-900}
retry=${WYRMBORE_APT_LOCK_RETRY:-2}
deadline=$((SECONDS + lock_wait))
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# Runs apt-get with these arguments. While another package manager holds a lock,
# it says so once and waits: apt itself waits for the dpkg lock
# (DPkg::Lock::Timeout), and a command it does not wait for (the lists' lock of
# an update) is tried again every few seconds.
apt_get() {
    local waiting=0
    while :; do
        local timeout=0
        [ "$waiting" -eq 0 ] || timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))
        if apt-get -o DPkg::Lock::Timeout="$timeout" "$@" </dev/null 2>"$errors"; then
            cat "$errors" >&2
            return 0
        fi
        if ! grep -q -e 'Could not get lock' -e 'Unable to acquire' -e 'Unable to lock' "$errors" ||
            [ "$SECONDS" -ge "$deadline" ]; then
            cat "$errors" >&2
            return 1
        fi
        if [ "$waiting" -eq 0 ]; then
            echo "Another package manager holds apt's lock (on a freshly booted machine, most" \
                 "likely the automatic updates): waiting for it, at most $((lock_wait / 60)) minutes."
            waiting=1
        fi
        sleep "$retry"
    done
}

echo "Installing: $*"
export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
apt_get install -y -qq --no-install-recommends "$@"

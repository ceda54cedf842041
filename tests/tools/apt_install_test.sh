#!/usr/bin/env bash
# tools/apt-install.sh with a stand-in apt-get on PATH that finds apt's lock
# held for its first calls, as when the automatic updates run: the script says
# that it waits, waits, and installs; with the lock held for ever it gives up
# after its wait, with apt's own message.
set -euo pipefail

root=$1
[ "$(id -u)" -eq 0 ] || { echo "needs root, as the script installs only as root"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
# Refuses the first $HELD_CALLS calls of apt-get $HELD_COMMAND as apt does while
# another holds its lock.
echo "$*" >>"$CALLS"
count=$(grep -c -- " $HELD_COMMAND" "$CALLS" || true)
if [[ " $* " == *" $HELD_COMMAND "* ]] && [ "$count" -le "$HELD_CALLS" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 (unattended-upgr)" >&2
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
    exit 100
fi
FAKE
chmod +x "$work/bin/apt-get"
fail() { echo "FAIL: $*"; exit 1; }
export WYRMBORE_APT_LOCK_RETRY=0.2

# The lists' lock held for two updates: apt does not wait for it, the script does.
CALLS="$work/calls" HELD_COMMAND=update HELD_CALLS=2 PATH="$work/bin:$PATH" \
    "$root/tools/apt-install.sh" somepackage >"$work/out" 2>&1 || fail "gave up: $(cat "$work/out")"
[ "$(grep -c "waiting for it" "$work/out")" -eq 1 ] ||
    fail "did not say once that it waits: $(cat "$work/out")"
[ "$(grep -c '^-o DPkg::Lock::Timeout=[0-9]* update -qq$' "$work/calls")" -eq 3 ] ||
    fail "the update was not tried again: $(cat "$work/calls")"

# The dpkg lock held at the install: said, then apt waits for it.
rm "$work/calls"
CALLS="$work/calls" HELD_COMMAND=install HELD_CALLS=1 PATH="$work/bin:$PATH" \
    "$root/tools/apt-install.sh" somepackage >"$work/out" 2>&1 || fail "gave up: $(cat "$work/out")"
grep -q "waiting for it" "$work/out" || fail "did not say that it waits: $(cat "$work/out")"
tail -n 1 "$work/calls" |
    grep -q '^-o DPkg::Lock::Timeout=[1-9][0-9]* install -y -qq --no-install-recommends somepackage$' ||
    fail "apt is not asked to wait for the lock: $(cat "$work/calls")"

# Held for ever, with a wait of 3 seconds: it ends with apt's message and a failure.
rm "$work/calls"
if CALLS="$work/calls" HELD_COMMAND=update HELD_CALLS=1000 WYRMBORE_APT_LOCK_WAIT=3 PATH="$work/bin:$PATH" \
    "$root/tools/apt-install.sh" somepackage >"$work/out" 2>&1; then
    fail "succeeded although the lock was never let go"
fi
grep -q "Unable to acquire the dpkg frontend lock" "$work/out" || fail "apt's message is lost"
echo "apt-install.sh waits for apt's lock and says so"

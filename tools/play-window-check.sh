#!/usr/bin/env bash
# Runs a play command on a display of its own until the game's 640 x 480 window
# shows, then quits the game with Escape and expects it to end with status 0.
# The command's output is shown when it fails.
# Usage: tools/play-window-check.sh FOLDER COMMAND
# Installs Xvfb, xdotool and xwininfo first when run as root and they are missing.
set -euo pipefail

folder=$1
command=$2
# The play command builds the game first, so it may take a while to show.
window_timeout=900

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || ! command -v xwininfo >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends xvfb xdotool x11-utils >/dev/null </dev/null
fi

work=$(mktemp -d)
server=
game=
finish() {
    local status=$?
    [ -z "$game" ] || kill "$game" 2>/dev/null || true
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT

failed() { # MESSAGE
    sed 's/^/   | /' "$work/play.log" >&2
    echo "$1" >&2
    exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(cat "$work/display")
export DISPLAY

cd "$folder"
bash -c "$command" >"$work/play.log" 2>&1 </dev/null &
game=$!
window=
deadline=$((SECONDS + window_timeout))
while [ -z "$window" ]; do
    kill -0 "$game" 2>/dev/null || failed "$command ended before the game's window showed"
    [ "$SECONDS" -lt "$deadline" ] || failed "no window of the game within $window_timeout s"
    sleep 0.5
    window=$(xdotool search --onlyvisible --name '^Wyrmbore$' 2>/dev/null | head -n 1) || true
done
size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = 640x480 ] || failed "the game's window is $size, not 640x480"
echo "   the game's window Wyrmbore shows, $size"

# Keys act when released, and classic SDL takes them only under the pointer.
xdotool mousemove --window "$window" 600 460 keydown Escape sleep 0.6 keyup Escape
for _ in $(seq 100); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$game" 2>/dev/null && failed "the game did not quit on Escape"
status=0
wait "$game" || status=$?
game=
[ "$status" -eq 0 ] || failed "the game quit with status $status"
echo "   it quit on Escape with status 0"

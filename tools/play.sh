#!/usr/bin/env bash
# Builds Wyrmbore and starts it. The game reads its font images and keeps
# highscore.dat in its working directory, so it runs in a folder of its own:
# ${XDG_DATA_HOME:-~/.local/share}/wyrmbore.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh" play

home="${XDG_DATA_HOME:-$HOME/.local/share}/wyrmbore"
mkdir -p "$home"
cp "$root/data/fontblue.png" "$root/data/fontred.png" "$home/"
cd "$home"
exec "$root/build/src/app/wyrmbore"

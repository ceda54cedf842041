#!/usr/bin/env bash
# Builds Wyrmbore and starts it. The game reads its font images and keeps
# highscore.dat in its working directory, so the launcher runs it in a folder
# of the player's own: ${XDG_DATA_HOME:-~/.local/share}/wyrmbore.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh" play
exec "$root/build/play-wyrmbore"

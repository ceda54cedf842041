#!/usr/bin/env bash
# Renders the game's icon at the sizes a desktop looks for, from the SVG in data/icons.
# Usage: tools/make_icons.sh [FOLDER]   (data/icons by default; needs rsvg-convert from librsvg2-bin)
# The drawing lies on a 16-unit grid, so every size here is a whole multiple of it and the
# pictures come out with sharp edges, the same with any version of the renderer.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder=${1:-$root/data/icons}
mkdir -p "$folder"
for size in 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --output "$folder/${size}x${size}.png" \
        "$root/data/icons/org.example.wyrmbore.svg"
done

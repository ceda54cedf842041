#!/usr/bin/env bash
# Renders the game's icon at the sizes a desktop looks for, from the SVG in data/icons, and
# the browser page's icons into its web/ folder: 192 and 512 pixels, and a maskable 512 one
# (the drawing inside the circle that launchers keep of any shape they cut an icon to).
# Usage: tools/make_icons.sh [FOLDER]   (data/icons by default; needs rsvg-convert from librsvg2-bin)
# The drawing lies on a 16-unit grid, so every size here is a whole multiple of it and the
# pictures come out with sharp edges, the same with any version of the renderer.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder=${1:-$root/data/icons}
svg=$root/data/icons/org.example.wyrmbore.svg
mkdir -p "$folder/web"
for size in 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --output "$folder/${size}x${size}.png" "$svg"
done
for size in 192 512; do
    rsvg-convert --width "$size" --height "$size" --output "$folder/web/icon-$size.png" "$svg"
done
rsvg-convert --width 512 --height 512 --output "$folder/web/icon-maskable-512.png" \
    "$root/data/icons/org.example.wyrmbore-maskable.svg"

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
# The maskable one is the same drawing on a black square twice its size, drawn from
# the one SVG (an embedded picture would be resampled by some versions of the renderer).
maskable=$(mktemp --suffix=.svg)
trap 'rm -f "$maskable"' EXIT
sed -e 's/viewBox="0 0 16 16"/viewBox="-8 -8 32 32"/' \
    -e 's|<title>Wyrmbore</title>|&<rect x="-8" y="-8" width="32" height="32" fill="#000000"/>|' \
    "$svg" >"$maskable"
grep -q 'viewBox="-8 -8 32 32"' "$maskable" && grep -q 'width="32" height="32"' "$maskable" ||
    { echo "make_icons.sh: $svg no longer has the viewBox or title the maskable icon is made from" >&2; exit 1; }
rsvg-convert --width 512 --height 512 --output "$folder/web/icon-maskable-512.png" "$maskable"

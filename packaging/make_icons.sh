#!/usr/bin/env bash
# Renders the menu icon trel.svg into the PNG sizes the desktop's icon theme and the window
# use (packaging/icons/SIZE.png, committed; needs rsvg-convert from librsvg2-bin).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
for size in 48 128 256; do
    rsvg-convert --width "$size" --height "$size" "$here/trel.svg" --output "$here/icons/$size.png"
done

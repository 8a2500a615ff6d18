#!/usr/bin/env bash
# Regenerates the app's bitmap fonts under assets/fonts from DejaVu (fonts-dejavu-core).
#   tools/fontgen/make_fonts.sh BUILD_DIR     (BUILD_DIR has the built fontgen)
# title_*: bold, grown with round joins, with a dark rim (headings, buttons);
# text_*:  regular, plain (body texts). All glyphs are white so labels can tint them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
gen="${1:?usage: make_fonts.sh BUILD_DIR}/tools/fontgen/fontgen"
dejavu=/usr/share/fonts/truetype/dejavu
out="$root/assets/fonts"
mkdir -p "$out"
"$gen" --font "$dejavu/DejaVuSans-Bold.ttf" --size 72 --embolden 1.5 --outline 3 --out "$out/title_72"
"$gen" --font "$dejavu/DejaVuSans-Bold.ttf" --size 48 --embolden 1 --outline 2 --out "$out/title_48"
"$gen" --font "$dejavu/DejaVuSans-Bold.ttf" --size 32 --embolden 0.5 --outline 1.5 --out "$out/title_32"
"$gen" --font "$dejavu/DejaVuSans.ttf" --size 48 --out "$out/text_48"
"$gen" --font "$dejavu/DejaVuSans.ttf" --size 32 --out "$out/text_32"

#!/usr/bin/env bash
# Instructions to paint the show's drawing page, with the show's drawing library and through
# epd::Canvas (landscape, and landscape turned half a turn), counted by callgrind inside one
# steady-state painting each; then single shapes, one call each on a white landscape canvas in
# black; then the wall-time benchmarks of the same program. The canvas must take at most a third of
# the library's count and at most 83,000 instructions for the page, each shape at most the target
# --shapes gives it, a 20-word paragraph set in a text box at most 300 K instructions; a 100-word
# message at most 20 M, and one of 10,000 words (refused as too long) at most 200 M.
# usage: dev/bench/drawing_cost.sh [path/to/epd_drawing_bench]   (default: the bench preset's build)
set -euo pipefail
bench=${1:-build/bench/dev/bench/epd_drawing_bench}
command -v valgrind >/dev/null || { echo "drawing_cost.sh: needs valgrind (dev/scripts/setup tests installs it)" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

count() {
    valgrind --tool=callgrind --callgrind-out-file="$scratch/$1.out" --toggle-collect="*$2*" \
        "$bench" --paint-once "$1" 2>"$scratch/$1.log"
    sed -n 's/^summary: //p' "$scratch/$1.out"
}
# "a ratio b": a / b to three places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
library=$(count drawing-library countedDrawingLibraryPage)
canvas=$(count canvas countedCanvasPage)
echo "drawing page, instructions: drawing library $library, Canvas $canvas (target at most 83000)," \
     "ratio $(ratio "$canvas" "$library") (target at most 0.333)"
flipped=$(count canvas-flipped countedCanvasPage)
echo "the same page on a canvas turned half a turn (LandscapeFlipped): Canvas $flipped," \
     "ratio $(ratio "$flipped" "$library") (target at most 0.333)"
echo "single shapes on a landscape canvas in black, instructions of the call:"
"$bench" --shapes >"$scratch/shapes"
while IFS=$'\t' read -r name target call; do
    shape=$(count "$name" countedShape)
    printf '  %-50s %7d (target at most %d)\n' "$call" "$shape" "$target"
done <"$scratch/shapes"
paragraph=$(count paragraph countedParagraph)
echo "20-word TrueType paragraph in textBox, glyphs cached, instructions: $paragraph (target at most 300000)"
message=$(count message-100 countedMessage)
echo "100-word message at the largest size that fits, from a fresh font, instructions: $message (target at most 20000000)"
long=$(count message-10000 countedMessage)
echo "10,000-word message, refused as too long, instructions: $long (target at most 200000000)"
"$bench"

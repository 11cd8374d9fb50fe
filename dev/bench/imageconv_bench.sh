#!/usr/bin/env bash
# epd-img beside ImageMagick on one made-up 4000 x 3000 photograph: wall time and peak memory of
# turning it into a 250 x 122 three-colour picture: ImageMagick with Floyd-Steinberg dithering,
# epd-img with its default conversion.
# Targets: epd-img in at most a third of ImageMagick's time and at most half its memory; given an
# earlier epd-img (a change's before), at most 1.2 x its time.
#   dev/bench/imageconv_bench.sh [BUILD_DIR [EARLIER_EPD_IMG]]   (default build/imageconv-bench, a
#   Release build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/imageconv-bench}
earlier=${2:-}
runs=5

source "$root/dev/bench/picture_tools.sh"
build_picture_tools epd-img imageconv_bench
helper=$build/dev/bench/imageconv_bench
epd_img=$build/programs/epd-img/epd-img

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$helper" photo 4000 3000 "$work/photo.jpg"
"$convert" -size 1x1 xc:'#FFFFFF' xc:'#000000' xc:'#FF0000' +append "$work/palette.png"

# "SECONDS MAX_RSS_KB" of one run.
measure() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1
        cat "$work/time.txt"
    else
        "$helper" measure "$@" 2>/dev/null
    fi
}

# The best time and the largest peak of $runs runs.
best_of() {
    local best="" peak=0 seconds kb
    for _ in $(seq "$runs"); do
        read -r seconds kb < <(measure "$@")
        if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    echo "$best $peak"
}

magick_command=("$convert" "$work/photo.jpg" -resize 250x122 -dither FloydSteinberg -remap "$work/palette.png" "$work/magick.png")
epd_command=("$epd_img" "$work/photo.jpg" --raw "$work/epd.raw")
echo "== input: 4000 x 3000 JPEG, $(du -k "$work/photo.jpg" | cut -f1) kB; best time and peak memory of $runs runs each"
echo "ImageMagick: ${magick_command[*]}"
echo "epd-img:     ${epd_command[*]}"
read -r magick_s magick_kb < <(best_of "${magick_command[@]}")
read -r epd_s epd_kb < <(best_of "${epd_command[@]}")
# The seconds of 20 runs one after another, the best of $runs such: finer than one run's time.
twenty() {
    local best="" start end seconds
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        for _ in $(seq 20); do "$@" >/dev/null 2>&1; done
        end=$(date +%s.%N)
        seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
        if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
    done
    echo "$best"
}
epd_twenty=0
earlier_twenty=0
if [ -n "$earlier" ]; then
    echo "earlier:     $earlier ${epd_command[*]:1}"
    epd_twenty=$(twenty "${epd_command[@]}")
    earlier_twenty=$(twenty "$earlier" "${epd_command[@]:1}")
fi

awk -v ms="$magick_s" -v mk="$magick_kb" -v es="$epd_s" -v ek="$epd_kb" -v et="$epd_twenty" -v bt="$earlier_twenty" 'BEGIN {
    printf "%-12s %10s %12s\n", "", "wall (s)", "peak (MB)"
    printf "%-12s %10.3f %12.1f\n", "ImageMagick", ms, mk / 1024
    printf "%-12s %10.3f %12.1f\n", "epd-img", es, ek / 1024
    time_ok = es <= ms / 3
    memory_ok = ek <= mk / 2
    printf "time:   epd-img %.1f%% of ImageMagick (target at most 33.3%%): %s\n", 100 * es / ms, time_ok ? "met" : "MISSED"
    printf "memory: epd-img %.1f%% of ImageMagick (target at most 50%%): %s\n", 100 * ek / mk, memory_ok ? "met" : "MISSED"
    earlier_ok = 1
    if (bt > 0) {
        earlier_ok = et <= 1.2 * bt
        printf "earlier: 20 runs of epd-img %.3f s, of the earlier one %.3f s: %.2f x (target at most 1.2 x): %s\n", et, bt,
            et / bt, earlier_ok ? "met" : "MISSED"
    }
    exit !(time_ok && memory_ok && earlier_ok)
}'

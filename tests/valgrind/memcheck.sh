#!/usr/bin/env bash
# Runs programs under valgrind's memcheck: each must finish with no memory error and no definite or
# indirect leak, and exit as it would on its own. On a failure valgrind's report is shown.
# usage: memcheck.sh VALGRIND WORK_DIR EPD_SIM EPD_IMG FIXTURES [EPD_SHOW]
# FIXTURES holds fuzz seeds, whose first byte is the fuzz target's options and the rest a picture
# file; EPD_SHOW is given only where it runs on the emulated panel.
set -euo pipefail
valgrind=$1 work_dir=$2 epd_sim=$3 epd_img=$4 fixtures=$5 epd_show=${6:-}

rm -rf "$work_dir"
mkdir -p "$work_dir"

# check NAME COMMAND...: one program under memcheck, its report in WORK_DIR/NAME.memcheck
check() {
    local name=$1
    shift
    if ! "$valgrind" --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
        --log-file="$work_dir/$name.memcheck" "$@" >"$work_dir/$name.out" 2>&1; then
        echo "$name failed under memcheck:" >&2
        cat "$work_dir/$name.out" "$work_dir/$name.memcheck" >&2
        exit 1
    fi
}

check epd-sim "$epd_sim" --out "$work_dir/show" --log "$work_dir/show.log"
test -s "$work_dir/show/sheet.png"

for seed in exif6-jpeg progressive-grey-jpeg rgba-png; do
    tail -c +2 "$fixtures/$seed" >"$work_dir/$seed"
    check "epd-img-$seed" "$epd_img" "$work_dir/$seed" --raw "$work_dir/$seed.raw" --preview "$work_dir/$seed.png"
    test -s "$work_dir/$seed.raw"
done
if [[ -n $epd_show ]]; then
    EPD_LINK=emulated EPD_SIM_OUT=$work_dir/show-text check epd-show-text "$epd_show" --title "Note" --text "A short message, wrapped."
    EPD_LINK=emulated EPD_SIM_OUT=$work_dir/show-raw check epd-show-raw "$epd_show" --raw "$work_dir/exif6-jpeg.raw"
    test -s "$work_dir/show-text/01-full.png" -a -s "$work_dir/show-raw/01-full.png"
    # A screen of every kind of element, its picture the PNG seed beside it.
    cat >"$work_dir/screen.json" <<'DOCUMENT'
{"elements": [
 {"type": "text", "x": 2, "y": 2, "text": "Out {t:.1f|--}", "max_width": 120, "background": "red", "color": "white"},
 {"type": "line", "from": [0, 30], "to": ["100%", 30], "thickness": 2},
 {"type": "rectangle", "x": 4, "y": 34, "width": 30, "height": 20, "radius": 4, "fill": "black"},
 {"type": "circle", "x": 50, "y": 44, "radius": 9, "outline": "red"},
 {"type": "ellipse", "x": 75, "y": 44, "radius_x": 12, "radius_y": 6, "fill": "red"},
 {"type": "arc", "x": 100, "y": 44, "radius": 9, "start": 0, "end": 200},
 {"type": "polygon", "points": [[115, 34], [130, 54], [115, 54]], "fill": "black"},
 {"type": "icon", "x": 140, "y": 34, "name": "thermometer", "size": 20},
 {"type": "qrcode", "x": "100%", "y": 0, "anchor": "top-right", "data": "WIFI:S:home;;", "scale": 1},
 {"type": "image", "x": 0, "y": 60, "width": 60, "height": 60, "file": "rgba-png"},
 {"type": "progress_bar", "x": 70, "y": 64, "width": 60, "height": 8, "progress": 30},
 {"type": "plot", "x": 70, "y": 80, "width": 100, "height": 40, "data": [1, 4, 2, 8, 5], "style": "bars"}]}
DOCUMENT
    EPD_LINK=emulated EPD_SIM_OUT=$work_dir/show-screen check epd-show-screen "$epd_show" --screen "$work_dir/screen.json"
    test -s "$work_dir/show-screen/01-full.png"
fi

echo "no memory error and no leak"

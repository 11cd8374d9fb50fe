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
fi

echo "no memory error and no leak"

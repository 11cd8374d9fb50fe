#!/usr/bin/env bash
# Runs programs under valgrind's memcheck: each must finish with no memory error and no definite or
# indirect leak, and exit as it would on its own. On a failure valgrind's report is shown.
# usage: memcheck.sh VALGRIND WORK_DIR EPD_SIM
set -euo pipefail
valgrind=$1 work_dir=$2 epd_sim=$3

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

echo "no memory error and no leak"

#!/usr/bin/env bash
# A simulated day of epd-clock on the emulated panel, beside its targets: 1440 refreshes with
# --speed max, each a picture in a scratch folder, in at most 3 s and 30 MB (the median wall time
# and the largest resident size of five runs, from /usr/bin/time). The panel keeps the clock's
# simulated time, so the refreshes' busy waits and pauses pass its clock instead of sleeping.
# usage: dev/bench/clock_day.sh [build dir]   (default: build/bench)
set -euo pipefail
build=${1:-build/bench}
clock=$build/programs/epd-clock/epd-clock
[[ -x $clock ]] || { echo "clock_day.sh: no $clock; build it first" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "clock_day.sh: needs /usr/bin/time (apt-get install time)" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for run in $(seq 5); do
    rm -rf "$scratch/day"
    EPD_LINK=emulated EPD_SIM_OUT="$scratch/day" TZ=UTC /usr/bin/time -f "%e %M" -o "$scratch/time" \
        "$clock" --start "2026-12-21 00:00" --speed max --updates 1440 2>/dev/null
    cat "$scratch/time" >>"$scratch/runs"
done
pictures=$(find "$scratch/day" -name '[0-9]*-*.png' | wc -l)
seconds=$(cut -d' ' -f1 "$scratch/runs" | sort -n | sed -n 3p)
megabytes=$(awk '$2 > m { m = $2 } END { printf "%.1f", m / 1024 }' "$scratch/runs")
echo "a simulated day of epd-clock --speed max ($pictures refreshes): $seconds s (target at most 3 s)," \
     "$megabytes MB (target at most 30 MB)"

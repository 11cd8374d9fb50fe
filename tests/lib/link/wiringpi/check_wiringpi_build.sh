#!/usr/bin/env bash
# Runs epd-demo on the wiringpi link against the stand-in library, chosen at run time (EPD_LINK,
# with EPD_WIRINGPI_LIBRARY naming the file), and checks that the library saw exactly the calls of
# the host link's trace (less the pauses, which the host link alone records), and that a failed
# library start reaches the show's own report. epd-sim runs with --busy-reads 0: its emulated panel
# then never raises the busy line, like the stand-in. A library that cannot be loaded is a failed
# start too.
# usage: check_wiringpi_build.sh WORK_DIR STUB_LIBRARY EPD_DEMO EPD_SIM
set -euo pipefail
work_dir=$1 stub=$2 demo=$3 sim=$4

rm -rf "$work_dir"
mkdir -p "$work_dir"
export EPD_LINK=wiringpi EPD_WIRINGPI_LIBRARY="$stub"

EPD_STUB_TRACE="$work_dir/wiringpi.trace" "$demo" >"$work_dir/demo.out"
"$sim" --busy-reads 0 --trace "$work_dir/host.trace" >"$work_dir/sim.out"
grep -v '^delay ' "$work_dir/host.trace" >"$work_dir/host-without-pauses.trace"

cmp "$work_dir/demo.out" "$work_dir/sim.out"
cmp "$work_dir/wiringpi.trace" "$work_dir/host-without-pauses.trace"

# A failed library start is returned to the show, which reports it, runs on and exits 1.
status=0
EPD_STUB_FAIL_SETUP=1 EPD_STUB_TRACE="$work_dir/failed.trace" "$demo" >"$work_dir/failed-demo.out" || status=$?
"$sim" --busy-reads 0 --fail-setup >"$work_dir/failed-sim.out" || true
[ "$status" -eq 1 ] || { echo "a failed set-up exited with status $status, not 1"; exit 1; }
cmp "$work_dir/failed-demo.out" "$work_dir/failed-sim.out"

# No library at that path: both starts fail, the show says so and exits 1, and nothing is traced.
status=0
EPD_WIRINGPI_LIBRARY="$work_dir/no-such-library.so" "$demo" >"$work_dir/missing-demo.out" || status=$?
"$sim" --busy-reads 0 --fail-setup --fail-spi-setup >"$work_dir/missing-sim.out" || true
[ "$status" -eq 1 ] || { echo "a missing library exited with status $status, not 1"; exit 1; }
cmp "$work_dir/missing-demo.out" "$work_dir/missing-sim.out"
echo "wiringpi link: same output and the same $(wc -l <"$work_dir/wiringpi.trace") link calls as the host link"

#!/usr/bin/env bash
# Configures and builds epd-demo with EPD_LINK=wiringpi against the stand-in library, runs it, and
# checks that the library saw exactly the calls of the host link's trace (less the pauses, which
# the host build alone records), and that a failed library start reaches the show's own report. epd-sim runs with --busy-reads 0: its emulated panel then never
# raises the busy line, like the stand-in.
# usage: check_wiringpi_build.sh SOURCE_DIR WORK_DIR STUB_LIBRARY EPD_SIM
set -euo pipefail
source_dir=$1 work_dir=$2 stub=$3 sim=$4

rm -rf "$work_dir"
mkdir -p "$work_dir"
cmake -S "$source_dir" -B "$work_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DEPD_LINK=wiringpi -DEPD_WIRINGPI_LIBRARY="$stub" -DEPD_BUILD_TESTS=OFF >"$work_dir/configure.log"
cmake --build "$work_dir/build" --target epd-demo >"$work_dir/build.log"

EPD_STUB_TRACE="$work_dir/wiringpi.trace" "$work_dir/build/app/epd-demo" >"$work_dir/demo.out"
"$sim" --busy-reads 0 --trace "$work_dir/host.trace" >"$work_dir/sim.out"
grep -v '^delay ' "$work_dir/host.trace" >"$work_dir/host-without-pauses.trace"

cmp "$work_dir/demo.out" "$work_dir/sim.out"
cmp "$work_dir/wiringpi.trace" "$work_dir/host-without-pauses.trace"

# A failed library start is returned to the show, which reports it, runs on and exits 1.
status=0
EPD_STUB_FAIL_SETUP=1 EPD_STUB_TRACE="$work_dir/failed.trace" "$work_dir/build/app/epd-demo" >"$work_dir/failed-demo.out" || status=$?
"$sim" --busy-reads 0 --fail-setup >"$work_dir/failed-sim.out" || true
[ "$status" -eq 1 ] || { echo "a failed set-up exited with status $status, not 1"; exit 1; }
cmp "$work_dir/failed-demo.out" "$work_dir/failed-sim.out"
echo "wiringpi build: same output and the same $(wc -l <"$work_dir/wiringpi.trace") link calls as the host build"

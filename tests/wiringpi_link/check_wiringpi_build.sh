#!/usr/bin/env bash
# Configures and builds epd-demo with EPD_LINK=wiringpi against the stand-in library, runs it, and
# checks that the library saw exactly the calls of the host link's trace (less the pauses, which
# the host build alone records).
# usage: check_wiringpi_build.sh SOURCE_DIR WORK_DIR STUB_LIBRARY EPD_SIM
set -euo pipefail
source_dir=$1 work_dir=$2 stub=$3 sim=$4

rm -rf "$work_dir"
mkdir -p "$work_dir"
cmake -S "$source_dir" -B "$work_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DEPD_LINK=wiringpi -DEPD_WIRINGPI_LIBRARY="$stub" -DEPD_BUILD_TESTS=OFF >"$work_dir/configure.log"
cmake --build "$work_dir/build" --target epd-demo >"$work_dir/build.log"

EPD_STUB_TRACE="$work_dir/wiringpi.trace" "$work_dir/build/app/epd-demo" >"$work_dir/demo.out"
"$sim" --trace "$work_dir/host.trace" >"$work_dir/sim.out"
grep -v '^delay ' "$work_dir/host.trace" >"$work_dir/host-without-pauses.trace"

cmp "$work_dir/demo.out" "$work_dir/sim.out"
cmp "$work_dir/wiringpi.trace" "$work_dir/host-without-pauses.trace"
echo "wiringpi build: same output and the same $(wc -l <"$work_dir/wiringpi.trace") link calls as the host build"

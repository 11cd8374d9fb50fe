#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, runs them all at once for SECONDS each, and
# prints each one's executions and coverage. New inputs go to a scratch corpus beside the build,
# not into the committed one; a crash leaves its reproducer there and makes the script fail.
# usage: dev/fuzz/run-fuzzers.sh SECONDS [TARGET...]   (targets: gui canvas fonts emulated png image linux_link panel screen; default all)
# The build goes to $EPD_FUZZ_BUILD (default build/fuzz).
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
    echo "usage: dev/fuzz/run-fuzzers.sh SECONDS [TARGET...]" >&2
    exit 2
fi
seconds=$1
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(gui canvas fonts emulated png image linux_link panel screen)

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${EPD_FUZZ_BUILD:-$source_dir/build/fuzz}
mkdir -p "$build_dir"
CXX=${CXX:-clang++} cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DEPD_FUZZ=ON -DEPD_BUILD_TESTS=OFF -DEPD_BUILD_EXAMPLES=OFF -DEPD_BUILD_BENCHMARKS=OFF >"$build_dir.configure.log"
cmake --build "$build_dir" --target "${targets[@]/#/fuzz_}" >"$build_dir.build.log"

for target in "${targets[@]}"; do
    work=$build_dir/runs/$target
    mkdir -p "$work/corpus"
    # -close_fd_mask=1 keeps the drawing library's messages off the terminal.
    "$build_dir/dev/fuzz/fuzz_$target" "$work/corpus" "$source_dir/dev/fuzz/corpus/$target" \
        -max_total_time="$seconds" -max_len=4096 -timeout=60 -print_final_stats=1 -close_fd_mask=1 \
        -artifact_prefix="$work/" >"$work/log" 2>&1 &
done
failed=0
for target in "${targets[@]}"; do
    wait -n || failed=1
done

for target in "${targets[@]}"; do
    log=$build_dir/runs/$target/log
    coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
    executions=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)
    slowest=$(grep -oE 'Slowest unit: [0-9]+ s' "$log" | tail -n 1 | grep -oE '[0-9]+ s' || true)
    printf '%-9s executions %-12s %-22s slowest input %s\n' "$target" "${executions:-?}" "${coverage:-cov: ? ft: ?}" \
        "${slowest:-under 10 s}"
    # Slow inputs are kept too (slow-unit-*) but are no failure.
    if grep -qE 'ERROR: |Test unit written to .*/(crash|leak|timeout|oom)-' "$log"; then
        echo "  $target found a problem: see $log" >&2
        failed=1
    fi
done
exit "$failed"

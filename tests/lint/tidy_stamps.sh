#!/usr/bin/env bash
# scripts/lint tidy's stamps, in a scratch tree with one library: a file found clean is skipped until
# it, a header it includes, its compile command or the configuration changes, and a file with a
# finding is never taken for clean.
# usage: tidy_stamps.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2

rm -rf "$work"
mkdir -p "$work/scripts" "$work/api"
# Stamps of the scratch tree's own, apart from those of the real one.
export EPD_TIDY_CACHE=$work/tidy-cache
cp "$source_dir/scripts/lint" "$work/scripts/"
cp "$source_dir/.clang-tidy" "$work/"
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(stamps LANGUAGES CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_library(stamps STATIC api/stamps.cpp)
CMAKE
printf '#pragma once\nint twice(int value);\n' >"$work/api/stamps.h"
printf '#include "stamps.h"\nint twice(int value) { return 2 * value; }\n' >"$work/api/stamps.cpp"

build() {
    cmake -S "$work" -B "$work/build" -G Ninja "$@" >"$work/configure.log"
    cmake --build "$work/build" >"$work/build.log"
}

# lint EXPECTED_STATUS CHECKED_FILES: runs the check, which must end so and check that many files
lint() {
    local status=0
    "$work/scripts/lint" tidy "$work/build" >"$work/lint.log" 2>&1 || status=$?
    if [ "$status" -ne "$1" ] || ! grep -q "^scripts/lint: clang-tidy on $2 of 1 files" "$work/lint.log"; then
        echo "expected status $1 and $2 files checked (step: $step); got status $status:" >&2
        cat "$work/lint.log" >&2
        exit 1
    fi
}

step="first run" && build && lint 0 1
step="nothing changed" && lint 0 0
step="header changed" && printf '// twice\n' >>"$work/api/stamps.h" && lint 0 1
step="source changed" && printf '// twice\n' >>"$work/api/stamps.cpp" && lint 0 1
step="finding in the header" &&
    printf 'inline int first(int *values) { return *values; }\n' >>"$work/api/stamps.h" && lint 1 1
grep -q "readability-non-const-parameter" "$work/lint.log" || { echo "the finding is not shown" >&2; exit 1; }
step="finding still there" && lint 1 1
step="back as it was found clean" && sed -i "/first/d" "$work/api/stamps.h" && lint 0 0
step="compile command changed" && build -DCMAKE_CXX_FLAGS=-DSTAMPS && lint 0 1
step="configuration changed" && printf '\n# changed\n' >>"$work/.clang-tidy" && lint 0 1
step="nothing changed again" && lint 0 0

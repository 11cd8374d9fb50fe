#!/usr/bin/env bash
# dev/scripts/lint tidy's stamps, in a scratch tree with one library: a file found clean is skipped until
# it, a header it includes, its compile command or the configuration changes, and a file with a
# finding is never taken for clean. Then the library's files checked as one unit: a finding in any
# of them is shown, and files that do not compile together are checked one by one; the files of a
# CMake unity build are checked as the build compiles them, each under its own name.
# usage: tidy_stamps.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2

rm -rf "$work"
mkdir -p "$work/dev/scripts" "$work/lib"
# Stamps of the scratch tree's own, apart from those of the real one.
export EPD_TIDY_CACHE=$work/tidy-cache
cp "$source_dir/dev/scripts/lint" "$work/dev/scripts/"
cp "$source_dir/.clang-tidy" "$work/"
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(stamps LANGUAGES CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_library(stamps STATIC lib/stamps.cpp ${MORE})
CMAKE
printf '#pragma once\nint twice(int value);\n' >"$work/lib/stamps.h"
printf '#include "stamps.h"\nint twice(int value) { return 2 * value; }\n' >"$work/lib/stamps.cpp"

build() {
    cmake -S "$work" -B "$work/build" -G Ninja "$@" >"$work/configure.log"
    cmake --build "$work/build" >"$work/build.log"
}

# lint EXPECTED_STATUS CHECKED_FILES [ALL_FILES]: runs the check, which must end so and check that
# many files of all (1)
lint() {
    local status=0
    "$work/dev/scripts/lint" tidy "$work/build" >"$work/lint.log" 2>&1 || status=$?
    if [ "$status" -ne "$1" ] || ! grep -q "^dev/scripts/lint: clang-tidy on $2 of ${3:-1} files" "$work/lint.log"; then
        echo "expected status $1 and $2 files checked (step: $step); got status $status:" >&2
        cat "$work/lint.log" >&2
        exit 1
    fi
}

step="first run" && build && lint 0 1
step="nothing changed" && lint 0 0
step="header changed" && printf '// twice\n' >>"$work/lib/stamps.h" && lint 0 1
step="source changed" && printf '// twice\n' >>"$work/lib/stamps.cpp" && lint 0 1
step="finding in the header" &&
    printf 'inline int first(int *values) { return *values; }\n' >>"$work/lib/stamps.h" && lint 1 1
grep -q "readability-non-const-parameter" "$work/lint.log" || { echo "the finding is not shown" >&2; exit 1; }
step="finding still there" && lint 1 1
step="back as it was found clean" && sed -i "/first/d" "$work/lib/stamps.h" && lint 0 0
step="compile command changed" && build -DCMAKE_CXX_FLAGS=-DSTAMPS && lint 0 1
step="configuration changed" && printf '\n# changed\n' >>"$work/.clang-tidy" && lint 0 1
step="nothing changed again" && lint 0 0

# shown FILE: the last run's findings name FILE
shown() { grep -q "$1:.*readability-non-const-parameter" "$work/lint.log" || { echo "no finding shown in $1 (step: $step)" >&2; exit 1; }; }
step="two files as one unit" && printf 'int thrice(int value) { return 3 * value; }\n' >"$work/lib/more.cpp" &&
    build -DMORE=lib/more.cpp && printf '\n# again\n' >>"$work/.clang-tidy" && lint 0 2 2
ls "$work"/build/lint-tidy/unit-*.cpp >/dev/null 2>&1 || { echo "the two files were not checked as one unit" >&2; exit 1; }
step="finding in the unit's second file" && printf '\n# once more\n' >>"$work/.clang-tidy" &&
    printf 'int last(int *values) { return *values; }\n' >>"$work/lib/more.cpp" && lint 1 2 2 && shown lib/more.cpp
step="neither file of the unit taken for clean" && lint 1 2 2
step="unit clean again" && sed -i "/last/d" "$work/lib/more.cpp" && lint 0 2 2
step="nothing changed in the unit" && lint 0 0 2
step="files that do not compile together" &&
    printf 'static int part() { return 1; }\nint one() { return part(); }\n' >>"$work/lib/stamps.cpp" &&
    printf 'static int part() { return 2; }\nint two(int *values) { return part() + *values; }\n' >>"$work/lib/more.cpp" &&
    lint 1 2 2 && shown lib/more.cpp
grep -q "clang-diagnostic-error" "$work/lint.log" && { echo "a unit's compile error was shown" >&2; exit 1; }
step="one by one, the clean file stamped" && sed -i "s/int \*values/const int *values/" "$work/lib/more.cpp" && lint 0 1 2
step="a unity build's files, each its own" && sed -i "/part/d" "$work/lib/stamps.cpp" "$work/lib/more.cpp" &&
    build -DCMAKE_UNITY_BUILD=ON && lint 0 2 2
# The unity object's includes are both files, so a change to one checks both again.
step="a finding in one file of a unity build" &&
    printf 'int four(int *values) { return 4 * *values; }\n' >>"$work/lib/more.cpp" && lint 1 2 2 && shown lib/more.cpp
step="the unity build clean again" && sed -i "s/int \*values/const int *values/" "$work/lib/more.cpp" && lint 0 2 2
step="nothing changed in the unity build" && lint 0 0 2

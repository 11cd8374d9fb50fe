#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds the example program against the installed
# copy through pkg-config, as a user would; the example must then run its page to the end.
# usage: check_install.sh BUILD_DIR WORK_DIR EXAMPLE_SOURCE
set -euo pipefail
build_dir=$1 work_dir=$2 example=$3

rm -rf "$work_dir"
cmake --install "$build_dir" --prefix "$work_dir/prefix" >"$work_dir.install.log"
for program in epd-demo epd-sim; do
    test -x "$work_dir/prefix/bin/$program"
done

pc_dir=$(dirname "$(find "$work_dir/prefix" -name epd2in13.pc)")
flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs epd2in13)
# shellcheck disable=SC2086
g++ -std=c++20 -Wall -Wextra -Werror "$example" $flags -o "$work_dir/hello_panel"
"$work_dir/hello_panel" >"$work_dir/hello_panel.out"
grep -q '^Init gpio for wiringpi' "$work_dir/hello_panel.out"
echo "installed package: programs present, example built with pkg-config and ran"

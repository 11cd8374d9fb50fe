#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds the examples against the installed copy,
# as a user would: with find_package (CMake) and with pkg-config. Their sim builds must each leave
# one full refresh whose picture shows what the program drew; their builds on epd2in13::epd2in13
# choose the link at run time: the emulated panel by EPD_LINK gives the same picture, the trace
# link runs quietly, and the linux link is refused cleanly on a machine without GPIO. The picture
# example converts hello's picture back onto the panel. Each program has its manual page and bash
# completion where man and bash-completion look under the prefix.
# usage: check_install.sh BUILD_DIR WORK_DIR EXAMPLES_DIR PICTURE_CHECK
set -euo pipefail
build_dir=$1 work_dir=$2 examples=$3 picture_check=$4

rm -rf "$work_dir"
mkdir -p "$work_dir"
cmake --install "$build_dir" --prefix "$work_dir/prefix" >"$work_dir/install.log"
for program in epd-demo epd-sim; do
    test -x "$work_dir/prefix/bin/$program"
done
for program in "$work_dir"/prefix/bin/*; do
    name=$(basename "$program")
    test -s "$work_dir/prefix/share/man/man1/$name.1" || { echo "no manual page for $name"; exit 1; }
    test -s "$work_dir/prefix/share/bash-completion/completions/$name" || { echo "no completion for $name"; exit 1; }
done
test "$(MANPATH="$work_dir/prefix/share/man" man -w epd-img)" = "$work_dir/prefix/share/man/man1/epd-img.1"
# the clock's unit starts the program where this install put it, not under the configured prefix
unit_start=$(grep '^ExecStart=' "$work_dir/prefix/lib/systemd/system/epd-clock.service")
test "$unit_start" = "ExecStart=$work_dir/prefix/bin/epd-clock \$EPD_CLOCK_OPTIONS"


# runs PROGRAM in its own folder on the emulated panel (its default, or the link named by the
# environment given after it); it must leave exactly one full refresh
run_on_sim() {
    local name=$1 program=$2 out="$work_dir/run-$1"
    shift 2
    mkdir -p "$out"
    (cd "$out" && env "$@" "$program")
    test "$(cd "$out/epd-sim-out" && echo *.png)" = "01-full.png sheet.png"
}

for example in hello dashboard; do
    cmake -S "$examples/$example" -B "$work_dir/$example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$work_dir/prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >"$work_dir/$example.log"
    cmake --build "$work_dir/$example" >>"$work_dir/$example.log"
    EPD_LINK=trace "$work_dir/$example/$example"
    run_on_sim "$example" "$work_dir/$example/$example-sim"
    run_on_sim "$example-chosen" "$work_dir/$example/$example" EPD_LINK=emulated
    cmp "$work_dir/run-$example/epd-sim-out/01-full.png" "$work_dir/run-$example-chosen/epd-sim-out/01-full.png"
done

# the linux link on a machine without GPIO: a clear refusal and status 1
if [ ! -e /dev/gpiochip0 ]; then
    status=0
    EPD_LINK=linux "$work_dir/hello/hello" 2>"$work_dir/hello-linux.err" || status=$?
    [ "$status" -eq 1 ] || { echo "hello on the linux link exited with status $status, not 1"; exit 1; }
    grep -q '^hello: cannot start the linux link: ' "$work_dir/hello-linux.err"
fi

# hello: a two-pixel black frame round white, "Hello," in black above "e-paper!" in red
"$picture_check" "$work_dir/run-hello/epd-sim-out/01-full.png" \
    0,0,250,2:k 0,120,250,2:k 0,0,2,122:k 248,0,2,122:k \
    2,2,246,10:w 16,12,200,44:wk 16,62,200,44:wr 2,108,246,12:w
# dashboard: black title, red badge with white letters, black rule, icon, reading and note
"$picture_check" "$work_dir/run-dashboard/epd-sim-out/01-full.png" \
    8,4,150,26:wk 176,8,60,16:wr 8,32,234,2:k 8,40,16,16:wk 8,64,234,54:wk 0,0,250,4:w

# the partial refresh and the portrait layout, on the emulated panel
cmake -S "$examples/screens" -B "$work_dir/screens" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work_dir/prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >"$work_dir/screens.log"
cmake --build "$work_dir/screens" >>"$work_dir/screens.log"
for example in partial portrait; do
    mkdir -p "$work_dir/run-$example"
    (cd "$work_dir/run-$example" && "$work_dir/screens/$example-sim")
done
# partial: a full refresh of 0, then five partial ones, the last showing 5 in black beside the
# label and its red bar, which a partial refresh leaves as they were
test "$(cd "$work_dir/run-partial/epd-sim-out" && echo *.png)" = \
    "01-full.png 02-partial.png 03-partial.png 04-partial.png 05-partial.png 06-partial.png sheet.png"
"$picture_check" "$work_dir/run-partial/epd-sim-out/06-partial.png" \
    0,0,250,2:k 12,76,90,4:r 12,50,90,20:wk 128,30,100,60:wk 2,2,8,118:w
# portrait: the view stood upright is the panel's turned a quarter: its red title strip across the
# top is the picture's left edge, the list of black boxes and names below it the rest
"$picture_check" "$work_dir/run-portrait/epd-sim-out/01-full.png" 0,0,30,122:wr 30,0,220,122:wk
test "$(cd "$work_dir/run-portrait/epd-sim-out" && echo *.png)" = "01-full.png sheet.png"

# picture: hello's picture, already in the panel's colours, comes back as it was when converted as a
# drawing (no dithering, no sharpening); stood upright, it is half as large, between white margins
cmake -S "$examples/picture" -B "$work_dir/picture" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work_dir/prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >"$work_dir/picture.log"
cmake --build "$work_dir/picture" >>"$work_dir/picture.log"
hello_picture="$work_dir/run-hello/epd-sim-out/01-full.png"
mkdir -p "$work_dir/run-picture" "$work_dir/run-picture-portrait" "$work_dir/run-picture-chosen"
(cd "$work_dir/run-picture" && "$work_dir/picture/picture-sim" "$hello_picture" --drawing)
cmp "$hello_picture" "$work_dir/run-picture/epd-sim-out/01-full.png"
(cd "$work_dir/run-picture-chosen" && EPD_LINK=emulated "$work_dir/picture/picture" "$hello_picture" --drawing)
cmp "$hello_picture" "$work_dir/run-picture-chosen/epd-sim-out/01-full.png"
(cd "$work_dir/run-picture-portrait" && "$work_dir/picture/picture-sim" "$hello_picture" --drawing --portrait)
"$picture_check" "$work_dir/run-picture-portrait/epd-sim-out/01-full.png" \
    0,0,90,122:w 160,0,90,122:w 95,0,60,122:wkr
# a file that is no picture: said, status 1, and the panel left as it was
status=0
(cd "$work_dir/run-picture" && "$work_dir/picture/picture-sim" "$work_dir/picture.log") 2>"$work_dir/picture.err" || status=$?
[ "$status" -eq 1 ] || { echo "picture on a text file exited with status $status, not 1"; exit 1; }
grep -q "^picture: '$work_dir/picture.log': " "$work_dir/picture.err"
test "$(cd "$work_dir/run-picture/epd-sim-out" && echo *.png)" = "01-full.png sheet.png"

# pkg-config: the same program built by hand gives the same picture
pc_dir=$(dirname "$(find "$work_dir/prefix" -name epd2in13-sim.pc)")
flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs epd2in13-sim)
# shellcheck disable=SC2086
g++ -std=c++20 -Wall -Wextra -Werror "$examples/hello/hello.cpp" $flags -o "$work_dir/hello-pc"
run_on_sim hello-pc "$work_dir/hello-pc"
cmp "$work_dir/run-hello/epd-sim-out/01-full.png" "$work_dir/run-hello-pc/epd-sim-out/01-full.png"
flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs epd2in13)
# shellcheck disable=SC2086
g++ -std=c++20 -Wall -Wextra -Werror "$examples/hello/hello.cpp" $flags -o "$work_dir/hello-pc-link"
run_on_sim hello-pc-link "$work_dir/hello-pc-link" EPD_LINK=emulated
cmp "$work_dir/run-hello/epd-sim-out/01-full.png" "$work_dir/run-hello-pc-link/epd-sim-out/01-full.png"
# the picture example by hand, with the conversion's own pkg-config file beside the emulated panel's
flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs epd2in13-image epd2in13-sim)
# shellcheck disable=SC2086
g++ -std=c++20 -Wall -Wextra -Werror "$examples/picture/picture.cpp" $flags -o "$work_dir/picture-pc"
mkdir -p "$work_dir/run-picture-pc"
(cd "$work_dir/run-picture-pc" && "$work_dir/picture-pc" "$hello_picture" --drawing)
cmp "$hello_picture" "$work_dir/run-picture-pc/epd-sim-out/01-full.png"
# only <epd2in13/...> is on the include path
case " $flags " in *"/epd2in13 "*) echo "pkg-config puts include/epd2in13 on the path: $flags"; exit 1 ;; esac
echo "installed package: the examples built with find_package and pkg-config, ran, and drew what they should"

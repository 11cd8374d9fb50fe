# Sourced by the picture benchmarks: installs what they need, finds ImageMagick's convert and builds
# the given targets in the Release build $build of the tree $root.
#   build_picture_tools TARGET...   sets convert to Debian's own ImageMagick binary
build_picture_tools() {
    # ImageMagick (Debian package imagemagick) and what the build needs.
    "$root/dev/scripts/setup" bench
    # Debian's own binary, not whatever else is called convert earlier on the PATH.
    convert=""
    for candidate in /usr/bin/convert-im6.q16 /usr/bin/convert /usr/bin/magick; do
        if [ -x "$candidate" ] && "$candidate" -version 2>/dev/null | grep -q ImageMagick; then
            convert=$candidate
            break
        fi
    done
    [ -n "$convert" ] || { echo "ImageMagick's convert not found after installing imagemagick" >&2; exit 1; }

    echo "== building $* (Release) in $build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEPD_BUILD_TESTS=OFF \
        -DEPD_BUILD_BENCHMARKS=ON -DEPD_BUILD_EXAMPLES=OFF >/dev/null
    # dev/bench/ is built where Google Benchmark is installed (libbenchmark-dev, as dev/scripts/setup tests installs it).
    cmake --build "$build" --target "$@" >/dev/null ||
        { echo "cannot build $*; is libbenchmark-dev installed?" >&2; exit 1; }
}

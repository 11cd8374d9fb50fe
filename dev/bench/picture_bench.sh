#!/usr/bin/env bash
# epd-img's pictures beside ImageMagick's on photographs, by the measure of docs/picture-measure.md:
# for each photograph the mean |ΔL*| (tone), the mean ΔE (colour) and the share of red pixels in
# its neutral and skin areas, for epd-img's default conversion, its search dither, and
# ImageMagick's remap to white, black and red with and without Floyd-Steinberg dithering.
# The photographs are the sample photographs of Debian's opencv-doc, fetched with apt-get download
# into a scratch folder and removed afterwards.
# Targets, for the default conversion on each photograph: tone at most 0.8 x ImageMagick
# Floyd-Steinberg's; colour at most the better of ImageMagick's two; at most 3% red.
# Time and memory on a large JPEG are dev/bench/imageconv_bench.sh's.
#   dev/bench/picture_bench.sh [BUILD_DIR]   (default build/imageconv-bench, a Release build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/imageconv-bench}
photos=(baboon.jpg fruits.jpg messi5.jpg building.jpg home.jpg squirrel_cls.jpg orange.jpg butterfly.jpg
    aero3.jpg ela_original.jpg stuff.jpg)

source "$root/dev/bench/picture_tools.sh"
build_picture_tools epd-img picture_measure
measure=$build/dev/bench/picture_measure
epd_img=$build/programs/epd-img/epd-img

work=$(mktemp -d)
chmod 755 "$work"  # apt-get download fetches as the _apt user where it can
trap 'rm -rf "$work"' EXIT
echo "== fetching Debian's opencv-doc for its sample photographs"
(cd "$work" && apt-get download -qq opencv-doc 2>/dev/null && dpkg-deb -x opencv-doc_*.deb doc)
data=$work/doc/usr/share/doc/opencv-doc/examples/data
"$convert" -size 1x1 xc:'#FFFFFF' xc:'#000000' xc:'#FF0000' +append "$work/palette.png"

# "TONE COLOUR RED" of a picture (any format ImageMagick reads) of the photograph.
judge() { "$convert" "$2" "$work/picture.ppm" && "$measure" "$1" "$work/picture.ppm"; }

printf '%-17s %-19s %-19s %-19s %-19s %s\n' "photograph" "default dL/dE/red%" "search dL/dE/red%" \
    "IM FS dL/dE/red%" "IM none dL/dE/red%" "targets"
failed=0
for photo in "${photos[@]}"; do
    in=$data/$photo
    "$convert" "$in" -auto-orient "$work/photo.ppm"
    "$epd_img" "$in" --preview "$work/default.png"
    "$epd_img" "$in" --dither search --preview "$work/search.png"
    "$convert" "$in" -auto-orient -resize 250x122 -dither FloydSteinberg -remap "$work/palette.png" "$work/fs.png"
    "$convert" "$in" -auto-orient -resize 250x122 -dither None -remap "$work/palette.png" "$work/none.png"
    read -r dl de red < <(judge "$work/photo.ppm" "$work/default.png")
    read -r sl se sr < <(judge "$work/photo.ppm" "$work/search.png")
    read -r fl fe fr < <(judge "$work/photo.ppm" "$work/fs.png")
    read -r nl ne nr < <(judge "$work/photo.ppm" "$work/none.png")
    verdict=$(awk -v dl="$dl" -v de="$de" -v red="$red" -v fl="$fl" -v fe="$fe" -v ne="$ne" 'BEGIN {
        best = fe < ne ? fe : ne
        printf "%s %s %s", dl <= 0.8 * fl ? "tone met" : "tone MISSED", de <= best ? "colour met" : "colour MISSED",
            red <= 3 ? "red met" : "red MISSED"
    }')
    [[ $verdict == *MISSED* ]] && failed=1
    printf '%-17s %-19s %-19s %-19s %-19s %s\n' "$photo" "$dl/$de/$red" "$sl/$se/$sr" "$fl/$fe/$fr" "$nl/$ne/$nr" \
        "$verdict"
done
exit "$failed"

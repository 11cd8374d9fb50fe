#!/usr/bin/env bash
# epd-img's pictures beside ImageMagick's and Pillow's on photographs, by the measure of
# docs/picture-measure.md: for each photograph the mean |ΔL*| (tone), the mean ΔE (colour), the share
# of red pixels in its neutral and skin areas and in its areas of nearly the panel's red, for
# epd-img's default conversion and for ImageMagick's remap onto the panel's paper, ink and red
# (Floyd-Steinberg, Riemersma, none) and Pillow's quantize onto them (Floyd-Steinberg, none) where
# python3-pil is installed. Then --dither none on a grey ramp.
# The photographs are the sample photographs of Debian's opencv-doc and python3-skimage, fetched
# with apt-get download into a scratch folder and removed afterwards.
# Targets, for the default conversion on each photograph:
#   colour at most the best of ImageMagick's three, or at most 1.12 x it where that best puts more
#   than 3% red on neutral pixels; tone at most 0.9 x ImageMagick Floyd-Steinberg's; at most 3% red
#   on neutral pixels; at least 80% red where the photograph is nearly the panel's red.
# Where the default misses tone or colour, the best picture the measure can find (picture_measure
# --best, red on red to yellow hues only) is shown under it.
# And --dither none --sharpen 0 --fit stretch on a 0..255 grey ramp: its first white pixel within
# sRGB 120..136.
# Time and memory on a large JPEG are dev/bench/imageconv_bench.sh's.
#   dev/bench/picture_bench.sh [BUILD_DIR [EARLIER_EPD_IMG]]   (default build/imageconv-bench, a
#   Release build; an earlier epd-img's default is shown beside, for a change's before and after)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/imageconv-bench}
earlier=${2:-}
opencv=(baboon.jpg fruits.jpg messi5.jpg building.jpg home.jpg squirrel_cls.jpg orange.jpg butterfly.jpg
    aero3.jpg ela_original.jpg stuff.jpg)
skimage=(astronaut.png camera.png chelsea.png coffee.png hubble_deep_field.jpg motorcycle_left.png retina.jpg
    rocket.jpg)

source "$root/dev/bench/picture_tools.sh"
build_picture_tools epd-img picture_measure
measure=$build/dev/bench/picture_measure
epd_img=$build/programs/epd-img/epd-img

work=$(mktemp -d)
chmod 755 "$work"  # apt-get download fetches as the _apt user where it can
trap 'rm -rf "$work"' EXIT
echo "== fetching Debian's opencv-doc and python3-skimage for their sample photographs"
(cd "$work" && apt-get download -qq opencv-doc python3-skimage 2>/dev/null &&
    dpkg-deb -x opencv-doc_*.deb doc && dpkg-deb -x python3-skimage_*.deb doc)
photo_path() {
    for folder in "$work/doc/usr/share/doc/opencv-doc/examples/data" "$work/doc/usr/lib/python3/dist-packages/skimage/data"; do
        if [ -f "$folder/$1" ]; then echo "$folder/$1"; return; fi
    done
    echo "$1 is in neither package" >&2
    exit 1
}
# The emulated panel's paper, ink and red (picture/panel/picture.h).
inks=('#ECE9DF' '#222126' '#B81E2A')
"$convert" -size 1x1 "xc:${inks[0]}" "xc:${inks[1]}" "xc:${inks[2]}" +append "$work/palette.png"
pillow=0
/usr/bin/python3 -c 'import PIL.Image' 2>/dev/null && pillow=1

# Pillow's picture of the photograph $1 fitted into 250 x 122, quantised onto the inks, dithered
# as $2 says (FLOYDSTEINBERG or NONE), written to $3.
pillow_picture() {
    /usr/bin/python3 - "$1" "$2" "$3" "${inks[@]}" <<'EOF'
import sys
from PIL import Image, ImageOps
photo, dither, out = sys.argv[1:4]
inks = [bytes.fromhex(ink[1:]) for ink in sys.argv[4:7]]
image = ImageOps.exif_transpose(Image.open(photo)).convert("RGB")
scale = min(250 / image.width, 122 / image.height)
image = image.resize((max(1, round(image.width * scale)), max(1, round(image.height * scale))), Image.LANCZOS)
palette = Image.new("P", (1, 1))
# The three inks and paper again in every other entry, so that no other colour is ever chosen.
palette.putpalette(b"".join(inks) + inks[0] * 253)
image.quantize(palette=palette, dither=getattr(Image.Dither, dither)).convert("RGB").save(out)
EOF
}

# "TONE COLOUR NEUTRAL_RED RED_RED" of a picture (any format ImageMagick reads) of the photograph.
judge() { "$convert" "$2" "$work/picture.ppm" && "$measure" "$1" "$work/picture.ppm"; }

columns=("default")
[ -n "$earlier" ] && columns+=("earlier")
columns+=("IM FS" "IM Riemersma" "IM none")
[ "$pillow" = 1 ] && columns+=("Pillow FS" "Pillow none")
echo "== dL / dE / red% on neutral / red% on nearly the panel's red, for each"
printf '%-22s' "photograph"
printf ' %-24s' "${columns[@]}"
printf ' %s\n' "targets"
failed=0
for photo in "${opencv[@]}" "${skimage[@]}"; do
    in=$(photo_path "$photo")
    "$convert" "$in" -auto-orient "$work/photo.ppm" 2>/dev/null  # quiet about the odd XMP packet
    pictures=()
    "$epd_img" "$in" --preview "$work/default.png"
    pictures+=("$work/default.png")
    if [ -n "$earlier" ]; then
        "$earlier" "$in" --preview "$work/earlier.png"
        pictures+=("$work/earlier.png")
    fi
    for dither in FloydSteinberg Riemersma None; do
        "$convert" "$in" -auto-orient -resize 250x122 -dither "$dither" -remap "$work/palette.png" "$work/im-$dither.png"
        pictures+=("$work/im-$dither.png")
    done
    if [ "$pillow" = 1 ]; then
        for dither in FLOYDSTEINBERG NONE; do
            pillow_picture "$in" "$dither" "$work/pil-$dither.png"
            pictures+=("$work/pil-$dither.png")
        done
    fi
    figures=()
    for picture in "${pictures[@]}"; do
        read -r tone colour neutral red < <(judge "$work/photo.ppm" "$picture")
        figures+=("$tone $colour $neutral $red")
    done
    read -r dl de dn dr <<<"${figures[0]}"
    read -r fl fe fn _ <<<"${figures[${#figures[@]} - 3 - 2 * pillow]}"
    read -r _ re rn _ <<<"${figures[${#figures[@]} - 2 - 2 * pillow]}"
    read -r _ ne nn _ <<<"${figures[${#figures[@]} - 1 - 2 * pillow]}"
    verdict=$(awk -v dl="$dl" -v de="$de" -v dn="$dn" -v dr="$dr" -v fl="$fl" \
        -v fe="$fe" -v fn="$fn" -v re="$re" -v rn="$rn" -v ne="$ne" -v nn="$nn" 'BEGIN {
        best = fe; red = fn
        if (re < best) { best = re; red = rn }
        if (ne < best) { best = ne; red = nn }
        bound = red > 3 ? 1.12 * best : best
        printf "%s %s %s %s", (de <= bound ? "colour met" : "colour MISSED"), (dl <= 0.9 * fl ? "tone met" : "tone MISSED"),
            (dn <= 3 ? "neutral met" : "neutral MISSED"), (dr == "-" ? "no red area" : (dr >= 80 ? "red met" : "red MISSED"))
    }')
    [[ $verdict == *MISSED* ]] && failed=1
    printf '%-22s' "$photo"
    for figure in "${figures[@]}"; do printf ' %-24s' "${figure// //}"; done
    printf ' %s\n' "$verdict"
    # Where tone or colour is missed, the best the measure finds any picture can reach with red on
    # red to yellow hues only, searched from the default's picture: how far off the target itself is.
    for goal in tone colour; do
        [[ $verdict == *"$goal MISSED"* ]] || continue
        "$convert" "$work/default.png" "$work/default.ppm"
        read -r bl be _ < <("$measure" --best "$goal" red-hues "$work/photo.ppm" "$work/default.ppm" "$work/best.ppm")
        printf '%-22s best picture for %s (red on red hues only): %s/%s\n' "" "$goal" "$bl" "$be"
    done
done

# The ramp: 256 columns of grey 0..255 stretched onto the panel's 250, so that column x holds the
# greys from 256 x / 250 on; the first white column's grey is its middle one.
"$convert" -size 256x40 xc: -fx 'i / (w - 1)' -depth 8 "$work/ramp.png"
"$epd_img" "$work/ramp.png" --dither none --sharpen 0 --fit stretch --preview "$work/ramp-none.png"
first=$("$convert" "$work/ramp-none.png" -crop 250x1+0+60 -depth 8 txt:- |
    awk -F'[,:]' -v paper="${inks[0]}" '$0 ~ paper && first == "" { first = $1 } END { print first }')
awk -v x="${first:--1}" 'BEGIN {
    if (x < 0) { print "--dither none on the ramp: no white pixel (target sRGB 120..136): MISSED"; exit 1 }
    grey = (x + 0.5) * 256 / 250 - 0.5
    met = grey >= 120 && grey <= 136
    printf "--dither none on the ramp: first white pixel at sRGB %.0f (target 120..136): %s\n", grey, (met ? "met" : "MISSED")
    exit !met
}' || failed=1
exit "$failed"

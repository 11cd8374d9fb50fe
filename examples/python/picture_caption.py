"""A picture from PIL with a caption under it, on the panel (or the emulated panel on a laptop).

    python3 examples/python/picture_caption.py [PICTURE] [--caption TEXT]

Without a PICTURE it draws one with PIL: a sunset over the sea.
"""

from __future__ import annotations

import argparse

from PIL import Image, ImageDraw

import epd2in13

CAPTION_HEIGHT = 24


def sunset(width: int, height: int) -> Image.Image:
    """A sky going from light to dark, a sun, and the sea with its reflection."""
    image = Image.new("RGB", (width, height))
    draw = ImageDraw.Draw(image)
    horizon = height * 2 // 3
    for y in range(horizon):
        shade = 255 - 180 * y // horizon
        draw.line([(0, y), (width, y)], fill=(shade, shade, shade))
    draw.ellipse([width // 2 - 60, horizon - 70, width // 2 + 60, horizon + 50], fill=(220, 30, 30))
    draw.rectangle([0, horizon, width, height], fill=(30, 30, 40))
    for k in range(6):
        y = horizon + 12 + 14 * k
        draw.line([(width // 2 - 50 + 6 * k, y), (width // 2 + 50 - 6 * k, y)], fill=(200, 40, 40), width=4)
    return image


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("picture", nargs="?", help="a picture file PIL can open")
    parser.add_argument("--caption", default="Sunset over the sea")
    args = parser.parse_args()

    image = Image.open(args.picture) if args.picture else sunset(600, 300)
    # The picture fills the screen above the caption band.
    photo = epd2in13.Canvas.from_image(image.resize((250, 122 - CAPTION_HEIGHT)), fit="cover")
    canvas = epd2in13.Canvas()
    canvas.draw(photo, area=(0, 0, 250, 122 - CAPTION_HEIGHT))
    band = epd2in13.Rect(0, 122 - CAPTION_HEIGHT, 250, CAPTION_HEIGHT)
    canvas.fill_rect(band, "white")
    canvas.line(0, band.y, 249, band.y, "black")
    canvas.text_box(band.inset(4, 2), args.caption, epd2in13.Font.dejavu(16), "red",
                    align="center", vertical_align="middle")

    with epd2in13.Panel() as panel:
        panel.show(canvas)


if __name__ == "__main__":
    main()

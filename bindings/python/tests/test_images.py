"""Pictures in and out: from_image gives epd-img's canvas byte for byte, for files, their bytes,
PIL images of every mode and numpy arrays; to_image and save_preview give the panel's inks."""

from __future__ import annotations

import io
import pathlib
import subprocess

import numpy
import pytest
from PIL import Image

import epd2in13
from epd2in13 import Canvas


def photo(width: int = 300, height: int = 200) -> Image.Image:
    """Colours, greys and edges, so that every option changes the result."""
    y, x = numpy.mgrid[0:height, 0:width]
    rgb = numpy.stack([(x * 255 // width), (y * 255 // height), ((x ^ y) & 0xFF)], axis=-1).astype(numpy.uint8)
    rgb[(x - 150) ** 2 + (y - 100) ** 2 < 2500] = (200, 20, 30)
    return Image.fromarray(rgb, "RGB")


def epd_img_raw(program: str, picture: pathlib.Path, *options: str) -> bytes:
    out = picture.with_suffix(".raw")
    subprocess.run([program, str(picture), "--raw", str(out), *options], check=True, capture_output=True, timeout=60)
    return out.read_bytes()


# name: (from_image keywords, epd-img options)
OPTIONS = {
    "defaults": ({}, []),
    "coverAtkinsonPortrait": ({"fit": "cover", "dither": "atkinson", "orientation": "portrait"},
                              ["--fit", "cover", "--dither", "atkinson", "--portrait"]),
    "stretchOrderedBlackWhite": ({"fit": epd2in13.Fit.STRETCH, "dither": epd2in13.Dither.ORDERED,
                                  "palette": epd2in13.Palette.BW},
                                 ["--fit", "stretch", "--dither", "ordered", "--palette", "bw"]),
    "noDitherRedBackgroundTones": ({"dither": "none", "background": "red", "contrast": 40, "brightness": -20},
                                   ["--dither", "none", "--background", "red", "--contrast", "40",
                                    "--brightness", "-20"]),
    "coverTopLeftSharperDarker": ({"fit": "cover", "anchor": epd2in13.Anchor.TOP_LEFT, "sharpen": 120, "gamma": 0.7},
                                  ["--fit", "cover", "--anchor", "top-left", "--sharpen", "120", "--gamma", "0.7"]),
}


@pytest.mark.parametrize("name", OPTIONS)
@pytest.mark.parametrize("kind", ["png", "jpeg"])
def test_a_file_and_its_bytes_give_epd_imgs_canvas(kind: str, name: str, tmp_path: pathlib.Path, epd_img: str) -> None:
    keywords, options = OPTIONS[name]
    path = tmp_path / f"photo.{kind}"
    photo().save(path, format=kind.upper(), **({"quality": 90} if kind == "jpeg" else {}))
    expected = epd_img_raw(epd_img, path, *options)
    assert Canvas.from_image(path, **keywords).raw() == expected
    assert Canvas.from_image(str(path), **keywords).raw() == expected
    assert Canvas.from_image(path.read_bytes(), **keywords).raw() == expected
    assert Canvas.from_image(bytearray(path.read_bytes()), **keywords).raw() == expected


def with_transparency(image: Image.Image) -> Image.Image:
    palette = image.convert("P", palette=Image.Palette.ADAPTIVE, colors=16)
    palette.info["transparency"] = 3
    return palette


# mode: the PIL image of that mode
MODES = {
    "1": lambda: photo().convert("1"),
    "L": lambda: photo().convert("L"),
    "LA": lambda: Image.merge("LA", [photo().convert("L"), photo().convert("L").point(lambda v: 255 - v)]),
    "P": lambda: photo().convert("P", palette=Image.Palette.ADAPTIVE, colors=64),
    "PWithTransparency": lambda: with_transparency(photo()),
    "RGB": photo,
    "RGBA": lambda: Image.merge("RGBA", [*photo().split(), photo().convert("L")]),
    "I;16": lambda: Image.fromarray((numpy.arange(200 * 300, dtype=numpy.uint16).reshape(200, 300) * 21), "I;16"),
}


@pytest.mark.parametrize("mode", MODES)
def test_a_pil_image_gives_the_canvas_of_its_png(mode: str, tmp_path: pathlib.Path, epd_img: str) -> None:
    image = MODES[mode]()
    path = tmp_path / "image.png"
    image.save(path)
    for keywords, options in (OPTIONS["defaults"], OPTIONS["noDitherRedBackgroundTones"]):
        assert Canvas.from_image(image, **keywords).raw() == epd_img_raw(epd_img, path, *options), keywords


# mode: the image of that mode, and its colours as RGB or RGBA
THROUGH_RGB = {
    "CMYK": lambda: photo().convert("CMYK"),
    "YCbCr": lambda: photo().convert("YCbCr"),
    "I": lambda: photo().convert("L").convert("I"),
    "F": lambda: photo().convert("L").convert("F"),
    "RGBX": lambda: photo().convert("RGBX"),
    "PA": lambda: with_transparency(photo()).convert("PA"),
    "RGBa": lambda: MODES["RGBA"]().convert("RGBa"),
}


@pytest.mark.parametrize("mode", THROUGH_RGB)
def test_other_pil_modes_go_through_rgb(mode: str) -> None:
    image = THROUGH_RGB[mode]()
    assert image.mode == mode
    through = image.convert("RGBA" if mode in ("PA", "RGBa") else "RGB")
    assert Canvas.from_image(image).raw() == Canvas.from_image(through).raw()


def test_numpy_arrays_of_both_shapes(tmp_path: pathlib.Path, epd_img: str) -> None:
    rgb = numpy.asarray(photo())
    grey = numpy.asarray(photo().convert("L"))
    for array in (rgb, grey):
        path = tmp_path / "array.png"
        Image.fromarray(array).save(path)
        expected = epd_img_raw(epd_img, path, "--fit", "cover")
        assert Canvas.from_image(array, fit="cover").raw() == expected
    # A view with strides of its own is taken as its pixels.
    flipped = rgb[::-1, ::2]
    path = tmp_path / "flipped.png"
    Image.fromarray(numpy.ascontiguousarray(flipped)).save(path)
    assert Canvas.from_image(flipped).raw() == epd_img_raw(epd_img, path)


# name: (image, exception, message)
REFUSED = {
    "float": (numpy.zeros((4, 4, 3)), ValueError, "image must be an array of uint8, not float64"),
    "fourDimensions": (numpy.zeros((2, 4, 4, 3), numpy.uint8), ValueError,
                       "image must be an array H x W or H x W x 3, not of shape (2, 4, 4, 3)"),
    "twoChannels": (numpy.zeros((4, 4, 2), numpy.uint8), ValueError,
                    "image must be an array H x W or H x W x 3, not of shape (4, 4, 2)"),
    "empty": (numpy.zeros((0, 4, 3), numpy.uint8), ValueError, "image must not be empty, not of shape (0, 4, 3)"),
    "int": (42, TypeError, "image must be a PIL image, a numpy array, a path or the bytes of a PNG or JPEG file, "
                           "not int"),
    "notAPicture": (b"GIF89a and more", epd2in13.ImageError, "the image bytes: not a PNG or JPEG image"),
}


@pytest.mark.parametrize("name", REFUSED)
def test_refused_images_say_why(name: str) -> None:
    image, exception, message = REFUSED[name]
    with pytest.raises(exception) as raised:
        Canvas.from_image(image)
    assert str(raised.value) == message


# name: (keywords, exception, message)
WRONG_OPTIONS = {
    "fit": ({"fit": "fill"}, ValueError, "fit must be one of 'contain', 'cover' or 'stretch', not 'fill'"),
    "contrast": ({"contrast": 101}, ValueError, "contrast must be within -100..100, not 101"),
    "brightness": ({"brightness": 0.5}, TypeError, "brightness must be an int, not float"),
    "unknown": ({"blur": 2}, TypeError, "from_image() got an unexpected keyword argument 'blur'"),
    "gamma": ({"gamma": 6}, ValueError, "gamma must be from 0.2 to 5, not 6"),
    "anchor": ({"anchor": "middle"}, ValueError,
               "anchor must be one of 'center', 'top', 'bottom', 'left', 'right', 'top-left', 'top-right', "
               "'bottom-left' or 'bottom-right', not 'middle'"),
}


@pytest.mark.parametrize("name", WRONG_OPTIONS)
def test_wrong_options_are_named(name: str) -> None:
    keywords, exception, message = WRONG_OPTIONS[name]
    with pytest.raises(exception) as raised:
        Canvas.from_image(numpy.zeros((4, 4), numpy.uint8), **keywords)
    assert str(raised.value) == message


def test_a_missing_file_is_an_image_error_naming_it(tmp_path: pathlib.Path) -> None:
    with pytest.raises(epd2in13.ImageError, match="nothing.png"):
        Canvas.from_image(tmp_path / "nothing.png")


def drawn() -> Canvas:
    canvas = Canvas()
    canvas.fill_circle(60, 60, 40, "red")
    canvas.rect((120, 10, 100, 100), "black", 5)
    return canvas


@pytest.mark.parametrize("scale", [1, 3])
def test_previews_are_epd_imgs_preview(scale: int, tmp_path: pathlib.Path, epd_img: str) -> None:
    canvas = drawn()
    (tmp_path / "drawn.raw").write_bytes(canvas.raw())
    # epd-img's preview of the same canvas, by way of a PNG that converts to it exactly.
    png = tmp_path / "drawn.png"
    canvas.to_image().save(png)
    assert Canvas.from_image(png, dither="none").raw() == canvas.raw()
    expected = tmp_path / "expected.png"
    subprocess.run([epd_img, str(png), "--dither", "none", "--preview", str(expected), "--preview-scale", str(scale)],
                   check=True, timeout=60)
    canvas.save_preview(tmp_path / "preview.png", scale=scale)
    assert (tmp_path / "preview.png").read_bytes() == expected.read_bytes()
    image = canvas.to_image(scale=scale)
    assert image.mode == "RGB" and image.size == (250 * scale, 122 * scale)
    assert image.tobytes() == Image.open(expected).convert("RGB").tobytes()


def test_to_image_shows_the_inks_in_the_view() -> None:
    canvas = Canvas("portrait")
    canvas.pixel(0, 0, "black")
    canvas.pixel(121, 249, "red")
    image = canvas.to_image()
    assert image.size == (122, 250)
    assert image.getpixel((0, 0)) == (0x22, 0x21, 0x26)
    assert image.getpixel((121, 249)) == (0xB8, 0x1E, 0x2A)
    assert image.getpixel((1, 0)) == (0xEC, 0xE9, 0xDF)
    with pytest.raises(ValueError, match="^scale must be within 1..16, not 0$"):
        canvas.to_image(scale=0)
    with pytest.raises(OSError):
        canvas.save_preview("/nonexistent/folder/preview.png")

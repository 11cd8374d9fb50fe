"""Pictures in and out: from_image gives epd-img's canvas byte for byte, for files, their bytes,
PIL images of every mode and numpy arrays; to_image and save_preview give the panel's inks."""

from __future__ import annotations

import errno
import io
import pathlib
import pickle
import struct
import subprocess
import zlib
from typing import Any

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
    **{f"model{name}": ({"model": name, "orientation": "portrait"}, ["--model", name, "--portrait"])
       for name in epd2in13.MODELS},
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
    "int": (42, TypeError, "image must be a PIL image, a numpy array, a path, a binary file object or the bytes of "
                           "a PNG or JPEG file, not int"),
    "textFile": (io.StringIO("not bytes"), TypeError, "image must be a file object open in binary mode, not one "
                                                       "giving str"),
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


def png_chunk(kind: bytes, body: bytes) -> bytes:
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_png16(path: pathlib.Path, samples: numpy.ndarray) -> None:
    """A 16-bit RGB or RGBA PNG, which PIL cannot write: rows of big-endian samples, no filter."""
    height, width, channels = samples.shape
    rows = b"".join(b"\0" + row.astype(">u2").tobytes() for row in samples)
    header = struct.pack(">IIBBBBB", width, height, 16, {3: 2, 4: 6}[channels], 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(rows))
                     + png_chunk(b"IEND", b""))


def wide_photo(channels: int) -> numpy.ndarray:
    """photo() at 16 bits, with detail below the top 8 bits and, for RGBA, a gradient of alpha."""
    rgb = numpy.asarray(photo()).astype(numpy.uint32) * 257
    fine = numpy.arange(rgb.shape[1], dtype=numpy.uint32)[None, :, None] * 97 % 256
    rgb = (rgb ^ fine).astype(numpy.uint16)
    if channels == 3:
        return rgb
    alpha = numpy.linspace(0, 65535, rgb.shape[0], dtype=numpy.uint16)[:, None, None] * numpy.ones_like(rgb[..., :1])
    return numpy.concatenate([rgb, alpha], axis=2)


def exif_jpeg(path: pathlib.Path, orientation: int, size: tuple[int, int] = (300, 200)) -> None:
    exif = Image.Exif()
    exif[0x0112] = orientation
    photo(*size).save(path, format="JPEG", quality=90, exif=exif.tobytes())


def twelve_megapixels(path: pathlib.Path) -> None:
    """A 4000 x 3000 photograph-like JPEG: epd-img decodes it at 1/8 of its size."""
    photo(500, 375).resize((4000, 3000), Image.Resampling.BICUBIC).save(path, format="JPEG", quality=85)


# name: (writes the file, opens it as the caller does -> what from_image is given)
FILES = {
    "modeIPng": (lambda path: Image.fromarray((numpy.arange(200 * 300, dtype=numpy.int32).reshape(200, 300) * 21),
                                              "I").save(path, format="PNG"), Image.open),
    "modeILoaded": (lambda path: Image.fromarray((numpy.arange(200 * 300, dtype=numpy.int32).reshape(200, 300) * 21),
                                                 "I").save(path, format="PNG"), lambda path: loaded(Image.open(path))),
    "rgb16Png": (lambda path: write_png16(path, wide_photo(3)), Image.open),
    "rgba16Png": (lambda path: write_png16(path, wide_photo(4)), Image.open),
    "exifTurnedJpeg": (lambda path: exif_jpeg(path, 6), Image.open),
    "exifTurnedJpegLoaded": (lambda path: exif_jpeg(path, 8), lambda path: loaded(Image.open(path))),
    "exifTurnedJpegConverted": (lambda path: exif_jpeg(path, 3), lambda path: Image.open(path).convert("RGB")),
    "twelveMegapixelJpeg": (twelve_megapixels, Image.open),
    "openedFromBytesIO": (twelve_megapixels, lambda path: Image.open(io.BytesIO(path.read_bytes()))),
    "bytesIO": (lambda path: exif_jpeg(path, 6), lambda path: io.BytesIO(path.read_bytes())),
    "fileObject": (lambda path: exif_jpeg(path, 6), lambda path: open(path, "rb")),
    "fileObjectOpenedByPil": (lambda path: exif_jpeg(path, 5), lambda path: Image.open(open(path, "rb"))),
}


def loaded(image: Image.Image) -> Image.Image:
    image.load()
    return image


@pytest.mark.parametrize("name", FILES)
def test_every_picture_is_converted_as_epd_img_sees_its_file(name: str, tmp_path: pathlib.Path,
                                                             epd_img: str) -> None:
    write, opened = FILES[name]
    path = tmp_path / "picture"
    write(path)
    for keywords, options in (OPTIONS["defaults"], OPTIONS["coverAtkinsonPortrait"]):
        given = opened(path)
        assert Canvas.from_image(given, **keywords).raw() == epd_img_raw(epd_img, path, *options), keywords
        if hasattr(given, "close"):
            given.close()


def test_an_image_pil_decoded_whole_is_converted_from_its_pixels(tmp_path: pathlib.Path, epd_img: str) -> None:
    # A large JPEG decoded by PIL at full scale is not the picture epd-img decodes at 1/8: its own
    # pixels, as a PNG of them, give the canvas.
    path = tmp_path / "large.jpg"
    twelve_megapixels(path)
    image = loaded(Image.open(path))
    png = tmp_path / "decoded.png"
    image.save(png)
    assert Canvas.from_image(image).raw() == epd_img_raw(epd_img, png)
    assert Canvas.from_image(image).raw() != epd_img_raw(epd_img, path)


# name: (picture, its mode -> the PNG of the same samples at 16 bits)
WIDE_MODES = {
    # F is on PIL's 0..255 scale, each value x 257 and rounded to 16 bits.
    "F": (lambda: Image.fromarray(numpy.linspace(-10, 300, 200 * 300, dtype=numpy.float32).reshape(200, 300), "F"),
          lambda array: numpy.clip(numpy.floor(array.astype(numpy.float64) * 257 + 0.5), 0, 65535)),
    # I is taken as PIL opens a 16-bit grey PNG, values clipped to 0..65535.
    "I": (lambda: Image.fromarray(numpy.arange(-3000, 200 * 300 * 3 - 3000, 3, dtype=numpy.int32).reshape(200, 300),
                                  "I"), lambda array: numpy.clip(array, 0, 65535)),
}


@pytest.mark.parametrize("mode", WIDE_MODES)
def test_32_bit_modes_are_read_at_16_bits_by_their_rule(mode: str, tmp_path: pathlib.Path, epd_img: str) -> None:
    make, rule = WIDE_MODES[mode]
    image = make()
    path = tmp_path / "wide.png"
    Image.fromarray(rule(numpy.asarray(image)).astype(numpy.uint16), "I;16").save(path)
    assert Canvas.from_image(image).raw() == epd_img_raw(epd_img, path)


# name: (what is converted, exception class, str(), .filename, .errno)
def error_cases(folder: pathlib.Path) -> dict[str, tuple[Any, type, str, str | None, int | None]]:
    missing = str(folder / "missing.png")
    return {
        "missingFile": (missing, epd2in13.ImageFileNotFoundError,
                        f"'{missing}': cannot read the file: No such file or directory", missing, errno.ENOENT),
        "folder": (str(folder), epd2in13.ImageError, f"'{folder}': is a folder, not an image", str(folder),
                   errno.EISDIR),
        "notAPicture": (b"GIF89a and more", epd2in13.ImageError, "the image bytes: not a PNG or JPEG image", None,
                        None),
    }


@pytest.mark.parametrize("name", ["missingFile", "folder", "notAPicture"])
def test_image_errors_read_as_the_library_says_them(name: str, tmp_path: pathlib.Path) -> None:
    given, kind, message, filename, number = error_cases(tmp_path)[name]
    with pytest.raises(epd2in13.ImageError) as raised:
        Canvas.from_image(given)
    error = raised.value
    assert (type(error), str(error), error.filename, error.errno) == (kind, message, filename, number)
    assert isinstance(error, FileNotFoundError) == (number == errno.ENOENT)
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), str(copy), copy.filename, copy.errno) == (kind, message, filename, number)

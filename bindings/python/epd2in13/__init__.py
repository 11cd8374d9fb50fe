"""epd2in13: the 2.13-inch black/white/red e-paper panel (122 x 250 pixels) from Python.

Draw on a :class:`Canvas` (shapes, bitmaps, pictures, text in built-in or TrueType fonts), turn
pictures into one with :meth:`Canvas.from_image` (PIL images, numpy arrays, PNG/JPEG files or
their bytes, converted as ``epd-img`` converts them), and put it on the panel with a
:class:`Panel`::

    import epd2in13
    canvas = epd2in13.Canvas()
    canvas.text(10, 10, "Hello", epd2in13.Font.dejavu(40), color="red")
    with epd2in13.Panel() as panel:
        panel.show(canvas)

PIL and numpy are optional: only from_image with their objects and to_image need them.
"""

from __future__ import annotations

import contextlib
import os
import sys
import tempfile
from typing import Any, Iterator

from ._epd2in13 import (
    PLANE_BYTES,
    RAW_BYTES,
    Align,
    Anchor,
    Canvas,
    Color,
    Dither,
    DocumentError,
    FillRule,
    Fit,
    Font,
    FontError,
    ImageError,
    Orientation,
    Palette,
    Panel,
    PanelError,
    PictureLayout,
    Plane,
    Point,
    Rect,
    Refresh,
    TextExtent,
    TextLayout,
    TextLine,
    VerticalAlign,
    WordBreak,
    layout_text,
    measure,
    message,
)
from . import _epd2in13

__all__ = [
    "PLANE_BYTES", "RAW_BYTES", "Align", "Anchor", "Canvas", "Color", "Dither", "DocumentError", "FillRule", "Fit",
    "Font", "FontError", "ImageError", "Orientation", "Palette", "Panel", "PanelError", "PictureLayout", "Plane",
    "Point", "Rect", "Refresh", "TextExtent", "TextLayout", "TextLine", "VerticalAlign", "WordBreak", "layout_text",
    "measure", "message",
]

# PIL modes taken as they are, with their samples a pixel; the rest go through RGB or RGBA first.
_DIRECT_MODES = {"L": 1, "LA": 2, "RGB": 3, "RGBA": 4}
_ALPHA_MODES = {"PA", "RGBa"}


def _pil_pixels(image: Any) -> tuple[bytes, int, int, int, bool]:
    """A PIL image's samples as the file decoders give them: 8-bit grey, grey + alpha, RGB or RGBA
    (16-bit big-endian grey for I;16), a palette expanded with its transparency."""
    mode = image.mode
    width, height = image.size
    if mode in ("I;16", "I;16L", "I;16B"):
        return image.tobytes("raw", "I;16B"), width, height, 1, True
    if mode == "1":
        image = image.convert("L")
    elif mode == "P":
        image = image.convert("RGBA" if "transparency" in image.info else "RGB")
    elif mode not in _DIRECT_MODES:
        image = image.convert("RGBA" if mode in _ALPHA_MODES else "RGB")
    return image.tobytes(), width, height, _DIRECT_MODES[image.mode], False


# The modes whose storage the module reads in place (PIL's own layout of each).
_IN_PLACE_MODES = {"L", "LA", "RGB", "RGBA", "I;16", "I;16L", "I;16B"}


def _convert_pil(image: Any, options: dict[str, Any]) -> Canvas:
    """A PIL image read where it lies when PIL shows its rows, else through tobytes()."""
    image.load()
    if image.mode not in _IN_PLACE_MODES:
        if image.mode == "1":
            image = image.convert("L")
        elif image.mode == "P":
            image = image.convert("RGBA" if "transparency" in image.info else "RGB")
        else:
            image = image.convert("RGBA" if image.mode in _ALPHA_MODES else "RGB")
    core = image.im
    if hasattr(core, "unsafe_ptrs"):
        return _epd2in13._convert_pil(core, image.mode, *image.size, **options)
    return _epd2in13._convert_pixels(*_pil_pixels(image), **options)


def _array_pixels(array: Any) -> tuple[Any, int, int, int, bool]:
    """A numpy array H x W (grey) or H x W x 3 (RGB) of uint8, its rows in one block."""
    import numpy

    if array.dtype != numpy.uint8:
        raise ValueError(f"image must be an array of uint8, not {array.dtype}")
    if array.ndim == 2:
        channels = 1
    elif array.ndim == 3 and array.shape[2] == 3:
        channels = 3
    else:
        raise ValueError(f"image must be an array H x W or H x W x 3, not of shape {tuple(array.shape)}")
    height, width = array.shape[0], array.shape[1]
    if width == 0 or height == 0:
        raise ValueError(f"image must not be empty, not of shape {tuple(array.shape)}")
    return numpy.ascontiguousarray(array), width, height, channels, False


def _is_pil_image(value: Any) -> bool:
    module = sys.modules.get("PIL.Image")
    return module is not None and isinstance(value, module.Image)


def _is_array(value: Any) -> bool:
    module = sys.modules.get("numpy")
    return module is not None and isinstance(value, module.ndarray)


def _from_image(cls: type, image: Any, **options: Any) -> Canvas:
    """Canvas.from_image(image, *, fit='contain', dither='search', palette='bwr',
    background='white', orientation='landscape', contrast=0, brightness=0, anchor='center', sharpen=40,
    gamma=1.0) -> Canvas

    A picture made into a three-colour canvas, as epd-img converts it (the same canvas, byte for
    byte, for the same picture and options). image is a PIL image of any mode, a numpy array
    (H x W or H x W x 3, uint8), a path to a PNG or JPEG file, or the bytes of one. fit is
    'contain', 'cover' or 'stretch'; dither 'search', 'none', 'floyd-steinberg', 'atkinson' or
    'ordered'; palette 'bwr' or 'bw'; contrast and brightness -100..100; anchor the part 'cover'
    keeps ('center', 'top', 'bottom', 'left', 'right' or a corner such as 'top-left'); sharpen
    0..300 (0 off); gamma 0.2..5. The GIL is released while it works.
    """
    if isinstance(image, (str, os.PathLike)):
        return _epd2in13._convert_file(image, **options)
    if isinstance(image, (bytes, bytearray, memoryview)):
        return _convert_bytes(bytes(image), options)
    if _is_pil_image(image):
        return _convert_pil(image, options)
    if _is_array(image):
        return _epd2in13._convert_pixels(*_array_pixels(image), **options)
    raise TypeError(
        "image must be a PIL image, a numpy array, a path or the bytes of a PNG or JPEG file, "
        f"not {type(image).__name__}")


def _convert_bytes(data: bytes, options: dict[str, Any]) -> Canvas:
    """The bytes of a file through the file's own decoder, by way of a private temporary file."""
    with tempfile.TemporaryDirectory(prefix="epd2in13-") as folder:
        path = os.path.join(folder, "image")
        with open(path, "wb") as file:
            file.write(data)
        try:
            return _epd2in13._convert_file(path, **options)
        except ImageError as error:
            raise ImageError(str(error).replace(f"'{path}'", "the image bytes")) from None


def _to_image(self: Canvas, scale: int = 1) -> Any:
    """to_image(scale=1) -> PIL.Image.Image

    An RGB picture of the view as the panel shows it (its paper, ink and red), each pixel
    scale x scale (1 to 16). Needs PIL; save_preview() does not.
    """
    try:
        from PIL import Image
    except ImportError as error:
        raise ImportError("Canvas.to_image needs PIL (Debian's python3-pil); save_preview() does not") from error
    data = _epd2in13._view_rgb(self, scale)
    return Image.frombytes("RGB", (self.width * scale, self.height * scale), data)


@contextlib.contextmanager
def _clipped(self: Canvas, rect: Any) -> Iterator[Canvas]:
    """clipped(rect) -> context manager

    Narrows the clip to its part within rect for the with block, then puts the one before back.
    """
    saved = self.clip
    self.clip = saved.intersect(rect)
    try:
        yield self
    finally:
        self.clip = saved


Canvas.from_image = classmethod(_from_image)
Canvas.to_image = _to_image
Canvas.clipped = _clipped

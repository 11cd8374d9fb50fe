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

import contextlib as _contextlib
import os as _os
import sys as _sys
from typing import Any, Iterator

from ._epd2in13 import (
    MODELS,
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
    FontFileNotFoundError,
    FontPermissionError,
    ImageError,
    ImageFileNotFoundError,
    ImagePermissionError,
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
    missing_glyphs,
    __version__,
)
from . import _epd2in13

__all__ = [
    "MODELS", "PLANE_BYTES", "RAW_BYTES", "Align", "Anchor", "Canvas", "Color", "Dither", "DocumentError",
    "FillRule", "Fit", "Font", "FontError", "FontFileNotFoundError", "FontPermissionError", "ImageError",
    "ImageFileNotFoundError", "ImagePermissionError", "Orientation", "Palette", "Panel", "PanelError",
    "PictureLayout", "Plane", "Point", "Rect", "Refresh", "TextExtent", "TextLayout", "TextLine", "VerticalAlign",
    "WordBreak", "layout_text", "measure", "message", "missing_glyphs",
]

# PIL modes taken as they are, with their samples a pixel; the rest go through RGB or RGBA first.
_DIRECT_MODES = {"L": 1, "LA": 2, "RGB": 3, "RGBA": 4}
_ALPHA_MODES = {"PA", "RGBa", "La"}
# The modes of 16-bit samples, and those held in 32 bits that are read as 16 (I as PIL opens a 16-bit
# PNG, F on PIL's 0..255 scale, each value x 257 and rounded).
_WIDE_MODES = {"I;16", "I;16L", "I;16B", "I", "F"}
# The modes whose storage the module reads in place (PIL's own layout of each).
_IN_PLACE_MODES = set(_DIRECT_MODES) | _WIDE_MODES
# The file formats whose files the converter reads itself.
_FILE_FORMATS = {"PNG", "JPEG", "MPO"}
_EXIF_ORIENTATION = 0x0112


def _as_opened(image: Any) -> bool:
    """Whether a PIL image is still its file's picture as Image.open left it: not yet decoded (nor
    drafted), the first picture of a PNG or JPEG file."""
    if getattr(image, "fp", None) is None or not getattr(image, "tile", None) or getattr(image, "decoderconfig", ()):
        return False
    if image.format not in _FILE_FORMATS or image.tell() != 0:
        return False
    return image.format != "PNG" or getattr(image, "n_frames", 1) == 1


def _same_file(stream: Any, name: str) -> bool:
    try:
        return _os.path.samestat(_os.fstat(stream.fileno()), _os.stat(name))
    except (OSError, AttributeError, ValueError):
        return False


def _convert_opened(image: Any, options: dict[str, Any]) -> Canvas:
    """An image as Image.open left it, converted from its file: by its name while the name still is
    the file opened, else from the bytes of the file it was opened from."""
    stream = image.fp
    name = getattr(image, "filename", "")
    if isinstance(name, str) and name and _same_file(stream, name):
        return _epd2in13._convert_file(name, **options)
    position = stream.tell()
    try:
        stream.seek(0)
        data = stream.read()
    finally:
        stream.seek(position)
    return _epd2in13._convert_encoded(data, **options)


def _orientation(image: Any) -> int:
    """The EXIF orientation a PIL image carries: 1 when it has none, or none from 1 to 8."""
    try:
        value = image.getexif().get(_EXIF_ORIENTATION, 1)
    except Exception:  # noqa: BLE001 (PIL raises many kinds for a malformed block: epd-img takes it as no turn)
        return 1
    return value if isinstance(value, int) and 1 <= value <= 8 else 1


def _in_place_mode(image: Any) -> Any:
    """The image, or its colours in a mode read in place: 1 as grey, a palette expanded with its
    transparency, the others as RGB or RGBA."""
    if image.mode in _IN_PLACE_MODES:
        return image
    if image.mode == "1":
        return image.convert("L")
    if image.mode == "P":
        return image.convert("RGBA" if "transparency" in image.info else "RGB")
    return image.convert("RGBA" if image.mode in _ALPHA_MODES else "RGB")


def _pil_pixels(image: Any) -> tuple[bytes, int, int, int, bool]:
    """A PIL image's samples through tobytes(), for a PIL that does not show its rows: 8-bit grey,
    grey + alpha, RGB or RGBA, or 16-bit big-endian grey. F is rounded by float arithmetic of its
    own here, so a value a hair from a half may round the other way than in place."""
    width, height = image.size
    if image.mode == "F":
        image = image.point(lambda value: value * 257 + 0.5).convert("I")
    if image.mode in _WIDE_MODES:
        return image.tobytes("raw", "I;16B"), width, height, 1, True
    return image.tobytes(), width, height, _DIRECT_MODES[image.mode], False


def _convert_pil(image: Any, options: dict[str, Any]) -> Canvas:
    """A PIL image: from its file while it is as Image.open left it, else from its pixels, read
    where they lie when PIL shows its rows, turned as its EXIF orientation says."""
    if _as_opened(image):
        return _convert_opened(image, options)
    image.load()
    orientation = _orientation(image)
    image = _in_place_mode(image)
    core = image.im
    if hasattr(core, "unsafe_ptrs"):
        return _epd2in13._convert_pil(core, image.mode, *image.size, orientation, **options)
    return _epd2in13._convert_pixels(*_pil_pixels(image), orientation, **options)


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
    module = _sys.modules.get("PIL.Image")
    return module is not None and isinstance(value, module.Image)


def _is_array(value: Any) -> bool:
    module = _sys.modules.get("numpy")
    return module is not None and isinstance(value, module.ndarray)


def _from_image(cls: type, image: Any, **options: Any) -> Canvas:
    """Canvas.from_image(image, *, fit='contain', dither='search', palette='bwr',
    background='white', orientation='landscape', contrast=0, brightness=0, anchor='center', sharpen=40,
    gamma=1.0, model=None) -> Canvas

    A picture made into a three-colour canvas, as epd-img converts it. image is a path to a PNG or
    JPEG file, its bytes, a file object open on one (read from where it stands), a PIL image of any
    mode, or a numpy array (H x W or H x W x 3, uint8).

    A file, its bytes, a file object, and a PIL image as Image.open gives it (not yet loaded) give
    epd-img's canvas of that file byte for byte, as fast: the file is read by the converter itself,
    large JPEGs decoded at 1/2 to 1/8 of their size as epd-img decodes them, 16-bit samples kept,
    EXIF orientation applied. Any other PIL image (loaded, drafted, made or changed in memory) and
    a numpy array are converted from their pixels, turned as their EXIF orientation says: byte for
    byte the canvas of a PNG file of those pixels. So a JPEG that PIL has decoded whole can differ
    from epd-img's canvas of its file, which decodes the JPEG at reduced scale (a few percent of a
    photograph's pixels), and a 16-bit RGB PNG that PIL has loaded has lost its low bits. PIL's mode
    I is taken as 16-bit samples (as PIL opens 16-bit grey PNGs; values clipped to 0..65535), and
    F on PIL's own 0..255 scale, read at 16 bits (each value x 257, rounded and clipped).

    fit is 'contain', 'cover' or 'stretch'; dither 'search', 'none', 'floyd-steinberg', 'atkinson'
    or 'ordered'; palette 'bwr' or 'bw'; contrast and brightness -100..100; anchor the part 'cover'
    keeps ('center', 'top', 'bottom', 'left', 'right' or a corner such as 'top-left'); sharpen
    0..300 (0 off); gamma 0.2..5. model names the panel the canvas is for, one of MODELS (None: the
    default one), as epd-img's --model. The GIL is released while it works.
    """
    if isinstance(image, (str, _os.PathLike)):
        return _epd2in13._convert_file(image, **options)
    if isinstance(image, (bytes, bytearray, memoryview)):
        return _epd2in13._convert_encoded(image, **options)
    if _is_pil_image(image):
        return _convert_pil(image, options)
    if _is_array(image):
        return _epd2in13._convert_pixels(*_array_pixels(image), 1, **options)
    if callable(getattr(image, "read", None)):
        data = image.read()
        if not isinstance(data, (bytes, bytearray)):
            raise TypeError(f"image must be a file object open in binary mode, not one giving {type(data).__name__}")
        return _epd2in13._convert_encoded(data, **options)
    raise TypeError(
        "image must be a PIL image, a numpy array, a path, a binary file object or the bytes of a PNG or JPEG "
        f"file, not {type(image).__name__}")


def _numpy(needed_by: str) -> Any:
    try:
        import numpy
    except ImportError as error:
        raise ImportError(f"{needed_by} needs numpy (Debian's python3-numpy)") from error
    return numpy


def _planes(self: Canvas) -> tuple[Any, Any]:
    """planes() -> (numpy.ndarray, numpy.ndarray)

    The black and red planes as writable numpy arrays of 250 rows of 16 bytes (uint8), over the
    canvas's own memory: no copy, and what is written to them is the canvas's, as drawing on the
    canvas shows in them. Bit 7 - k % 8 of byte k // 8 of a row is plane column k (122 used, the
    last 6 bits of each row unused), a 0 bit ink; red wins over black. The arrays keep the canvas
    alive. Needs numpy.
    """
    numpy = _numpy("Canvas.planes")
    black, red = self._planes()
    return numpy.asarray(black), numpy.asarray(red)


def _pixels(self: Canvas) -> Any:
    """pixels() -> numpy.ndarray

    The view's pixels as a new height x width array of uint8 colour indices: 0 white, 1 black,
    2 red (the values of Color). A copy, since the canvas holds its pixels as bits: change it and
    make a canvas of it with Canvas.from_indices. Needs numpy.
    """
    numpy = _numpy("Canvas.pixels")
    return numpy.frombuffer(bytearray(self._indices()), dtype=numpy.uint8).reshape(self.height, self.width)


def _views_by_shape() -> dict[tuple[int, int], Orientation]:
    """The views by their size (rows, columns), for from_indices without an orientation."""
    landscape = Canvas()
    return {(landscape.height, landscape.width): Orientation.LANDSCAPE,
            (landscape.width, landscape.height): Orientation.PORTRAIT}


def _from_indices(cls: type, indices: Any, orientation: Any = None) -> Canvas:
    """Canvas.from_indices(indices, orientation=None) -> Canvas

    A canvas from a height x width array (or nested sequence) of colour indices, as pixels() gives
    them and inky takes them: 0 white, 1 black, 2 red. orientation=None takes the view of that
    shape (the landscape view's rows x columns, or the portrait's); a flipped view must be named. ValueError
    naming the first value that is not 0, 1 or 2, or a shape that is not the view's.
    """
    numpy = _numpy("Canvas.from_indices")
    array = numpy.asarray(indices)
    if array.dtype.kind not in "iub":
        raise ValueError(f"indices must be integers, not {array.dtype}")
    if orientation is None:
        views = _views_by_shape()
        orientation = views.get(array.shape)
        if orientation is None:
            (rows, columns), (across, down) = views
            raise ValueError(f"indices must be {rows} x {columns} (landscape) or {across} x {down} (portrait), "
                             f"not of shape {'x'.join(map(str, array.shape))}")
    wrong = numpy.argwhere((array < 0) | (array > 2))
    if array.ndim == 2 and len(wrong):
        row, column = wrong[0]
        raise ValueError(f"indices must be 0 (white), 1 (black) or 2 (red), not {array[row, column]} at row {row}, "
                         f"column {column}")
    blank = Canvas(orientation)
    if array.shape != (blank.height, blank.width):
        view = repr(blank).split()[1]
        raise ValueError(f"indices must be {blank.height} x {blank.width} for the {view} view, not of shape "
                         f"{' x '.join(map(str, array.shape))}")
    return Canvas._from_indices(numpy.ascontiguousarray(array, dtype=numpy.uint8), orientation)


class _Emulated:
    """Whether the panel is the emulated one: on Panel itself, whether a Panel made without
    emulated= would be (EPD_LINK's link or the build's); on a Panel, whether it is."""

    def __get__(self, panel: Panel | None, owner: type | None = None) -> bool:
        return Panel._default_emulated() if panel is None else panel._emulated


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


@_contextlib.contextmanager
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
Canvas.from_indices = classmethod(_from_indices)
Canvas.to_image = _to_image
Canvas.clipped = _clipped
Canvas.planes = _planes
Canvas.pixels = _pixels
Panel.emulated = _Emulated()


def __dir__() -> list[str]:
    """The package's own names, not the modules and helpers it is written with."""
    return sorted([*__all__, "__version__"])

"""Type stubs of the extension module; the package epd2in13 re-exports it."""

import enum
import os
import pathlib
from contextlib import AbstractContextManager
from typing import Any, Callable, Iterator, Literal, Sequence, Tuple, Union

from typing_extensions import Buffer

PLANE_BYTES: int
RAW_BYTES: int

class Color(enum.Enum):
    WHITE = 0
    BLACK = 1
    RED = 2

class Orientation(enum.Enum):
    LANDSCAPE = 0
    PORTRAIT = 1
    LANDSCAPE_FLIPPED = 2
    PORTRAIT_FLIPPED = 3

class FillRule(enum.Enum):
    EVENODD = 0
    NONZERO = 1

class PictureLayout(enum.Enum):
    CANVAS = 0
    STORED = 1

class Align(enum.Enum):
    LEFT = 0
    CENTER = 1
    RIGHT = 2

class VerticalAlign(enum.Enum):
    TOP = 0
    MIDDLE = 1
    BOTTOM = 2

class WordBreak(enum.Enum):
    ANYWHERE = 0
    HYPHEN = 1

class Refresh(enum.Enum):
    FULL = 0
    FAST = 1

class Fit(enum.Enum):
    CONTAIN = 0
    COVER = 1
    STRETCH = 2

class Anchor(enum.Enum):
    CENTER = 0
    TOP = 1
    BOTTOM = 2
    LEFT = 3
    RIGHT = 4
    TOP_LEFT = 5
    TOP_RIGHT = 6
    BOTTOM_LEFT = 7
    BOTTOM_RIGHT = 8

class Dither(enum.Enum):
    NONE = 0
    FLOYD_STEINBERG = 1
    ATKINSON = 2
    ORDERED = 3
    SEARCH = 4

class Palette(enum.Enum):
    BWR = 0
    BW = 1

ColorLike = Union[Color, Literal["white", "black", "red"]]
OrientationLike = Union[Orientation, Literal["landscape", "portrait", "landscape-flipped", "portrait-flipped"]]
AlignLike = Union[Align, Literal["left", "center", "right"]]
VerticalAlignLike = Union[VerticalAlign, Literal["top", "middle", "bottom"]]
WordBreakLike = Union[WordBreak, Literal["anywhere", "hyphen"]]
RectLike = Union["Rect", Tuple[int, int, int, int]]
PointLike = Union["Point", Tuple[int, int]]
PathLike = Union[str, bytes, os.PathLike[str]]

class PanelError(RuntimeError): ...

class FontError(OSError): ...

class ImageError(OSError): ...

class DocumentError(ValueError):
    pointer: str

class Rect:
    x: int
    y: int
    width: int
    height: int
    def __init__(self, x: int = 0, y: int = 0, width: int = 0, height: int = 0) -> None: ...
    @property
    def empty(self) -> bool: ...
    def contains(self, what: Union[RectLike, PointLike]) -> bool: ...
    def intersect(self, other: RectLike) -> Rect: ...
    def united(self, other: RectLike) -> Rect: ...
    def inset(self, dx: int, dy: int | None = None) -> Rect: ...
    def translated(self, dx: int, dy: int) -> Rect: ...
    def __iter__(self) -> Iterator[int]: ...

class Point:
    x: int
    y: int
    def __init__(self, x: int = 0, y: int = 0) -> None: ...
    def __iter__(self) -> Iterator[int]: ...

class Plane:
    def __len__(self) -> int: ...
    def __buffer__(self, flags: int) -> memoryview: ...

class TextExtent:
    @property
    def ink(self) -> Rect: ...
    @property
    def advance(self) -> int: ...

class TextLine:
    @property
    def text(self) -> str: ...
    @property
    def x(self) -> int: ...
    @property
    def y(self) -> int: ...
    @property
    def advance(self) -> int: ...

class TextLayout:
    @property
    def lines(self) -> list[TextLine]: ...
    @property
    def complete(self) -> bool: ...
    @property
    def broken_words(self) -> int: ...

class Font:
    @staticmethod
    def builtin(size: Literal[8, 12, 16, 20, 24] = 12) -> Font: ...
    @staticmethod
    def open(path: PathLike, size: int, warning: Callable[[str], Any] | None = None) -> Font: ...
    @staticmethod
    def dejavu(size: int, file: str = "DejaVuSans.ttf") -> Font: ...
    @staticmethod
    def find_dejavu(file: str = "DejaVuSans.ttf") -> pathlib.Path | None: ...
    def with_size(self, size: int) -> Font: ...
    @property
    def pixel_size(self) -> int: ...
    @property
    def ascent(self) -> int: ...
    @property
    def descent(self) -> int: ...
    @property
    def line_height(self) -> int: ...
    @property
    def is_builtin(self) -> bool: ...
    @property
    def glyph_bound(self) -> int: ...

class Canvas:
    def __init__(self, orientation: OrientationLike = ...) -> None: ...
    @staticmethod
    def from_raw(data: Buffer, orientation: OrientationLike = ...) -> Canvas: ...
    @classmethod
    def from_image(
        cls,
        image: Any,
        *,
        fit: Union[Fit, Literal["contain", "cover", "stretch"]] = ...,
        anchor: Union[
            Anchor,
            Literal[
                "center", "top", "bottom", "left", "right", "top-left", "top-right", "bottom-left", "bottom-right"
            ],
        ] = ...,
        dither: Union[Dither, Literal["search", "none", "floyd-steinberg", "atkinson", "ordered"]] = ...,
        palette: Union[Palette, Literal["bwr", "bw"]] = ...,
        background: ColorLike = ...,
        orientation: OrientationLike = ...,
        contrast: int = 0,
        brightness: int = 0,
        sharpen: int = 40,
        gamma: float = 1.0,
    ) -> Canvas: ...
    def raw(self) -> bytes: ...
    def to_image(self, scale: int = 1) -> Any: ...
    def save_preview(self, path: PathLike, scale: int = 1) -> None: ...
    def draw_screen(
        self,
        document: Union[dict[str, Any], str],
        values: dict[str, Any] | None = None,
        folder: PathLike | None = None,
    ) -> None: ...
    @property
    def orientation(self) -> Orientation: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def bounds(self) -> Rect: ...
    @property
    def black(self) -> Plane: ...
    @property
    def red(self) -> Plane: ...
    @property
    def clip(self) -> Rect: ...
    @clip.setter
    def clip(self, rect: RectLike) -> None: ...
    def clipped(self, rect: RectLike) -> AbstractContextManager[Canvas]: ...
    def at(self, x: int, y: int) -> Color: ...
    def clear(self, color: ColorLike = ...) -> None: ...
    def pixel(self, x: int, y: int, color: ColorLike) -> None: ...
    def line(self, x0: int, y0: int, x1: int, y1: int, color: ColorLike, thickness: int = 1) -> None: ...
    def rect(self, rect: RectLike, color: ColorLike, thickness: int = 1) -> None: ...
    def fill_rect(self, rect: RectLike, color: ColorLike) -> None: ...
    def round_rect(self, rect: RectLike, radius: int, color: ColorLike, thickness: int = 1) -> None: ...
    def fill_round_rect(self, rect: RectLike, radius: int, color: ColorLike) -> None: ...
    def circle(self, cx: int, cy: int, radius: int, color: ColorLike, thickness: int = 1) -> None: ...
    def fill_circle(self, cx: int, cy: int, radius: int, color: ColorLike) -> None: ...
    def ellipse(self, cx: int, cy: int, rx: int, ry: int, color: ColorLike, thickness: int = 1) -> None: ...
    def fill_ellipse(self, cx: int, cy: int, rx: int, ry: int, color: ColorLike) -> None: ...
    def arc(
        self, cx: int, cy: int, radius: int, start_angle: int, end_angle: int, color: ColorLike, thickness: int = 1
    ) -> None: ...
    def triangle(self, a: PointLike, b: PointLike, c: PointLike, color: ColorLike, thickness: int = 1) -> None: ...
    def fill_triangle(self, a: PointLike, b: PointLike, c: PointLike, color: ColorLike) -> None: ...
    def polygon(self, points: Sequence[PointLike], color: ColorLike, thickness: int = 1) -> None: ...
    def fill_polygon(
        self, points: Sequence[PointLike], color: ColorLike, rule: Union[FillRule, Literal["nonzero", "evenodd"]] = ...
    ) -> None: ...
    def bitmap(
        self, x: int, y: int, width: int, height: int, bits: Buffer, color: ColorLike, stride: int = 0
    ) -> None: ...
    def draw(
        self,
        source: Canvas,
        area: RectLike | None = None,
        x: int = 0,
        y: int = 0,
        transparent: ColorLike | None = None,
    ) -> None: ...
    def picture(
        self, black: Buffer, red: Buffer, layout: Union[PictureLayout, Literal["canvas", "stored"]] = ...
    ) -> None: ...
    def text(
        self, x: int, y: int, text: str, font: Font, color: ColorLike = ..., background: ColorLike | None = None
    ) -> TextExtent: ...
    def text_box(
        self,
        box: RectLike,
        text: str,
        font: Font,
        color: ColorLike = ...,
        *,
        align: AlignLike = ...,
        line_spacing: int = 0,
        ellipsis: bool = True,
        vertical_align: VerticalAlignLike = ...,
        word_break: WordBreakLike = ...,
    ) -> TextLayout: ...
    def copy(self) -> Canvas: ...

class Panel(AbstractContextManager["Panel"]):
    emulated: bool
    def __init__(self, busy_timeout: float = 60.0, *, emulated: bool | None = None, busy_poll: float = 0.005) -> None: ...
    def show(self, canvas: Canvas, refresh: Union[Refresh, Literal["full", "fast"]] = ...) -> None: ...
    def show_partial(self, canvas: Canvas, area: RectLike) -> None: ...
    def clear(self) -> None: ...
    def sleep(self) -> None: ...
    def close(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    def __exit__(self, type: Any, value: Any, traceback: Any) -> Literal[False]: ...
    @staticmethod
    def partial_area(orientation: OrientationLike, area: RectLike) -> Rect: ...

def measure(text: str, font: Font) -> TextExtent: ...
def message(
    text: str,
    font: Font,
    *,
    title: str | None = None,
    color: ColorLike = ...,
    align: AlignLike = ...,
    orientation: OrientationLike = ...,
    warning: Callable[[str], Any] | None = None,
) -> Canvas: ...
def layout_text(
    text: str,
    font: Font,
    width: int,
    height: int,
    *,
    align: AlignLike = ...,
    line_spacing: int = 0,
    ellipsis: bool = True,
    vertical_align: VerticalAlignLike = ...,
    word_break: WordBreakLike = ...,
) -> TextLayout: ...

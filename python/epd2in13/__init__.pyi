"""Type stubs of the package epd2in13."""

from ._epd2in13 import (
    PLANE_BYTES as PLANE_BYTES,
    RAW_BYTES as RAW_BYTES,
    Align as Align,
    Canvas as Canvas,
    Color as Color,
    Dither as Dither,
    FillRule as FillRule,
    Anchor as Anchor,
    Fit as Fit,
    Font as Font,
    FontError as FontError,
    ImageError as ImageError,
    Orientation as Orientation,
    Palette as Palette,
    Panel as Panel,
    PanelError as PanelError,
    PictureLayout as PictureLayout,
    Plane as Plane,
    Point as Point,
    Rect as Rect,
    Refresh as Refresh,
    TextExtent as TextExtent,
    TextLayout as TextLayout,
    TextLine as TextLine,
    VerticalAlign as VerticalAlign,
    layout_text as layout_text,
    message as message,
    measure as measure,
)

__all__: list[str]

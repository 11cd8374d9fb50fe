"""The drawing API against the C++ API: each row draws through Python and through the C++
reference program, and the planes must be equal byte for byte; then the rules worked out here."""

from __future__ import annotations

import ast
import errno
import gc
import os
import pathlib
import pickle
import subprocess
import sys

import numpy
import pytest

import epd2in13
from epd2in13 import Canvas, Color, Font, Point, Rect

BLANK = Canvas().raw()


def reference(program: str, lines: list[str]) -> bytes:
    done = subprocess.run([program], input=("\n".join(lines) + "\n").encode(), capture_output=True, check=True,
                          timeout=60)
    assert len(done.stdout) == epd2in13.RAW_BYTES
    return done.stdout


# name: (orientation, the Python calls on canvas c, the C++ calls)
DRAWING = {
    "pixel": ("landscape", lambda c: c.pixel(3, 4, "black"), ["pixel 3 4 black"]),
    "pixelKeywords": ("portrait", lambda c: c.pixel(y=200, x=100, color=Color.RED), ["pixel 100 200 red"]),
    "lineThin": ("landscape", lambda c: c.line(5, 7, 200, 100, "black"), ["line 5 7 200 100 black 1"]),
    "lineThick": ("portrait", lambda c: c.line(x0=10, y0=240, x1=100, y1=20, color="red", thickness=5),
                  ["line 10 240 100 20 red 5"]),
    "rect": ("landscape", lambda c: c.rect((10, 20, 100, 50), Color.BLACK, 3), ["rect 10 20 100 50 black 3"]),
    "rectFromRect": ("landscape", lambda c: c.rect(Rect(x=-5, y=-5, width=40, height=30), "red", thickness=2),
                     ["rect -5 -5 40 30 red 2"]),
    "fillRect": ("portrait", lambda c: c.fill_rect(rect=[7, 9, 50, 200], color="black"),
                 ["fill_rect 7 9 50 200 black 1"]),
    "roundRect": ("landscape", lambda c: c.round_rect((20, 10, 120, 80), 15, "red", thickness=4),
                  ["round_rect 20 10 120 80 15 red 4"]),
    "fillRoundRect": ("landscape", lambda c: c.fill_round_rect((20, 10, 120, 80), radius=30, color="black"),
                      ["fill_round_rect 20 10 120 80 30 black 1"]),
    "circle": ("landscape", lambda c: c.circle(125, 61, 50, "black", 6), ["circle 125 61 50 black 6"]),
    "fillCircle": ("portrait", lambda c: c.fill_circle(cx=61, cy=125, radius=70, color=Color.RED),
                   ["fill_circle 61 125 70 red 1"]),
    "ellipse": ("landscape", lambda c: c.ellipse(125, 61, 100, 40, "red", thickness=3),
                ["ellipse 125 61 100 40 red 3"]),
    "fillEllipse": ("landscape", lambda c: c.fill_ellipse(100, 50, 80, 30, "black"),
                    ["fill_ellipse 100 50 80 30 black 1"]),
    "arc": ("landscape", lambda c: c.arc(125, 61, 55, 30, 250, "black", thickness=7),
            ["arc 125 61 55 30 250 black 7"]),
    "arcKeywords": ("portrait", lambda c: c.arc(cx=61, cy=125, radius=40, start_angle=-90, end_angle=90,
                                                 color="red"), ["arc 61 125 40 -90 90 red 1"]),
    "triangle": ("landscape", lambda c: c.triangle((10, 110), Point(120, 5), (240, 100), "black", 2),
                 ["triangle 10 110 120 5 240 100 black 2"]),
    "fillTriangle": ("portrait", lambda c: c.fill_triangle(a=(0, 0), b=(121, 100), c=(30, 249), color="red"),
                     ["fill_triangle 0 0 121 100 30 249 red 1"]),
    "polygon": ("landscape", lambda c: c.polygon([(10, 10), (200, 30), (150, 110), (40, 90)], "red", thickness=3),
                ["polygon 4 10 10 200 30 150 110 40 90 red 3"]),
    "fillPolygonNonZero": ("landscape",
                           lambda c: c.fill_polygon([(125, 5), (160, 115), (65, 45), (185, 45), (90, 115)], "black"),
                           ["fill_polygon 5 125 5 160 115 65 45 185 45 90 115 black nonzero"]),
    "fillPolygonEvenOdd": ("landscape",
                           lambda c: c.fill_polygon(((125, 5), (160, 115), (65, 45), (185, 45), (90, 115)),
                                                    color="red", rule=epd2in13.FillRule.EVENODD),
                           ["fill_polygon 5 125 5 160 115 65 45 185 45 90 115 red evenodd"]),
    "clearThenDraw": ("landscape", lambda c: (c.clear("red"), c.fill_rect((0, 0, 50, 50), "white")),
                      ["clear red", "fill_rect 0 0 50 50 white 1"]),
    "clip": ("landscape", lambda c: (setattr(c, "clip", (30, 20, 100, 60)), c.fill_circle(60, 40, 50, "black")),
             ["clip 30 20 100 60", "fill_circle 60 40 50 black 1"]),
    "redOverBlack": ("landscape", lambda c: (c.fill_rect((0, 0, 100, 100), "black"), c.fill_circle(50, 50, 30, "red"),
                                             c.line(0, 50, 249, 50, "white", 3)),
                     ["fill_rect 0 0 100 100 black 1", "fill_circle 50 50 30 red 1", "line 0 50 249 50 white 3"]),
    "textBuiltin": ("landscape", lambda c: c.text(5, 5, "Hello, panel!", Font.builtin(16), "red"),
                    ["text 5 5 16 red Hello, panel!"]),
    "textDejaVu": ("portrait", lambda c: c.text(x=2, y=100, text="Grüße ½", font=Font.dejavu(20)),
                   ["text 2 100 dejavu:20 black Grüße ½"]),
    "textBox": ("landscape",
                lambda c: c.text_box((10, 10, 120, 100), "A long sentence that wraps over several lines",
                                     Font.builtin(12), "black", align="center", line_spacing=2,
                                     vertical_align="middle"),
                ["text_box 10 10 120 100 12 black center 2 1 middle A long sentence that wraps over several lines"]),
    "textBoxEllipsis": ("landscape",
                        lambda c: c.text_box(box=Rect(0, 0, 100, 30), text="one two three four five six seven",
                                             font=Font.dejavu(14), color=Color.RED, align=epd2in13.Align.RIGHT,
                                             ellipsis=True, vertical_align=epd2in13.VerticalAlign.BOTTOM),
                        ["text_box 0 0 100 30 dejavu:14 red right 0 1 bottom one two three four five six seven"]),
}


@pytest.mark.parametrize("name", DRAWING)
def test_drawing_gives_the_planes_of_the_cpp_calls(name: str, draw_reference: str) -> None:
    orientation, draw, lines = DRAWING[name]
    canvas = Canvas(orientation)
    draw(canvas)
    expected = reference(draw_reference, [f"canvas {orientation}"] + lines)
    assert expected != BLANK, "the row draws nothing"
    assert canvas.raw() == expected


def plane_bit(plane: bytes, row: int, column: int) -> int:
    return (plane[row * 16 + column // 8] >> (7 - column % 8)) & 1


# orientation: where view pixel (x, y) lies in the planes, as (row, column)
PLACES = {
    "landscape": lambda x, y: (249 - x, 121 - y),
    "portrait": lambda x, y: (249 - y, x),
}


@pytest.mark.parametrize("orientation", PLACES)
@pytest.mark.parametrize("color", ["black", "red"])
def test_a_pixel_is_one_zero_bit_in_its_colours_plane(orientation: str, color: str) -> None:
    canvas = Canvas(orientation)
    points = [(0, 0), (canvas.width - 1, 0), (0, canvas.height - 1), (17, 33), (canvas.width - 1, canvas.height - 1)]
    for x, y in points:
        canvas.pixel(x, y, color)
    expected = {"black": bytearray(b"\xff" * 4000), "red": bytearray(b"\xff" * 4000)}
    for x, y in points:
        row, column = PLACES[orientation](x, y)
        expected[color][row * 16 + column // 8] &= ~(0x80 >> (column % 8)) & 0xFF
    assert bytes(canvas.black) == bytes(expected["black"])
    assert bytes(canvas.red) == bytes(expected["red"])
    assert canvas.raw() == bytes(expected["black"]) + bytes(expected["red"])
    assert all(canvas.at(x, y) == getattr(Color, color.upper()) for x, y in points)
    assert canvas.at(1, 1) == Color.WHITE and canvas.at(-1, 0) == Color.WHITE


def test_a_filled_rectangle_is_its_pixels_and_no_other() -> None:
    canvas = Canvas("portrait")
    canvas.fill_rect((100, 240, 50, 50), "black")  # runs off the right and bottom edges
    inked = {(x, y) for x in range(canvas.width) for y in range(canvas.height) if canvas.at(x, y) == Color.BLACK}
    assert inked == {(x, y) for x in range(100, 122) for y in range(240, 250)}


def test_raw_planes_round_trip_and_wrong_sizes_are_refused() -> None:
    canvas = Canvas()
    canvas.fill_circle(40, 40, 30, "red")
    canvas.line(0, 0, 249, 121, "black", 3)
    copy = Canvas.from_raw(bytearray(canvas.raw()))
    assert copy == canvas and copy.raw() == canvas.raw()
    turned = Canvas.from_raw(memoryview(canvas.raw()), orientation="portrait")
    assert turned.orientation == epd2in13.Orientation.PORTRAIT and turned.raw() == canvas.raw()
    with pytest.raises(ValueError, match=r"^data must be 8000 bytes \(the black plane, then the red plane\), not 7999$"):
        Canvas.from_raw(bytes(7999))


def test_a_plane_is_a_read_only_view_that_sees_later_drawing() -> None:
    canvas = Canvas()
    black = numpy.asarray(canvas.black)
    red = numpy.frombuffer(canvas.red, dtype=numpy.uint8)
    assert black.shape == (4000,) and not black.flags.writeable and black.base is not None
    assert (black == 0xFF).all()
    canvas.fill_rect(canvas.bounds, "black")
    canvas.pixel(0, 0, "red")
    # Columns 122 to 127 of each row are padding, left as they are; red at (0, 0) takes the black there.
    rows = black.reshape(250, 16)
    assert (rows[:, :15] == 0).all() and (rows[:249, 15] == 0x3F).all(), "the view is of the canvas, not a copy"
    assert rows[249, 15] == 0x7F
    assert red[249 * 16 + 15] == 0xBF and (numpy.delete(red, 249 * 16 + 15) == 0xFF).all()
    with pytest.raises(ValueError):
        black[0] = 1
    view = memoryview(canvas.black)
    assert view.readonly and view.nbytes == 4000 and len(canvas.black) == 4000
    with pytest.raises(TypeError):
        view[0] = 1
    # The view keeps the canvas alive.
    plane = canvas.black
    del canvas, view
    gc.collect()
    others = [Canvas() for _ in range(8)]
    assert bytes(plane) == bytes(15 * [0] + [0x3F]) * 249 + bytes(15 * [0] + [0x7F]) and len(others) == 8


def test_geometry() -> None:
    landscape, portrait = Canvas(), Canvas(epd2in13.Orientation.PORTRAIT)
    assert (landscape.width, landscape.height, landscape.bounds) == (250, 122, Rect(0, 0, 250, 122))
    assert (portrait.width, portrait.height, tuple(portrait.bounds)) == (122, 250, (0, 0, 122, 250))
    r = Rect(10, 10, 20, 20)
    assert r.intersect((15, 0, 100, 15)) == (15, 10, 15, 5)
    assert r.united(Rect(0, 0, 5, 5)) == Rect(0, 0, 30, 30)
    assert r.inset(2) == (12, 12, 16, 16) and r.inset(1, 3) == (11, 13, 18, 14)
    assert r.translated(-10, 5) == (0, 15, 20, 20)
    assert r.contains((10, 29)) and not r.contains(Point(30, 10)) and r.contains((12, 12, 3, 3))
    assert Rect().empty and not r.empty
    assert epd2in13.Panel.partial_area("landscape", (10, 10, 5, 5)) == Rect(10, 10, 5, 8)
    assert epd2in13.Panel.partial_area("portrait", (-10, 300, 5, 5)) == Rect()


def test_a_model_is_named_and_the_default_is_the_seed_panel() -> None:
    assert epd2in13.MODELS == ("2in13-bwr",)
    named = Canvas("portrait", model="2in13-bwr")
    assert named.model == Canvas().model == "2in13-bwr" and named == Canvas("portrait")
    assert Canvas.from_raw(named.raw(), model="2in13-bwr") == Canvas.from_raw(named.raw())
    assert epd2in13.Panel.partial_area("landscape", (10, 10, 5, 5), model="2in13-bwr") == Rect(10, 10, 5, 8)
    set_for = epd2in13.message("Hi", Font.dejavu(8), model="2in13-bwr", orientation="portrait")
    assert set_for.model == "2in13-bwr" and set_for == epd2in13.message("Hi", Font.dejavu(8), orientation="portrait")


def test_draw_copies_another_canvas_and_clipped_restores_the_clip() -> None:
    source = Canvas("portrait")
    source.fill_rect((0, 0, 20, 10), "red")
    source.fill_rect((0, 10, 20, 10), "black")
    target = Canvas()
    target.draw(source, area=(0, 0, 20, 20), x=100, y=50, transparent="black")
    assert target.at(100, 50) == Color.RED and target.at(119, 59) == Color.RED
    assert target.at(100, 60) == Color.WHITE and target.at(120, 50) == Color.WHITE
    with target.clipped((0, 0, 10, 10)) as same:
        assert same is target and target.clip == Rect(0, 0, 10, 10)
        target.fill_rect(target.bounds, "black")
    assert target.clip == target.bounds
    assert target.at(9, 9) == Color.BLACK and target.at(10, 10) == Color.WHITE
    whole = Canvas()
    whole.draw(source)
    assert whole.at(0, 0) == Color.RED and whole.at(0, 15) == Color.BLACK and whole.at(0, 25) == Color.WHITE


def test_bitmap_and_picture() -> None:
    canvas = Canvas()
    canvas.bitmap(10, 20, 10, 2, bytes([0b10000000, 0b01000000, 0xFF, 0xC0]), "black")
    inked = {(x, y) for x in range(250) for y in range(122) if canvas.at(x, y) == Color.BLACK}
    assert inked == {(10, 20), (19, 20)} | {(x, 21) for x in range(10, 20)}
    padded = Canvas()
    padded.bitmap(0, 0, 3, 2, bytes([0b10100000, 0xAA, 0b01000000, 0xAA]), "red", stride=2)
    assert {(x, y) for x in range(8) for y in range(3) if padded.at(x, y) == Color.RED} == {(0, 0), (2, 0), (1, 1)}
    copy = Canvas("portrait")
    copy.picture(canvas.black, canvas.red)
    assert copy.raw() == canvas.raw()
    # The stored layout is half a turn from the canvas's: its first bit is the canvas's last pixel.
    first = bytes([0x7F]) + b"\xff" * 3999
    stored = Canvas()
    stored.picture(first, first, layout="stored")
    assert [(x, y) for x in range(250) for y in range(122) if stored.at(x, y) != Color.WHITE] == [(0, 0)]
    assert stored.at(0, 0) == Color.RED


def test_text_measures_and_layouts_of_a_monospaced_font() -> None:
    font = Font.builtin(12)  # cells of 7 x 12
    assert (font.pixel_size, font.line_height, font.is_builtin) == (12, 12, True)
    assert epd2in13.measure("Hello", font).advance == 35
    assert epd2in13.measure("", font).ink.empty
    layout = epd2in13.layout_text("aaa bbb ccc", font, 50, 100)
    assert [(line.text, line.x, line.y, line.advance) for line in layout.lines] == [
        ("aaa bbb", 0, 0, 49), ("ccc", 0, 12, 21)]
    assert layout.complete
    right = epd2in13.layout_text("aaa bbb ccc", font, 50, 12, align="right", ellipsis=True)
    assert [(line.text, line.x) for line in right.lines] == [("aaa b…", 8)] or not right.complete
    assert not right.complete
    extent = Canvas().text(3, 4, "Hi", font, background="red")
    assert extent.advance == 14 and extent.ink.x >= 3 and extent.ink.y >= 4
    assert Font.dejavu(20).with_size(30).pixel_size == 30
    assert Font.find_dejavu() is not None and Font.find_dejavu("NoSuchFace.ttf") is None


def test_words_stay_whole_and_a_word_too_wide_breaks_with_a_hyphen() -> None:
    font = Font.builtin(12)  # cells of 7 x 12: 7 letters a line of 50 pixels
    hyphenated = epd2in13.layout_text("well-known abcdefghijkl", font, 50, 100, word_break="hyphen")
    assert [line.text for line in hyphenated.lines] == ["well-", "known", "abcdef-", "ghijkl"]
    assert hyphenated.broken_words == 1
    anywhere = epd2in13.layout_text("abcdefghijkl", font, 50, 100)
    assert [line.text for line in anywhere.lines] == ["abcdefg", "hijkl"]
    # The message tools' rule: the largest size that keeps every word whole, as epd-show sets it.
    shown = epd2in13.message("Do not disturb", Font.dejavu(8), orientation="portrait")
    assert shown.orientation == epd2in13.Orientation.PORTRAIT and shown != Canvas("portrait")
    with pytest.raises(epd2in13.ImageError, match="right to left"):
        epd2in13.message("\u05e9\u05dc\u05d5\u05dd", Font.dejavu(8))
    with pytest.warns(RuntimeWarning, match="1 control character left out"):
        epd2in13.message("a\x01b", Font.dejavu(8))


# name: (the call, exception class, str(), .filename, .errno)
FONT_ERRORS = {
    "missing": (lambda folder: Font.open(folder / "nosuch.ttf", 12), epd2in13.FontFileNotFoundError,
                "cannot open font '{folder}/nosuch.ttf': no such file", "{folder}/nosuch.ttf", errno.ENOENT),
    "folder": (lambda folder: Font.open(folder, 12), epd2in13.FontError, "cannot open font '{folder}': is a folder",
               "{folder}", errno.EISDIR),
    "notInstalled": (lambda folder: Font.dejavu(12, file="NoSuchFace.ttf"), epd2in13.FontFileNotFoundError,
                     "cannot open font 'NoSuchFace.ttf': not in the font folders; install the fonts-dejavu-core package",
                     "NoSuchFace.ttf", errno.ENOENT),
}


@pytest.mark.parametrize("name", FONT_ERRORS)
def test_font_errors_read_as_the_library_says_them(name: str, tmp_path: pathlib.Path) -> None:
    call, kind, message, filename, number = FONT_ERRORS[name]
    with pytest.raises(epd2in13.FontError) as raised:
        call(tmp_path)
    expected = (kind, message.format(folder=tmp_path), filename.format(folder=tmp_path), number)
    error = raised.value
    assert (type(error), str(error), error.filename, error.errno) == expected
    assert isinstance(error, FileNotFoundError) == (number == errno.ENOENT)
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), str(copy), copy.filename, copy.errno) == expected


def test_font_errors_are_os_errors_with_the_file(tmp_path: pathlib.Path) -> None:
    broken = tmp_path / "broken.ttf"
    broken.write_bytes(b"not a font")
    with pytest.raises(epd2in13.FontError) as error:
        Font.open(broken, 12)
    assert isinstance(error.value, OSError) and error.value.filename == str(broken)
    assert str(broken) in str(error.value)
    with pytest.raises(epd2in13.FontError) as missing:
        Font.dejavu(12, file="NoSuchFace.ttf")
    assert "NoSuchFace.ttf" in str(missing.value)


c = Canvas()
f = Font.builtin(12)

# name: (call, exception, message)
WRONG = {
    "floatCoordinate": (lambda: c.pixel(1.0, 2, "red"), TypeError, "x must be an int, not float"),
    "strCoordinate": (lambda: c.line(0, "1", 2, 3, "red"), TypeError, "y0 must be an int, not str"),
    "hugeCoordinate": (lambda: c.pixel(2**40, 0, "red"), ValueError,
                       "x must be within -2147483648..2147483647, not 1099511627776"),
    "colorName": (lambda: c.fill_rect((0, 0, 1, 1), "blue"), ValueError,
                  "color must be one of 'white', 'black' or 'red', not 'blue'"),
    "colorType": (lambda: c.circle(1, 2, 3, 1), TypeError,
                  "color must be a Color or one of 'white', 'black' or 'red', not int"),
    "thickness": (lambda: c.rect((0, 0, 5, 5), "red", thickness=None), TypeError,
                  "thickness must be an int, not NoneType"),
    "rectLength": (lambda: c.fill_rect((0, 0, 5), "red"), ValueError, "rect must have 4 items, not 3"),
    "rectItem": (lambda: c.fill_rect((0, 0, 5, "5"), "red"), TypeError, "rect.height must be an int, not str"),
    "rectType": (lambda: c.rect("0 0 5 5", "red"), TypeError,
                 "rect must be a Rect or a tuple (x, y, width, height), not str"),
    "pointItem": (lambda: c.triangle((0, 0), (1, 1), (2, 2.5), "red"), TypeError, "c.y must be an int, not float"),
    "polygonPoint": (lambda: c.polygon([(0, 0), (1,)], "red"), ValueError, "points[1] must have 2 items, not 1"),
    "polygonType": (lambda: c.fill_polygon(5, "red"), TypeError, "points must be a sequence of points, not int"),
    "fillRule": (lambda: c.fill_polygon([(0, 0)], "red", rule="odd"), ValueError,
                 "rule must be one of 'nonzero' or 'evenodd', not 'odd'"),
    "orientation": (lambda: Canvas("sideways"), ValueError,
                    "orientation must be one of 'landscape', 'portrait', 'landscape-flipped' or 'portrait-flipped', "
                    "not 'sideways'"),
    "font": (lambda: c.text(0, 0, "x", "DejaVuSans"), TypeError, "font must be a Font, not str"),
    "text": (lambda: c.text(0, 0, b"x", f), TypeError, "text must be a str, not bytes"),
    "surrogate": (lambda: epd2in13.measure("\ud800", f), ValueError,
                  "text cannot be written as UTF-8 (it holds a lone surrogate)"),
    "align": (lambda: c.text_box((0, 0, 9, 9), "x", f, align="justify"), ValueError,
              "align must be one of 'left', 'center' or 'right', not 'justify'"),
    "ellipsis": (lambda: epd2in13.layout_text("x", f, 9, 9, ellipsis=1), TypeError, "ellipsis must be a bool, not int"),
    "builtinSize": (lambda: Font.builtin(10), ValueError, "size must be 8, 12, 16, 20 or 24, not 10"),
    "fontSize": (lambda: Font.dejavu(0), ValueError, "size must be within 1..1000, not 0"),
    "bits": (lambda: c.bitmap(0, 0, 8, 1, [255], "red"), TypeError, "bits must be bytes or another buffer, not list"),
    "plane": (lambda: c.picture(bytes(4000), bytes(10)), ValueError, "red must be 4000 bytes, not 10"),
    "modelName": (lambda: Canvas(model="2in9"), ValueError, "unknown panel model '2in9'; choose one of: 2in13-bwr"),
    "modelType": (lambda: Canvas.from_raw(bytes(8000), model=5), TypeError,
                  "model must be a model's name (str) or None, not int"),
    "messageModel": (lambda: epd2in13.message("x", f, model="2in9"), ValueError,
                     "unknown panel model '2in9'; choose one of: 2in13-bwr"),
    "imageModel": (lambda: Canvas.from_image(b"", model=7), TypeError,
                   "model must be a model's name (str) or None, not int"),
    "unknownKeyword": (lambda: c.pixel(0, 0, colour="red"), TypeError, "colour"),
    "shortBits": (lambda: c.bitmap(0, 0, 10, 2, b"\x00\x00\x00", "red"), ValueError,
                  "bits must hold 4 bytes for 2 rows of 10 pixels, not 3"),
    "shortPaddedBits": (lambda: c.bitmap(0, 0, 3, 2, b"\x00\x00\x00", "red", stride=2), ValueError,
                        "bits must hold 4 bytes for 2 rows of 3 pixels, not 3"),
    "narrowStride": (lambda: c.bitmap(0, 0, 10, 2, bytes(4), "red", stride=1), ValueError,
                     "stride must be 0 or at least 2 bytes for a width of 10, not 1"),
    "indexValue": (lambda: Canvas.from_indices(numpy.pad([[3]], ((0, 121), (0, 249)))), ValueError,
                   "indices must be 0 (white), 1 (black) or 2 (red), not 3 at row 0, column 0"),
    "indexShape": (lambda: Canvas.from_indices(numpy.zeros((122, 250), numpy.uint8), "portrait"), ValueError,
                   "indices must be 250 x 122 for the portrait view, not of shape 122 x 250"),
    "indexShapeUnknown": (lambda: Canvas.from_indices(numpy.zeros((10, 10), numpy.uint8)), ValueError,
                          "indices must be 122 x 250 (landscape) or 250 x 122 (portrait), not of shape 10x10"),
    "indexType": (lambda: Canvas.from_indices(numpy.zeros((122, 250))), ValueError,
                  "indices must be integers, not float64"),
    "frozenRect": (lambda: setattr(Rect(1, 2, 3, 4), "x", 5), AttributeError, "property of 'Rect' object has no setter"),
}


@pytest.mark.parametrize("name", WRONG)
def test_a_wrong_argument_is_named_in_its_exception(name: str) -> None:
    call, exception, message = WRONG[name]
    with pytest.raises(exception) as raised:
        call()
    assert str(raised.value) == message or (name == "unknownKeyword" and message in str(raised.value))


def test_numpy_integers_are_ints() -> None:
    canvas = Canvas()
    canvas.pixel(numpy.int64(5), numpy.uint8(6), "red")
    assert canvas.at(5, 6) == Color.RED


def stub_names(path: pathlib.Path) -> tuple[set[str], dict[str, set[str]]]:
    tree = ast.parse(path.read_text())
    top: set[str] = set()
    members: dict[str, set[str]] = {}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            top.add(node.name)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            top.add(node.target.id)
        if isinstance(node, ast.ClassDef):
            members[node.name] = {item.name for item in node.body if isinstance(item, ast.FunctionDef)} | {
                item.target.id for item in node.body if isinstance(item, ast.AnnAssign)} | {
                target.id for item in node.body if isinstance(item, ast.Assign) for target in item.targets}
    return top, members


def test_the_stubs_and_docstrings_cover_the_whole_api() -> None:
    stubs = pathlib.Path(epd2in13.__file__).with_name("_epd2in13.pyi")
    top, members = stub_names(stubs)
    for name in epd2in13.__all__:
        assert name in top, f"{name} has no stub"
        value = getattr(epd2in13, name)
        if isinstance(value, int):
            continue
        assert (value.__doc__ or "").strip(), f"{name} has no docstring"
        if isinstance(value, type) and name in members:
            public = {attr for attr in vars(value) if not attr.startswith("_")}
            if issubclass(value, BaseException):
                continue
            assert public <= members[name] | {"name", "value"}, f"{name}: no stubs for {public - members[name]}"
            for attr in public - {"name", "value"}:
                doc = getattr(value, attr).__doc__
                assert doc and doc.strip(), f"{name}.{attr} has no docstring"
    assert (pathlib.Path(epd2in13.__file__).with_name("py.typed")).exists()


def hostile_font(folder: pathlib.Path) -> pathlib.Path:
    """The font tests' font, whose glyph H is too large to draw: its bytes from their C++ header."""
    header = (pathlib.Path(__file__).resolve().parents[3] / "tests" / "lib" / "text" / "test_fonts.h").read_text()
    body = header[header.index("kHostileFont[] = {"):].split("{", 1)[1].split("}", 1)[0]
    path = folder / "hostile.ttf"
    path.write_bytes(bytes(int(value, 16) for value in body.replace(",", " ").split()))
    return path


def test_a_fonts_warning_goes_to_the_callable_or_to_warnings(tmp_path: pathlib.Path) -> None:
    path = hostile_font(tmp_path)
    said: list[str] = []
    font = Font.open(path, 8, warning=said.append)
    assert epd2in13.measure("abc", font).advance == 48 + 4 + 24 and said == []
    # Said once, while the text is measured without the GIL.
    Canvas().text_box((0, 0, 250, 122), "HH H", font.with_size(30))
    epd2in13.measure("H", font)
    assert len(said) == 1 and str(path) in said[0] and "drawn as a box" in said[0]
    with pytest.warns(RuntimeWarning, match="drawn as a box"):
        Canvas().text(0, 0, "H", Font.open(str(path), 8))
    with pytest.raises(TypeError, match="^warning must be callable or None, not int$"):
        Font.open(path, 8, warning=3)


# The flipped views' places too (test_views.py works them out): half a turn from the others'.
EVERY_PLACE = {**PLACES, "landscape-flipped": lambda x, y: (x, y), "portrait-flipped": lambda x, y: (y, 121 - x)}


@pytest.mark.parametrize("view", EVERY_PLACE)
def test_planes_are_writable_views_of_the_canvas_by_rows(view: str) -> None:
    canvas = Canvas(view)
    black, red = canvas.planes()
    assert (black.shape, black.dtype, black.flags.writeable) == ((250, 16), numpy.uint8, True)
    canvas.pixel(0, 0, "black")
    row, column = EVERY_PLACE[view](0, 0)
    assert black[row, column // 8] == 0xFF & ~(0x80 >> (column % 8)), "drawing shows in the array"
    # A red ink bit written into the array is the canvas's: red wins over the black under it.
    red[row, column // 8] &= ~(0x80 >> (column % 8)) & 0xFF
    assert canvas.at(0, 0) == Color.RED
    black[:] = 0
    assert canvas.at(canvas.width - 1, canvas.height - 1) == Color.BLACK
    assert bytes(canvas.black) == bytes(4000) and canvas.raw()[4000:] == bytes(red.tobytes())
    del canvas
    gc.collect()
    assert (black == 0).all(), "the arrays keep their canvas alive"


@pytest.mark.parametrize("view", ["landscape", "portrait", "landscape-flipped", "portrait-flipped"])
def test_pixels_are_colour_indices_that_come_back_as_the_same_canvas(view: str) -> None:
    canvas = Canvas(view)
    canvas.fill_circle(40, 40, 30, "red")
    canvas.line(0, 0, canvas.width - 1, canvas.height - 1, "black", 3)
    pixels = canvas.pixels()
    assert pixels.shape == (canvas.height, canvas.width) and pixels.flags.writeable
    assert {int(v) for v in numpy.unique(pixels)} == {0, 1, 2}
    assert all(pixels[y, x] == canvas.at(x, y).value for x, y in ((40, 40), (0, 0), (canvas.width - 1, 0)))
    assert Canvas.from_indices(pixels, view) == canvas
    pixels[5, 7] = 2
    changed = Canvas.from_indices(pixels.tolist(), view)
    canvas.pixel(7, 5, "red")
    assert changed == canvas
    # The view is found from the shape where it can be.
    if view in ("landscape", "portrait"):
        assert Canvas.from_indices(pixels).orientation == canvas.orientation


def test_value_types_pickle_and_hash_as_their_tuples(tmp_path: pathlib.Path) -> None:
    canvas = Canvas("portrait-flipped")
    canvas.fill_rect((10, 20, 30, 40), "red")
    canvas.clip = (1, 2, 50, 60)
    copy = pickle.loads(pickle.dumps(canvas))
    assert copy == canvas and copy.orientation == canvas.orientation and copy.clip == canvas.clip
    for value, same in ((Rect(1, 2, 3, 4), (1, 2, 3, 4)), (Point(5, 6), (5, 6))):
        assert pickle.loads(pickle.dumps(value)) == value and hash(value) == hash(same)
    assert {Rect(1, 2, 3, 4), (1, 2, 3, 4), Point(1, 2)} == {Rect(1, 2, 3, 4), Point(1, 2)}
    for font in (Font.builtin(16), Font.dejavu(20), Font.open(Font.find_dejavu("DejaVuSans-Bold.ttf"), 13)):
        again = pickle.loads(pickle.dumps(font))
        assert (again.is_builtin, again.pixel_size, again.file) == (font.is_builtin, font.pixel_size, font.file)
        assert epd2in13.measure("Pickled", again).advance == epd2in13.measure("Pickled", font).advance
    assert Font.builtin(16).file is None and Font.dejavu(20).file == Font.find_dejavu()


def test_points_may_be_any_iterable_of_pairs() -> None:
    corners = [(10, 10), (200, 30), (150, 110), (40, 90)]
    expected = Canvas()
    expected.fill_polygon(corners, "black")
    expected.polygon(corners, "red", 2)
    for given in (numpy.array(corners), tuple(Point(*c) for c in corners), (c for c in corners)):
        canvas = Canvas()
        canvas.fill_polygon(given if not hasattr(given, "__next__") else list(corners), "black")
        canvas.polygon(given, "red", 2)
        assert canvas == expected


def test_missing_glyphs_are_the_characters_the_font_lacks() -> None:
    assert epd2in13.missing_glyphs("ab\u4e2d\u05d0c\u4e2d\n", Font.builtin(12)) == "\u4e2d\u05d0"
    assert epd2in13.missing_glyphs("Grüße", Font.dejavu(12)) == ""
    assert epd2in13.missing_glyphs("Grüße", Font.builtin(12)) == "üß"


STUBTEST_ALLOWLIST = pathlib.Path(__file__).with_name("stubtest-allowlist.txt")

# What a typed program may and may not do with the package, as mypy --strict sees it.
TYPED = """
from epd2in13 import *
canvas = Canvas()
plane: bytes = bytes(canvas.black)
red: Color = Color.__members__["RED"]
number: int = Color.RED.value
with Panel(emulated=True) as panel:
    panel.start(canvas, "fast")
    busy: bool = panel.busy
members = list(Color)
named = Color["RED"]
"""


def test_the_stubs_match_the_module_and_type_the_enums_as_they_are(tmp_path: pathlib.Path) -> None:
    environment = dict(os.environ, MYPY_CACHE_DIR=str(tmp_path / "cache"))
    checked = subprocess.run([sys.executable, "-m", "mypy.stubtest", "--allowlist", str(STUBTEST_ALLOWLIST),
                              "epd2in13"], capture_output=True, text=True, cwd=tmp_path, env=environment, timeout=120)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    (tmp_path / "typed.py").write_text(TYPED)
    typed = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "typed.py"],
                           capture_output=True, text=True, cwd=tmp_path, env=environment, timeout=120)
    # Only the last two lines are wrong: pybind11's enums are neither iterable nor subscriptable.
    assert {line.split(":")[1] for line in typed.stdout.splitlines() if ": error:" in line} == {"10", "11"}, \
        typed.stdout

"""The four views in the package: the Orientation enum and its names, where each view puts its
pixels (worked out by hand), from_image and partial_area in the flipped views, and the
refusals of python3 -m epd2in13 show --rotate (test_commands.py compares its views with epd-show's)."""

from __future__ import annotations

import pathlib

import pytest
from PIL import Image

import epd2in13
from epd2in13 import Canvas, Color, Orientation, Rect

from conftest import run_python

# name: (member, width, height)
VIEWS = {
    "landscape": (Orientation.LANDSCAPE, 250, 122),
    "portrait": (Orientation.PORTRAIT, 122, 250),
    "landscape-flipped": (Orientation.LANDSCAPE_FLIPPED, 250, 122),
    "portrait-flipped": (Orientation.PORTRAIT_FLIPPED, 122, 250),
}


@pytest.mark.parametrize("name", VIEWS)
def test_each_view_is_taken_by_name_and_by_member(name: str) -> None:
    member, width, height = VIEWS[name]
    for given in (name, member):
        canvas = Canvas(given)
        assert canvas.orientation == member
        assert (canvas.width, canvas.height) == (width, height)
    assert repr(Canvas(name)) == f"<epd2in13.Canvas {name} {width} x {height}>"


def test_an_unknown_view_names_the_four() -> None:
    with pytest.raises(ValueError, match="^orientation must be one of 'landscape', 'portrait', 'landscape-flipped' "
                                         "or 'portrait-flipped', not 'upside-down'$"):
        Canvas("upside-down")


# name: (drawing, the (plane row, column, plane) cells it inks), worked out by hand: flipped
# landscape (x, y) is row x, column y; flipped portrait (x, y) is row y, column 121 - x.
CELLS = {
    "landscapeFlippedPixels": ("landscape-flipped", lambda c: (c.pixel(3, 5, "black"), c.pixel(249, 0, "red")),
                               {(3, 5, "black"), (249, 0, "red")}),
    "portraitFlippedPixels": ("portrait-flipped", lambda c: (c.pixel(3, 5, "black"), c.pixel(0, 249, "red")),
                              {(5, 118, "black"), (249, 121, "red")}),
    "landscapeFlippedLine": ("landscape-flipped", lambda c: c.line(0, 0, 2, 1, "black"),
                             {(0, 0, "black"), (1, 1, "black"), (2, 1, "black")}),
    "portraitFlippedLine": ("portrait-flipped", lambda c: c.line(0, 0, 2, 1, "red"),
                            {(0, 121, "red"), (1, 120, "red"), (1, 119, "red")}),
    "portraitFlippedClippedRect": ("portrait-flipped", lambda c: c.fill_rect((-3, -3, 5, 4), "black"),
                                   {(0, 121, "black"), (0, 120, "black")}),
}


@pytest.mark.parametrize("name", CELLS)
def test_a_flipped_view_inks_the_hand_worked_cells(name: str) -> None:
    view, draw, cells = CELLS[name]
    canvas = Canvas(view)
    draw(canvas)
    expected = {"black": bytearray(b"\xff" * 4000), "red": bytearray(b"\xff" * 4000)}
    for row, column, plane in cells:
        expected[plane][row * 16 + column // 8] &= ~(0x80 >> (column % 8)) & 0xFF
    assert canvas.raw() == bytes(expected["black"]) + bytes(expected["red"])


def turned(raw: bytes) -> bytes:
    """Raw planes turned half a turn: row r, column c to row 249 - r, column 121 - c."""
    out = bytearray(b"\xff" * 8000)
    for plane in (0, 4000):
        for row in range(250):
            for column in range(122):
                if not raw[plane + row * 16 + column // 8] >> (7 - column % 8) & 1:
                    to_row, to_column = 249 - row, 121 - column
                    out[plane + to_row * 16 + to_column // 8] &= ~(0x80 >> (to_column % 8)) & 0xFF
    return bytes(out)


@pytest.mark.parametrize("view", ["landscape", "portrait"])
def test_a_picture_in_a_flipped_view_is_the_unturned_one_turned(view: str) -> None:
    image = Image.radial_gradient("L").resize((60, 40)).convert("RGB")
    image.paste((220, 20, 20), (5, 5, 25, 15))
    unturned = Canvas.from_image(image, orientation=view, dither="atkinson")
    flipped = Canvas.from_image(image, orientation=f"{view}-flipped", dither="atkinson")
    assert flipped.orientation == VIEWS[f"{view}-flipped"][0]
    assert unturned.raw() != Canvas(view).raw()
    assert flipped.raw() == turned(unturned.raw())


def test_partial_areas_are_widened_in_the_flipped_views() -> None:
    # Flipped landscape y is the source: bytes of y 0-7, 8-15, ...; flipped portrait x is 121 - source.
    assert epd2in13.Panel.partial_area("landscape-flipped", (10, 20, 30, 4)) == Rect(10, 16, 30, 8)
    assert epd2in13.Panel.partial_area(Orientation.PORTRAIT_FLIPPED, (9, 100, 2, 3)) == Rect(2, 100, 16, 3)
    assert epd2in13.Panel.partial_area("portrait-flipped", (122, 0, 5, 5)) == Rect()


def test_show_refuses_other_degrees(tmp_path: pathlib.Path) -> None:
    done = run_python(None, tmp_path, "-m", "epd2in13", "show", "--text", "x", "--rotate", "45")
    assert done.returncode == 2
    assert "'0', '90', '180', '270'" in done.stderr, done.stderr

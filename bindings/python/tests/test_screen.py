"""Screen documents drawn from Python: the same planes as the canvas calls they stand for, values
filled in, and refusals that name the field and leave the canvas as it was."""

from __future__ import annotations

import json
import pathlib

import pytest

import epd2in13
from epd2in13 import Canvas, Font

DOCUMENT = {
    "elements": [
        {"type": "rectangle", "x": 0, "y": 0, "width": "100%", "height": 20, "fill": "red"},
        {"type": "text", "x": 4, "y": 30, "font": "font16", "text": "Out {t:.1f|--}"},
        {"type": "line", "from": [0, 121], "to": [249, 121], "thickness": 1},
    ]
}


def expected(text: str, orientation: str = "landscape") -> bytes:
    canvas = Canvas(orientation)
    canvas.fill_rect((0, 0, canvas.width, 20), "red")
    canvas.text(4, 30, text, Font.builtin(16), "black")
    canvas.line(0, 121, 249, 121, "black")
    return canvas.raw()


@pytest.mark.parametrize(
    "values, text",
    [(None, "Out --"), ({"t": 7.25}, "Out 7.2"), ({"t": "-3"}, "Out -3.0"), ({"t": "warm"}, "Out --")],
)
def test_a_dict_draws_what_its_canvas_calls_draw(values, text):
    canvas = Canvas()
    canvas.draw_screen(DOCUMENT, values=values)
    assert canvas.raw() == expected(text)


def test_a_str_of_json_and_the_documents_own_pictures(tmp_path: pathlib.Path):
    picture = Canvas()
    picture.fill_rect((0, 0, 125, 122), "black")
    picture.save_preview(tmp_path / "half.png")
    document = {"elements": [{"type": "image", "x": 0, "y": 0, "width": 250, "height": 122, "file": "half.png",
                              "dither": "none"}]}
    canvas = Canvas()
    canvas.draw_screen(json.dumps(document), folder=tmp_path)
    assert canvas.raw() == Canvas.from_image(tmp_path / "half.png", dither="none").raw()


@pytest.mark.parametrize(
    "document, values, pointer, says",
    [
        ({"elements": [{"type": "circle", "x": 0, "y": 0}]}, None, "/elements/0/radius", "missing"),
        ({"elements": [], "colour": "red"}, None, "/colour", "not a field of the document"),
        ("{", None, "", "the document: not JSON"),
        (DOCUMENT, {"t": {"nested": 1}}, "/t", "expected a text, a number"),
    ],
)
def test_a_refused_document_names_its_field_and_leaves_the_canvas(document, values, pointer, says):
    canvas = Canvas()
    canvas.fill_rect((10, 10, 20, 20), "black")
    before = canvas.raw()
    with pytest.raises(epd2in13.DocumentError) as raised:
        canvas.draw_screen(document, values=values)
    assert isinstance(raised.value, ValueError)
    assert raised.value.pointer == pointer
    assert says in str(raised.value)
    assert canvas.raw() == before


def test_the_documents_view_must_be_the_canvases():
    canvas = Canvas("portrait")
    with pytest.raises(ValueError, match="the document's view is landscape, the canvas's portrait"):
        canvas.draw_screen(DOCUMENT)
    canvas.draw_screen({**DOCUMENT, "orientation": "portrait"})
    assert canvas.raw() != Canvas("portrait").raw()

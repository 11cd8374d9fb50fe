"""python3 -m epd2in13 show: what epd-show shows, picture for picture, and its refusals."""

from __future__ import annotations

import os
import pathlib
import subprocess
import sys

import pytest
from PIL import Image

from conftest import run_python

# name: (arguments; the picture is made as picture.png in the folder)
SHOWS = {
    "text": ["--text", "Hello from Python, on the panel"],
    "textWithTitle": ["--text", "The body of the message, wrapped", "--title", "Notice", "--color", "red",
                      "--align", "center"],
    "textPortraitFast": ["--text", "Tall", "--portrait", "--fast"],
    "textRotate180": ["--text", "Upside down", "--rotate", "180"],
    "textRotate270Titled": ["--text", "Tall and turned", "--title", "Hi", "--rotate", "270"],
    "textPortraitFlip": ["--text", "Flipped", "--flip", "--portrait"],
    "pictureFlip": ["picture.png", "--flip", "--dither", "ordered"],
    "picture": ["picture.png", "--dither", "atkinson", "--fit", "cover"],
    "pictureBlackWhite": ["picture.png", "--palette", "bw", "--contrast", "30"],
    "raw": ["--raw", "picture.raw"],
    "pictureEveryOption": ["picture.png", "--rotate", "90", "--fit", "cover", "--background", "red", "--dither",
                           "search", "--palette", "bw", "--anchor", "top", "--contrast", "-10", "--brightness", "5",
                           "--sharpen", "0", "--gamma", "1.5"],
    "pictureAfterTheEnd": ["--fast", "--", "-picture.png"],
    "clear": ["--clear"],
    "screenWithValues": ["--screen", "screen.json", "--values", "values.json", "--fast"],
}


def make_inputs(folder: pathlib.Path) -> None:
    image = Image.radial_gradient("L").resize((320, 200)).convert("RGB")
    image.paste((220, 20, 20), (40, 40, 120, 120))
    image.save(folder / "picture.png")
    (folder / "picture.raw").write_bytes(bytes(range(256)) * 31 + bytes(64))
    (folder / "-picture.png").write_bytes((folder / "picture.png").read_bytes())
    (folder / "screen.json").write_text(
        '{"orientation": "portrait", "elements": [{"type": "image", "x": 0, "y": 0, "width": "100%", "height": 120,'
        ' "file": "picture.png"}, {"type": "text", "x": "50%", "y": 200, "anchor": "top", "text": "{t:.1f} C"}]}')
    (folder / "values.json").write_text('{"t": 21.25}')


@pytest.mark.parametrize("name", SHOWS)
def test_show_leaves_the_picture_epd_show_leaves(name: str, tmp_path: pathlib.Path, epd_show: str) -> None:
    ours, theirs = tmp_path / "python", tmp_path / "epd-show"
    for folder in (ours, theirs):
        folder.mkdir()
        make_inputs(folder)
    done = run_python(None, ours, "-m", "epd2in13", "show", *SHOWS[name])
    assert done.returncode == 0, done.stderr
    subprocess.run([epd_show, *SHOWS[name]], cwd=theirs, env=dict(os.environ, EPD_SIM_OUT=str(theirs)), check=True,
                   capture_output=True, timeout=60)
    pictures = sorted(path.name for path in ours.glob("0*.png"))
    assert pictures == sorted(path.name for path in theirs.glob("0*.png")) and len(pictures) == 1
    assert (ours / pictures[0]).read_bytes() == (theirs / pictures[0]).read_bytes()


# name: (arguments, exit status, the end of standard error)
REFUSED = {
    "nothing": (["show"], 2, "give one of FILE, --raw FILE, --screen FILE, --text TEXT or --clear\n"),
    "two": (["show", "a.png", "--text", "x"], 2, "give one of FILE, --raw FILE, --screen FILE, --text TEXT or --clear\n"),
    "blank": (["show", "--text", "  "], 2, "--text needs some text to show\n"),
    "titleWithoutText": (["show", "a.png", "--title", "x"], 2, "--title and --font go with --text\n"),
    "contrast": (["show", "a.png", "--contrast", "200"], 2, "contrast must be within -100..100, not 200\n"),
    "missing": (["show", "missing.png"], 1, "'missing.png': cannot read the file: No such file or directory"),
    "rawSize": (["show", "--raw", "short.raw"], 1, "'short.raw': not raw planes: they are 8000 bytes, the file 10\n"),
    # Read no further than the planes and a byte more, as epd-show reads it.
    "rawEndless": (["show", "--raw", "/dev/zero"], 1, "'/dev/zero': not raw planes: they are 8000 bytes, the file more\n"),
    "rawNameEscaped": (["show", "--raw", "a\x1b[2J\n.raw"], 1,
                       "'a\\x1b[2J\\n.raw': cannot read the file: No such file or directory"),
    "twice": (["show", "a.png", "--dither", "none", "--dither=ordered"], 2, "--dither is given twice: give it once"),
    "pictureOptionWithText": (["show", "--text", "x", "--rotate", "90", "--gamma", "2"], 2,
                              "--gamma converts a picture FILE; it does not go with --text"),
    "clearWithMore": (["show", "--clear", "--fast"], 2, "--clear takes no other option or file"),
    "gammaOutOfBounds": (["show", "a.png", "--gamma", "0.1"], 2, "gamma must be from 0.2 to 5, not 0.1"),
}


@pytest.mark.parametrize("name", REFUSED)
def test_show_refuses(name: str, tmp_path: pathlib.Path) -> None:
    arguments, status, ending = REFUSED[name]
    (tmp_path / "short.raw").write_bytes(bytes(10))
    done = subprocess.run([sys.executable, "-m", "epd2in13", *arguments], cwd=tmp_path, capture_output=True,
                          text=True, env=dict(os.environ, EPD_SIM_OUT=str(tmp_path)), timeout=60)
    assert done.returncode == status, done.stderr
    assert done.stderr.rstrip("\n").endswith(ending.rstrip("\n")), done.stderr
    assert not list(tmp_path.glob("0*.png"))

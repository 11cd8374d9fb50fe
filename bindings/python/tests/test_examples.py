"""The Python examples run on the emulated panel and leave the refreshes they are meant to."""

from __future__ import annotations

import pathlib

from PIL import Image

from conftest import SOURCE_DIR, run_python

EXAMPLES = SOURCE_DIR / "examples" / "python"
PAPER, INK, RED = (0xEC, 0xE9, 0xDF), (0x22, 0x21, 0x26), (0xB8, 0x1E, 0x2A)


def inks(path: pathlib.Path) -> set[tuple[int, int, int]]:
    return {colour for _, colour in Image.open(path).convert("RGB").getcolors(1 << 16)}


def test_the_picture_with_a_caption(tmp_path: pathlib.Path) -> None:
    done = run_python(None, tmp_path, "--caption", "Evening", script=EXAMPLES / "picture_caption.py")
    assert done.returncode == 0, done.stderr
    assert sorted(path.name for path in tmp_path.iterdir()) == ["01-full.png", "sheet.png"]
    assert inks(tmp_path / "01-full.png") == {PAPER, INK, RED}


def test_the_dashboard_refreshes_one_value(tmp_path: pathlib.Path) -> None:
    done = run_python(None, tmp_path, "--updates", "2", "--interval", "0", script=EXAMPLES / "dashboard.py")
    assert done.returncode == 0, done.stderr
    names = sorted(path.name for path in tmp_path.iterdir())
    assert names == ["01-full.png", "02-partial.png", "03-partial.png", "sheet.png"]
    first, second, third = (Image.open(tmp_path / name).convert("RGB") for name in names[:3])
    # Only the value's area changes, and it changes each time.
    changed = [box for box in (diff(first, second), diff(second, third))]
    assert all(box is not None and box[0] >= 130 and box[1] >= 40 and box[2] <= 242 and box[3] <= 80
               for box in changed), changed


def diff(a: Image.Image, b: Image.Image) -> tuple[int, int, int, int] | None:
    from PIL import ImageChops

    return ImageChops.difference(a, b).getbbox()

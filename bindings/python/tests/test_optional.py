"""PIL and numpy are optional at run time: without them the package imports and works, and what
needs them says so."""

from __future__ import annotations

import pathlib

from conftest import run_python

# Run first in the interpreter: PIL and numpy cannot be imported at all.
HIDE = """
import sys
class Hidden:
    def find_spec(self, name, path=None, target=None):
        if name.split(".")[0] in ("PIL", "numpy"):
            raise ModuleNotFoundError(f"No module named '{name}'", name=name)
        return None
sys.meta_path.insert(0, Hidden())
"""


def test_the_package_works_without_pil_and_numpy(tmp_path: pathlib.Path) -> None:
    code = HIDE + """
import epd2in13
assert "PIL" not in sys.modules and "numpy" not in sys.modules
canvas = epd2in13.Canvas()
canvas.text(5, 5, "no PIL", epd2in13.Font.builtin(16), "red")
canvas.save_preview("preview.png", scale=2)
copy = epd2in13.Canvas.from_image("preview.png", fit="stretch")
print(copy.at(0, 0), len(bytes(canvas.black)))
try:
    canvas.to_image()
except ImportError as error:
    print(error)
try:
    epd2in13.Canvas.from_image([[0, 0], [0, 0]])
except TypeError as error:
    print(error)
with epd2in13.Panel() as panel:
    panel.show(canvas)
assert "PIL" not in sys.modules and "numpy" not in sys.modules
"""
    done = run_python(code, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "Color.WHITE 4000",
        "Canvas.to_image needs PIL (Debian's python3-pil); save_preview() does not",
        "image must be a PIL image, a numpy array, a path, a binary file object or the bytes of a PNG or JPEG file, "
        "not list",
    ]
    assert (tmp_path / "preview.png").stat().st_size > 0 and (tmp_path / "01-full.png").exists()

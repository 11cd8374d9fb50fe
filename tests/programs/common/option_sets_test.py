"""The conversion options on each face of the project: epd-img's and epd-show's command lines,
epd-web's query and Python's from_image and python3 -m epd2in13 show. Each face takes every option
that the Python module's CONVERSION_OPTIONS declares, with the same meaning (the same planes for
the same value), and the command lines take the same options with the same choices.

Run by CTest with EPD_IMG_PATH, EPD_SHOW_PATH and EPD_WEB_PATH set to the programs and PYTHONPATH
to the build's package."""
import io
import os
import re
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request
from pathlib import Path

import pytest
from PIL import Image

import epd2in13
from epd2in13._epd2in13 import CONVERSION_OPTIONS

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "support"))
from web_program import running_epd_web  # noqa: E402

# The views as a command line's --rotate names them.
ROTATIONS = {"landscape": "0", "portrait": "90", "landscape-flipped": "180", "portrait-flipped": "270"}


def other_value(option):
    """A value of the option other than its default, as a query writes it."""
    if option["kind"] == "choice":
        return next(name for name in option["choices"] if name != option["default"])
    value = option["most"] if option["default"] != option["most"] else option["least"]
    return str(value) if option["kind"] == "whole" else f"{value:g}"


def command_line(option, value):
    """The option with that value on epd-img's command line."""
    if option["name"] == "orientation":
        return ["--rotate", ROTATIONS[value]]
    return ["--" + option["name"], value]


def python_value(option, value):
    return {"whole": int, "number": float}.get(option["kind"], str)(value)


@pytest.fixture(scope="module")
def folder():
    with tempfile.TemporaryDirectory(prefix="epd-option-sets-") as path:
        folder = Path(path)
        # Wider than the panel, with red and a range of greys: every option changes something.
        image = Image.linear_gradient("L").resize((300, 100)).convert("RGB")
        image.paste((220, 30, 30), (200, 20, 260, 80))
        image.save(folder / "scene.png")
        yield folder


@pytest.fixture(scope="module")
def server(folder):
    """epd-web on 127.0.0.1, a free port: its address and token."""
    with running_epd_web(os.environ["EPD_WEB_PATH"], folder, dict(os.environ, EPD_SIM_OUT=str(folder / "web-sim"))) \
            as server:
        yield server


def pixels(png: bytes):
    """A preview's size and pixels, whatever its encoding."""
    with Image.open(io.BytesIO(png)) as image:
        return image.size, image.convert("RGB").tobytes()


def epd_img(folder, arguments):
    """epd-img's raw planes and preview for the scene and the arguments."""
    done = subprocess.run([os.environ["EPD_IMG_PATH"], str(folder / "scene.png"), *arguments, "--raw",
                           str(folder / "img.raw"), "--preview", str(folder / "img.png")], capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return (folder / "img.raw").read_bytes(), (folder / "img.png").read_bytes()


def web_preview(server, folder, query):
    address, token = server
    request = urllib.request.Request(address + "api/picture?preview=1" + "".join(f"&{k}={v}" for k, v in query.items()),
                                     data=(folder / "scene.png").read_bytes(), method="POST",
                                     headers={"Authorization": "Bearer " + token, "Content-Type": "image/png"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        return answer.read()


@pytest.mark.parametrize("name", [option["name"] for option in CONVERSION_OPTIONS])
def test_each_face_takes_the_option_with_one_meaning(name, folder, server):
    option = next(option for option in CONVERSION_OPTIONS if option["name"] == name)
    value = other_value(option)
    planes, preview = epd_img(folder, command_line(option, value))
    default_planes, _ = epd_img(folder, [])
    assert planes != default_planes, f"--{name} {value} changes nothing: the test's picture does not show it"
    assert pixels(web_preview(server, folder, {name: value})) == pixels(preview)
    canvas = epd2in13.Canvas.from_image(folder / "scene.png", **{name: python_value(option, value)})
    assert canvas.raw() == planes


def test_no_face_takes_an_undeclared_option(folder, server):
    done = subprocess.run([os.environ["EPD_IMG_PATH"], str(folder / "scene.png"), "--blur", "2", "--raw", "-"],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 2 and done.stderr.startswith("epd-img: unknown option '--blur'\n"), done.stderr
    with pytest.raises(urllib.error.HTTPError) as refused:
        web_preview(server, folder, {"blur": "2"})
    assert refused.value.code == 400 and refused.value.read() == b'{"error":"unknown option \'blur\'"}\n'
    with pytest.raises(TypeError, match="unexpected keyword argument 'blur'"):
        epd2in13.Canvas.from_image(folder / "scene.png", blur=2)


def options_of(usage: str) -> dict[str, tuple[str, ...]]:
    """Each option a usage text lists at the start of a line, with the names it takes, if any:
    "--fit contain|cover|stretch" in the programs' usage, "--fit {contain,cover,stretch}" in
    argparse's."""
    found = {}
    for match in re.finditer(r"^  (--[a-z-]+)(?:,? ?(?:\{([^}]*)\}|([a-z0-9-]+(?:\|[a-z0-9-]+)+)))?", usage,
                             re.MULTILINE):
        names = match.group(2).split(",") if match.group(2) else match.group(3).split("|") if match.group(3) else []
        found[match.group(1)] = tuple(names)
    found.pop("--help", None)
    return found


def help_of(command):
    done = subprocess.run(command, capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, COLUMNS="400"))
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_the_command_lines_take_the_same_options_and_names():
    epd_show = options_of(help_of([os.environ["EPD_SHOW_PATH"], "--help"]))
    python = options_of(help_of([sys.executable, "-m", "epd2in13", "show", "--help"]))
    assert python == epd_show
    # epd-img's conversion options are epd-show's, and they are the declared ones.
    usage = help_of([os.environ["EPD_IMG_PATH"], "--help"])
    conversion = options_of(usage[usage.index("\nConversion:\n"):])
    declared = {flag["flag"]: tuple(name for name, _ in flag["choices"])
                for option in CONVERSION_OPTIONS for flag in option["flags"]}
    assert conversion == declared
    assert {flag: names for flag, names in epd_show.items() if flag in declared} == declared

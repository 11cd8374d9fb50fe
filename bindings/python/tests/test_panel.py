"""The emulated panel from Python, each case in a fresh interpreter: the pictures it leaves where
EPD_SIM_OUT says, the errors, the context manager, the GIL during busy waits and Ctrl-C."""

from __future__ import annotations

import os
import pathlib
import signal
import subprocess
import sys
import time

import pytest
from PIL import Image

from conftest import run_python

import epd2in13

DRAW = """
import epd2in13
canvas = epd2in13.Canvas()
canvas.fill_rect((0, 0, 125, 61), "black")
canvas.fill_circle(190, 80, 30, "red")
"""


def colours(path: pathlib.Path) -> bytes:
    return Image.open(path).convert("RGB").tobytes()


def expected_picture(draw: str) -> bytes:
    scope: dict[str, object] = {}
    exec(draw, scope)
    canvas = scope["canvas"]
    assert isinstance(canvas, epd2in13.Canvas)
    return canvas.to_image().tobytes()


def test_show_partial_and_clear_leave_their_pictures(tmp_path: pathlib.Path) -> None:
    code = DRAW + """
with epd2in13.Panel() as panel:
    panel.show(canvas)
    canvas.fill_rect((0, 0, 125, 61), "white")
    panel.show_partial(canvas, (0, 0, 125, 61))
    panel.show(canvas, refresh="fast")
    panel.clear()
    assert epd2in13.Panel.emulated
print("done")
"""
    done = run_python(code, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "done\n"
    names = sorted(path.name for path in tmp_path.iterdir())
    assert names == ["01-full.png", "02-partial.png", "03-fast.png", "04-full.png", "sheet.png"]
    assert colours(tmp_path / "01-full.png") == expected_picture(DRAW)
    after = DRAW + 'canvas.fill_rect((0, 0, 125, 61), "white")\n'
    assert colours(tmp_path / "02-partial.png") == expected_picture(after)
    assert colours(tmp_path / "03-fast.png") == expected_picture(after)
    assert colours(tmp_path / "04-full.png") == expected_picture("import epd2in13\ncanvas = epd2in13.Canvas()\n")
    assert "4 refreshes written to" in done.stderr


# name: (code, the last line it prints)
ERRORS = {
    "partialBeforeShow": ("""
with epd2in13.Panel() as panel:
    try:
        panel.show_partial(canvas, (0, 0, 10, 10))
    except epd2in13.PanelError as error:
        print(type(error).__mro__[1].__name__, error)
""", "RuntimeError show_partial needs a show first: a partial refresh draws on the last one"),
    "secondPanel": ("""
with epd2in13.Panel() as panel:
    try:
        epd2in13.Panel()
    except epd2in13.PanelError as error:
        print(error)
""", "another Panel is open: one at a time per process"),
    "closedPanel": ("""
with epd2in13.Panel() as panel:
    pass
with epd2in13.Panel() as again:
    again.show(canvas)
try:
    again.show(canvas)
except epd2in13.PanelError as error:
    print(again.closed, error)
""", "True the panel is closed"),
    "realPanelOnAHostBuild": ("""
try:
    epd2in13.Panel(emulated=False)
except epd2in13.PanelError as error:
    print(error)
""", "this build has no real panel: its link is the emulated panel (a build on a Raspberry Pi drives the real one)"),
    "wrongTimeout": ("""
for wrong in ("60", -1, float("nan")):
    try:
        epd2in13.Panel(busy_timeout=wrong)
    except (TypeError, ValueError) as error:
        print(type(error).__name__, error)
""", "ValueError busy_timeout must be above 0 and at most 86400 seconds, not nan"),
    "wrongRefresh": ("""
with epd2in13.Panel() as panel:
    try:
        panel.show(canvas, refresh="slow")
    except ValueError as error:
        print(error)
""", "refresh must be one of 'full' or 'fast', not 'slow'"),
}


@pytest.mark.parametrize("name", ERRORS)
def test_panel_errors(name: str, tmp_path: pathlib.Path) -> None:
    code, last = ERRORS[name]
    done = run_python(DRAW + code, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-1] == last


def test_the_context_manager_sleeps_the_panel_even_on_an_exception(tmp_path: pathlib.Path) -> None:
    # After the block the link is free and the panel asleep: a new Panel's partial refresh has no base.
    code = DRAW + """
try:
    with epd2in13.Panel() as panel:
        panel.show(canvas)
        raise LookupError("out")
except LookupError:
    pass
print(panel.closed)
with epd2in13.Panel() as panel:
    try:
        panel.show_partial(canvas, (0, 0, 8, 8))
    except epd2in13.PanelError:
        print("no base")
"""
    done = run_python(code, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "True\nno base\n"


def test_a_slow_busy_wait_lets_other_threads_run(tmp_path: pathlib.Path) -> None:
    # Each busy wait reads the line three times, busy_poll apart: a refresh takes about a second.
    code = DRAW + """
import threading, time
ticks = 0
stop = threading.Event()
def count():
    global ticks
    while not stop.is_set():
        ticks += 1
        time.sleep(0.001)
thread = threading.Thread(target=count)
with epd2in13.Panel(busy_poll=0.1) as panel:
    thread.start()
    time.sleep(0.05)
    before = ticks
    started = time.monotonic()
    panel.show(canvas)
    took = time.monotonic() - started
    during = ticks - before
stop.set()
thread.join()
print(took > 0.5, during > 100, took, during)
"""
    done = run_python(code, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("True True"), done.stdout


def signalled_during_a_refresh(folder: pathlib.Path, code: str, sent: int) -> subprocess.CompletedProcess[str]:
    """Runs the code, which prints "refreshing" just before a slow refresh, and sends it the signal
    while the refresh is under way."""
    process = subprocess.Popen([sys.executable, "-c", DRAW + code], cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=dict(os.environ, EPD_SIM_OUT=str(folder)))
    assert process.stdout is not None
    assert process.stdout.readline() == "refreshing\n"
    time.sleep(0.4)
    process.send_signal(sent)
    out, err = process.communicate(timeout=60)
    return subprocess.CompletedProcess(process.args, process.returncode, out, err)


# signal: (what the code catches and prints, the exit status)
SIGNALLED = {
    # An uncaught KeyboardInterrupt ends the interpreter by the signal itself.
    "SIGINT": ("KeyboardInterrupt None", -signal.SIGINT),
    "SIGTERM": ("SystemExit 143", 143),
}


@pytest.mark.parametrize("name", SIGNALLED)
def test_a_stop_during_a_refresh_lets_it_finish_then_raises(name: str, tmp_path: pathlib.Path) -> None:
    said, status = SIGNALLED[name]
    code = """
with epd2in13.Panel(busy_poll=0.2) as panel:
    print("refreshing", flush=True)
    try:
        panel.show(canvas)
    except (KeyboardInterrupt, SystemExit) as stop:
        print(type(stop).__name__, getattr(stop, "code", None), flush=True)
        raise
print("not reached")
"""
    done = signalled_during_a_refresh(tmp_path, code, getattr(signal, name))
    assert (done.stdout, done.returncode) == (said + "\n", status), done.stderr
    assert colours(tmp_path / "01-full.png") == expected_picture(DRAW)


def test_start_returns_while_the_panel_refreshes_and_wait_ends_it(tmp_path: pathlib.Path) -> None:
    code = DRAW + """
with epd2in13.Panel() as panel:
    panel.start(canvas)
    reads = 0
    while panel.busy and reads < 10000:
        reads += 1
    panel.wait()
    print(reads > 0, panel.busy)
    panel.start(canvas, "fast")
    # A partial refresh first waits for the one started, which is then its base.
    canvas.fill_rect((0, 0, 125, 61), "white")
    panel.show_partial(canvas, (0, 0, 125, 61))
"""
    done = run_python(code, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "True False\n"
    assert sorted(path.name for path in tmp_path.glob("0*.png")) == ["01-full.png", "02-fast.png", "03-partial.png"]
    assert colours(tmp_path / "01-full.png") == expected_picture(DRAW)
    after = DRAW + 'canvas.fill_rect((0, 0, 125, 61), "white")\n'
    assert colours(tmp_path / "03-partial.png") == expected_picture(after)


def test_calls_from_several_threads_are_taken_one_at_a_time(tmp_path: pathlib.Path) -> None:
    # Each thread's canvas is whole in every refresh, and the emulated panel finds no protocol fault.
    code = DRAW + """
import threading
other = epd2in13.Canvas()
other.fill_circle(60, 60, 50, "black")
with epd2in13.Panel(busy_poll=0.001) as panel:
    def refresh(shown):
        for _ in range(3):
            panel.show(shown, "fast")
    threads = [threading.Thread(target=refresh, args=(shown,)) for shown in (canvas, other)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
"""
    done = run_python(code, tmp_path)
    assert done.returncode == 0, done.stderr
    assert "fault" not in done.stderr, done.stderr
    pictures = sorted(tmp_path.glob("0*-fast.png"))
    assert len(pictures) == 6
    other = "import epd2in13\ncanvas = epd2in13.Canvas()\ncanvas.fill_circle(60, 60, 50, 'black')\n"
    shown = [colours(path) for path in pictures]
    assert shown.count(expected_picture(DRAW)) == 3 and shown.count(expected_picture(other)) == 3


def test_emulated_says_what_the_panel_drives(tmp_path: pathlib.Path) -> None:
    code = """
import epd2in13
print(epd2in13.Panel.emulated)
with epd2in13.Panel(emulated=True) as panel:
    print(panel.emulated, epd2in13.Panel.emulated)
"""
    done = run_python(code, tmp_path, env={"EPD_LINK": "linux"})
    assert done.returncode == 0, done.stderr
    assert done.stdout == "False\nTrue False\n"

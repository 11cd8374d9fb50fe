"""Costs of the Python package, each printed beside its target (a benchmark, never a test):

- drawing from Python: 1,000 small shapes and 100 short strings, at most 3x the same calls in C++
  (epd_calls_bench);
- Canvas.from_image on a 12-megapixel PIL image in memory, no slower than PIL's own route (resize
  to the panel, then quantize to white/black/red with Floyd-Steinberg), side by side;
- Canvas.from_image on a 12-megapixel JPEG file, and on the same file opened with PIL's Image.open,
  each at most 1.2x epd-img's time on it.

    /usr/bin/python3 dev/bench/python_bench.py [BUILD]      (default build/default; build/bench is faster)
"""

from __future__ import annotations

import json
import pathlib
import subprocess
import sys
import tempfile
import time

BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/default").resolve()
sys.path.insert(0, str(BUILD / "bindings" / "python"))

import numpy  # noqa: E402
from PIL import Image  # noqa: E402

import epd2in13  # noqa: E402


def best(run, repeat: int = 5) -> float:
    """The least wall time of a call, in seconds."""
    times = []
    for _ in range(repeat):
        started = time.perf_counter()
        run()
        times.append(time.perf_counter() - started)
    return min(times)


def draw_calls(canvas: epd2in13.Canvas, font: epd2in13.Font, strings: list[str]) -> None:
    """Keep in step with drawCalls() of dev/bench/calls_bench.cpp."""
    canvas.clear("white")
    for i in range(100):
        x, y = i * 37 % 230, i * 53 % 100
        canvas.line(x, y, x + 20, y + 15, "black")
        canvas.rect((x, y, 20, 15), "red")
        canvas.fill_rect((x, y, 10, 8), "black")
        canvas.round_rect((x, y, 20, 16), 4, "black")
        canvas.fill_round_rect((x, y, 12, 10), 3, "red")
        canvas.circle(x + 10, y + 10, 8, "red")
        canvas.fill_circle(x + 10, y + 10, 5, "black")
        canvas.ellipse(x + 10, y + 10, 10, 6, "red")
        canvas.fill_triangle((x, y), (x + 15, y + 3), (x + 5, y + 12), "black")
        canvas.arc(x + 10, y + 10, 9, 0, 180, "black")
    for i in range(100):
        canvas.text(i * 41 % 200, i * 29 % 110, strings[i], font, "black")


def drawing() -> None:
    canvas, font = epd2in13.Canvas(), epd2in13.Font.builtin(12)
    strings = [f"Item {i}" for i in range(100)]
    python = best(lambda: draw_calls(canvas, font, strings), repeat=200)
    # The least of ten runs too, as the machine's other work comes and goes.
    done = subprocess.run([str(BUILD / "dev" / "bench" / "epd_calls_bench"), "--benchmark_format=json",
                           "--benchmark_repetitions=10"], capture_output=True, text=True, check=True)
    runs = json.loads(done.stdout)["benchmarks"]
    cpp = min(run["real_time"] for run in runs if run.get("run_type") == "iteration") * 1e-6
    print(f"drawing 1,000 shapes and 100 strings: Python {python * 1e3:.3f} ms, C++ {cpp * 1e3:.3f} ms, "
          f"{python / cpp:.2f}x (target: at most 3x)")


def photograph(width: int = 4000, height: int = 3000) -> Image.Image:
    y, x = numpy.mgrid[0:height, 0:width].astype(numpy.uint32)
    rgb = numpy.stack([x * 255 // width, y * 255 // height, (x * y >> 8) & 0xFF], axis=-1).astype(numpy.uint8)
    return Image.fromarray(rgb, "RGB")


def pil_route(image: Image.Image) -> Image.Image:
    palette = Image.new("P", (1, 1))
    palette.putpalette([255, 255, 255, 0, 0, 0, 255, 0, 0] + [0] * (253 * 3))
    small = image.resize((250, 122))
    return small.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG)


def pictures() -> None:
    image = photograph()
    ours = best(lambda: epd2in13.Canvas.from_image(image), repeat=3)
    theirs = best(lambda: pil_route(image), repeat=3)
    print(f"from_image of a 12 MP PIL image: {ours * 1e3:.0f} ms; PIL's resize + quantize {theirs * 1e3:.0f} ms, "
          f"{ours / theirs:.2f}x (target: at most 1x)")
    with tempfile.TemporaryDirectory() as folder:
        jpeg = pathlib.Path(folder) / "photo.jpg"
        image.save(jpeg, quality=90)
        ours = best(lambda: epd2in13.Canvas.from_image(jpeg), repeat=3)
        opened = best(lambda: epd2in13.Canvas.from_image(Image.open(jpeg)), repeat=3)
        command = [str(BUILD / "programs" / "epd-img" / "epd-img"), str(jpeg), "--raw", str(pathlib.Path(folder) / "photo.raw")]
        theirs = best(lambda: subprocess.run(command, check=True), repeat=3)
    print(f"from_image of a 12 MP JPEG file: {ours * 1e3:.0f} ms; epd-img {theirs * 1e3:.0f} ms, "
          f"{ours / theirs:.2f}x (target: at most 1.2x)")
    print(f"from_image of the JPEG opened with PIL: {opened * 1e3:.0f} ms, {opened / theirs:.2f}x epd-img "
          "(target: at most 1.2x)")


if __name__ == "__main__":
    drawing()
    pictures()

"""A small dashboard: a full refresh once, then a partial refresh of the one value that changes.

    python3 examples/python/dashboard.py [--updates N] [--interval SECONDS]
"""

from __future__ import annotations

import argparse
import time

import epd2in13

TITLE = epd2in13.Font.dejavu(18, "DejaVuSans-Bold.ttf")
LABEL = epd2in13.Font.builtin(12)
VALUE = epd2in13.Font.dejavu(30)
# Where the changing value stands: only this area is refreshed.
VALUE_BOX = epd2in13.Rect(130, 40, 112, 40)


def draw_value(canvas: epd2in13.Canvas, temperature: float) -> None:
    canvas.fill_rect(VALUE_BOX, "white")
    # Black: a partial refresh moves only the black and white particles.
    canvas.text_box(VALUE_BOX, f"{temperature:.1f}°", VALUE, "black", align="right", vertical_align="middle")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--updates", type=int, default=3, help="how many times the value changes")
    parser.add_argument("--interval", type=float, default=5.0, help="seconds between changes")
    args = parser.parse_args()

    canvas = epd2in13.Canvas()
    canvas.fill_rect((0, 0, 250, 28), "black")
    canvas.text_box((6, 0, 238, 28), "Greenhouse", TITLE, "white", vertical_align="middle")
    canvas.text(8, 52, "Temperature", LABEL)
    canvas.text(8, 92, "Humidity", LABEL)
    canvas.text_box((130, 84, 112, 30), "61 %", LABEL, align="right", vertical_align="middle")
    canvas.round_rect((2, 34, 246, 86), 6, "black")
    canvas.fill_circle(232, 14, 7, "red")
    temperature = 22.5
    draw_value(canvas, temperature)

    with epd2in13.Panel() as panel:
        panel.show(canvas)
        for _ in range(args.updates):
            time.sleep(args.interval)
            temperature += 1.3
            draw_value(canvas, temperature)
            panel.show_partial(canvas, VALUE_BOX)


if __name__ == "__main__":
    main()

"""python3 -m epd2in13 show PICTURE | --raw FILE | --text TEXT: a picture or a message on the panel
with one refresh, then the panel asleep, as epd-show does it."""

from __future__ import annotations

import argparse
import sys
import collections.abc
from typing import Any

from . import Canvas, Font, FontError, ImageError, Orientation, Panel, PanelError, _epd2in13, message

# The size a font is opened at; message() chooses the size it is set at.
_SMALLEST_SIZE = 8


class _Usage(Exception):
    """A command line that cannot be run."""


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m epd2in13",
        description="Shows a picture or a message on the panel with a full refresh, then puts the panel to sleep.")
    commands = parser.add_subparsers(dest="command", required=True)
    show = commands.add_parser("show", help="a picture or a message on the panel, as epd-show")
    show.add_argument("picture", nargs="?", help="a PNG or JPEG, converted as epd-img converts it")
    show.add_argument("--raw", metavar="FILE", help="8000 bytes of canvas planes, as epd-img --raw writes them")
    show.add_argument("--text", help="UTF-8 text, wrapped at words, at the largest size that fits")
    show.add_argument("--title", help="a red heading above the text")
    show.add_argument("--font", metavar="FILE", help="a TrueType or OpenType font (default: DejaVu Sans)")
    show.add_argument("--color", choices=["black", "red"], default="black", help="the text's colour")
    show.add_argument("--align", choices=["left", "center", "right"], default="left", help="where the lines stand")
    show.add_argument("--fast", action="store_true", help="the fast refresh instead of the full one")
    # The views count quarter turns clockwise from landscape.
    show.add_argument("--rotate", choices=[str(view.value * 90) for view in Orientation.__members__.values()], default="0",
                      help="the view, by degrees clockwise from landscape (default: 0)")
    show.add_argument("--portrait", action="store_const", const="90", dest="rotate", help="the same as --rotate 90")
    show.add_argument("--flip", action="store_true",
                      help="the view chosen turned half a turn, for a panel mounted the other way up")
    show.add_argument("--fit", choices=["contain", "cover", "stretch"])
    show.add_argument("--background", choices=["white", "black", "red"])
    show.add_argument("--dither", choices=["none", "floyd-steinberg", "atkinson", "ordered"])
    show.add_argument("--palette", choices=["bwr", "bw"])
    show.add_argument("--contrast", type=int, metavar="N", help="-100..100 (default: 0)")
    show.add_argument("--brightness", type=int, metavar="N", help="-100..100 (default: 0)")
    return parser


def _blank(text: str) -> bool:
    return text.strip(" \t\r\n\v\f") == ""


def _view(args: argparse.Namespace) -> Orientation:
    """The view --rotate (or --portrait) chose, turned half a turn more by --flip."""
    turns = int(args.rotate) // 90 + (2 if args.flip else 0)
    return Orientation(turns % 4)


def _message(args: argparse.Namespace) -> Canvas:
    font = Font.open(args.font, _SMALLEST_SIZE) if args.font else Font.dejavu(_SMALLEST_SIZE)
    return message(args.text, font, title=args.title, color=args.color, align=args.align, orientation=_view(args))


def _conversion(args: argparse.Namespace) -> dict[str, Any]:
    options: dict[str, Any] = {"orientation": _view(args)}
    for name in ("fit", "background", "dither", "palette", "contrast", "brightness"):
        if getattr(args, name) is not None:
            options[name] = getattr(args, name)
    return options


def _canvas(args: argparse.Namespace) -> Canvas:
    sources = sum(value is not None for value in (args.picture, args.raw, args.text))
    if sources != 1:
        raise _Usage("give one of FILE, --raw FILE or --text TEXT")
    if args.text is None and (args.title is not None or args.font is not None):
        raise _Usage("--title and --font go with --text")
    if args.text is not None and _blank(args.text):
        raise _Usage("--text needs some text to show")
    if args.title is not None and _blank(args.title):
        raise _Usage("--title needs some text to show")
    if args.raw is not None:
        # Read no further than the planes go, as epd-show reads them (--raw /dev/zero stops at once).
        return _epd2in13._read_raw(args.raw)
    if args.text is not None:
        return _message(args)
    try:
        return Canvas.from_image(args.picture, **_conversion(args))
    except ValueError as error:
        raise _Usage(str(error)) from None


def main(argv: collections.abc.Sequence[str] | None = None) -> int:
    """Runs the command line; returns the exit status (0 when the panel took the picture, 2 for a
    wrong command line, 1 for any other failure, 130 after a Ctrl-C)."""
    parser = _parser()
    args = parser.parse_args(argv)
    try:
        canvas = _canvas(args)
        with Panel() as panel:
            panel.show(canvas, "fast" if args.fast else "full")
    except _Usage as error:
        parser.error(str(error))
    except PanelError as error:
        print(f"epd2in13: the panel did not take the picture: {error}", file=sys.stderr)
        return 1
    except (FontError, ImageError, ValueError) as error:
        print(f"epd2in13: {error}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""python3 -m epd2in13 show PICTURE | --raw FILE | --screen FILE | --text TEXT | --clear: a picture, a
message, a screen document or a white screen on the panel with one refresh, then the panel asleep,
as epd-show does it, with its options (the conversion options from the declarations the module
exports)."""

from __future__ import annotations

import argparse
import json
import pathlib
import sys
import collections.abc
from typing import Any

from . import (MODELS, RAW_BYTES, Canvas, DocumentError, Font, FontError, ImageError, Orientation, Panel,
               PanelError, __version__, _epd2in13, message)
from ._epd2in13 import CONVERSION_OPTIONS

# The size a font is opened at; message() chooses the size it is set at.
_SMALLEST_SIZE = 8
# --text - reads the text from standard input, up to this many bytes.
_MOST_INPUT_TEXT = 64 * 1024
# The most a screen document and its values hold, as epd-show reads them.
_MOST_DOCUMENT = 1 << 20
_MOST_VALUES = 64 * 1024

# The types of the values that conversion options take besides names; from_image checks the bounds.
_VALUE_TYPES = {"whole": int, "number": float}


class _Usage(Exception):
    """A command line that cannot be run."""


def _given(namespace: argparse.Namespace) -> list[str]:
    """The options given so far, in order."""
    if namespace.given is None:
        namespace.given = []
    return namespace.given


class _Once(argparse.Action):
    """An option with a value, refused when it is given again, since its second value would
    silently replace the first; the options given are kept in order in `given`."""

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace, values: Any,
                 option_string: str | None = None) -> None:
        given = _given(namespace)
        if option_string in given:
            parser.error(f"{option_string} is given twice: give it once")
        # Actions of options always have their option string.
        given.append(str(option_string))
        setattr(namespace, self.dest, values)


class _Flag(argparse.Action):
    """A flag: its constant into its destination, and the flag kept in `given`."""

    def __init__(self, option_strings: collections.abc.Sequence[str], dest: str, const: Any = True, **kwargs: Any) -> None:
        super().__init__(option_strings, dest, nargs=0, const=const, **kwargs)

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace, values: Any,
                 option_string: str | None = None) -> None:
        _given(namespace).append(str(option_string))
        setattr(namespace, self.dest, self.const)


def _add_conversion_options(show: argparse.ArgumentParser) -> None:
    """The conversion options as epd-show takes them, from their declarations."""
    for option in CONVERSION_OPTIONS:
        for flag in option["flags"]:
            name = flag["flag"]
            default = f" (default: {flag['default']})" if flag["default"] is not None else ""
            if name == "--portrait":
                show.add_argument(name, action=_Flag, const="90", dest="rotate", help=flag["help"])
            elif name == "--flip":
                show.add_argument(name, action=_Flag, dest="flip", default=False, help=flag["help"])
            elif name == "--rotate":
                show.add_argument(name, action=_Once, choices=[choice for choice, _ in flag["choices"]],
                                  default=flag["default"], help=flag["help"] + default)
            elif flag["choices"]:
                show.add_argument(name, action=_Once, dest=option["name"],
                                  choices=[choice for choice, _ in flag["choices"]], help=flag["help"] + default)
            else:
                show.add_argument(name, action=_Once, dest=option["name"], type=_VALUE_TYPES[option["kind"]],
                                  metavar=flag["metavar"],
                                  help=f"{flag['help']}, {option['least']:g}..{option['most']:g}{default}")


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m epd2in13",
        description="Shows a picture or a message on the panel with a full refresh, then puts the panel to sleep.")
    parser.add_argument("--version", action="version", version=f"%(prog)s {__version__}")
    commands = parser.add_subparsers(dest="command", required=True)
    show = commands.add_parser("show", help="a picture or a message on the panel, as epd-show",
                               epilog="After --, PICTURE may start with - (-- -x.png).")
    show.set_defaults(given=None)
    show.add_argument("picture", nargs="?", help="a PNG or JPEG, converted as epd-img converts it")
    show.add_argument("--raw", action=_Once, metavar="FILE",
                      help=f"a canvas's planes, as epd-img --raw writes them ({RAW_BYTES} bytes for the default model)")
    show.add_argument("--screen", action=_Once, metavar="FILE",
                      help="a screen document (JSON, docs/screens.md); - reads it from standard input")
    show.add_argument("--values", action=_Once, metavar="FILE",
                      help="the values it shows, as a JSON object by name (without it they show their fallbacks)")
    show.add_argument("--clear", action=_Flag, dest="clear", default=False, help="a white screen")
    show.add_argument("--text", action=_Once,
                      help="UTF-8 text, wrapped at words, at the largest size that fits; - reads it from standard "
                           "input (at most 64 KiB)")
    show.add_argument("--title", action=_Once, help="a red heading above the text")
    show.add_argument("--font", action=_Once, metavar="FILE", help="a TrueType or OpenType font (default: DejaVu Sans)")
    show.add_argument("--color", action=_Once, choices=["black", "red"], default="black", help="the text's colour")
    show.add_argument("--align", action=_Once, choices=["left", "center", "right"], default="left",
                      help="where the lines stand")
    show.add_argument("--fast", action=_Flag, dest="fast", default=False,
                      help="the fast refresh instead of the full one")
    show.add_argument("--model", action=_Once, metavar="NAME",
                      help=f"the panel's model: {'|'.join(MODELS)} (default: {MODELS[0]})")
    _add_conversion_options(show)
    # As epd-show --version.
    show.add_argument("--version", action="version", version=f"%(prog)s {__version__}")
    return parser


def _blank(text: str) -> bool:
    return text.strip(" \t\r\n\v\f") == ""


def _view(args: argparse.Namespace) -> Orientation:
    """The view --rotate (or --portrait) chose, turned half a turn more by --flip."""
    turns = int(args.rotate) // 90 + (2 if args.flip else 0)
    return Orientation(turns % 4)


def _input_text() -> str:
    data = sys.stdin.buffer.read(_MOST_INPUT_TEXT + 1)
    if len(data) > _MOST_INPUT_TEXT:
        raise ValueError(f"standard input holds more than {_MOST_INPUT_TEXT} bytes of text, the most --text - reads")
    text = data.decode("utf-8", errors="replace")
    if _blank(text):
        raise ValueError("standard input holds no text to show")
    return text


def _message(args: argparse.Namespace) -> Canvas:
    font = Font.open(args.font, _SMALLEST_SIZE) if args.font else Font.dejavu(_SMALLEST_SIZE)
    text = _input_text() if args.text == "-" else args.text
    return message(text, font, title=args.title, color=args.color, align=args.align, orientation=_view(args))


def _read(file: str, most: int, option: str) -> str:
    """A file's text ("-" standard input), refused past `most` bytes."""
    try:
        if file == "-":
            data = sys.stdin.buffer.read(most + 1)
        else:
            with open(file, "rb") as stream:
                data = stream.read(most + 1)
    except OSError as error:
        raise ValueError(f"'{file}': cannot read the file: {error.strerror}") from None
    where = "standard input" if file == "-" else f"'{file}'"
    if len(data) > most:
        raise ValueError(f"{where} holds more than {most} bytes of JSON, the most {option} reads")
    return data.decode("utf-8", errors="replace")


def _screen(args: argparse.Namespace) -> Canvas:
    document = _read(args.screen, _MOST_DOCUMENT, "--screen")
    values: dict[str, Any] | None = None
    try:
        if args.values is not None:
            values = json.loads(_read(args.values, _MOST_VALUES, "--values"))
    except json.JSONDecodeError as error:
        raise ValueError(f"{'the values' if args.values == '-' else repr(args.values)}: not JSON: {error}") from None
    try:
        parsed = json.loads(document)
        view = parsed.get("orientation", "landscape") if isinstance(parsed, dict) else "landscape"
        canvas = Canvas(view)
    except (json.JSONDecodeError, ValueError, TypeError):
        canvas = Canvas()
    folder = pathlib.Path.cwd() if args.screen == "-" else pathlib.Path(args.screen).parent
    try:
        canvas.draw_screen(document, values=values, folder=folder)
    except DocumentError as error:
        raise ValueError(f"{'the screen' if args.screen == '-' else repr(args.screen)}: {error}") from None
    return canvas


# The conversion options but the view, which --text and --raw take too: from_image's keywords.
_PICTURE_OPTIONS = [option["name"] for option in CONVERSION_OPTIONS if option["name"] != "orientation"]


def _conversion(args: argparse.Namespace) -> dict[str, Any]:
    options: dict[str, Any] = {"orientation": _view(args)}
    for name in _PICTURE_OPTIONS:
        if getattr(args, name) is not None:
            options[name] = getattr(args, name)
    return options


def _canvas(args: argparse.Namespace) -> Canvas:
    if args.clear:
        if args.picture is not None or any(flag not in ("--clear", "--model") for flag in _given(args)):
            raise _Usage("--clear takes no other option or file")
        # A white screen, with the full refresh that --clear keeps to.
        return Canvas(model=args.model)
    sources = sum(value is not None for value in (args.picture, args.raw, args.screen, args.text))
    if sources != 1:
        raise _Usage("give one of FILE, --raw FILE, --screen FILE, --text TEXT or --clear")
    if args.values is not None and args.screen is None:
        raise _Usage("--values goes with --screen")
    if args.screen is not None and _view(args) != Orientation.LANDSCAPE:
        raise _Usage("--screen takes its view from the document's \"orientation\"")
    if args.text is None and (args.title is not None or args.font is not None):
        raise _Usage("--title and --font go with --text")
    if args.text is not None and args.text != "-" and _blank(args.text):
        raise _Usage("--text needs some text to show")
    if args.title is not None and _blank(args.title):
        raise _Usage("--title needs some text to show")
    if args.picture is None:
        picture_flags = {f"--{name}" for name in _PICTURE_OPTIONS}
        first = next((flag for flag in _given(args) if flag in picture_flags), None)
        if first is not None:
            other = "--text" if args.text else "--screen" if args.screen else "--raw"
            raise _Usage(f"{first} converts a picture FILE; it does not go with {other}")
    if args.raw is not None:
        # Read no further than the planes go, as epd-show reads them (--raw /dev/zero stops at once).
        return _epd2in13._read_raw(args.raw, model=args.model)
    if args.text is not None:
        return _message(args)
    if args.screen is not None:
        return _screen(args)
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
        with Panel(model=args.model) as panel:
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

#!/usr/bin/python3
"""Makes the small TrueType fonts of the font tests and the fonts fuzz target's seed corpus.

Needs Debian's python3-fonttools; a developer's tool only (the outputs are committed):
    tests/lib/text/make_test_fonts.py
writes tests/lib/text/test_fonts.h (the fonts as C++ byte arrays) and dev/fuzz/corpus/fonts/* (fuzz inputs:
a 16-bit little-endian font length, the font, then the drawing steps the target reads).
"""

import io
import pathlib
import struct
import subprocess

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
from fontTools.ttLib.tables.ttProgram import Program

ROOT = pathlib.Path(__file__).resolve().parents[3]


def square(size, x=0, y=0):
    """A filled square, size font units on a side, its bottom-left corner at (x, y)."""
    pen = TTGlyphPen(None)
    pen.moveTo((x, y))
    pen.lineTo((x, y + size))
    pen.lineTo((x + size, y + size))
    pen.lineTo((x + size, y))
    pen.closePath()
    return pen.glyph()


def triangle():
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((5, 12))
    pen.lineTo((10, 0))
    pen.closePath()
    return pen.glyph()


def ring():
    """Two contours, the inner one the other way round: a hole."""
    pen = TTGlyphPen(None)
    for points in (((1, 0), (1, 9), (9, 9), (9, 0)), ((3, 2), (7, 2), (7, 7), (3, 7))):
        pen.moveTo(points[0])
        for point in points[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.glyph()


def zigzag(points):
    """One contour of that many points, zigzagging along a band 8 units wide and 8 tall."""
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    for i in range(1, points - 1):
        pen.lineTo((8 * i // points, 8 if i % 2 else 4))
    pen.lineTo((8, 0))
    pen.closePath()
    return pen.glyph()


def program(code):
    made = Program()
    made.fromBytecode(bytes(code))
    return made


# TrueType instructions, by their opcodes.
SVTCA_Y, SLOOP, DUP, POP, SUB, CALL, FDEF, ENDF, IF, ELSE, EIF, SHPIX, IUP_Y = (
    0x00, 0x17, 0x20, 0x21, 0x61, 0x2B, 0x2C, 0x2D, 0x58, 0x1B, 0x59, 0x38, 0x30)


def pushb(*values):
    return [0xB0 + len(values) - 1, *values]


# Function 0 calls itself twice with its argument less one, down to 0: f(n) makes 2^(n+1) calls.
DOUBLING = [*pushb(0), FDEF, DUP, IF, *pushb(1), SUB, DUP, *pushb(0), CALL, *pushb(0), CALL, ELSE, POP, EIF, ENDF]


def build(glyphs, cmap, advances, kerning=None, programs=None):
    """A font of 16 units to the em, ascender 14 and descender -2: 7 and 1 pixels at 8 px. Programs:
    "fpgm", "prep" and glyph names, each with its bytecode."""
    builder = FontBuilder(16, isTTF=True)
    # Fixed dates, so that the same outlines always make the same bytes.
    builder.updateHead(created=0, modified=0)
    builder.font.recalcTimestamp = False
    builder.setupGlyphOrder(list(glyphs))
    builder.setupCharacterMap(cmap)
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics({name: (advances[name], 0) for name in glyphs})
    builder.setupHorizontalHeader(ascent=14, descent=-2)
    builder.setupMaxp()
    builder.setupPost()
    if programs:
        maxp = builder.font["maxp"]
        maxp.maxZones, maxp.maxFunctionDefs, maxp.maxStackElements = 2, 1, 64
        maxp.maxSizeOfInstructions = max(len(code) for code in programs.values())
        for name, code in programs.items():
            if name in ("fpgm", "prep"):
                table = newTable(name)
                table.program = program(code)
                builder.font[name] = table
            else:
                builder.font["glyf"][name].program = program(code)
    if kerning:
        kern = newTable("kern")
        kern.version = 0
        table = KernTable_format_0()
        table.version, table.coverage, table.format = 0, 1, 0
        table.kernTable = kerning
        kern.kernTables = [table]
        builder.font["kern"] = kern
    stream = io.BytesIO()
    builder.save(stream)
    return stream.getvalue()


# Squares 1/2, 3 and 6 em on a side ('b', 'c', 'a'), and a glyph -- also the missing-glyph glyph --
# 2000 em across with an advance of 4000 em ('H'): over the size bound at any pixel size.
HUGE = square(32000, -16000, -16000)
HOSTILE = build(
    {".notdef": HUGE, "H": HUGE, "a": square(96), "b": square(8), "c": square(48)},
    {ord("H"): "H", ord("a"): "a", ord("b"): "b", ord("c"): "c"},
    {".notdef": 64000, "H": 64000, "a": 96, "b": 8, "c": 48},
)

# Fonts whose hinting programs cost seconds if run: every program calls the doubling function 17
# levels down (some 260,000 calls), and then the glyph program of 'a' lifts its square by 4 pixels,
# which shows whether it ran. 'z' is one contour of 30,000 points whose program then interpolates
# them all 200 times over.
SLOW_CALLS = [*pushb(17, 0), CALL]
LIFT = [SVTCA_Y, *pushb(4), SLOOP, *pushb(0, 1, 2, 3), 0xB8, 0x01, 0x00, SHPIX]
SLOW = build(
    {".notdef": square(8), "a": square(8), "z": zigzag(30000)},
    {ord("a"): "a", ord("z"): "z"},
    {".notdef": 10, "a": 10, "z": 10},
    programs={"fpgm": DOUBLING, "prep": SLOW_CALLS, ".notdef": SLOW_CALLS, "a": SLOW_CALLS + LIFT,
              "z": SLOW_CALLS + [IUP_Y] * 200},
)

PLAIN = build(
    {".notdef": square(8, 1), "A": triangle(), "o": ring(), "space": square(0)},
    {ord("A"): "A", ord("o"): "o", ord(" "): "space"},
    {".notdef": 10, "A": 10, "o": 10, "space": 4},
    kerning={("A", "o"): -2, ("o", "A"): -1},
)

BDF = b"""STARTFONT 2.1
FONT -epd-seed-medium-r-normal--8-80-72-72-c-60-iso10646-1
SIZE 8 72 72
FONTBOUNDINGBOX 6 8 0 -2
STARTPROPERTIES 2
FONT_ASCENT 6
FONT_DESCENT 2
ENDPROPERTIES
CHARS 1
STARTCHAR A
ENCODING 65
SWIDTH 750 0
DWIDTH 6 0
BBX 5 6 0 0
BITMAP
20
50
88
F8
88
88
ENDCHAR
ENDFONT
"""


def c_array(name, data):
    lines = [f"inline constexpr unsigned char {name}[] = {{"]
    for start in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{byte:02x}" for byte in data[start : start + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


def write_header():
    header = ROOT / "tests/lib/text/test_fonts.h"
    body = [
        "// Made by tests/lib/text/make_test_fonts.py from the outlines in it; do not edit.",
        "#pragma once",
        "",
        "namespace epd::test {",
        "",
        c_array("kHostileFont", HOSTILE),
        "",
        c_array("kSlowProgramsFont", SLOW),
        "",
        "}  // namespace epd::test",
        "",
    ]
    formatted = subprocess.run(["clang-format-14", "--assume-filename=" + str(header)], input="\n".join(body),
                               capture_output=True, text=True, check=True)
    header.write_text(formatted.stdout)


def seed(font, steps):
    return struct.pack("<H", len(font)) + font + bytes(steps)


def text(utf8):
    return [len(utf8)] + list(utf8)


def i16(value):
    return list(struct.pack("<h", value))


def write_corpus():
    folder = ROOT / "dev/fuzz/corpus/fonts"
    folder.mkdir(parents=True, exist_ok=True)
    # After the font: its pixel size (16 bits), the orientation, then steps (see dev/fuzz/fonts_fuzz.cpp):
    # 0 measure TEXT; 1 layout W H OPTIONS SPACING TEXT; 2 text X Y COLOUR TEXT;
    # 3 text box X Y W H OPTIONS SPACING COLOUR TEXT; 4 another SIZE.
    screen = i16(0) + i16(0) + i16(250) + i16(122)
    seeds = {
        "hostile": seed(HOSTILE, i16(8) + [0, 0, *text(b"Hab c\xc3\xa9"), 2, *i16(10), *i16(20), 1, *text(b"aHa"),
                                            4, *i16(200), 3, *screen, 1, 0, 0, *text(b"c c c H"),
                                            4, *i16(9), 1, *i16(60), *i16(30), 4, 2, *text(b"aaa bbb H")]),
        "plain": seed(PLAIN, i16(8) + [1, 0, *text(b"AoA oo"), 1, *i16(30), *i16(16), 0, 1, *text(b"AoAo AoAo Ao"),
                                        3, *screen, 2, 0, 2, *text(b"oA\n\xe2\x80\xa6A\xff"),
                                        4, *i16(40), 2, *i16(-5), *i16(100), 0, *text(b"oAAo")]),
        "slow-programs": seed(SLOW, i16(16) + [0, 0, *text(b"aza"), 3, *screen, 1, 0, 0, *text(b"az za a")]),
        "bitmap": seed(BDF, i16(8) + [0, 2, *i16(5), *i16(5), 0, *text(b"AAzA"), 0, *text(b"A A")]),
    }
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


write_header()
write_corpus()

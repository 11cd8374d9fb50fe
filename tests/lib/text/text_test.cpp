/*
 * Checks how text is measured, broken into lines and drawn with built-in fonts, TrueType faces and
 * BDF bitmap fonts. The pixel tests work out the expected picture apart from the canvas, from the
 * font table's bits, a pattern in the source or FreeType's own rendering, and compare it with the
 * canvas's plane as raw bytes, clipping included. Layout tests compare lines with tables worked
 * out by hand from Font8's fixed cell. Tests of the font search change the process environment for
 * their duration and build folder trees in a scratch folder. The TrueType tests need the DejaVu
 * fonts installed.
 */
#include "epd2in13/canvas.hpp"
#include "epd2in13/text.hpp"

#include "fonts.h"
#include "scratch_folder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using epd::Align;
using epd::BuiltinFont;
using epd::Canvas;
using epd::Color;
using epd::Font;
using epd::FontError;
using epd::Orientation;
using epd::Rect;
using epd::TextBoxOptions;

// A plane's bytes, to compare whole.
using Plane = std::vector<uint8_t>;

// Copies the bytes, so that they outlive a temporary canvas such as the one in
// Canvas(orientation).black().
Plane bytesOf(std::span<const uint8_t> plane) { return {plane.begin(), plane.end()}; }

// View pixels as the plane bytes that hold them, worked out from the plane layout: a landscape
// pixel (x, y) is plane row 249 - x, column 121 - y; a portrait one row 249 - y, column x.
class ExpectedPlane {
public:
    // Starting from a blank canvas's plane makes the bits that belong to no view pixel equal to
    // the canvas's own, so whole planes can be compared.
    ExpectedPlane(Orientation orientation, std::span<const uint8_t> blank)
        : orientation_(orientation), plane_(bytesOf(blank)) {}

    // Marks one view pixel as ink. Pixels outside the view are dropped, which lets callers place
    // glyphs across an edge and keeps the index below within the plane.
    void ink(int x, int y) {
        const bool landscape = orientation_ == Orientation::Landscape;
        if (x < 0 || y < 0 || x >= (landscape ? 250 : 122) || y >= (landscape ? 122 : 250)) {
            return;
        }
        const int row = landscape ? 249 - x : 249 - y;
        const int column = landscape ? 121 - y : x;
        // A plane row is 16 bytes, its leftmost column in the highest bit, and ink is a cleared
        // bit in the black and the red plane alike. Landscape (20, 50) is row 229, column 71: byte
        // 229 * 16 + 8 = 3672, mask 0x01. Clearing a bit twice does no harm, so shapes may
        // overlap.
        plane_[static_cast<std::size_t>(row * 16 + column / 8)] &= static_cast<uint8_t>(~(0x80 >> column % 8));
    }

    const Plane &plane() const { return plane_; }

private:
    Orientation orientation_;
    Plane plane_;
};

// The plane a colour draws in.
Plane plane(const Canvas &canvas, Color color) { return bytesOf(color == Color::Red ? canvas.red() : canvas.black()); }

// The other plane must stay white.
Plane otherPlane(const Canvas &canvas, Color color) {
    return bytesOf(color == Color::Red ? canvas.black() : canvas.red());
}

// --- Built-in fonts --------------------------------------------------------------------------

struct BuiltinGlyphCase {
    const char *name;
    BuiltinFont font;
    // The bits the expected picture is read from; it has to be the table of the same size as
    // `font`.
    const GuiFont *table;
    Orientation orientation;
    int x;
    int y;
    const char *text;
    Color color;
};

// The last two cases cross the view's edges. Font8 at (241, 117) shows 'H' in columns 241 to 245,
// only columns 246 to 249 of the cell of 'i' and nothing of '#', each cut off after row 121.
// Font20 at (-9, -6) loses the left and top of its first cell.
const BuiltinGlyphCase kBuiltinGlyphCases[] = {
    {"Font12Landscape", BuiltinFont::Font12, &Font12, Orientation::Landscape, 20, 50, "abcdefg", Color::Black},
    {"Font16Landscape", BuiltinFont::Font16, &Font16, Orientation::Landscape, 100, 50, "ABCabc012345", Color::Black},
    {"Font24PortraitRed", BuiltinFont::Font24, &Font24, Orientation::Portrait, 3, 100, "KAL", Color::Red},
    {"Font8ClippedAtBottomRight", BuiltinFont::Font8, &Font8, Orientation::Landscape, 241, 117, "Hi#", Color::Black},
    {"Font20ClippedAtTopLeft", BuiltinFont::Font20, &Font20, Orientation::Portrait, -9, -6, "W%@", Color::Black},
};

// Test names show the case's name, not its bytes.
template <class Case>
void printName(const Case &c, std::ostream *out) {
    *out << c.name;
}
void PrintTo(const BuiltinGlyphCase &c, std::ostream *out) { printName(c, out); }

class BuiltinGlyphs : public testing::TestWithParam<BuiltinGlyphCase> {};

TEST_P(BuiltinGlyphs, DrawTheFontTableBits) {
    const BuiltinGlyphCase &c = GetParam();
    const GuiFont &table = *c.table;
    // Each glyph row starts on a byte of its own: 7 pixels take one byte, 11 take two and 17 take
    // three.
    const int rowBytes = (table.width + 7) / 8;
    const Canvas blank(c.orientation);
    ExpectedPlane expected(c.orientation, plane(blank, c.color));
    const std::string text = c.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The table starts at the space, character 32, and holds glyphs of equal size one after
        // another. 'K' in Font24 is entry 43, at byte 43 * 3 * 24 = 3096. The texts of the table
        // must therefore be printable ASCII.
        const uint8_t *glyph = table.table + (text[i] - 32) * rowBytes * table.height;
        for (int row = 0; row < table.height; ++row) {
            for (int column = 0; column < table.width; ++column) {
                if (glyph[row * rowBytes + column / 8] & (0x80 >> column % 8)) {
                    // Characters are set one cell width apart, with no kerning and no extra gap.
                    expected.ink(c.x + static_cast<int>(i) * table.width + column, c.y + row);
                }
            }
        }
    }

    Canvas canvas(c.orientation);
    canvas.text(c.x, c.y, text, Font::builtin(c.font), c.color);
    EXPECT_EQ(plane(canvas, c.color), expected.plane());
    // Drawing in one colour must leave the other plane as a blank canvas has it.
    EXPECT_EQ(otherPlane(canvas, c.color), otherPlane(blank, c.color));
}

INSTANTIATE_TEST_SUITE_P(Table, BuiltinGlyphs, testing::ValuesIn(kBuiltinGlyphCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The parameter is a test name and a text that has to give exactly one box.
class MissingGlyphBox : public testing::TestWithParam<std::pair<const char *, std::string>> {};

// Font8's box: the 5 x 8 cell less one pixel on every side, in outline.
TEST_P(MissingGlyphBox, IsDrawnForWhatTheFontLacks) {
    const std::string &text = GetParam().second;
    const Font font = Font::builtin(BuiltinFont::Font8);
    for (const Orientation orientation : {Orientation::Landscape, Orientation::Portrait}) {
        ExpectedPlane expected(orientation, Canvas(orientation).black());
        // With the text at (10, 20) the cell covers columns 10 to 14 and rows 20 to 27, so the
        // outline runs over columns 11 to 13 and rows 21 to 26. These are its top and bottom
        // edges.
        for (int x = 11; x <= 13; ++x) {
            expected.ink(x, 21);
            expected.ink(x, 26);
        }
        for (int y = 21; y <= 26; ++y) {
            expected.ink(11, y);
            expected.ink(13, y);
        }
        Canvas canvas(orientation);
        const epd::TextExtent extent = canvas.text(10, 20, text, font, Color::Black);
        EXPECT_EQ(bytesOf(canvas.black()), expected.plane());
        EXPECT_EQ(extent.ink, (Rect{11, 21, 3, 6}));
        // The box takes a full cell, like a glyph the font has. For the multi-byte texts this also
        // shows that one box stands for the code point, not one for each byte.
        EXPECT_EQ(extent.advance, 5);
    }
}

// The truncated sequence is two bytes long and still gives a single box.
INSTANTIATE_TEST_SUITE_P(Table, MissingGlyphBox,
                         testing::Values(std::pair{"Latin1", std::string("\xC3\xA9")},
                                         std::pair{"Emoji", std::string("\xF0\x9F\x98\x80")},
                                         std::pair{"Tab", std::string("\t")},
                                         std::pair{"InvalidByte", std::string("\xFF")},
                                         std::pair{"TruncatedSequence", std::string("\xE2\x82")}),
                         [](const auto &info) { return std::string(info.param.first); });

struct MissingCase {
    const char *name;
    std::string text;
    // In the order of first appearance, not sorted by code point.
    std::u32string missing;
};

class MissingGlyphs : public testing::TestWithParam<MissingCase> {};

// Font8 holds U+0020 to U+007E and nothing else.
TEST_P(MissingGlyphs, AreTheCodePointsOutsideTheFontOnceEachInOrder) {
    EXPECT_EQ(epd::missingGlyphs(GetParam().text, Font::builtin(BuiltinFont::Font8)), GetParam().missing);
}

// A newline is passed over, but a tab is reported like any code point the font lacks. Each piece
// of invalid UTF-8 counts as U+FFFD, so the two stray bytes and the cut-off sequence after "a"
// give that one entry.
INSTANTIATE_TEST_SUITE_P(
    Table, MissingGlyphs,
    testing::Values(MissingCase{"Empty", "", U""}, MissingCase{"AllThere", "Hello, world ~", U""},
                    MissingCase{"NewlinesAreNotLookedUp", "a\nb\n", U""},
                    MissingCase{"OnceEachInOrder", "\xE2\x82\xAC x \xC3\xA9\t\xE2\x82\xAC\xC3\xA9", U"\u20AC\u00E9\t"},
                    MissingCase{"InvalidBytesAsTheReplacement", "a\xFF\xFE\xE2\x82", U"\uFFFD"},
                    MissingCase{"Emoji", "\xF0\x9F\x8E\x89\xF0\x9F\x9A\x80", U"\U0001F389\U0001F680"}),
    [](const auto &info) { return std::string(info.param.name); });

struct MetricsCase {
    const char *name;
    // A function, so that the font is opened inside the test. Opened while the table is
    // initialized, a missing DejaVu file would throw before any test could report it.
    Font (*open)();
    bool builtin;
    int pixelSize;
    int ascent;
    int descent;
    int lineHeight;
    int advanceOfH;
};

void PrintTo(const MetricsCase &c, std::ostream *out) { printName(c, out); }

// Built-in fonts: the cell is the line box, split at the baseline. DejaVu Sans: ascender 1901,
// descender -483 and line height 2384 of 2048 units, rounded at each size; 'H', of 1540 units, as
// FreeType's auto-hinter fits it to whole pixels (12.03 is 13 at 16 px, 24.06 is 24 at 32 px).
const MetricsCase kMetricsCases[] = {
    {"Font8", [] { return Font::builtin(BuiltinFont::Font8); }, true, 8, 7, 1, 8, 5},
    {"Font12", [] { return Font::builtin(BuiltinFont::Font12); }, true, 12, 9, 3, 12, 7},
    {"Font16", [] { return Font::builtin(BuiltinFont::Font16); }, true, 16, 12, 4, 16, 11},
    {"Font20", [] { return Font::builtin(BuiltinFont::Font20); }, true, 20, 14, 6, 20, 14},
    {"Font24", [] { return Font::builtin(BuiltinFont::Font24); }, true, 24, 18, 6, 24, 17},
    {"DejaVu16", [] { return Font::dejaVu(16); }, false, 16, 15, 4, 19, 13},
    {"DejaVu32", [] { return Font::dejaVu(32); }, false, 32, 30, 8, 37, 24},
};

class FontMetrics : public testing::TestWithParam<MetricsCase> {};

// Ascent, descent and line height are rounded separately, so they need not add up: DejaVu at 32 px
// has 29.70, 7.55 and 37.25, which give 30, 8 and 37, although 30 + 8 is 38.
TEST_P(FontMetrics, FollowTheFont) {
    const MetricsCase &c = GetParam();
    const Font font = c.open();
    EXPECT_EQ(font.isBuiltin(), c.builtin);
    EXPECT_EQ(font.pixelSize(), c.pixelSize);
    EXPECT_EQ(font.ascent(), c.ascent);
    EXPECT_EQ(font.descent(), c.descent);
    EXPECT_EQ(font.lineHeight(), c.lineHeight);
    EXPECT_EQ(epd::measure("H", font).advance, c.advanceOfH);
    // A built-in font has its one size.
    EXPECT_EQ(font.withSize(40).pixelSize(), c.builtin ? c.pixelSize : 40);
}

INSTANTIATE_TEST_SUITE_P(Table, FontMetrics, testing::ValuesIn(kMetricsCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A cast can give the enumeration a value with no font behind it, which must be answered with an
// exception.
TEST(BuiltinFont, AValueOutsideTheListIsRefused) {
    EXPECT_THROW(Font::builtin(static_cast<BuiltinFont>(5)), std::invalid_argument);
}

TEST(BuiltinFont, MeasureGivesTheInkBoxAndAdvance) {
    // Font12 'A' has ink in rows 1 to 8, from column 0 to column 6.
    const Font font = Font::builtin(BuiltinFont::Font12);
    // Measuring does not break lines: the newline in "A\nA" takes a cell of 7 pixels like a space,
    // so the ink spans 7 + 7 + 7 = 21 columns. Spaces add to the advance but not to the ink, which
    // is why three of them give an empty rectangle and " A" has its ink at x = 7.
    const struct {
        const char *text;
        Rect ink;
        int advance;
    } cases[] = {
        {"", {}, 0}, {"   ", {}, 21}, {"A", {0, 1, 7, 8}, 7}, {"A\nA", {0, 1, 21, 8}, 21}, {" A", {7, 1, 7, 8}, 14},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const epd::TextExtent extent = epd::measure(c.text, font);
        EXPECT_EQ(extent.ink, c.ink);
        EXPECT_EQ(extent.advance, c.advance);
    }
}

TEST(CanvasText, ReturnsTheExtentMovedToThePosition) {
    const Font font = Font::builtin(BuiltinFont::Font12);
    Canvas canvas;
    // The text starts above the view. The returned ink box is only moved, from (0, 1) to (30, -3),
    // and not cut to the part that shows.
    const epd::TextExtent extent = canvas.text(30, -4, "A A", font, Color::Black);
    EXPECT_EQ(extent.ink, (Rect{30, -3, 21, 8}));
    EXPECT_EQ(extent.advance, 21);
}

// The text is 10000 * 17 = 170000 pixels wide. Started at -170000 it ends just left of column 0; a
// 'W' at y = 122 starts just below the last row, and one at -24 ends just above the first.
TEST(CanvasText, FarOutsideTheViewDrawsNothing) {
    const Font font = Font::builtin(BuiltinFont::Font24);
    const std::string longText(10000, 'W');
    Canvas canvas;
    const epd::TextExtent far = canvas.text(INT_MAX, INT_MIN, longText, font, Color::Black);
    canvas.text(INT_MIN, 50, longText, font, Color::Black);
    canvas.text(-170000, 50, longText, font, Color::Black);
    canvas.text(10, 122, "W", font, Color::Black);
    canvas.text(10, -24, "W", font, Color::Black);
    EXPECT_EQ(canvas, Canvas());
    // Adding the ink's offset to a position at the end of the range must not wrap round to the
    // other end.
    EXPECT_EQ(far.ink.x, INT_MAX);
    EXPECT_EQ(far.ink.y, INT_MIN + epd::measure("W", font).ink.y);
    EXPECT_EQ(far.advance, 170000);
}

// --- Layout (Font8: 5 pixels a character, 8 a line; "..." is 15 pixels) -----------------------

struct LayoutCase {
    const char *name;
    std::string text;
    int width;
    int height;
    TextBoxOptions options;
    // One entry for each line expected, so an empty string is a blank line, while an empty list
    // means no line at all.
    std::vector<std::pair<std::string, int>> lines;  // text and x; lines are 8 + lineSpacing apart
    bool complete;
};

// The defaults: aligned left, no extra spacing, and an ellipsis where text is left out.
const TextBoxOptions kLeft{};
const TextBoxOptions kNoEllipsis{.align = Align::Left, .lineSpacing = 0, .ellipsis = false};

// A width of 20 is four characters: "abcdefg" does not fit after "ab", so it starts a new line and
// is broken there. At width 35 "aaa bb..." is too long by two characters; cut back to "aaa", it
// also loses the space before the dots. Centering rounds down: (31 - 10) / 2 = 10. Spacing counts
// only between lines, so three at spacing 2 need 28 pixels and 27 hold two. `complete` tells
// whether text was lost, so blank lines that are cut off leave it true.
const LayoutCase kLayoutCases[] = {
    {"Empty", "", 100, 100, kLeft, {}, true},
    {"OneLine", "hello world", 55, 8, kLeft, {{"hello world", 0}}, true},
    {"WrapsAtWords", "hello world again", 50, 100, kLeft, {{"hello", 0}, {"world", 0}, {"again", 0}}, true},
    {"FillsLinesGreedily", "a bb ccc dd e", 40, 100, kLeft, {{"a bb ccc", 0}, {"dd e", 0}}, true},
    {"SpacesKeptInsideALine", "a   b", 25, 8, kLeft, {{"a   b", 0}}, true},
    {"SpacesDroppedAtABreak", "ab    cd   ", 15, 100, kLeft, {{"ab", 0}, {"cd", 0}}, true},
    {"IndentKept", "  ab cd", 100, 8, kLeft, {{"  ab cd", 0}}, true},
    {"LongWordBroken", "abcdefghij", 20, 100, kLeft, {{"abcd", 0}, {"efgh", 0}, {"ij", 0}}, true},
    {"LongWordOnItsOwnLine", "ab abcdefg c", 20, 100, kLeft, {{"ab", 0}, {"abcd", 0}, {"efg", 0}, {"c", 0}}, true},
    {"BrokenAtCodePoints",
     "\xC3\xA9\xC3\xA9\xC3\xA9",
     10,
     100,
     kLeft,  // each a 5-pixel box
     {{"\xC3\xA9\xC3\xA9", 0}, {"\xC3\xA9", 0}},
     true},
    {"NarrowerThanOneCharacter", "ab", 3, 100, kLeft, {{"a", 0}, {"b", 0}}, true},
    {"NewlinesKept", "one\n\ntwo three", 100, 100, kLeft, {{"one", 0}, {"", 0}, {"two three", 0}}, true},
    {"TrailingNewline", "one\n", 100, 100, kLeft, {{"one", 0}, {"", 0}}, true},
    {"Centered", "ab\nabcd", 31, 100, {.align = Align::Center}, {{"ab", 10}, {"abcd", 5}}, true},
    {"RightAligned", "ab\nabcd", 31, 100, {.align = Align::Right}, {{"ab", 21}, {"abcd", 11}}, true},
    {"LineSpacing", "a\nb\nc", 20, 28, {.lineSpacing = 2}, {{"a", 0}, {"b", 0}, {"c", 0}}, true},
    {"LineSpacingLeavesOneOut", "a\nb\nc", 20, 27, {.lineSpacing = 2}, {{"a", 0}, {"b...", 0}}, false},
    {"EllipsisAfterTheLastLine", "aaa bb ccc", 35, 8, kLeft, {{"aaa...", 0}}, false},
    {"EllipsisReplacesCharacters", "abcdefgh ij", 40, 8, kLeft, {{"abcde...", 0}}, false},
    {"EllipsisWhereTheLineIsShort", "ab\ncd", 100, 8, kLeft, {{"ab...", 0}}, false},
    {"EllipsisAligned", "ab\ncd", 30, 8, {.align = Align::Right}, {{"ab...", 5}}, false},
    {"EllipsisWiderThanTheBox", "ab\ncd", 10, 8, kLeft, {{"", 0}}, false},
    {"WithoutEllipsis", "aaa bb ccc", 35, 8, kNoEllipsis, {{"aaa bb", 0}}, false},
    {"LeftOverEmptyLinesLoseNothing", "ab\n\n", 100, 8, kLeft, {{"ab", 0}}, true},
    {"NoLineFits", "ab", 100, 7, kLeft, {}, false},
    {"ZeroWidth", "ab", 0, 100, kLeft, {}, false},
    {"NegativeHeight", "ab", 100, -8, kLeft, {}, false},
    {"EmptyInAnEmptyBox", "", 0, 0, kLeft, {}, true},
};

void PrintTo(const LayoutCase &c, std::ostream *out) { printName(c, out); }

class LayoutText : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutText, BreaksAlignsAndEnds) {
    const LayoutCase &c = GetParam();
    const epd::TextLayout layout =
        epd::layoutText(c.text, Font::builtin(BuiltinFont::Font8), c.width, c.height, c.options);
    // The loop indexes both lists, so a wrong count has to end the test here.
    ASSERT_EQ(layout.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        SCOPED_TRACE(i);
        const epd::TextLine &line = layout.lines[i];
        EXPECT_EQ(line.text, c.lines[i].first);
        EXPECT_EQ(line.x, c.lines[i].second);
        EXPECT_EQ(line.y, static_cast<int>(i) * (8 + c.options.lineSpacing));
        // The advance belongs to the text as it ends up, after spaces were dropped and an ellipsis
        // added.
        EXPECT_EQ(line.advance, epd::measure(line.text, Font::builtin(BuiltinFont::Font8)).advance);
    }
    EXPECT_EQ(layout.complete, c.complete);
}

INSTANTIATE_TEST_SUITE_P(Table, LayoutText, testing::ValuesIn(kLayoutCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The box is six characters wide, so each word gets its own line. Aligned right, 30 - 25 = 5
// pixels are free to the left, hence x = 10 + 5 = 15; the second line is 8 pixels lower.
TEST(CanvasTextBox, DrawsEachLineAtItsPlaceInTheBox) {
    const Font font = Font::builtin(BuiltinFont::Font8);
    Canvas canvas;
    const epd::TextLayout layout =
        canvas.textBox({10, 30, 30, 24}, "hello world", font, Color::Red, {.align = Align::Right});
    ASSERT_EQ(layout.lines.size(), 2u);

    Canvas expected;
    expected.text(15, 30, "hello", font, Color::Red);
    expected.text(15, 38, "world", font, Color::Red);
    EXPECT_EQ(canvas, expected);
    // Without this, two blank canvases would pass as equal.
    EXPECT_NE(canvas, Canvas());

    // The same box without options, which must align left.
    Canvas plain;
    plain.textBox({10, 30, 30, 24}, "hello world", font, Color::Red);
    Canvas left;
    left.text(10, 30, "hello", font, Color::Red);
    left.text(10, 38, "world", font, Color::Red);
    EXPECT_EQ(plain, left);
}

// --- TrueType ---------------------------------------------------------------------------------

// The glyphs are hinted for one-bit rendering, fitted to the pixel grid, and the pen steps on that
// grid: each advance and each kerning is whole pixels, so that a line is the sum of its glyphs.
// Unhinted, "aaaa" at 16 px would be 4 x 9.80 = 39 pixels, not four times one "a".
TEST(TrueTypeFont, ThePenStepsOnThePixelGridTheGlyphsAreFittedTo) {
    for (const int size : {11, 12, 16, 32}) {
        SCOPED_TRACE(size);
        const Font font = Font::dejaVu(size);
        const auto advance = [&font](const char *text) { return epd::measure(text, font).advance; };
        EXPECT_EQ(advance("aaaa"), 4 * advance("a"));
        EXPECT_EQ(advance("i i"), 2 * advance("i") + advance(" "));
        // Kerning still pulls these pairs together, by whole pixels.
        EXPECT_LT(advance("To"), advance("T") + advance("o"));
        // What is measured is what is drawn.
        Canvas canvas;
        EXPECT_EQ(canvas.text(0, 0, "Turning modern", font, Color::Black).advance, advance("Turning modern"));
    }
}

// Letters that come close in a sans-serif face stay apart at the small sizes of this panel: each
// pair keeps at least one blank column between its two letters' ink.
TEST(TrueTypeFont, SmallLettersKeepAColumnApart) {
    const char *const words[] = {"turning", "modern", "burn",      "corn",  "clock", "include", "night",
                                 "unit",    "finish", "Overnight", "cling", "savvy", "vvv"};
    const char *const pairs[] = {"rn", "cl", "ni", "vv"};
    for (int size = 10; size <= 16; ++size) {
        const Font font = Font::dejaVu(size);
        for (const std::string word : words) {
            for (const std::string pair : pairs) {
                // Going on from at + 1 rather than from the end of the pair finds overlapping
                // pairs too: "vvv" has "vv" at 0 and at 1.
                for (std::size_t at = word.find(pair); at != std::string::npos; at = word.find(pair, at + 1)) {
                    // The first letter is the rightmost ink of the word up to it; the second letter's
                    // ink is what drawing it adds.
                    Canvas upTo;
                    upTo.text(0, 0, word.substr(0, at + 1), font, Color::Black);
                    // Columns are scanned from left to right, so the last one stored is the
                    // rightmost with ink. The scan for the second letter runs the other way and
                    // ends with the leftmost.
                    int firstRight = -1;
                    int secondLeft = 250;
                    for (int x = 0; x < 250; ++x) {
                        for (int y = 0; y < 122; ++y) {
                            if (upTo.at(x, y) == Color::Black) firstRight = x;
                        }
                    }
                    Canvas second;
                    second.text(0, 0, word.substr(0, at + 2), font, Color::Black);
                    for (int x = 249; x >= 0; --x) {
                        for (int y = 0; y < 122; ++y) {
                            // Ink already there in the shorter text is skipped. This relies on the
                            // earlier letters keeping their places when one more is added.
                            if (second.at(x, y) == Color::Black && upTo.at(x, y) != Color::Black) secondLeft = x;
                        }
                    }
                    // Ink ending in column 10 and starting again in column 12 leaves column 11
                    // blank, so a difference of 2 is one blank column.
                    EXPECT_GE(secondLeft - firstRight, 2)
                        << "\"" << pair << "\" in \"" << word << "\" at " << size << " px: no blank column";
                }
            }
        }
    }
}

TEST(TrueTypeFont, WithSizeReopensTheFace) {
    const Font font = Font::dejaVu(16).withSize(64);
    EXPECT_EQ(font.pixelSize(), 64);
    // "AV" is a kerned pair, so the comparison takes in the kerning at the new size and not just
    // the glyph widths.
    EXPECT_EQ(epd::measure("AV", font).advance, epd::measure("AV", Font::dejaVu(64)).advance);
    EXPECT_EQ(Font::dejaVu(16, "DejaVuSansMono.ttf").withSize(20).lineHeight(),
              Font::dejaVu(20, "DejaVuSansMono.ttf").lineHeight());
}

TEST(TrueTypeFont, FindsDejaVuInTheFontFolders) {
    const std::filesystem::path path = Font::findDejaVu();
    ASSERT_FALSE(path.empty()) << "install the fonts-dejavu-core package";
    EXPECT_EQ(path.filename(), "DejaVuSans.ttf");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    // A face that is not found gives an empty path here, while Font::dejaVu throws for it.
    EXPECT_TRUE(Font::findDejaVu("NoSuchFace.ttf").empty());
}

// Sets environment variables for one test and puts back what they were.
class Environment {
public:
    // A variable that did not exist is removed again instead of being left empty, since a program
    // can tell the two apart.
    ~Environment() {
        for (const auto &[name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    // The old value is copied before setenv runs, because the pointer from getenv may not stay
    // valid after the variable changes. The change holds for the whole process until this object
    // is destroyed.
    void set(const std::string &name, const std::string &value) {
        const char *old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    // The value is empty (nullopt) for a variable that was not set before.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct FontFolderCase {
    const char *name;
    std::vector<std::string> files;  // under the scratch root; a name ending in '/' is a folder
    std::string found;               // empty when nothing is found
};

// XDG_DATA_HOME is root/data, HOME root/home and XDG_DATA_DIRS root/one:root/two, so the folders
// are data/fonts, home/.fonts, one/fonts, two/fonts, then /usr/share/fonts; each is first tried in
// the packages' subfolders, and only then walked whole.
TEST(TrueTypeFont, FindDejaVuTriesTheUsersFoldersAndThePackagesPlacesFirst) {
    // The third case has its only file two folders deep, where just the walk of the whole tree
    // finds it. In the fourth, a folder with the name looked for is passed over and the search
    // goes on to the next place. The last one expects nothing, which also needs a system font
    // folder without any Face.ttf.
    const FontFolderCase cases[] = {
        {"UserFolderFirst", {"data/fonts/Face.ttf", "two/fonts/truetype/dejavu/Face.ttf"}, "data/fonts/Face.ttf"},
        {"PackagePlaceBeforeATreeWalk",
         {"one/fonts/deep/down/Face.ttf", "home/.fonts/TTF/Face.ttf"},
         "home/.fonts/TTF/Face.ttf"},
        {"TreeWalk", {"two/fonts/deep/down/Face.ttf"}, "two/fonts/deep/down/Face.ttf"},
        {"AFolderOfThatNameIsNoFont", {"one/fonts/a/Face.ttf/", "two/fonts/b/Face.ttf"}, "two/fonts/b/Face.ttf"},
        {"NotInTheHomeDataFolderWhenXdgDataHomeIsSet", {"home/.local/share/fonts/Face.ttf"}, ""},
    };
    const epd::test::ScratchFolder folder("font-folders");
    const std::filesystem::path &root = folder.path();
    // Destroyed before the scratch folder, so the variables are back to their old values by the
    // time the tree they point to goes away.
    Environment environment;
    environment.set("XDG_DATA_HOME", (root / "data").string());
    environment.set("HOME", (root / "home").string());
    environment.set("XDG_DATA_DIRS", (root / "one").string() + ":" + (root / "two").string());
    for (const FontFolderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing, or a file from the case before could be found first. This
        // removes the root itself, and create_directories makes it again.
        std::filesystem::remove_all(root);
        for (const std::string &file : c.files) {
            if (file.ends_with('/')) {
                std::filesystem::create_directories(root / file);
            } else {
                std::filesystem::create_directories((root / file).parent_path());
                // The content is no font, which is enough because the search goes by name and file
                // type and does not open the face.
                std::ofstream(root / file) << "font";
            }
        }
        EXPECT_EQ(Font::findDejaVu("Face.ttf"), c.found.empty() ? std::filesystem::path() : root / c.found);
    }
    // The system folder is searched even when XDG_DATA_DIRS leaves it out; a name with a folder is no file name.
    EXPECT_EQ(Font::findDejaVu(), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_TRUE(Font::findDejaVu("truetype/dejavu/DejaVuSans.ttf").empty());
    EXPECT_TRUE(Font::findDejaVu("").empty());
}

// The font has not been used when the threads start, so they load its glyphs at the same time
// through their own copies.
TEST(TrueTypeFont, CopiesShareTheFaceAcrossThreads) {
    const Font font = Font::dejaVu(16);
    std::string text;
    for (char c = 33; c < 127; ++c) {
        text += c;
    }
    text += "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80";
    std::vector<epd::TextExtent> results(4);
    {
        // Leaving this block joins the threads, so the results are read only after they are
        // written. Each thread writes its own element of a vector that no longer grows, and `text`
        // outlives them all.
        std::vector<std::jthread> threads;
        for (epd::TextExtent &result : results) {
            threads.emplace_back([&result, copy = font, &text] { result = epd::measure(text, copy); });
        }
    }
    const epd::TextExtent alone = epd::measure(text, font);
    for (const epd::TextExtent &result : results) {
        EXPECT_EQ(result.ink, alone.ink);
        EXPECT_EQ(result.advance, alone.advance);
    }
}

// --- Bitmap fonts ------------------------------------------------------------------------------

// The one glyph of the bitmap font below, 'A', its top row first.
const std::vector<std::string> kStrikeA = {
    "..#..", ".#.#.", "#...#", "#####", "#...#", "#...#",
};

// A BDF font with one 8-pixel strike (ascent 6, descent 2) whose 'A' is kStrikeA in a cell
// 6 pixels wide, its pixels bitsPerPixel deep (1 is one-bit, above that grey).
std::string bitmapFont(int bitsPerPixel) {
    // The pen's step comes from DWIDTH, 6 pixels, and the image from BBX, 5 by 6 pixels standing
    // on the baseline, which leaves one blank column between neighbours. The fourth number of SIZE
    // is the depth.
    std::string font = "STARTFONT 2.1\nFONT -epd-test-medium-r-normal--8-80-72-72-c-60-iso10646-1\nSIZE 8 72 72 " +
                       std::to_string(bitsPerPixel) +
                       "\nFONTBOUNDINGBOX 6 8 0 -2\nSTARTPROPERTIES 5\nPIXEL_SIZE 8\nFONT_ASCENT 6\n"
                       "FONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n"
                       "CHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 5 6 0 0\nBITMAP\n";
    // A set pixel has all its bits on: 1 at one bit, 3 at two.
    const int full = (1 << bitsPerPixel) - 1;
    for (const std::string &row : kStrikeA) {
        // A row is padded to whole bytes: five pixels take one byte at one bit each and two bytes
        // at two bits each.
        std::vector<uint8_t> bytes((row.size() * static_cast<std::size_t>(bitsPerPixel) + 7) / 8);
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (row[k] != '#') continue;
            const std::size_t bit = k * static_cast<std::size_t>(bitsPerPixel);
            // The first pixel goes into the highest bits. "#...#" becomes 88 at one bit and C0C0
            // at two, where the last pixel starts at bit 8, in the second byte. The depth must
            // divide 8, so that no pixel lies across two bytes.
            bytes[bit / 8] |= static_cast<uint8_t>(full << (8 - bitsPerPixel - bit % 8));
        }
        for (const uint8_t byte : bytes) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            font += kHex[byte >> 4];
            font += kHex[byte & 15];
        }
        font += '\n';
    }
    return font + "ENDCHAR\nENDFONT\n";
}

std::filesystem::path writeBitmapFont(const epd::test::ScratchFolder &folder, int bitsPerPixel) {
    const std::filesystem::path file = folder / ("strike" + std::to_string(bitsPerPixel) + ".bdf");
    // The stream is a temporary, so the file is written out and closed before its path is
    // returned.
    std::ofstream(file) << bitmapFont(bitsPerPixel);
    return file;
}

// A bitmap strike has no scalable advance: the pen must still move by the strike's own width.
TEST(BitmapFont, GlyphsAreTheStrikesBitsSetSideBySide) {
    const epd::test::ScratchFolder folder("bitmap-font");
    const Font font = Font::open(writeBitmapFont(folder, 1), 8);
    EXPECT_FALSE(font.isBuiltin());
    EXPECT_EQ(font.ascent(), 6);
    EXPECT_EQ(font.descent(), 2);
    EXPECT_EQ(font.lineHeight(), 8);
    const epd::TextExtent extent = epd::measure("AA", font);
    // The second 'A' starts at 6 and is 5 wide, so the ink ends after 11 columns, while the
    // advance counts both cells whole.
    EXPECT_EQ(extent.ink, (Rect{0, 0, 11, 6}));
    EXPECT_EQ(extent.advance, 12);

    Canvas canvas;
    canvas.text(30, 20, "AA", font, Color::Red);
    ExpectedPlane expected(Orientation::Landscape, Canvas().red());
    // The second pen position is one strike width, 6 pixels, after the first.
    for (const int pen : {30, 36}) {
        for (std::size_t row = 0; row < kStrikeA.size(); ++row) {
            for (std::size_t column = 0; column < kStrikeA[row].size(); ++column) {
                if (kStrikeA[row][column] == '#')
                    expected.ink(pen + static_cast<int>(column), 20 + static_cast<int>(row));
            }
        }
    }
    EXPECT_EQ(bytesOf(canvas.red()), expected.plane());
    EXPECT_EQ(bytesOf(canvas.black()), bytesOf(Canvas().black()));
}

// At two bits a pixel the glyph has no one-bit image. It is left blank rather than refused, and
// the pen still moves 2 * 6 pixels, so the text after it keeps its place.
TEST(BitmapFont, AGreyStrikeShowsNoInkButKeepsItsAdvance) {
    const epd::test::ScratchFolder folder("grey-bitmap-font");
    const Font font = Font::open(writeBitmapFont(folder, 2), 8);
    const epd::TextExtent extent = epd::measure("AA", font);
    EXPECT_EQ(extent.ink, Rect{});
    EXPECT_EQ(extent.advance, 12);
    Canvas canvas;
    canvas.text(30, 20, "AA", font, Color::Black);
    EXPECT_EQ(canvas, Canvas());
}

struct FontErrorCase {
    const char *name;
    std::filesystem::path file;  // a relative one is made in the scratch folder, holding `content`
    std::string content;
    int pixelSize;
    // A part of the message that must appear, beside the file's path.
    std::string reason;
};

void PrintTo(const FontErrorCase &c, std::ostream *out) { printName(c, out); }

class FontErrors : public testing::TestWithParam<FontErrorCase> {};

TEST_P(FontErrors, NameTheFileAndTheReason) {
    const FontErrorCase &c = GetParam();
    std::filesystem::path file = c.file;
    // Absolute paths are used as they stand, so "/" and the nonexistent ones are never written to.
    if (file.is_relative()) {
        file = std::filesystem::path(testing::TempDir()) / file;
        std::ofstream(file) << c.content;
    }
    try {
        Font::open(file, c.pixelSize);
        // Reached only if the font opened without an exception. The error is caught by hand
        // because its file and its message are both checked.
        FAIL() << "no FontError";
    } catch (const FontError &error) {
        EXPECT_EQ(error.file(), file);
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
}

// The two bad sizes name files that do not exist and still expect the message about the size, so
// the size has to be checked before the file. The last case is a readable font whose one strike is
// 8 pixels high, asked for at 16.
INSTANTIATE_TEST_SUITE_P(
    Table, FontErrors,
    testing::Values(FontErrorCase{"MissingFile", "/nonexistent/folder/Missing.ttf", "", 16, "no such file"},
                    FontErrorCase{"NotAFont", "not_a_font.ttf", "plain text, not a font\n", 16, "unknown file format"},
                    FontErrorCase{"EmptyFile", "empty.ttf", "", 16, "unknown file format"},
                    FontErrorCase{"Folder", "/", "", 16, "folder"},
                    FontErrorCase{"ZeroSize", "/nonexistent/Zero.ttf", "", 0, "pixel size 0"},
                    FontErrorCase{"AbsurdSize", "/nonexistent/Huge.ttf", "", 5000, "pixel size 5000"},
                    FontErrorCase{"SizeTheBitmapFontLacks", "strike.bdf", bitmapFont(1), 16, "invalid pixel size"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TrueTypeFont, MissingDejaVuFaceSaysWhatToInstall) {
    try {
        Font::dejaVu(16, "NoSuchFace.ttf");
        FAIL() << "no FontError";
    } catch (const FontError &error) {
        // No path was found, so the error carries the bare file name that was asked for.
        EXPECT_EQ(error.file(), "NoSuchFace.ttf");
        EXPECT_NE(std::string(error.what()).find("NoSuchFace.ttf"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("install the fonts-dejavu-core package"), std::string::npos)
            << error.what();
    }
}

// Reference glyphs rendered with FreeType here, one bit, and placed by hand.
class FreeTypeReference {
public:
    // Failures are only recorded here, as an ASSERT cannot be used in a constructor. Each handle
    // goes to its owner right after it is made. A width of 0 tells FreeType to use the height for
    // both.
    FreeTypeReference(const std::filesystem::path &file, int pixelSize) {
        FT_Library library = nullptr;
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        library_.reset(library);
        FT_Face face = nullptr;
        EXPECT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
        face_.reset(face);
        EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)), 0);
    }

    // FreeType gives 0 for a code point the face lacks, which is also the index of its
    // missing-glyph glyph.
    FT_UInt index(char32_t codePoint) const { return FT_Get_Char_Index(face_.get(), codePoint); }

    // The glyph's ink, fitted by FreeType's auto-hinter, with its pen at x and its line box's top at y.
    void draw(FT_UInt index, int x, int y, int ascent, ExpectedPlane &plane) const {
        // The target and the forced auto-hinter have to match how the font under test loads its
        // glyphs, since other hinting gives other pixels.
        ASSERT_EQ(FT_Load_Glyph(face_.get(), index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_FORCE_AUTOHINT), 0);
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap &image = slot->bitmap;
        ASSERT_EQ(image.pixel_mode, FT_PIXEL_MODE_MONO);
        for (unsigned row = 0; row < image.rows; ++row) {
            for (unsigned column = 0; column < image.width; ++column) {
                // Rows are `pitch` bytes apart, which can be more than the width needs, and the
                // leftmost pixel is the highest bit.
                if (image.buffer[row * static_cast<unsigned>(image.pitch) + column / 8] & (0x80 >> column % 8)) {
                    // bitmap_left counts from the pen to the right, bitmap_top from the baseline
                    // up to the image's first row. The baseline is at y + ascent: with y = 40, an
                    // ascent of 19 and a bitmap_top of 11, the first row is 48.
                    plane.ink(x + slot->bitmap_left + static_cast<int>(column),
                              y + ascent - slot->bitmap_top + static_cast<int>(row));
                }
            }
        }
    }

private:
    struct LibraryDeleter {
        void operator()(FT_Library library) const { FT_Done_FreeType(library); }
    };
    struct FaceDeleter {
        void operator()(FT_Face face) const { FT_Done_Face(face); }
    };
    // The library is declared before the face so that the face is destroyed first.
    // FT_Done_FreeType also frees the faces still open, and the face's own deleter would then free
    // it a second time.
    std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter> library_;
    std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter> face_;
};

struct TrueTypeGlyphCase {
    const char *name;
    const char *text;
    char32_t shown;  // the code point whose glyph shows, 0 for the font's missing-glyph box
    Orientation orientation;
    int x;
    int y;
};

void PrintTo(const TrueTypeGlyphCase &c, std::ostream *out) { printName(c, out); }

class TrueTypeGlyphs : public testing::TestWithParam<TrueTypeGlyphCase> {};

// The ascent comes from the font under test, so this checks the glyph's image and its place in the
// line box, not the ascent itself.
TEST_P(TrueTypeGlyphs, AreFreeTypesOneBitImages) {
    const TrueTypeGlyphCase &c = GetParam();
    const Font font = Font::dejaVu(20);
    const FreeTypeReference reference(Font::findDejaVu(), 20);
    const FT_UInt index = c.shown ? reference.index(c.shown) : 0;
    if (c.shown == U'\uFFFD') {
        // Pins the glyph of U+FFFD in the installed DejaVu Sans, so that this case cannot pass by
        // comparing two missing-glyph boxes. A face with its glyphs in another order would fail
        // here.
        EXPECT_EQ(index, 5372u);
    }
    const Canvas blank(c.orientation);
    ExpectedPlane expected(c.orientation, blank.black());
    reference.draw(index, c.x, c.y, font.ascent(), expected);

    Canvas canvas(c.orientation);
    canvas.text(c.x, c.y, c.text, font, Color::Black);
    EXPECT_EQ(bytesOf(canvas.black()), expected.plane());
    EXPECT_EQ(bytesOf(canvas.red()), bytesOf(blank.red()));
}

// Invalid UTF-8 shows the face's own U+FFFD glyph, whereas a valid code point that the face lacks,
// U+10FFFD here, shows glyph 0.
INSTANTIATE_TEST_SUITE_P(
    Table, TrueTypeGlyphs,
    testing::Values(TrueTypeGlyphCase{"LetterLandscape", "g", U'g', Orientation::Landscape, 30, 40},
                    TrueTypeGlyphCase{"LetterPortrait", "g", U'g', Orientation::Portrait, 30, 40},
                    TrueTypeGlyphCase{"Clipped", "W", U'W', Orientation::Landscape, 240, -5},
                    TrueTypeGlyphCase{"InvalidUtf8", "\xFF", U'\uFFFD', Orientation::Landscape, 5, 5},
                    TrueTypeGlyphCase{"MissingCodePoint", "\xF4\x8F\xBF\xBD", 0, Orientation::Portrait, 5, 5}),
    [](const auto &info) { return std::string(info.param.name); });

// DejaVu has U+2026, so the ellipsis is that one character and not the three dots used with Font8.
// The box is exactly as wide as "ab" with it and one line high, so "cd" has to be left out.
TEST(TrueTypeFont, EllipsisIsTheCharacter) {
    const Font font = Font::dejaVu(16);
    const int width = epd::measure("ab\xE2\x80\xA6", font).advance;
    const epd::TextLayout layout = epd::layoutText("ab cd", font, width, font.lineHeight());
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].text, "ab\xE2\x80\xA6");
    EXPECT_FALSE(layout.complete);
}

}  // namespace

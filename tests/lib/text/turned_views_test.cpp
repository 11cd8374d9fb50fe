// The four views of a canvas: small drawings whose plane cells are worked out by hand for each
// view, glyphs from the font tables placed by the views' layout, drawings in a flipped view against
// the same drawing in its unturned view turned half a turn, and the clipping contract of the
// flipped views for any int.
#include "epd2in13/canvas.hpp"
#include "epd2in13/text.hpp"

#include "fonts.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using epd::Bitmap;
using epd::BuiltinFont;
using epd::Canvas;
using epd::Color;
using epd::Font;
using epd::Orientation;
using epd::Point;
using epd::Rect;

constexpr std::array kViews{Orientation::Landscape, Orientation::Portrait, Orientation::LandscapeFlipped,
                            Orientation::PortraitFlipped};

std::string viewName(Orientation orientation) {
    switch (orientation) {
    case Orientation::Landscape: return "Landscape";
    case Orientation::Portrait: return "Portrait";
    case Orientation::LandscapeFlipped: return "LandscapeFlipped";
    case Orientation::PortraitFlipped: return "PortraitFlipped";
    }
    return "?";
}

// One plane bit: plane row (0..249) and column (0..121).
struct Cell {
    int row;
    int column;
    Color color;
};

using Raw = std::vector<uint8_t>;

// A white canvas's raw planes with the cells inked: column c of a row is bit 7 - c % 8 of byte
// c / 8, 0 bits are ink, the black plane first.
Raw rawWith(const std::vector<Cell> &cells) {
    Raw raw(8000, 0xFF);
    for (const Cell &cell : cells) {
        const auto byte = static_cast<std::size_t>(cell.row * 16 + cell.column / 8);
        const auto bit = static_cast<uint8_t>(0x80 >> cell.column % 8);
        std::size_t plane = cell.color == Color::Red ? 4000 : 0;
        raw[plane + byte] = static_cast<uint8_t>(raw[plane + byte] & ~bit);
    }
    return raw;
}

// Neither symmetric nor one byte wide, so that a mask drawn the wrong way round, or shifted wrongly
// across a plane byte, shows.
const std::array<uint8_t, 4> kMaskBits{0b10100000, 0b01000000, 0b01000000, 0b01000000};
// 10 x 2: "#.#......#" over ".#.......#".
const Bitmap kMask{10, 2, kMaskBits, 2};

using Drawing = std::function<void(Canvas &)>;

// Each drawing with the plane cells it inks in each view, in the order of kViews, worked out by
// hand: landscape (x, y) is row 249 - x, column 121 - y; portrait (x, y) row 249 - y, column x;
// flipped landscape (x, y) row x, column y; flipped portrait (x, y) row y, column 121 - x.
struct ViewCase {
    const char *name;
    Drawing draw;
    std::array<std::vector<Cell>, 4> cells;
};

void PrintTo(const ViewCase &c, std::ostream *out) { *out << c.name; }

constexpr Color B = Color::Black;
constexpr Color R = Color::Red;

const ViewCase kViewCases[] = {
    // Black (3, 5), red (0, 0).
    {"Pixels",
     [](Canvas &c) {
         c.pixel(3, 5, B);
         c.pixel(0, 0, R);
     },
     {{{{246, 116, B}, {249, 121, R}},
       {{244, 3, B}, {249, 0, R}},
       {{3, 5, B}, {0, 0, R}},
       {{5, 118, B}, {0, 121, R}}}}},
    // (0, 0), (1, 1), (2, 1): the half at x = 1 rounds down the view, whichever way it is turned.
    {"ThinLineRoundsTheHalfDownTheView",
     [](Canvas &c) { c.line(0, 0, 2, 1, B); },
     {{{{249, 121, B}, {248, 120, B}, {247, 120, B}},
       {{249, 0, B}, {248, 1, B}, {248, 2, B}},
       {{0, 0, B}, {1, 1, B}, {2, 1, B}},
       {{0, 121, B}, {1, 120, B}, {1, 119, B}}}}},
    // A dot of thickness 2 lies right of and below its point in the view: (10..11, 10..11).
    {"EvenThickDotRightAndDownInTheView",
     [](Canvas &c) { c.line(10, 10, 10, 10, R, 2); },
     {{{{239, 111, R}, {238, 111, R}, {239, 110, R}, {238, 110, R}},
       {{239, 10, R}, {239, 11, R}, {238, 10, R}, {238, 11, R}},
       {{10, 10, R}, {11, 10, R}, {10, 11, R}, {11, 11, R}},
       {{10, 111, R}, {10, 110, R}, {11, 111, R}, {11, 110, R}}}}},
    // kMask at (1, 2): (1, 2), (3, 2), (10, 2), (2, 3), (10, 3); its two bytes cross a plane byte.
    {"BitmapAcrossBytes",
     [](Canvas &c) { c.bitmap(1, 2, kMask, B); },
     {{{{248, 119, B}, {246, 119, B}, {239, 119, B}, {247, 118, B}, {239, 118, B}},
       {{247, 1, B}, {247, 3, B}, {247, 10, B}, {246, 2, B}, {246, 10, B}},
       {{1, 2, B}, {3, 2, B}, {10, 2, B}, {2, 3, B}, {10, 3, B}},
       {{2, 120, B}, {2, 118, B}, {2, 111, B}, {3, 119, B}, {3, 111, B}}}}},
    // kMask at the far corner, (width - 4, height - 1): only (width - 4, height - 1) and
    // (width - 2, height - 1) are in the view.
    {"BitmapClippedAtTheFarCorner",
     [](Canvas &c) { c.bitmap(c.width() - 4, c.height() - 1, kMask, R); },
     {{{{3, 0, R}, {1, 0, R}},
       {{0, 118, R}, {0, 120, R}},
       {{246, 121, R}, {248, 121, R}},
       {{249, 3, R}, {249, 1, R}}}}},
    // x -3..1, y -3..0: only (0, 0) and (1, 0) are in the view.
    {"FillRectClippedAtTheTopLeft",
     [](Canvas &c) {
         c.fillRect({-3, -3, 5, 4}, B);
     },
     {{{{249, 121, B}, {248, 121, B}},
       {{249, 0, B}, {249, 1, B}},
       {{0, 0, B}, {1, 0, B}},
       {{0, 121, B}, {0, 120, B}}}}},
    // The clip rectangle is in view pixels: (2..3, 1) of the row drawn along y = 1.
    {"ClipRectangleInTheView",
     [](Canvas &c) {
         c.setClip({2, 0, 2, 5});
         c.line(-100, 1, 100, 1, R);
     },
     {{{{247, 120, R}, {246, 120, R}},
       {{248, 2, R}, {248, 3, R}},
       {{2, 1, R}, {3, 1, R}},
       {{1, 119, R}, {1, 118, R}}}}},
};

class TurnedViewCells : public testing::TestWithParam<ViewCase> {};

TEST_P(TurnedViewCells, InkTheHandWorkedCellsInEveryView) {
    const ViewCase &c = GetParam();
    for (std::size_t view = 0; view < kViews.size(); ++view) {
        SCOPED_TRACE(viewName(kViews[view]));
        Canvas canvas(kViews[view]);
        c.draw(canvas);
        EXPECT_EQ(canvas.raw(), rawWith(c.cells[view]));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TurnedViewCells, testing::ValuesIn(kViewCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The view's size and the colour that at() reads back, from the layout above.
TEST(TurnedViews, AreTheSizeOfTheirUnturnedViewsAndReadBackWhatWasDrawn) {
    const Canvas landscape(Orientation::LandscapeFlipped);
    EXPECT_EQ(landscape.bounds(), (Rect{0, 0, 250, 122}));
    const Canvas portrait(Orientation::PortraitFlipped);
    EXPECT_EQ(portrait.bounds(), (Rect{0, 0, 122, 250}));

    // Plane row 0, column 0 black and plane row 249, column 121 red.
    const Raw raw = rawWith({{0, 0, B}, {249, 121, R}});
    const Canvas flippedLandscape = Canvas::fromRaw(raw, Orientation::LandscapeFlipped);
    EXPECT_EQ(flippedLandscape.at(0, 0), Color::Black);
    EXPECT_EQ(flippedLandscape.at(249, 121), Color::Red);
    EXPECT_EQ(flippedLandscape.at(1, 0), Color::White);
    const Canvas flippedPortrait = Canvas::fromRaw(raw, Orientation::PortraitFlipped);
    EXPECT_EQ(flippedPortrait.at(121, 0), Color::Black);
    EXPECT_EQ(flippedPortrait.at(0, 249), Color::Red);
    EXPECT_EQ(flippedPortrait.at(0, 0), Color::White);
}

// --- Glyphs ----------------------------------------------------------------------------------

// Ink at view (x, y), by the layout written out for each view; nothing outside it.
void inkAt(Raw &raw, Orientation orientation, int x, int y) {
    int row = 0;
    int column = 0;
    int width = 250;
    int height = 122;
    switch (orientation) {
    case Orientation::Landscape:
        row = 249 - x;
        column = 121 - y;
        break;
    case Orientation::LandscapeFlipped:
        row = x;
        column = y;
        break;
    case Orientation::Portrait:
        row = 249 - y;
        column = x;
        std::swap(width, height);
        break;
    case Orientation::PortraitFlipped:
        row = y;
        column = 121 - x;
        std::swap(width, height);
        break;
    }
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const auto byte = static_cast<std::size_t>(row * 16 + column / 8);
    raw[byte] = static_cast<uint8_t>(raw[byte] & ~(0x80 >> column % 8));
}

struct GlyphCase {
    const char *name;
    Orientation orientation;
    int x;
    int y;
    const char *text;
};

void PrintTo(const GlyphCase &c, std::ostream *out) { *out << c.name; }

class TurnedViewGlyphs : public testing::TestWithParam<GlyphCase> {};

// Font16's cells, 11 x 16 from its table, each at the pen; the text is black.
TEST_P(TurnedViewGlyphs, DrawTheFontTableBitsWhereTheViewHasThem) {
    const GlyphCase &c = GetParam();
    const GuiFont &table = Font16;
    const int rowBytes = (table.width + 7) / 8;
    Raw expected(8000, 0xFF);
    const std::string text = c.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const uint8_t *glyph = table.table + (text[i] - 32) * rowBytes * table.height;
        for (int row = 0; row < table.height; ++row) {
            for (int column = 0; column < table.width; ++column) {
                if ((glyph[row * rowBytes + column / 8] & (0x80 >> column % 8)) != 0)
                    inkAt(expected, c.orientation, c.x + static_cast<int>(i) * table.width + column, c.y + row);
            }
        }
    }
    Canvas canvas(c.orientation);
    canvas.text(c.x, c.y, text, Font::builtin(BuiltinFont::Font16), Color::Black);
    EXPECT_EQ(canvas.raw(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TurnedViewGlyphs,
    testing::Values(GlyphCase{"LandscapeFlippedInside", Orientation::LandscapeFlipped, 20, 50, "Rb7"},
                    GlyphCase{"LandscapeFlippedOddColumn", Orientation::LandscapeFlipped, 3, 5, "gq"},
                    GlyphCase{"LandscapeFlippedClippedAtTheFarCorner", Orientation::LandscapeFlipped, 240, 110, "Fj"},
                    GlyphCase{"LandscapeFlippedClippedAtTheTopLeft", Orientation::LandscapeFlipped, -7, -9, "Lp"},
                    GlyphCase{"PortraitFlippedInside", Orientation::PortraitFlipped, 30, 100, "Rb7"},
                    GlyphCase{"PortraitFlippedOddColumn", Orientation::PortraitFlipped, 1, 3, "gq"},
                    GlyphCase{"PortraitFlippedClippedAtTheFarCorner", Orientation::PortraitFlipped, 115, 240, "Fj"},
                    GlyphCase{"PortraitFlippedClippedAtTheTopLeft", Orientation::PortraitFlipped, -5, -9, "Lp"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- A flipped view against its unturned view ------------------------------------------------

// The planes turned half a turn: plane row r, column c to row 249 - r, column 121 - c, the
// padding columns 122..127 kept white.
Raw turnedHalfATurn(const Raw &raw) {
    Raw turned(8000, 0xFF);
    for (std::size_t plane = 0; plane < 2; ++plane) {
        for (int row = 0; row < 250; ++row) {
            for (int column = 0; column < 122; ++column) {
                const std::size_t from = plane * 4000 + static_cast<std::size_t>(row * 16 + column / 8);
                if ((raw[from] & (0x80 >> column % 8)) != 0) continue;
                const int toRow = 249 - row;
                const int toColumn = 121 - column;
                const std::size_t to = plane * 4000 + static_cast<std::size_t>(toRow * 16 + toColumn / 8);
                turned[to] = static_cast<uint8_t>(turned[to] & ~(0x80 >> toColumn % 8));
            }
        }
    }
    return turned;
}

struct DrawingCase {
    const char *name;
    Drawing draw;
};

void PrintTo(const DrawingCase &c, std::ostream *out) { *out << c.name; }

const std::array<Point, 5> kStar{Point{60, 5}, Point{90, 100}, Point{10, 40}, Point{110, 40}, Point{30, 100}};

const DrawingCase kDrawingCases[] = {
    {"ThickLines",
     [](Canvas &c) {
         c.line(3, 7, 90, 60, B, 4);
         c.line(100, 2, 20, 110, R, 5);
     }},
    {"RoundRects",
     [](Canvas &c) {
         c.roundRect({5, 9, 70, 41}, 9, B, 3);
         c.fillRoundRect({50, 60, 33, 30}, 6, R);
     }},
    {"CirclesAndEllipses",
     [](Canvas &c) {
         c.circle(40, 40, 25, B, 2);
         c.fillEllipse(80, 90, 30, 11, R);
         c.ellipse(60, 60, 7, 40, B);
     }},
    {"Arc", [](Canvas &c) { c.arc(60, 60, 40, 20, 250, R, 6); }},
    {"Polygons",
     [](Canvas &c) {
         c.fillPolygon(kStar, B, epd::FillRule::EvenOdd);
         c.polygon(kStar, R, 2);
         c.fillTriangle({0, 0}, {17, 3}, {5, 30}, R);
     }},
    {"TextInABox",
     [](Canvas &c) {
         c.textBox({4, 6, 110, 100}, "Turned half a turn, the text reads upside down.",
                   Font::builtin(BuiltinFont::Font12), B);
         c.text(7, 110, "red", Font::builtin(BuiltinFont::Font20), R, B);
     }},
    {"DrawnFromAnotherView",
     [](Canvas &c) {
         Canvas source(Orientation::Portrait);
         source.fillCircle(20, 30, 15, R);
         source.fillRect({0, 0, 8, 8}, B);
         c.draw(source, {0, 0, 40, 50}, 9, 11);
         c.draw(source, {0, 0, 40, 50}, 60, 30, Color::White);
     }},
};

class FlippedAgainstUnturned : public testing::TestWithParam<DrawingCase> {};

TEST_P(FlippedAgainstUnturned, HoldsTheUnturnedPlanesTurnedHalfATurn) {
    const DrawingCase &c = GetParam();
    for (const auto &[unturned, turned] : {std::pair{Orientation::Landscape, Orientation::LandscapeFlipped},
                                           std::pair{Orientation::Portrait, Orientation::PortraitFlipped}}) {
        SCOPED_TRACE(viewName(turned));
        Canvas base(unturned);
        c.draw(base);
        Canvas flipped(turned);
        c.draw(flipped);
        ASSERT_NE(base.raw(), Canvas(unturned).raw()) << "the drawing must ink something";
        EXPECT_EQ(flipped.raw(), turnedHalfATurn(base.raw()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FlippedAgainstUnturned, testing::ValuesIn(kDrawingCases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Clipping --------------------------------------------------------------------------------

struct ClipCase {
    const char *name;
    Drawing draw;
};

void PrintTo(const ClipCase &c, std::ostream *out) { *out << c.name; }

const std::array<Point, 4> kFarPolygon{Point{INT_MIN, INT_MIN}, Point{INT_MAX, INT_MIN}, Point{INT_MAX, INT_MAX},
                                       Point{INT_MIN, INT_MAX}};

// Drawings whose every pixel lies outside the view, or that reach it only from the int range's ends.
const ClipCase kOutsideCases[] = {
    {"PixelsPastEveryEdge",
     [](Canvas &c) {
         for (const auto &[x, y] : {std::pair{-1, 0},
                                    {0, -1},
                                    {c.width(), 0},
                                    {0, c.height()},
                                    {INT_MIN, INT_MIN},
                                    {INT_MAX, INT_MAX},
                                    {INT_MIN, 5},
                                    {5, INT_MAX}})
             c.pixel(x, y, B);
     }},
    {"LinesBesideTheView",
     [](Canvas &c) {
         c.line(INT_MIN, -1, INT_MAX, -1, B);
         c.line(c.width() + 3, INT_MIN, c.width() + 3, INT_MAX, R, 7);
         c.line(INT_MIN, INT_MIN, -1, INT_MAX, B, 2);
     }},
    {"RectsBesideTheView",
     [](Canvas &c) {
         c.fillRect({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, B);
         c.fillRect({c.width(), 0, INT_MAX, INT_MAX}, R);
         c.rect({INT_MIN, 0, INT_MAX, 10}, B, INT_MAX);
         c.fillRoundRect({0, INT_MAX, INT_MAX, INT_MAX}, INT_MAX, R);
     }},
    {"CirclesBesideTheView",
     [](Canvas &c) {
         c.fillCircle(INT_MIN, INT_MIN, INT_MAX, B);
         c.circle(-100, 60, 99, R, INT_MAX);
         c.fillEllipse(INT_MAX, 0, INT_MAX - 260, 0, B);
         c.arc(INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, R, INT_MAX);
     }},
    {"MasksAndTextBesideTheView",
     [](Canvas &c) {
         c.bitmap(INT_MIN, INT_MIN, kMask, B);
         c.bitmap(INT_MAX, 0, kMask, R);
         c.bitmap(-10, c.height(), kMask, B);
         c.text(INT_MAX, INT_MAX, "far", Font::builtin(BuiltinFont::Font12), B);
         c.text(INT_MIN, 0, "far", Font::builtin(BuiltinFont::Font12), R, B);
     }},
    {"AClipRectangleOutsideTheView",
     [](Canvas &c) {
         c.setClip({INT_MIN, INT_MIN, INT_MAX, INT_MAX});
         c.fillRect(c.bounds(), B);
         c.fillPolygon(kFarPolygon, R);
         c.text(0, 0, "hidden", Font::builtin(BuiltinFont::Font16), B);
         Canvas black(Orientation::Landscape);
         black.clear(B);
         c.draw(black, black.bounds(), 0, 0);
     }},
    {"DrawnFromBesideTheSource",
     [](Canvas &c) {
         Canvas black(Orientation::Portrait);
         black.clear(B);
         c.draw(black, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0);
         c.draw(black, black.bounds(), INT_MIN, INT_MAX);
         c.draw(black, {INT_MAX, 0, INT_MAX, INT_MAX}, 0, 0);
     }},
};

class FlippedViewsClip : public testing::TestWithParam<ClipCase> {};

TEST_P(FlippedViewsClip, WriteNothingOutsideTheView) {
    const ClipCase &c = GetParam();
    for (const Orientation view : {Orientation::LandscapeFlipped, Orientation::PortraitFlipped}) {
        SCOPED_TRACE(viewName(view));
        Canvas canvas(view);
        c.draw(canvas);
        EXPECT_EQ(canvas.raw(), Canvas(view).raw());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FlippedViewsClip, testing::ValuesIn(kOutsideCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Shapes from the int range's ends that cover the whole view fill it all: nothing wraps.
TEST(FlippedViewsReach, TheViewFromTheIntRangesEnds) {
    for (const Orientation view : {Orientation::LandscapeFlipped, Orientation::PortraitFlipped}) {
        SCOPED_TRACE(viewName(view));
        Canvas filled(view);
        filled.clear(Color::Black);
        const std::vector<Drawing> covering{
            [](Canvas &c) {
                c.fillRect({-5, -5, INT_MAX, INT_MAX}, B);
            },
            [](Canvas &c) { c.fillPolygon(kFarPolygon, B); },
            [](Canvas &c) { c.line(INT_MIN / 2, 60, INT_MAX / 2, 60, B, INT_MAX); },
            [](Canvas &c) { c.fillCircle(60, 60, INT_MAX, B); },
            [](Canvas &c) { c.fillEllipse(INT_MIN / 4, 60, INT_MAX, INT_MAX, B); },
        };
        for (std::size_t i = 0; i < covering.size(); ++i) {
            SCOPED_TRACE(i);
            Canvas canvas(view);
            covering[i](canvas);
            EXPECT_EQ(canvas.raw(), filled.raw());
        }
        // The one pixel of the far corner, from a rectangle as wide and high as the int range allows:
        // landscape (249, 121) is row 249, column 121; portrait (121, 249) row 249, column 0.
        Canvas corner(view);
        corner.fillRect({corner.width() - 1, corner.height() - 1, INT_MAX, INT_MAX}, R);
        EXPECT_EQ(corner.raw(), rawWith({{249, view == Orientation::LandscapeFlipped ? 121 : 0, R}}));
    }
}

}  // namespace

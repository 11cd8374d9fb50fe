// Runs along the plane rows (one bit a row), blocks across the words of a row, and the clip
// rectangle's edges there, in every view and colour. The cases are placed in plane rows and
// columns, so that each lies on the same bits in every view; the planes expected are worked out
// pixel by pixel from the layout alone: landscape (x, y) is plane row 249 - x, column 121 - y;
// portrait row 249 - y, column x; landscape turned row x, column y; portrait turned row y, column
// 121 - x; column k is bit 7 - k % 8 of byte k / 8, 0 bits ink.
#include "epd2in13/canvas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>

namespace epd {
namespace {

// The raw form of the default model's canvas: 8000 bytes, the black plane, then the red plane.
using Raw = std::vector<uint8_t>;

struct Spot {
    int row;
    int column;
};

Spot planeSpot(Orientation view, int x, int y) {
    switch (view) {
    case Orientation::Landscape: return {249 - x, 121 - y};
    case Orientation::Portrait: return {249 - y, x};
    case Orientation::LandscapeFlipped: return {x, y};
    case Orientation::PortraitFlipped: return {y, 121 - x};
    }
    return {};
}

Point viewPoint(Orientation view, const Spot &spot) {
    switch (view) {
    case Orientation::Landscape: return {249 - spot.row, 121 - spot.column};
    case Orientation::Portrait: return {spot.column, 249 - spot.row};
    case Orientation::LandscapeFlipped: return {spot.row, spot.column};
    case Orientation::PortraitFlipped: return {121 - spot.column, spot.row};
    }
    return {};
}

// The view rectangle with these two plane spots at opposite corners.
Rect viewRect(Orientation view, const Spot &a, const Spot &b) {
    const Point p = viewPoint(view, a);
    const Point q = viewPoint(view, b);
    return {std::min(p.x, q.x), std::min(p.y, q.y), std::abs(p.x - q.x) + 1, std::abs(p.y - q.y) + 1};
}

bool holds(const Rect &r, int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

int64_t floorOf(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

// One pixel on each step along the longer axis: the one nearest the ideal line, a half going to
// the larger coordinate, so floor(ideal + 1/2).
bool onLine(Point a, Point b, int x, int y) {
    if (std::abs(b.y - a.y) > std::abs(b.x - a.x)) return onLine({a.y, a.x}, {b.y, b.x}, y, x);
    if (b.x < a.x) std::swap(a, b);
    if (x < a.x || x > b.x) return false;
    const int64_t run = b.x - a.x;
    if (run == 0) return y == a.y;
    return y == a.y + floorOf(2 * int64_t{b.y - a.y} * (x - a.x) + run, 2 * run);
}

enum class Shape : uint8_t { Line, Outline, Fill };

struct RunCase {
    const char *name;
    Shape shape;
    Spot from;  // a line's ends, or a rectangle's opposite corners
    Spot to;
    Spot clipFrom = {0, 0};  // the clip rectangle's opposite corners
    Spot clipTo = {249, 121};
};

const RunCase kRuns[] = {
    {"AlongTheFirstColumn", Shape::Line, {0, 0}, {249, 0}},
    {"AlongTheLastColumnOfAByte", Shape::Line, {0, 7}, {249, 7}},
    {"AlongTheFirstColumnOfAByte", Shape::Line, {249, 8}, {0, 8}},
    {"AlongTheLastColumnOfAWord", Shape::Line, {0, 63}, {249, 63}},
    {"AlongTheFirstColumnOfAWord", Shape::Line, {0, 64}, {249, 64}},
    {"AlongTheLastColumn", Shape::Line, {249, 121}, {0, 121}},
    {"ShortRunAtAWordsEnd", Shape::Line, {100, 63}, {104, 63}},
    {"DotAtAWordsStart", Shape::Line, {7, 64}, {7, 64}},
    {"AcrossAWholeRow", Shape::Line, {10, 0}, {10, 121}},
    {"AcrossTheWordsMeeting", Shape::Line, {30, 60}, {30, 67}},
    {"SlantAlongTheRowsOverTheWords", Shape::Line, {0, 50}, {249, 80}},
    {"SlantAcrossTheRowsOverTheWords", Shape::Line, {100, 0}, {130, 121}},
    {"SlantAlongTheRowsThroughHalfPixels", Shape::Line, {0, 58}, {240, 66}},
    {"SlantAcrossTheRowsThroughHalfPixels", Shape::Line, {104, 121}, {100, 1}},
    {"DiagonalOfThePlane", Shape::Line, {249, 0}, {0, 121}},
    {"BlockOverTheWords", Shape::Fill, {20, 60}, {40, 70}},
    {"OutlineOnBothSidesOfTheWordsMeeting", Shape::Outline, {5, 63}, {200, 64}},
    {"OutlineFromAByteToAWordEdge", Shape::Outline, {3, 8}, {246, 63}},
    {"OutlineOfThePlane", Shape::Outline, {0, 0}, {249, 121}},
    {"ClippedAtAWordsEnd", Shape::Line, {0, 63}, {249, 63}, {100, 60}, {149, 63}},
    {"ClippedJustBeforeAWord", Shape::Line, {0, 64}, {249, 64}, {100, 60}, {149, 63}},
    {"SlantClippedAtAWordsStart", Shape::Line, {0, 40}, {249, 90}, {0, 64}, {249, 121}},
    {"SlantClippedToAFewRows", Shape::Line, {0, 40}, {249, 90}, {120, 0}, {124, 121}},
    {"FillClippedToTwoBytes", Shape::Fill, {0, 0}, {249, 121}, {0, 7}, {249, 8}},
    {"OutlineClippedToAWord", Shape::Outline, {0, 0}, {249, 121}, {0, 0}, {124, 63}},
    {"OutlineClippedToItsFirstRow", Shape::Outline, {10, 10}, {200, 100}, {10, 0}, {10, 121}},
};

void PrintTo(const RunCase &c, std::ostream *out) { *out << c.name; }

class Runs : public testing::TestWithParam<std::tuple<RunCase, Orientation, Color>> {};

TEST_P(Runs, WriteExactlyTheirBitsWithinTheClip) {
    const auto &[c, view, color] = GetParam();
    // Every bit starts the other way round from what the colour writes, padding included, so
    // that any stray write shows.
    const bool blackOne = color != Color::Black;
    const bool redOne = color != Color::Red;
    Raw before(8000);
    std::fill(before.begin(), before.begin() + 4000, blackOne ? 0x00 : 0xFF);
    std::fill(before.begin() + 4000, before.end(), redOne ? 0x00 : 0xFF);
    Canvas canvas = Canvas::fromRaw(before, view);
    const Rect clip = viewRect(view, c.clipFrom, c.clipTo);
    canvas.setClip(clip);
    const Point a = viewPoint(view, c.from);
    const Point b = viewPoint(view, c.to);
    const Rect box = viewRect(view, c.from, c.to);
    switch (c.shape) {
    case Shape::Line: canvas.line(a.x, a.y, b.x, b.y, color); break;
    case Shape::Outline: canvas.rect(box, color); break;
    case Shape::Fill: canvas.fillRect(box, color); break;
    }

    Raw expected = before;
    const Rect hole{box.x + 1, box.y + 1, box.width - 2, box.height - 2};
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const bool covered = c.shape == Shape::Line      ? onLine(a, b, x, y)
                                 : c.shape == Shape::Outline ? holds(box, x, y) && !holds(hole, x, y)
                                                             : holds(box, x, y);
            if (!covered || !holds(clip, x, y)) continue;
            const Spot spot = planeSpot(view, x, y);
            const auto byte = static_cast<std::size_t>(spot.row * 16 + spot.column / 8);
            const auto bit = static_cast<uint8_t>(0x80 >> spot.column % 8);
            expected[byte] = static_cast<uint8_t>(blackOne ? expected[byte] | bit : expected[byte] & ~bit);
            expected[4000 + byte] =
                static_cast<uint8_t>(redOne ? expected[4000 + byte] | bit : expected[4000 + byte] & ~bit);
        }
    }
    const Raw actual = canvas.raw();
    std::ostringstream differences;
    int wrong = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i] && ++wrong <= 8)
            differences << (i < 4000 ? " black" : " red") << " row " << i % 4000 / 16 << " byte " << i % 16 << ": 0x"
                        << std::hex << int{actual[i]} << " not 0x" << int{expected[i]} << std::dec << ';';
    }
    EXPECT_EQ(wrong, 0) << differences.str();
}

std::string viewName(Orientation view) {
    switch (view) {
    case Orientation::Landscape: return "Landscape";
    case Orientation::Portrait: return "Portrait";
    case Orientation::LandscapeFlipped: return "LandscapeFlipped";
    case Orientation::PortraitFlipped: return "PortraitFlipped";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Table, Runs,
                         testing::Combine(testing::ValuesIn(kRuns),
                                          testing::Values(Orientation::Landscape, Orientation::Portrait,
                                                          Orientation::LandscapeFlipped, Orientation::PortraitFlipped),
                                          testing::Values(Color::Black, Color::Red, Color::White)),
                         [](const auto &info) {
                             const Color color = std::get<2>(info.param);
                             return std::get<0>(info.param).name + viewName(std::get<1>(info.param)) +
                                    (color == Color::Black ? "Black"
                                     : color == Color::Red ? "Red"
                                                           : "White");
                         });

}  // namespace
}  // namespace epd

// Whole canvases worked out pixel by pixel, for the shape and clip tests: a picture is a colour for
// every view pixel, turned into plane bytes from the panel's layout alone (landscape pixel (x, y)
// is plane row 249 - x, column 121 - y; portrait pixel (x, y) row 249 - y, column x; column k is
// bit 7 - k % 8 of byte k / 8; a 0 bit is ink).
#pragma once

#include "epd2in13/canvas.hpp"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace epd::test {

constexpr Orientation kLandscape = Orientation::Landscape;
constexpr Orientation kPortrait = Orientation::Portrait;
constexpr int lo = INT_MIN;
constexpr int hi = INT_MAX;

inline std::string nameOf(Orientation orientation) { return orientation == kLandscape ? "Landscape" : "Portrait"; }

// Test names and failures show a case's name, not its bytes (brought in with using test::PrintTo).
template <class Case>
requires requires(const Case &c, std::ostream &out) { out << c.name; }
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

using ViewPicture = std::function<Color(int x, int y)>;
// The raw form of the default model's canvas: 8000 bytes, the black plane, then the red plane.
using RawPlanes = std::vector<uint8_t>;

inline const char *colorName(Color color) {
    return color == Color::White ? "white" : color == Color::Black ? "black" : "red";
}

// The planes of the picture, with every padding bit 0 so that a stray write of any colour shows.
inline RawPlanes planesOf(Orientation orientation, const ViewPicture &picture) {
    RawPlanes raw(8000);
    const bool landscape = orientation == Orientation::Landscape;
    const int width = landscape ? 250 : 122;
    const int height = landscape ? 122 : 250;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int row = landscape ? 249 - x : 249 - y;
            const int column = landscape ? 121 - y : x;
            const auto index = static_cast<std::size_t>(row * 16 + column / 8);
            const auto bit = static_cast<uint8_t>(0x80 >> (column % 8));
            const Color color = picture(x, y);
            if (color != Color::Black) raw[index] |= bit;
            if (color != Color::Red) raw[4000 + index] |= bit;
        }
    }
    return raw;
}

// A canvas showing the picture, padding bits 0.
inline Canvas canvasOf(Orientation orientation, const ViewPicture &picture) {
    return Canvas::fromRaw(planesOf(orientation, picture), orientation);
}

inline Canvas blankCanvas(Orientation orientation) {
    return canvasOf(orientation, [](int, int) { return Color::White; });
}

// Every byte of both planes against the picture; the first differing view pixels are named.
inline testing::AssertionResult showsPicture(const Canvas &canvas, const ViewPicture &picture) {
    const RawPlanes expected = planesOf(canvas.orientation(), picture);
    if (canvas.raw() == expected) return testing::AssertionSuccess();
    std::ostringstream out;
    int wrong = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.at(x, y) == picture(x, y)) continue;
            if (++wrong <= 10)
                out << " (" << x << ", " << y << ") " << colorName(canvas.at(x, y)) << " not "
                    << colorName(picture(x, y)) << ';';
        }
    }
    return testing::AssertionFailure() << wrong << " pixels differ (or the padding, if none):" << out.str();
}

// Rows of characters with their top-left corner at (x0, y0): '#' black, 'r' red, 'w' white, and
// anything else the colour of `under`.
inline ViewPicture drawnAt(int x0, int y0, std::vector<std::string_view> rows, ViewPicture under) {
    return [=](int x, int y) {
        const int64_t row = int64_t{y} - y0;
        const int64_t column = int64_t{x} - x0;
        if (row >= 0 && row < static_cast<int64_t>(rows.size()) && column >= 0 &&
            column < static_cast<int64_t>(rows[static_cast<std::size_t>(row)].size())) {
            switch (rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]) {
            case '#': return Color::Black;
            case 'r': return Color::Red;
            case 'w': return Color::White;
            default: break;
            }
        }
        return under(x, y);
    };
}

inline Color white(int, int) { return Color::White; }

}  // namespace epd::test

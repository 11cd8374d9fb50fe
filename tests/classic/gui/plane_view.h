// Reading the canvas planes back as sets of view pixels, on the show's canvas: planes of 122 x 250
// pixels seen rotated by 270 and mirrored in X, so that view (x, y) is plane pixel (121 - y, 249 - x).
#pragma once

#include "epd_gui.h"

#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

namespace epd::test {

using Pixel = std::pair<int, int>;  // view x, view y
using Pixels = std::set<Pixel>;
using Plane = std::array<uint8_t, GUI_PLANE_BYTES>;

constexpr int kViewWidth = 250;
constexpr int kViewHeight = 122;

// Byte offset and bit of view pixel (x, y) in a plane.
constexpr std::pair<int, uint8_t> planeBit(int x, int y) {
    const int X = 121 - y;
    const int Y = 249 - x;
    return {X / 8 + Y * 16, static_cast<uint8_t>(0x80 >> (X % 8))};
}

// Sets up the show's canvas with both planes white.
void showCanvas();

// The 4000 bytes of a plane.
Plane copyOf(const uint8_t *plane);

// View pixels whose bit is 0 (ink) in the plane.
Pixels inkOf(const uint8_t *plane);

// A white plane with ink at the given view pixels.
Plane planeWith(const Pixels &ink);

// Every pixel of the rectangle x0 <= x <= x1, y0 <= y <= y1.
Pixels box(int x0, int y0, int x1, int y1);

// Ink of glyph c of the font with its cell at view (x, y), read from the font table and clipped
// to the view.
Pixels glyphInk(const GuiFont &font, uint8_t c, int x, int y);

// Ink of a string's glyphs side by side from (x, y), one cell each, with no wrapping.
Pixels textInk(const GuiFont &font, std::string_view text, int x, int y);

}  // namespace epd::test

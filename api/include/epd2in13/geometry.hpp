// Colours, orientations and rectangles shared by the canvas, the text functions and the panel.
#pragma once

#include <cstdint>

namespace epd {

// The three colours the panel shows. Each means what it says on every drawing call: black over
// red shows black, red over black shows red, and white clears both.
enum class Color : uint8_t { White, Black, Red };

// How a canvas is seen. Landscape is 250 wide and 122 high; portrait, 122 wide and 250 high, is
// the landscape view turned a quarter turn clockwise (the landscape's left edge is its top edge).
enum class Orientation : uint8_t { Landscape, Portrait };

// A rectangle of view pixels: x <= column < x + width, y <= row < y + height. Any int is allowed;
// edges past the int range are taken as they are, without wrapping.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const Rect &) const = default;
};

}  // namespace epd

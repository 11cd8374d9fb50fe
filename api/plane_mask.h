// Masks in plane order, and the canvas's planes, for the library's own drawing code (not installed).
//
// A view mask is drawn fastest when it is first turned into plane order: one run of bits per
// plane row ("lane"), so that drawing is byte-wise shifts into the plane rows. Glyph caches keep
// their masks in this form.
#pragma once

#include "epd2in13/canvas.hpp"

#include <cstdint>
#include <vector>

namespace epd::detail {

// A width x height view mask in plane order for one orientation.
// Lane i covers one plane row, bit j (most significant bit first, `stride` bytes a lane) one plane
// column:
//   Landscape: lane i is view column x + i (plane row 249 - x - i); bit j is view row
//              y + height - 1 - j (plane column 121 - y - height + 1 + j).
//   Portrait:  lane i is view row y + i (plane row 249 - y - i); bit j is view column x + j
//              (plane column x + j).
// where (x, y) is the view position of the mask's top-left corner when drawn.
struct PlaneMask {
    int width = 0;
    int height = 0;
    int lanes = 0;
    int bits = 0;
    int stride = 0;
    std::vector<uint8_t> data;
};

PlaneMask toPlaneMask(const Bitmap &mask, Orientation orientation);

struct CanvasAccess {
    static Canvas::Plane &black(Canvas &canvas) { return canvas.black_; }
    static Canvas::Plane &red(Canvas &canvas) { return canvas.red_; }
    // Draws the mask's 1 bits in one colour with its top-left corner at view (x, y), clipped.
    // mask must have been made for canvas.orientation().
    static void drawMask(Canvas &canvas, int x, int y, const PlaneMask &mask, Color color);
};

}  // namespace epd::detail

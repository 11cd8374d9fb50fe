// Masks in plane order, and the canvas's planes, for the library's own drawing code (not installed).
//
// A view mask is drawn fastest when it is first turned into plane order: one run of bits per
// plane row ("lane"), so that drawing is byte-wise shifts into the plane rows. Glyph caches keep
// their masks in this form.
#pragma once

#include "epd2in13/canvas.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace epd::detail {

// Where the view pixels lie in the planes of a model's panel of G gate lines and S sources. u is
// the view coordinate along which the plane rows run (x in the landscape views, y in the portrait
// ones; G values), v the one across them (S values):
//   Landscape:        plane row G-1 - x, column S-1 - y
//   Portrait:         plane row G-1 - y, column x
//   LandscapeFlipped: plane row x, column y
//   PortraitFlipped:  plane row y, column S-1 - x
struct PlaneMap {
    bool alongX;           // u is x
    bool rowsAscend;       // plane row u, not G-1 - u
    bool columnsMirrored;  // plane column S-1 - v, not v
    int64_t lastRow;       // G-1
    int64_t lastColumn;    // S-1

    // Each is its own inverse: the lane of plane row r is row(r), and the same across.
    constexpr int64_t row(int64_t u) const { return rowsAscend ? u : lastRow - u; }
    constexpr int64_t column(int64_t v) const { return columnsMirrored ? lastColumn - v : v; }
};

constexpr PlaneMap planeMap(Orientation orientation, const PanelModel &model) {
    const bool landscape = isLandscape(orientation);
    const bool turned = isFlipped(orientation);
    return {landscape, turned, landscape != turned, model.gates - 1, model.sources - 1};
}

// Plane rows and columns, both ends included.
struct PlaneBox {
    int64_t firstRow;
    int64_t lastRow;
    int64_t firstColumn;
    int64_t lastColumn;
};

// The plane rows and columns of lanes u0..u1, across v0..v1 (u0 <= u1, v0 <= v1).
constexpr PlaneBox laneBox(const PlaneMap &map, int64_t u0, int64_t u1, int64_t v0, int64_t v1) {
    // A mirrored end is the other end's image.
    return {map.row(map.rowsAscend ? u0 : u1), map.row(map.rowsAscend ? u1 : u0),
            map.column(map.columnsMirrored ? v1 : v0), map.column(map.columnsMirrored ? v0 : v1)};
}

// The plane rows and columns of the view pixels x0..x1, y0..y1 (x0 <= x1, y0 <= y1).
constexpr PlaneBox planeBox(const PlaneMap &map, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    return map.alongX ? laneBox(map, x0, x1, y0, y1) : laneBox(map, y0, y1, x0, x1);
}

// A width x height view mask in plane order for Landscape or Portrait; a flipped view draws the
// mask of its unturned view (made with the same call), half a turn round.
// Lane i covers one plane row, bit j (most significant bit first, `stride` bytes a lane) one plane
// column (G gate lines, S sources, as PlaneMap's):
//   Landscape: lane i is view column x + i (plane row G-1 - x - i); bit j is view row
//              y + height - 1 - j (plane column S-1 - y - height + 1 + j).
//   Portrait:  lane i is view row y + i (plane row G-1 - y - i); bit j is view column x + j
//              (plane column x + j).
// where (x, y) is the view position of the mask's top-left corner when drawn. In LandscapeFlipped
// lane i is then plane row x + i and bit j plane column y + height - 1 - j; in PortraitFlipped
// lane i is plane row y + i and bit j plane column S-1 - x - j.
struct PlaneMask {
    int width = 0;
    int height = 0;
    int lanes = 0;
    int bits = 0;
    int stride = 0;
    std::vector<uint8_t> data;
};

// The bytes of one row of the bitmap, with stride 0 taken as whole bytes of the width.
inline std::size_t rowBytes(const Bitmap &mask) {
    return mask.stride != 0 ? mask.stride : (static_cast<std::size_t>(mask.width) + 7) / 8;
}

// A mask that draws nothing (no lanes) where the bitmap draws nothing: an empty size, a stride
// shorter than a row, or fewer bytes than stride * height. A flipped orientation gives the mask of
// its unturned view.
PlaneMask toPlaneMask(const Bitmap &mask, Orientation orientation);
// Only the columns and rows of window (in the mask's own pixels, and within it); the result is
// drawn with its top-left corner where the window's corner lands.
PlaneMask toPlaneMask(const Bitmap &mask, Orientation orientation, const Rect &window);

struct CanvasAccess {
    static std::span<uint8_t> black(Canvas &canvas) {
        return std::span(canvas.planes_).first(canvas.model_->planeBytes());
    }
    static std::span<uint8_t> red(Canvas &canvas) {
        return std::span(canvas.planes_).subspan(canvas.model_->planeBytes());
    }
    // Where the canvas's view pixels lie in its planes.
    static PlaneMap map(const Canvas &canvas) { return planeMap(canvas.orientation(), canvas.model()); }
    // Draws the mask's 1 bits in one colour with its top-left corner at view (x, y), clipped to
    // the canvas's clip rectangle.
    // mask must have been made for canvas.orientation() (or its unturned view).
    static void drawMask(Canvas &canvas, int x, int y, const PlaneMask &mask, Color color);
};

// What one colour writes into the two planes: black is a 0 bit in the black plane and a 1 in the
// red one, red the other way round, white a 1 in both. Chosen once outside a loop (withInk), it
// makes each byte or word one read-modify-write of each plane.
template <bool BlackInk, bool RedInk>
struct Ink {
    template <class Bits>
    static void paint(uint8_t *black, uint8_t *red, Bits mask) {
        apply<BlackInk>(black, mask);
        apply<RedInk>(red, mask);
    }

private:
    // The bits of mask at `at`, in memory order: cleared by ink, set otherwise.
    template <bool Clear, class Bits>
    static void apply(uint8_t *at, Bits mask) {
        Bits value;
        std::memcpy(&value, at, sizeof value);
        value = static_cast<Bits>(Clear ? value & ~mask : value | mask);
        std::memcpy(at, &value, sizeof value);
    }
};

// Calls paint with the Ink of the colour.
template <class Paint>
void withInk(Color color, Paint &&paint) {
    if (color == Color::Black) {
        paint(Ink<true, false>{});
    } else if (color == Color::Red) {
        paint(Ink<false, true>{});
    } else {
        paint(Ink<false, false>{});
    }
}

// Writes one colour into both planes of a canvas.
class PlanePen {
public:
    PlanePen(Canvas &canvas, Color color);

    // Sets the bits of mask in byte `byte` of plane row `row`.
    void bits(int row, int byte, uint8_t mask) const {
        const auto index = static_cast<std::size_t>(row) * rowBytes_ + static_cast<std::size_t>(byte);
        black_[index] = static_cast<uint8_t>((black_[index] & ~mask) | (blackFill_ & mask));
        red_[index] = static_cast<uint8_t>((red_[index] & ~mask) | (redFill_ & mask));
    }
    // Plane columns first..last in rows firstRow..lastRow, within the planes' sources and rows.
    // Painted a 64-bit word of each plane at a time, so that a run along the lanes costs one word
    // of each plane per row.
    void block(int firstRow, int lastRow, int first, int last) const;

private:
    uint8_t *black_;
    uint8_t *red_;
    std::size_t rowBytes_;
    Color color_;
    uint8_t blackFill_;  // 0x00 for ink, 0xFF otherwise
    uint8_t redFill_;
};

}  // namespace epd::detail

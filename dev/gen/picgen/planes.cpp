/*
 * Converts canvases to the packed bytes of planes and windows, and back. Packing starts with every
 * bit at 1 and clears those of the ink, so unused bits stay 1. Painting tests the same bits, and
 * both directions must keep the same bit order.
 */
#include "planes.h"

namespace picgen {

namespace {

bool bitIsInk(const uint8_t *bytes, int pixel) { return ((bytes[pixel / 8] >> (7 - pixel % 8)) & 1) == 0; }

// The leftmost pixel is the highest bit: pixel 10 is in byte 1 under the mask 0x20.
void clearBit(uint8_t *bytes, int pixel) { bytes[pixel / 8] &= static_cast<uint8_t>(~(0x80 >> (pixel % 8))); }

}  // namespace

FramePlane packPlane(const Canvas &landscape, Color ink) {
    FramePlane plane;
    plane.fill(0xFF);
    for (int r = 0; r < kLandscapeCols; ++r)
        for (int p = 0; p < kLandscapeRows; ++p)
            if (landscape.at(r, p) == ink) clearBit(&plane[static_cast<std::size_t>(r) * kPlaneRowBytes], p);
    return plane;
}

WindowImage packWindow(const Canvas &cell) {
    WindowImage window;
    window.fill(0xFF);
    for (int r = 0; r < kCellCols; ++r)
        for (int k = 0; k < kCellRows; ++k)
            if (cell.at(r, k) == Color::Black) clearBit(&window[static_cast<std::size_t>(r) * kWindowRowBytes], k);
    return window;
}

// Pixels without ink are left alone, so a second plane can be painted over the first.
void paintPlane(Canvas &landscape, const FramePlane &plane, Color ink) {
    for (int r = 0; r < kLandscapeCols; ++r)
        for (int p = 0; p < kLandscapeRows; ++p)
            if (bitIsInk(&plane[static_cast<std::size_t>(r) * kPlaneRowBytes], p)) landscape.set(r, p, ink);
}

// Unlike paintPlane, this writes white pixels too, so the cell replaces whatever was beneath it.
void paintWindow(Canvas &landscape, const uint8_t *window, int firstCol) {
    for (int r = 0; r < kCellCols; ++r)
        for (int k = 0; k < kCellRows; ++k)
            landscape.set(firstCol + r, kWindowTopRow + k,
                          bitIsInk(window + static_cast<std::size_t>(r) * kWindowRowBytes, k) ? Color::Black
                                                                                              : Color::White);
}

}  // namespace picgen

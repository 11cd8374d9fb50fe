/*
 * Turns canvas planes into sets of view pixels and back, so that tests can compare drawings by
 * coordinate. A test prepares the canvas, draws, then compares what it reads back with a set built
 * here. Reading and building share planeBit, so both use one mapping in which a 0 bit is ink.
 */
#include "plane_view.h"

#include <algorithm>

namespace epd::test {

void showCanvas() {
    Image_Init(BWimage, 122, 250, 270, 255);
    // RWimage comes last and so stays selected.
    Image_Init(RWimage, 122, 250, 270, 255);
    Gui_Clear(255);
}

Plane copyOf(const uint8_t *plane) {
    Plane copy;
    std::copy_n(plane, copy.size(), copy.begin());
    return copy;
}

// Bits 122 to 127 of each row lie outside the view and are not reported; only a whole-plane
// comparison sees them.
Pixels inkOf(const uint8_t *plane) {
    Pixels ink;
    for (int x = 0; x < kViewWidth; ++x) {
        for (int y = 0; y < kViewHeight; ++y) {
            const auto [offset, bit] = planeBit(x, y);
            if ((plane[offset] & bit) == 0) {
                ink.insert({x, y});
            }
        }
    }
    return ink;
}

// Pixels must lie inside the view, as offsets are not checked.
Plane planeWith(const Pixels &ink) {
    Plane plane;
    plane.fill(0xFF);
    for (const auto &[x, y] : ink) {
        const auto [offset, bit] = planeBit(x, y);
        plane[offset] &= static_cast<uint8_t>(~bit);
    }
    return plane;
}

Pixels box(int x0, int y0, int x1, int y1) {
    Pixels pixels;
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            pixels.insert({x, y});
        }
    }
    return pixels;
}

Pixels glyphInk(const GuiFont &font, uint8_t c, int x, int y) {
    Pixels ink;
    const int rowBytes = (font.width + 7) / 8;
    // Codes below 32 have no glyph.
    const uint8_t *glyph = font.table + (c - 32) * font.height * rowBytes;
    for (int r = 0; r < font.height; ++r) {
        for (int k = 0; k < font.width; ++k) {
            const bool set = (glyph[r * rowBytes + k / 8] & (0x80 >> (k % 8))) != 0;
            if (set && x + k < kViewWidth && y + r < kViewHeight) {
                ink.insert({x + k, y + r});
            }
        }
    }
    return ink;
}

Pixels textInk(const GuiFont &font, std::string_view text, int x, int y) {
    Pixels ink;
    for (const char c : text) {
        ink.merge(glyphInk(font, static_cast<uint8_t>(c), x, y));
        x += font.width;
    }
    return ink;
}

}  // namespace epd::test

/*
 * Draws points, lines, shapes and text into two one-bit planes, BWimage and RWimage, using the
 * size, rotation and mirroring kept in the global Image. Image_Init has to come first, since the
 * drawing limits and the row length come from it. Text breaks down into characters and shapes into
 * points, and both end in Gui_SetPixel, which alone turns, mirrors and clips. Gui_Clear and
 * Gui_DrawBitMap work on whole bytes instead; the latter writes to Image.buffer, while the other
 * drawing goes to the two planes by name.
 */
#include "epd_gui.h"

#include <cstdio>
#include <cstdlib>

GuiImage Image;
uint8_t BWimage[GUI_PLANE_BYTES];
uint8_t RWimage[GUI_PLANE_BYTES];

namespace {

constexpr char kDigits[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// Sign and ten digits of any 32-bit number, and the terminating zero.
constexpr int kNumberChars = 12;

uint32_t Plane_Bytes(void) { return uint32_t{Image.rowBytes} * Image.rows; }

}  // namespace

// A size that needs more than GUI_PLANE_BYTES leaves Image as it was and reports nothing. This
// check keeps the byte index in Gui_SetPixel within the planes.
void Image_Init(uint8_t *image, uint16_t w, uint16_t h, uint16_t rotate, uint16_t color) {
    // Rows are padded to whole bytes: 122 pixels take 15 + 1 = 16.
    const uint16_t rowBytes = w / 8 + (w % 8 != 0 ? 1 : 0);
    if (uint32_t{rowBytes} * h > GUI_PLANE_BYTES) {
        return;
    }
    Image.buffer = image;
    Image.memWidth = w;
    Image.memHeight = h;
    Image.color = color;
    Image.rowBytes = rowBytes;
    Image.rows = h;
    Image.rotate = rotate;
    Image.mirror = GUI_MIRROR_X;
    // width and height are the sides the caller draws in; memWidth and memHeight stay those of the
    // plane.
    if (rotate == 0 || rotate == 180) {
        Image.width = w;
        Image.height = h;
    } else {
        Image.width = h;
        Image.height = w;
    }
}

void Gui_SelectImage(uint8_t *image) { Image.buffer = image; }

// Other angles are ignored. Only the angle changes: width and height keep what Image_Init gave
// them.
void Gui_SetRotate(uint16_t rotate) {
    if (rotate == 0 || rotate == 90 || rotate == 180 || rotate == 270) {
        Image.rotate = rotate;
    }
}

void Gui_SetMirror(uint8_t mirror) {
    if (mirror <= GUI_MIRROR_XY) {
        Image.mirror = mirror;
    }
}

// Rotates first, then mirrors in plane coordinates. On a 128 x 250 plane at 90 degrees with
// GUI_MIRROR_X, (5, 10) turns to X = 117, Y = 5 and mirrors to X = 10; that is byte 10 / 8 + 5 *
// 16 = 81, bit 0x20.
void Gui_SetPixel(uint16_t x, uint16_t y, uint16_t color) {
    if (x > Image.width || y > Image.height) {
        return;
    }
    uint16_t X;
    uint16_t Y;
    switch (Image.rotate) {
    case 0:
        X = x;
        Y = y;
        break;
    case 90:
        X = Image.memWidth - y - 1;
        Y = x;
        break;
    case 180:
        X = Image.memWidth - x - 1;
        Y = Image.memHeight - y - 1;
        break;
    case 270:
        X = y;
        Y = Image.memHeight - x - 1;
        break;
    default:
        return;
    }
    switch (Image.mirror) {
    case GUI_MIRROR_NONE:
        break;
    case GUI_MIRROR_X:
        X = Image.memWidth - X - 1;
        break;
    case GUI_MIRROR_Y:
        Y = Image.memHeight - Y - 1;
        break;
    case GUI_MIRROR_XY:
        X = Image.memWidth - X - 1;
        Y = Image.memHeight - Y - 1;
        break;
    default:
        return;
    }
    // A coordinate that went below zero has wrapped to a large unsigned one, so this test covers
    // both edges. It also drops x == width and y == height, which the first check lets through.
    if (X >= Image.memWidth || Y >= Image.memHeight) {
        return;
    }
    const uint32_t a = X / 8 + uint32_t{Y} * Image.rowBytes;
    const uint8_t bit = 0x80 >> (X % 8);
    // A cleared bit is ink. Black and red each touch only their own plane; any other colour sets
    // the bit in both, which erases either ink.
    if (color == GUI_BLACK) {
        BWimage[a] &= static_cast<uint8_t>(~bit);
    } else if (color == GUI_RED) {
        RWimage[a] &= static_cast<uint8_t>(~bit);
    } else {
        BWimage[a] |= bit;
        RWimage[a] |= bit;
    }
}

// Only the low byte of fill is used, for eight pixels at a time in both planes; 0xFF leaves no
// ink.
void Gui_Clear(uint16_t fill) {
    const uint32_t bytes = Plane_Bytes();
    for (uint32_t a = 0; a < bytes; a++) {
        RWimage[a] = static_cast<uint8_t>(fill);
        BWimage[a] = static_cast<uint8_t>(fill);
    }
}

// x1 and y1 are exclusive, so equal or reversed corners paint nothing.
void Gui_ClearWindows(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color) {
    for (uint16_t y = y0; y < y1; y++) {
        for (uint16_t x = x0; x < x1; x++) {
            Gui_SetPixel(x, y, color);
        }
    }
}

// Copies bytes as they lie, without rotation or mirroring. Both source and the selected buffer
// must hold rowBytes * rows bytes.
void Gui_DrawBitMap(const uint8_t *source) {
    const uint32_t bytes = Plane_Bytes();
    for (uint32_t a = 0; a < bytes; a++) {
        Image.buffer[a] = source[a];
    }
}

// Style 1 paints a square of side 2 * size - 1 starting at x - size: size 2 at x = 10 covers
// columns 8 to 10. Other styles paint size x size from x - 1. Columns or rows below zero wrap and
// are clipped by Gui_SetPixel.
void Gui_Draw_Point(uint16_t x, uint16_t y, uint16_t color, uint32_t size, int32_t style) {
    if (x > Image.width || y > Image.height || size == 0) {
        return;
    }
    if (style == 1) {
        const uint32_t side = 2 * size - 1;
        for (uint32_t i = 0; i < side; i++) {
            for (uint32_t j = 0; j < side; j++) {
                Gui_SetPixel(static_cast<uint16_t>(x + i - size),
                             static_cast<uint16_t>(y + j - size), color);
            }
        }
    } else {
        for (uint32_t i = 0; i < size; i++) {
            for (uint32_t j = 0; j < size; j++) {
                Gui_SetPixel(static_cast<uint16_t>(x + i - 1), static_cast<uint16_t>(y + j - 1),
                             color);
            }
        }
    }
}

// Bresenham's algorithm in integers: err weighs the steps owed in x against those in y, and one
// pass may step both. From (0, 0) to (4, 2) it visits (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
void Gui_Draw_Line(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color,
                   uint32_t width, int32_t style) {
    if ((style != 0 && style != 1) || width == 0) {
        return;
    }
    const int32_t dx = std::abs(int32_t{x1} - int32_t{x0});
    const int32_t dy = std::abs(int32_t{y1} - int32_t{y0});
    const int16_t sx = x0 > x1 ? -1 : 1;
    const int16_t sy = y0 > y1 ? -1 : 1;
    int32_t err = dx - dy;
    uint32_t count = 0;
    uint16_t x = x0;
    uint16_t y = y0;
    for (;;) {
        count++;
        // Style 1 dots the line: only the third, sixth, ninth point and so on are drawn, so the
        // start is skipped.
        if (style == 0 || count % 3 == 0) {
            Gui_Draw_Point(x, y, color, width, 1);
        }
        if (x == x1 && y == y1) {
            return;
        }
        const int32_t e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x = static_cast<uint16_t>(x + sx);
        }
        if (e2 <= dx) {
            err += dx;
            y = static_cast<uint16_t>(y + sy);
        }
    }
}

// A fill stacks horizontal lines from y0 up to but not including y1; the outline does draw a line
// at y1. Corners outside the screen cancel the whole shape.
void Gui_Draw_Rectangle(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color,
                        int32_t filled, uint32_t width) {
    if (x0 > Image.width || y0 > Image.height || x1 > Image.width || y1 > Image.height) {
        return;
    }
    if (filled == 1) {
        for (uint16_t y = y0; y < y1; y++) {
            Gui_Draw_Line(x0, y, x1, y, color, width, 0);
        }
        return;
    }
    Gui_Draw_Line(x0, y0, x1, y0, color, width, 0);
    Gui_Draw_Line(x0, y0, x0, y1, color, width, 0);
    Gui_Draw_Line(x1, y0, x1, y1, color, width, 0);
    Gui_Draw_Line(x0, y1, x1, y1, color, width, 0);
}

namespace {

// The eight reflections of (a, b) about the centre, in drawing order.
void Circle_Octants(uint16_t cx, uint16_t cy, uint16_t a, uint16_t b, uint16_t color,
                    uint32_t width) {
    // A difference below zero wraps on conversion to 16 bits, as 3 - 5 becomes 65534, and
    // Gui_Draw_Point drops it as beyond the width or height.
    Gui_Draw_Point(cx + a, cy + b, color, width, 1);
    Gui_Draw_Point(cx + b, cy + a, color, width, 1);
    Gui_Draw_Point(cx - a, cy + b, color, width, 1);
    Gui_Draw_Point(cx - b, cy + a, color, width, 1);
    Gui_Draw_Point(cx - a, cy - b, color, width, 1);
    Gui_Draw_Point(cx - b, cy - a, color, width, 1);
    Gui_Draw_Point(cx + a, cy - b, color, width, 1);
    Gui_Draw_Point(cx + b, cy - a, color, width, 1);
}

}  // namespace

// Midpoint algorithm over one eighth of the circle, from the top until x meets y; Circle_Octants
// supplies the rest. The sign of d decides whether y shrinks: radius 5 gives (0, 5), (1, 5), (2,
// 5), (3, 4). Radius 0 draws nothing. Filling paints each column from x to y in all eight parts.
void Gui_Draw_Circle(uint16_t cx, uint16_t cy, uint16_t radius, uint16_t color, int32_t filled,
                     uint32_t width) {
    if (cx > Image.width || cy > Image.height) {
        std::puts("ERR:circle center point out of screen area!\r");
        return;
    }
    if (width == 0) {
        return;
    }
    uint16_t x = 0;
    uint16_t y = radius;
    int32_t d = 1 - int32_t{radius};
    while (x < y) {
        if (filled == 0) {
            Circle_Octants(cx, cy, x, y, color, width);
        } else if (filled == 1) {
            // Counted in 32 bits: a 16-bit counter would wrap and never pass a radius of 65535.
            for (uint32_t s = x; s <= y; s++) {
                Circle_Octants(cx, cy, x, static_cast<uint16_t>(s), color, width);
            }
        }
        if (d < 0) {
            d += 2 * int32_t{x} + 3;
        } else {
            d += 2 * (int32_t{x} - int32_t{y}) + 5;
            y--;
        }
        x++;
    }
}

void Gui_Draw_Char(uint16_t x, uint16_t y, uint8_t c, const GuiFont &font, uint16_t background,
                   uint16_t foreground) {
    if (x > Image.width || y > Image.height || c < GUI_FONT_FIRST_CHAR ||
        c > GUI_FONT_LAST_CHAR) {
        return;
    }
    const uint16_t rowBytes = Gui_Font_Row_Bytes(font.width);
    // Glyphs lie back to back in character order, each font.height rows of rowBytes, the leftmost
    // pixel in the top bit.
    const uint8_t *row = font.table + (c - GUI_FONT_FIRST_CHAR) * font.height * rowBytes;
    for (uint16_t r = 0; r < font.height; r++, row += rowBytes) {
        for (uint16_t k = 0; k < font.width; k++) {
            if (row[k / 8] & (0x80 >> (k % 8))) {
                Gui_SetPixel(x + k, y + r, foreground);
            } else if (background != GUI_TRANSPARENT) {
                Gui_SetPixel(x + k, y + r, background);
            }
        }
    }
}

void Gui_Draw_Str(uint16_t x0, uint16_t y0, const char *text, const GuiFont &font,
                  uint16_t background, uint16_t foreground) {
    uint16_t px = x0;
    uint16_t py = y0;
    for (; *text != '\0'; text++) {
        // Wraps before a character that would not fit whole: from x0 = 0 on a width of 250, an
        // 11-wide font puts 22 on a line. A character the font lacks still takes its cell, left
        // unpainted.
        if (px + font.width > Image.width) {
            px = x0;
            py += font.height;
        }
        if (py + font.height > Image.height) {
            py = y0;
            px += font.width;
        }
        Gui_Draw_Char(px, py, static_cast<uint8_t>(*text), font, background, foreground);
        px += font.width;
    }
}

void Gui_Draw_Num(uint16_t x, uint16_t y, int32_t number, const GuiFont &font, uint16_t background,
                  uint16_t foreground) {
    if (x > Image.width || y > Image.height) {
        return;
    }
    // Worked on the magnitude as unsigned, which holds that of the most negative number too.
    uint32_t magnitude = number < 0 ? 0u - static_cast<uint32_t>(number)
                                    : static_cast<uint32_t>(number);
    char reversed[kNumberChars];
    int n = 0;
    // Digits come out lowest first and are turned round below: -205 gives 502, then "-205".
    // Testing at the end lets 0 yield one digit.
    do {
        reversed[n++] = kDigits[magnitude % 10];
        magnitude /= 10;
    } while (magnitude != 0);
    char text[kNumberChars];
    int t = 0;
    if (number < 0) {
        text[t++] = '-';
    }
    while (n > 0) {
        text[t++] = reversed[--n];
    }
    text[t] = '\0';
    Gui_Draw_Str(x, y, text, font, background, foreground);
}

// Cells overlap by a quarter around each colon, so with an opaque background the left-to-right
// order decides what stays visible. For w = 16 the cells start at 0, 16, 28, 40, 56, 68, 80 and
// 96.
void Gui_draw_time(uint16_t x, uint16_t y, const GuiTime &time, const GuiFont &font,
                   uint16_t background, uint16_t foreground) {
    const uint16_t w = font.width;
    // The second remainder keeps the index within the ten digits for values of 100 and more.
    const auto tens = [](uint8_t value) { return kDigits[value / 10 % 10]; };
    const auto units = [](uint8_t value) { return kDigits[value % 10]; };
    Gui_Draw_Char(x, y, tens(time.hour), font, background, foreground);
    Gui_Draw_Char(x + w, y, units(time.hour), font, background, foreground);
    Gui_Draw_Char(x + w + w / 4 + w / 2, y, ':', font, background, foreground);
    Gui_Draw_Char(x + 2 * w + w / 2, y, tens(time.minute), font, background, foreground);
    Gui_Draw_Char(x + 3 * w + w / 2, y, units(time.minute), font, background, foreground);
    Gui_Draw_Char(x + 4 * w + w / 2 - w / 4, y, ':', font, background, foreground);
    Gui_Draw_Char(x + 5 * w, y, tens(time.second), font, background, foreground);
    Gui_Draw_Char(x + 6 * w, y, units(time.second), font, background, foreground);
}

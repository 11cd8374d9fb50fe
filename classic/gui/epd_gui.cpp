#include "epd_gui.h"

#include <cstddef>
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

// 16-bit coordinates repeat after this many; a run this long holds every one of them.
constexpr uint32_t kAllCoordinates = 0x10000;

// The coordinates start, start + 1, ... of one axis, length of them, wrapping past 65535 as the
// drawing arithmetic does. Shapes are painted as rectangles of such runs, clipped to the view, so
// that no loop goes past what can land in it however large the sizes and coordinates.
struct GuiRun {
    uint16_t start;
    uint32_t length;  // at most kAllCoordinates
};

GuiRun Run_Of(uint32_t start, uint32_t length) {
    return {static_cast<uint16_t>(start), length < kAllCoordinates ? length : kAllCoordinates};
}

// The pixels a centred dot of this size covers along one axis: side 2 * size - 1, counted in 32
// bits, from anchor - size.
GuiRun Dot_Run(uint16_t anchor, uint32_t size) { return Run_Of(anchor - size, 2 * size - 1); }

// The run swept by a dot run moved on by up to extent coordinates.
GuiRun Run_Widened(GuiRun run, uint32_t extent) { return Run_Of(run.start, run.length + extent); }

// The part of run that it did not cover before it moved on by shift: at most the whole run.
GuiRun Run_Gain(GuiRun run, int16_t shift) {
    const uint32_t step = static_cast<uint32_t>(shift < 0 ? -int32_t{shift} : int32_t{shift});
    if (step == 0 || run.length == kAllCoordinates) {
        return {run.start, 0};
    }
    if (step >= run.length) {
        return run;
    }
    return shift > 0 ? Run_Of(run.start + run.length - step, step) : Run_Of(run.start, step);
}

// The run's coordinates that are at most limit, as up to two ranges first[i]..last[i]; returns
// how many.
uint32_t Run_Pieces(GuiRun run, uint16_t limit, uint32_t first[2], uint32_t last[2]) {
    if (run.length == 0) {
        return 0;
    }
    if (run.length == kAllCoordinates) {
        first[0] = 0;
        last[0] = limit;
        return 1;
    }
    uint32_t pieces = 0;
    const uint32_t end = uint32_t{run.start} + run.length - 1;
    if (run.start <= limit) {
        first[pieces] = run.start;
        last[pieces] = end < limit ? end : limit;
        pieces++;
    }
    if (end >= kAllCoordinates) {
        first[pieces] = 0;
        last[pieces] = end - kAllCoordinates < limit ? end - kAllCoordinates : limit;
        pieces++;
    }
    return pieces;
}

// Paints every pixel of the view whose x is in columns and y in rows. A plane of no width or
// height holds no pixel, whatever the view's size says, so it costs nothing however long the runs.
void Paint_Runs(GuiRun columns, GuiRun rows, uint16_t color) {
    if (Image.memWidth == 0 || Image.memHeight == 0) {
        return;
    }
    uint32_t x0[2], x1[2], y0[2], y1[2];
    const uint32_t columnPieces = Run_Pieces(columns, Image.width, x0, x1);
    const uint32_t rowPieces = Run_Pieces(rows, Image.height, y0, y1);
    for (uint32_t r = 0; r < rowPieces; r++) {
        for (uint32_t y = y0[r]; y <= y1[r]; y++) {
            for (uint32_t c = 0; c < columnPieces; c++) {
                for (uint32_t x = x0[c]; x <= x1[c]; x++) {
                    Gui_SetPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), color);
                }
            }
        }
    }
}

// The last dot painted along a walk. A dot of the same size that follows it needs only what it
// adds: the columns it gained over all its rows, and the rows it gained over all its columns.
struct GuiChain {
    bool started;
    uint16_t x;
    uint16_t y;
};

void Chain_Dot(GuiChain &chain, uint16_t x, uint16_t y, uint16_t color, uint32_t size) {
    const GuiRun columns = Dot_Run(x, size);
    const GuiRun rows = Dot_Run(y, size);
    if (chain.started) {
        Paint_Runs(Run_Gain(columns, static_cast<int16_t>(x - chain.x)), rows, color);
        Paint_Runs(columns, Run_Gain(rows, static_cast<int16_t>(y - chain.y)), color);
    } else {
        Paint_Runs(columns, rows, color);
    }
    chain = {true, x, y};
}

}  // namespace

void Image_Init(uint8_t *image, uint16_t w, uint16_t h, uint16_t rotate, uint16_t color) {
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
    if (rotate == 0 || rotate == 180) {
        Image.width = w;
        Image.height = h;
    } else {
        Image.width = h;
        Image.height = w;
    }
}

void Gui_SelectImage(uint8_t *image) { Image.buffer = image; }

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
    default: return;
    }
    switch (Image.mirror) {
    case GUI_MIRROR_NONE: break;
    case GUI_MIRROR_X: X = Image.memWidth - X - 1; break;
    case GUI_MIRROR_Y: Y = Image.memHeight - Y - 1; break;
    case GUI_MIRROR_XY:
        X = Image.memWidth - X - 1;
        Y = Image.memHeight - Y - 1;
        break;
    default: return;
    }
    if (X >= Image.memWidth || Y >= Image.memHeight) {
        return;
    }
    const uint32_t a = X / 8 + static_cast<uint32_t>(Y) * Image.rowBytes;
    const uint8_t bit = 0x80 >> (X % 8);
    if (color == GUI_BLACK) {
        BWimage[a] &= static_cast<uint8_t>(~bit);
    } else if (color == GUI_RED) {
        RWimage[a] &= static_cast<uint8_t>(~bit);
    } else {
        BWimage[a] |= bit;
        RWimage[a] |= bit;
    }
}

void Gui_Clear(uint16_t fill) {
    const uint32_t bytes = Plane_Bytes();
    for (uint32_t a = 0; a < bytes; a++) {
        RWimage[a] = static_cast<uint8_t>(fill);
        BWimage[a] = static_cast<uint8_t>(fill);
    }
}

void Gui_ClearWindows(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color) {
    if (x0 < x1 && y0 < y1) {
        Paint_Runs(Run_Of(x0, x1 - x0), Run_Of(y0, y1 - y0), color);
    }
}

void Gui_DrawBitMap(const uint8_t *source) {
    const uint32_t bytes = Plane_Bytes();
    for (uint32_t a = 0; a < bytes; a++) {
        Image.buffer[a] = source[a];
    }
}

void Gui_Draw_Point(uint16_t x, uint16_t y, uint16_t color, uint32_t size, int32_t style) {
    if (x > Image.width || y > Image.height || size == 0) {
        return;
    }
    if (style == 1) {
        Paint_Runs(Dot_Run(x, size), Dot_Run(y, size), color);
    } else {
        Paint_Runs(Run_Of(x - 1u, size), Run_Of(y - 1u, size), color);
    }
}

// Each dot along the walk is a centred one of size width; consecutive dots overlap but for an
// edge, so the chain paints each pixel a few times at most.
void Gui_Draw_Line(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color, uint32_t width, int32_t style) {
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
    GuiChain chain = {};
    for (;;) {
        count++;
        if ((style == 0 || count % 3 == 0) && x <= Image.width && y <= Image.height) {
            Chain_Dot(chain, x, y, color, width);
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

void Gui_Draw_Rectangle(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color, int32_t filled,
                        uint32_t width) {
    if (x0 > Image.width || y0 > Image.height || x1 > Image.width || y1 > Image.height) {
        return;
    }
    if (filled == 1) {
        // The rows y0 <= y < y1, each a line of dots at every x between the corners: together one
        // rectangle of dots.
        if (width != 0 && y0 < y1) {
            const uint16_t left = x0 < x1 ? x0 : x1;
            const uint16_t right = x0 < x1 ? x1 : x0;
            Paint_Runs(Run_Widened(Dot_Run(left, width), right - left), Run_Widened(Dot_Run(y0, width), y1 - 1u - y0),
                       color);
        }
        return;
    }
    Gui_Draw_Line(x0, y0, x1, y0, color, width, 0);
    Gui_Draw_Line(x0, y0, x0, y1, color, width, 0);
    Gui_Draw_Line(x1, y0, x1, y1, color, width, 0);
    Gui_Draw_Line(x0, y1, x1, y1, color, width, 0);
}

namespace {

// The eight reflections of the walk point (a, b) about the centre, (a, b), (b, a), (-a, b),
// (-b, a), (-a, -b), (-b, -a), (a, -b), (b, -a): where a lands is the fixed coordinate, where b
// lands the moving one.
struct GuiOctant {
    bool vertical;       // a gives the x offset, b the y offset
    int16_t fixedSign;   // of a
    int16_t movingSign;  // of b
};

constexpr GuiOctant kOctants[8] = {{true, 1, 1},   {false, 1, 1},   {true, -1, 1}, {false, 1, -1},
                                   {true, -1, -1}, {false, -1, -1}, {true, 1, -1}, {false, -1, 1}};

// A filled octant at one step of the walk: the dots at the fixed coordinate along the moving
// coordinates from, from + 1, ..., count of them. Those that pass the view test make up to two
// rectangles of dots. From step to step the moving range only shrinks, so after the octant's
// first rectangle each step adds no more than the columns (or rows) its fixed coordinate gained.
void Fill_Octant(GuiChain &chain, bool vertical, uint16_t fixed, uint16_t from, uint32_t count, uint16_t color,
                 uint32_t width) {
    const uint16_t fixedLimit = vertical ? Image.width : Image.height;
    const uint16_t movingLimit = vertical ? Image.height : Image.width;
    if (fixed > fixedLimit) {
        return;
    }
    // The chain keeps the octant's last fixed coordinate in x.
    const GuiRun across = Dot_Run(fixed, width);
    const GuiRun gain = chain.started ? Run_Gain(across, static_cast<int16_t>(fixed - chain.x)) : across;
    chain = {true, fixed, 0};
    uint32_t first[2], last[2];
    const uint32_t pieces = Run_Pieces(Run_Of(from, count), movingLimit, first, last);
    for (uint32_t i = 0; i < pieces; i++) {
        const GuiRun along = Run_Widened(Dot_Run(static_cast<uint16_t>(first[i]), width), last[i] - first[i]);
        if (vertical) {
            Paint_Runs(gain, along, color);
        } else {
            Paint_Runs(along, gain, color);
        }
    }
}

}  // namespace

// The walk's eight octants each paint as one chain of dots (outline) or of rectangles of dots
// (filled), which keeps the cost of any radius and width to that of the pixels in view.
void Gui_Draw_Circle(uint16_t cx, uint16_t cy, uint16_t radius, uint16_t color, int32_t filled, uint32_t width) {
    if (cx > Image.width || cy > Image.height) {
        std::puts("ERR:circle center point out of screen area!\r");
        return;
    }
    if (width == 0 || (filled != 0 && filled != 1)) {
        return;
    }
    GuiChain chains[8] = {};
    uint16_t x = 0;
    uint16_t y = radius;
    int32_t d = 1 - int32_t{radius};
    while (x < y) {
        for (uint32_t o = 0; o < 8; o++) {
            const GuiOctant &octant = kOctants[o];
            const uint16_t fixed = (octant.vertical ? cx : cy) + octant.fixedSign * x;
            const uint16_t centre = octant.vertical ? cy : cx;
            if (filled == 1) {
                const uint16_t from = octant.movingSign > 0 ? centre + x : centre - y;
                Fill_Octant(chains[o], octant.vertical, fixed, from, uint32_t{y} - x + 1, color, width);
                continue;
            }
            const uint16_t moving = centre + octant.movingSign * y;
            const uint16_t dotX = octant.vertical ? fixed : moving;
            const uint16_t dotY = octant.vertical ? moving : fixed;
            if (dotX <= Image.width && dotY <= Image.height) {
                Chain_Dot(chains[o], dotX, dotY, color, width);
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

void Gui_Draw_Char(uint16_t x, uint16_t y, uint8_t c, const GuiFont &font, uint16_t background, uint16_t foreground) {
    if (x > Image.width || y > Image.height || c < GUI_FONT_FIRST_CHAR || c > GUI_FONT_LAST_CHAR) {
        return;
    }
    const uint16_t rowBytes = Gui_Font_Row_Bytes(font.width);
    const uint8_t *row = font.table + static_cast<std::size_t>(c - GUI_FONT_FIRST_CHAR) * font.height * rowBytes;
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

void Gui_Draw_Str(uint16_t x0, uint16_t y0, const char *text, const GuiFont &font, uint16_t background,
                  uint16_t foreground) {
    uint16_t px = x0;
    uint16_t py = y0;
    for (; *text != '\0'; text++) {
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
    uint32_t magnitude = number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    char reversed[kNumberChars];
    int n = 0;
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

void Gui_draw_time(uint16_t x, uint16_t y, const GuiTime &time, const GuiFont &font, uint16_t background,
                   uint16_t foreground) {
    const uint16_t w = font.width;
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

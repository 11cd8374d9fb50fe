// Shapes of any size, in every rotation and mirroring, against two references of their own: the
// drawing loops as plain nested loops, pixel by pixel, for sizes where that is quick; and, for any
// size, the set of view pixels that the dots of a shape cover by definition. The calls with huge
// sizes and coordinates finish only because the library clips its loops to the view.
#include "epd_gui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

using Plane = std::array<uint8_t, GUI_PLANE_BYTES>;

struct Planes {
    Plane black;
    Plane red;
    bool operator==(const Planes &) const = default;
};

enum class Kind { Point, Line, Rectangle, Circle, Window };

// One drawing call: a, b, c, d are its coordinates (radius for c of a circle), flag the style or
// fill value.
struct Call {
    std::string name;
    Kind kind;
    uint16_t a, b, c, d;
    uint16_t color;
    int32_t flag;
    uint32_t size;
    bool loopsAreQuick;  // the pixel-by-pixel loops finish in good time
};

struct View {
    std::string name;
    uint16_t initRotate;
    int32_t rotate;  // given to Gui_SetRotate afterwards, -1 for none
    uint8_t mirror;
};

// Each rotation and each mirroring once, the show's own view, and a view turned after set-up
// (250 x 122 over a plane turned the other way). The clipping depends on the view's size alone;
// these cover both sizes and every way of mapping to the plane.
const View kViews[] = {
    {"0", 0, -1, 0},
    {"90 mirrored in x", 90, -1, 1},
    {"180 mirrored in y", 180, -1, 2},
    {"270 mirrored in both", 270, -1, 3},
    {"the show's, 270 mirrored in x", 270, -1, 1},
    {"270 turned to 0", 270, 0, 1},
};
// One view of each size, for the slower reference.
const View kViewSizes[] = {kViews[0], kViews[4]};

// Ink and white in both planes, so that every colour shows wherever it lands.
Planes startPlanes() {
    Planes planes;
    for (std::size_t i = 0; i < planes.black.size(); ++i) {
        planes.black[i] = static_cast<uint8_t>(i * 37 + 11);
        planes.red[i] = static_cast<uint8_t>(i * 91 + 5);
    }
    return planes;
}

void setUp(const View &view) {
    Image_Init(BWimage, 122, 250, view.initRotate, 255);
    if (view.rotate >= 0) Gui_SetRotate(static_cast<uint16_t>(view.rotate));
    Gui_SetMirror(view.mirror);
    const Planes start = startPlanes();
    std::copy(start.black.begin(), start.black.end(), BWimage);
    std::copy(start.red.begin(), start.red.end(), RWimage);
}

Planes libraryPlanes() {
    Planes planes;
    std::copy(BWimage, BWimage + GUI_PLANE_BYTES, planes.black.begin());
    std::copy(RWimage, RWimage + GUI_PLANE_BYTES, planes.red.begin());
    return planes;
}

// The pixel writer, from the canvas record alone.
void setPixel(Planes &planes, uint16_t x, uint16_t y, uint16_t color) {
    if (x > Image.width || y > Image.height) return;
    int X;
    int Y;
    const int w = Image.memWidth;
    const int h = Image.memHeight;
    switch (Image.rotate) {
    case 0:
        X = x;
        Y = y;
        break;
    case 90:
        X = w - y - 1;
        Y = x;
        break;
    case 180:
        X = w - x - 1;
        Y = h - y - 1;
        break;
    case 270:
        X = y;
        Y = h - x - 1;
        break;
    default: return;
    }
    if (Image.mirror & 1) X = w - X - 1;
    if (Image.mirror & 2) Y = h - Y - 1;
    if (X < 0 || Y < 0 || X >= w || Y >= h) return;
    const std::size_t byte = static_cast<std::size_t>(X / 8 + Y * Image.rowBytes);
    const auto bit = static_cast<uint8_t>(0x80 >> (X % 8));
    if (color == 0) {
        planes.black[byte] &= static_cast<uint8_t>(~bit);
    } else if (color == 255) {
        planes.red[byte] &= static_cast<uint8_t>(~bit);
    } else {
        planes.black[byte] |= bit;
        planes.red[byte] |= bit;
    }
}

// The drawing loops, one pixel at a time.
namespace naive {

void point(Planes &p, uint16_t x, uint16_t y, uint16_t color, uint32_t size, int32_t style) {
    if (x > Image.width || y > Image.height || size == 0) return;
    const uint32_t side = style == 1 ? 2 * size - 1 : size;
    const uint32_t back = style == 1 ? size : 1;
    for (uint32_t i = 0; i < side; i++) {
        for (uint32_t j = 0; j < side; j++) {
            setPixel(p, static_cast<uint16_t>(x + i - back), static_cast<uint16_t>(y + j - back), color);
        }
    }
}

// Calls dot(x, y) for every position of the walk that gets a dot.
template <typename Dot>
void walk(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, int32_t style, Dot dot) {
    if (style != 0 && style != 1) return;
    const int32_t dx = std::abs(x1 - x0);
    const int32_t dy = std::abs(y1 - y0);
    int32_t err = dx - dy;
    uint32_t count = 0;
    uint16_t x = x0;
    uint16_t y = y0;
    for (;;) {
        if (++count % 3 == 0 || style == 0) dot(x, y);
        if (x == x1 && y == y1) return;
        const int32_t e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x = static_cast<uint16_t>(x0 > x1 ? x - 1 : x + 1);
        }
        if (e2 <= dx) {
            err += dx;
            y = static_cast<uint16_t>(y0 > y1 ? y - 1 : y + 1);
        }
    }
}

void line(Planes &p, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color, uint32_t width,
          int32_t style) {
    walk(x0, y0, x1, y1, style, [&](uint16_t x, uint16_t y) { point(p, x, y, color, width, 1); });
}

bool cornersInView(const Call &c) {
    return c.a <= Image.width && c.b <= Image.height && c.c <= Image.width && c.d <= Image.height;
}

void rectangle(Planes &p, const Call &c) {
    if (!cornersInView(c)) return;
    if (c.flag == 1) {
        for (uint16_t y = c.b; y < c.d; y++) line(p, c.a, y, c.c, y, c.color, c.size, 0);
        return;
    }
    line(p, c.a, c.b, c.c, c.b, c.color, c.size, 0);
    line(p, c.a, c.b, c.a, c.d, c.color, c.size, 0);
    line(p, c.c, c.b, c.c, c.d, c.color, c.size, 0);
    line(p, c.a, c.d, c.c, c.d, c.color, c.size, 0);
}

// The offsets (dx, dy) from the centre of the eight dots for walk point (a, b), as 16-bit values.
std::array<std::pair<uint16_t, uint16_t>, 8> octants(uint16_t a, uint16_t b) {
    const auto m = [](uint16_t v) { return static_cast<uint16_t>(-v); };
    return {{{a, b}, {b, a}, {m(a), b}, {m(b), a}, {m(a), m(b)}, {m(b), m(a)}, {a, m(b)}, {b, m(a)}}};
}

// Calls step(x, y) for every point of the midpoint walk.
template <typename Step>
void circleWalk(uint16_t radius, Step step) {
    uint16_t x = 0;
    uint16_t y = radius;
    int32_t d = 1 - radius;
    while (x < y) {
        step(x, y);
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            y--;
        }
        x++;
    }
}

void circle(Planes &p, const Call &c) {
    if (c.a > Image.width || c.b > Image.height || c.size == 0) return;
    const auto dots = [&](uint16_t a, uint16_t b) {
        for (const auto &[dx, dy] : octants(a, b)) {
            point(p, static_cast<uint16_t>(c.a + dx), static_cast<uint16_t>(c.b + dy), c.color, c.size, 1);
        }
    };
    circleWalk(c.c, [&](uint16_t x, uint16_t y) {
        if (c.flag == 0) dots(x, y);
        for (uint32_t s = x; c.flag == 1 && s <= y; s++) dots(x, static_cast<uint16_t>(s));
    });
}

void window(Planes &p, const Call &c) {
    for (uint16_t y = c.b; y < c.d; y++) {
        for (uint16_t x = c.a; x < c.c; x++) setPixel(p, x, y, c.color);
    }
}

Planes draw(const Call &c) {
    Planes p = startPlanes();
    switch (c.kind) {
    case Kind::Point: point(p, c.a, c.b, c.color, c.size, c.flag); break;
    case Kind::Line: line(p, c.a, c.b, c.c, c.d, c.color, c.size, c.flag); break;
    case Kind::Rectangle: rectangle(p, c); break;
    case Kind::Circle: circle(p, c); break;
    case Kind::Window: window(p, c); break;
    }
    return p;
}

}  // namespace naive

// What the dots of a shape cover by definition, restricted to the view: the dot of size s anchored
// at a covers the 16-bit coordinates a - s + i for 0 <= i < 2s - 1 (in 32 bits), or a - 1 + i for
// 0 <= i < s in the square style.
namespace covered {

constexpr std::size_t kMaxSide = 256;
using Line = std::bitset<kMaxSide>;

bool covers(uint32_t pixel, uint32_t anchor, uint32_t size, bool centred) {
    const uint32_t side = centred ? 2 * size - 1 : size;
    const auto offset = static_cast<uint16_t>(pixel - anchor + (centred ? size : 1));
    return offset < side;
}

// The anchors of the dots that pass the view test, row by row.
using Anchors = std::array<Line, kMaxSide>;

bool inView(uint16_t x, uint16_t y) { return x <= Image.width && y <= Image.height; }

void addLine(Anchors &anchors, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, int32_t style) {
    naive::walk(x0, y0, x1, y1, style, [&](uint16_t x, uint16_t y) {
        if (inView(x, y)) anchors[y].set(x);
    });
}

// The eight reflections of walk point (a, b), as in naive::octants, by where a lands (fixed) and
// where b lands (moving):
// (a, b), (b, a), (-a, b), (-b, a), (-a, -b), (-b, -a), (a, -b), (b, -a).
struct Reflection {
    bool swapped;  // b gives the x offset, a the y offset
    int fixedSign;
    int movingSign;
};
constexpr Reflection kReflections[8] = {{false, 1, 1},   {true, 1, 1},   {false, -1, 1}, {true, 1, -1},
                                        {false, -1, -1}, {true, -1, -1}, {false, 1, -1}, {true, -1, 1}};

// Outline: the dots of walk point (x, y); filled: those of (x, s) for x <= s <= y. For a filled
// circle, s is found from each coordinate of the view rather than looked for among all of them.
void addCircle(Anchors &anchors, const Call &c) {
    naive::circleWalk(c.c, [&](uint16_t x, uint16_t y) {
        if (c.flag == 0) {
            for (const auto &[dx, dy] : naive::octants(x, y)) {
                const auto ax = static_cast<uint16_t>(c.a + dx);
                const auto ay = static_cast<uint16_t>(c.b + dy);
                if (inView(ax, ay)) anchors[ay].set(ax);
            }
        }
        for (const Reflection &r : kReflections) {
            const auto fixed = static_cast<uint16_t>((r.swapped ? c.b : c.a) + r.fixedSign * x);
            const uint16_t fixedLimit = r.swapped ? Image.height : Image.width;
            const uint16_t centre = r.swapped ? c.a : c.b;
            const uint16_t movingLimit = r.swapped ? Image.width : Image.height;
            if (c.flag != 1 || fixed > fixedLimit) continue;
            for (uint32_t moving = 0; moving <= movingLimit; ++moving) {
                const auto s = static_cast<uint16_t>(r.movingSign * static_cast<int32_t>(moving - centre));
                if (x <= s && s <= y) {
                    if (r.swapped) {
                        anchors[fixed].set(moving);
                    } else {
                        anchors[moving].set(fixed);
                    }
                }
            }
        }
    });
}

Anchors anchorsOf(const Call &c) {
    Anchors anchors{};
    if (c.size == 0) return anchors;
    switch (c.kind) {
    case Kind::Point:
        if (inView(c.a, c.b)) anchors[c.b].set(c.a);
        break;
    case Kind::Line: addLine(anchors, c.a, c.b, c.c, c.d, c.flag); break;
    case Kind::Rectangle:
        if (!naive::cornersInView(c)) break;
        if (c.flag == 1) {
            for (uint16_t y = c.b; y < c.d; y++) addLine(anchors, c.a, y, c.c, y, 0);
            break;
        }
        addLine(anchors, c.a, c.b, c.c, c.b, 0);
        addLine(anchors, c.a, c.b, c.a, c.d, 0);
        addLine(anchors, c.c, c.b, c.c, c.d, 0);
        addLine(anchors, c.a, c.d, c.c, c.d, 0);
        break;
    case Kind::Circle:
        if (inView(c.a, c.b)) addCircle(anchors, c);
        break;
    case Kind::Window: break;
    }
    return anchors;
}

// Rows of the view, each with the columns painted.
std::array<Line, kMaxSide> paintedOf(const Call &c) {
    std::array<Line, kMaxSide> rows{};
    if (c.kind == Kind::Window) {
        for (uint32_t y = c.b; y < c.d && y <= Image.height; ++y) {
            for (uint32_t x = c.a; x < c.c && x <= Image.width; ++x) rows[y].set(x);
        }
        return rows;
    }
    const bool centred = c.kind != Kind::Point || c.flag == 1;
    const auto coveredBy = [&](uint16_t anchor, uint16_t limit) {
        Line line;
        for (uint32_t pixel = 0; pixel <= limit; ++pixel) line[pixel] = covers(pixel, anchor, c.size, centred);
        return line;
    };
    // Columns covered by the anchors of each row of anchors, then spread over the rows they cover.
    const Anchors anchors = anchorsOf(c);
    std::array<Line, kMaxSide> columnsOfAnchorRow{};
    for (uint16_t x = 0; x <= Image.width; ++x) {
        const Line columns = coveredBy(x, Image.width);
        for (uint16_t y = 0; y <= Image.height; ++y) {
            if (anchors[y][x]) columnsOfAnchorRow[y] |= columns;
        }
    }
    for (uint16_t anchorRow = 0; anchorRow <= Image.height; ++anchorRow) {
        if (columnsOfAnchorRow[anchorRow].none()) continue;
        const Line spread = coveredBy(anchorRow, Image.height);
        for (uint32_t y = 0; y <= Image.height; ++y) {
            if (spread[y]) rows[y] |= columnsOfAnchorRow[anchorRow];
        }
    }
    return rows;
}

Planes draw(const Call &c) {
    Planes p = startPlanes();
    const std::array<Line, kMaxSide> rows = paintedOf(c);
    for (uint16_t y = 0; y <= Image.height; ++y) {
        for (uint16_t x = 0; x <= Image.width; ++x) {
            if (rows[y][x]) setPixel(p, x, y, c.color);
        }
    }
    return p;
}

}  // namespace covered

// Every centre in the tables lies in all the views, so no circle prints its message.
Planes drawnByLibrary(const Call &c) {
    testing::internal::CaptureStdout();
    switch (c.kind) {
    case Kind::Point: Gui_Draw_Point(c.a, c.b, c.color, c.size, c.flag); break;
    case Kind::Line: Gui_Draw_Line(c.a, c.b, c.c, c.d, c.color, c.size, c.flag); break;
    case Kind::Rectangle: Gui_Draw_Rectangle(c.a, c.b, c.c, c.d, c.color, c.flag, c.size); break;
    case Kind::Circle: Gui_Draw_Circle(c.a, c.b, c.c, c.color, c.flag, c.size); break;
    case Kind::Window: Gui_ClearWindows(c.a, c.b, c.c, c.d, c.color); break;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    return libraryPlanes();
}

constexpr uint16_t kBlack = GUI_BLACK;
constexpr uint16_t kRed = GUI_RED;
constexpr uint16_t kWhite = 256;
constexpr bool kQuick = true;
constexpr bool kSlow = false;

// The first calls are quick enough for the pixel loops; the others take sizes and coordinates
// from the whole 16-bit (and 32-bit) range.
const Call kCalls[] = {
    {"dot", Kind::Point, 100, 60, 0, 0, kBlack, 1, 1, kQuick},
    {"dot of size 7", Kind::Point, 100, 60, 0, 0, kRed, 1, 7, kQuick},
    {"dot of size 130", Kind::Point, 120, 40, 0, 0, kBlack, 1, 130, kQuick},
    {"square dot of size 5", Kind::Point, 3, 200, 0, 0, kWhite, 0, 5, kQuick},
    {"square dot of size 200", Kind::Point, 30, 20, 0, 0, kRed, 2, 200, kQuick},
    {"dot at the origin", Kind::Point, 0, 0, 0, 0, kBlack, 1, 4, kQuick},
    {"dot on the far corner", Kind::Point, 250, 122, 0, 0, kBlack, 1, 4, kQuick},
    {"square dot on the far corner", Kind::Point, 122, 250, 0, 0, kRed, 0, 4, kQuick},
    {"dot past the view", Kind::Point, 251, 20, 0, 0, kBlack, 1, 4, kQuick},
    {"diagonal", Kind::Line, 0, 0, 249, 121, kBlack, 0, 1, kQuick},
    {"dotted diagonal", Kind::Line, 249, 121, 0, 0, kRed, 1, 1, kQuick},
    {"diagonal of width 5", Kind::Line, 0, 121, 249, 0, kBlack, 0, 5, kQuick},
    {"diagonal of width 10", Kind::Line, 3, 7, 240, 110, kWhite, 0, 10, kQuick},
    {"steep dotted line of width 3", Kind::Line, 10, 0, 30, 121, kBlack, 1, 3, kQuick},
    {"dotted line of width 15", Kind::Line, 20, 60, 230, 70, kRed, 1, 15, kQuick},
    {"line in from the far end", Kind::Line, 65535, 65535, 100, 50, kBlack, 0, 3, kQuick},
    {"line across the whole range", Kind::Line, 0, 60, 65535, 60, kBlack, 0, 2, kQuick},
    {"dotted line across the whole range", Kind::Line, 65535, 100, 0, 30, kRed, 1, 2, kQuick},
    {"line of width 0", Kind::Line, 0, 60, 200, 60, kBlack, 0, 0, kQuick},
    {"line of another style", Kind::Line, 0, 60, 200, 60, kBlack, 2, 3, kQuick},
    {"filled rectangle", Kind::Rectangle, 10, 10, 200, 100, kBlack, 1, 1, kQuick},
    {"filled rectangle of width 3", Kind::Rectangle, 200, 100, 10, 110, kRed, 1, 3, kQuick},
    {"filled rectangle of width 6", Kind::Rectangle, 100, 40, 140, 70, kBlack, 1, 6, kQuick},
    {"filled rectangle over the view", Kind::Rectangle, 0, 0, 250, 122, kWhite, 1, 2, kQuick},
    {"outline", Kind::Rectangle, 5, 5, 245, 117, kBlack, 0, 1, kQuick},
    {"outline of width 6", Kind::Rectangle, 245, 117, 0, 0, kRed, 3, 6, kQuick},
    {"rectangle with a corner near 65535", Kind::Rectangle, 10, 10, 65535, 100, kBlack, 1, 3, kQuick},
    {"circle", Kind::Circle, 61, 61, 50, 0, kBlack, 0, 1, kQuick},
    {"circle of width 3", Kind::Circle, 61, 61, 50, 0, kRed, 0, 3, kQuick},
    {"filled circle", Kind::Circle, 61, 61, 30, 0, kBlack, 1, 1, kQuick},
    {"filled circle of width 4", Kind::Circle, 40, 100, 20, 0, kWhite, 1, 4, kQuick},
    {"filled circle at the origin", Kind::Circle, 0, 0, 100, 0, kRed, 1, 1, kQuick},
    {"filled circle of radius 150", Kind::Circle, 61, 61, 150, 0, kBlack, 1, 1, kQuick},
    {"circle of radius 300 and width 3", Kind::Circle, 110, 20, 300, 0, kBlack, 0, 3, kQuick},
    {"circle of another fill value", Kind::Circle, 61, 61, 50, 0, kBlack, 2, 3, kQuick},
    {"window", Kind::Window, 10, 10, 100, 50, kBlack, 0, 0, kQuick},
    {"window past the view", Kind::Window, 200, 100, 300, 300, kRed, 0, 0, kQuick},
    {"window over the view", Kind::Window, 0, 0, 251, 251, kWhite, 0, 0, kQuick},
    {"dot of size 0x80000000", Kind::Point, 100, 60, 0, 0, kBlack, 1, 0x80000000, kSlow},
    {"dot of size 65535", Kind::Point, 100, 60, 0, 0, kRed, 1, 65535, kSlow},
    {"dot of size 0xFFFFFFFF", Kind::Point, 100, 60, 0, 0, kBlack, 1, 0xFFFFFFFF, kSlow},
    {"dot of size 0x80000005, whose side wraps to 9", Kind::Point, 100, 60, 0, 0, kBlack, 1, 0x80000005, kSlow},
    {"dot of size 32768", Kind::Point, 10, 5, 0, 0, kRed, 1, 32768, kSlow},
    {"square dot of size 65500, wrapping round", Kind::Point, 100, 60, 0, 0, kBlack, 0, 65500, kSlow},
    {"square dot of size 65535 at the origin", Kind::Point, 0, 0, 0, 0, kRed, 0, 65535, kSlow},
    {"square dot of size 65600", Kind::Point, 0, 0, 0, 0, kWhite, 0, 65600, kSlow},
    {"line of width 0x80000000", Kind::Line, 0, 0, 65535, 65535, kBlack, 0, 0x80000000, kSlow},
    {"line of width 65535", Kind::Line, 30, 30, 40, 60, kRed, 0, 65535, kSlow},
    {"line of width 32700", Kind::Line, 65535, 0, 0, 65535, kBlack, 0, 32700, kSlow},
    {"dotted line of width 40000", Kind::Line, 0, 100, 65535, 0, kRed, 1, 40000, kSlow},
    {"dotted line of width 0x80000004", Kind::Line, 0, 100, 250, 0, kBlack, 1, 0x80000004, kSlow},
    {"line of width 100", Kind::Line, 0, 0, 250, 122, kBlack, 0, 100, kSlow},
    {"filled rectangle of width 100", Kind::Rectangle, 0, 0, 250, 122, kBlack, 1, 100, kSlow},
    {"filled rectangle of width 65535", Kind::Rectangle, 0, 0, 122, 122, kRed, 1, 65535, kSlow},
    {"filled rectangle of width 32000", Kind::Rectangle, 200, 100, 10, 110, kBlack, 1, 32000, kSlow},
    {"outline of width 30000", Kind::Rectangle, 0, 0, 250, 122, kWhite, 0, 30000, kSlow},
    {"outline of width 0x80000000", Kind::Rectangle, 10, 10, 20, 20, kBlack, 0, 0x80000000, kSlow},
    {"filled circle of radius 65535", Kind::Circle, 61, 61, 65535, 0, kBlack, 1, 1, kSlow},
    {"filled circle of radius 65535 and width 3", Kind::Circle, 0, 0, 65535, 0, kRed, 1, 3, kSlow},
    {"circle of radius 65535", Kind::Circle, 61, 61, 65535, 0, kBlack, 0, 1, kSlow},
    {"circle of radius 65535 and width 5", Kind::Circle, 3, 100, 65535, 0, kRed, 0, 5, kSlow},
    {"circle of radius 40000 and width 20000", Kind::Circle, 61, 61, 40000, 0, kBlack, 0, 20000, kSlow},
    {"filled circle of radius 1000 and width 100", Kind::Circle, 61, 61, 1000, 0, kBlack, 1, 100, kSlow},
    {"circle of radius 300 and width 100", Kind::Circle, 100, 30, 300, 0, kWhite, 0, 100, kSlow},
    {"filled circle of width 0x80000003", Kind::Circle, 61, 61, 65535, 0, kRed, 1, 0x80000003, kSlow},
    {"window over the whole range", Kind::Window, 0, 0, 65535, 65535, kBlack, 0, 0, kSlow},
    {"window from inside to the far end", Kind::Window, 200, 100, 65535, 65535, kRed, 0, 0, kSlow},
};

TEST(BoundedShapes, ShapesDrawWhatThePixelLoopsDraw) {
    for (const View &view : kViews) {
        for (const Call &call : kCalls) {
            if (!call.loopsAreQuick) continue;
            setUp(view);
            EXPECT_EQ(drawnByLibrary(call), naive::draw(call)) << call.name << ", view " << view.name;
        }
    }
}

// Where the pixel loops run too, this is also a check of the definition against them.
TEST(BoundedShapes, ShapesOfAnySizeDrawWhatTheirDotsCover) {
    for (const View &view : kViewSizes) {
        for (const Call &call : kCalls) {
            setUp(view);
            EXPECT_EQ(drawnByLibrary(call), covered::draw(call)) << call.name << ", view " << view.name;
        }
    }
}

}  // namespace

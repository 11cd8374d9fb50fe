// Dots, lines, rectangles and circles on the show's canvas. Expected pixels are worked out from
// the drawing rules: a dot's square, the Bresenham walk and the midpoint circle, each landing one
// pixel up and to the left for width 1.
#include "epd_gui.h"
#include "plane_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace epd::test;

struct Case {
    std::string name;
    std::function<void()> draw;
    Pixels black;
};

// Expects exactly the given black ink and no red, comparing whole planes (the bits past the
// picture included) after the pixel sets, which read better when they differ.
void expectBlack(const Case &c) {
    showCanvas();
    c.draw();
    EXPECT_EQ(inkOf(BWimage), c.black) << c.name;
    EXPECT_EQ(copyOf(BWimage), planeWith(c.black)) << c.name;
    EXPECT_EQ(copyOf(RWimage), planeWith({})) << c.name;
}

// Pixels of a width-1 shape from its nominal points: one up and to the left.
Pixels shifted(const Pixels &nominal) {
    Pixels pixels;
    for (const auto &[x, y] : nominal) {
        pixels.insert({x - 1, y - 1});
    }
    return pixels;
}

// Nominal points (cx + dx, cy + dy) for the given offsets.
Pixels around(int cx, int cy, const Pixels &offsets) {
    Pixels points;
    for (const auto &[dx, dy] : offsets) {
        points.insert({cx + dx, cy + dy});
    }
    return points;
}

TEST(Shapes, Dots) {
    const Case cases[] = {
        {"size 1", [] { Gui_Draw_Point(3, 1, GUI_BLACK, 1, 1); }, {{2, 0}}},
        {"size 2", [] { Gui_Draw_Point(3, 15, GUI_BLACK, 2, 1); }, box(1, 13, 3, 15)},
        {"size 3", [] { Gui_Draw_Point(5, 40, GUI_BLACK, 3, 1); }, box(2, 37, 6, 41)},
        {"size 4", [] { Gui_Draw_Point(5, 55, GUI_BLACK, 4, 1); }, box(1, 51, 7, 57)},
        {"square style", [] { Gui_Draw_Point(10, 20, GUI_BLACK, 2, 0); }, box(9, 19, 10, 20)},
        {"square style 3", [] { Gui_Draw_Point(10, 20, GUI_BLACK, 3, 7); }, box(9, 19, 11, 21)},
        {"size 0", [] { Gui_Draw_Point(10, 20, GUI_BLACK, 0, 1); }, {}},
        {"size 0 square", [] { Gui_Draw_Point(10, 20, GUI_BLACK, 0, 0); }, {}},
        {"anchor past the view", [] { Gui_Draw_Point(251, 5, GUI_BLACK, 1, 1); }, {}},
        // The anchor on the edge passes; the column x = 250 is dropped pixel by pixel.
        {"anchor on the edge", [] { Gui_Draw_Point(250, 5, GUI_BLACK, 2, 1); }, box(248, 3, 249, 5)},
        {"at the view origin", [] { Gui_Draw_Point(0, 0, GUI_BLACK, 2, 1); }, {{0, 0}}},
    };
    for (const Case &c : cases) {
        expectBlack(c);
    }
}

TEST(Shapes, Lines) {
    const Case cases[] = {
        {"horizontal", [] { Gui_Draw_Line(5, 30, 45, 30, GUI_BLACK, 1, 0); }, box(4, 29, 44, 29)},
        {"vertical upwards", [] { Gui_Draw_Line(8, 20, 8, 10, GUI_BLACK, 1, 0); }, box(7, 9, 7, 19)},
        {"diagonal", [] { Gui_Draw_Line(1, 1, 4, 4, GUI_BLACK, 1, 0); }, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"shallow", [] { Gui_Draw_Line(1, 1, 5, 3, GUI_BLACK, 1, 0); },
         shifted({{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}})},
        {"shallow backwards", [] { Gui_Draw_Line(5, 3, 1, 1, GUI_BLACK, 1, 0); },
         shifted({{5, 3}, {4, 2}, {3, 2}, {2, 1}, {1, 1}})},
        {"dotted", [] { Gui_Draw_Line(5, 5, 13, 5, GUI_BLACK, 1, 1); }, shifted({{7, 5}, {10, 5}, {13, 5}})},
        {"one point solid", [] { Gui_Draw_Line(9, 9, 9, 9, GUI_BLACK, 1, 0); }, {{8, 8}}},
        {"one point dotted", [] { Gui_Draw_Line(9, 9, 9, 9, GUI_BLACK, 1, 1); }, {}},
        {"other style", [] { Gui_Draw_Line(5, 5, 13, 5, GUI_BLACK, 1, 2); }, {}},
        {"width 0", [] { Gui_Draw_Line(5, 5, 13, 5, GUI_BLACK, 0, 0); }, {}},
        {"width 2", [] { Gui_Draw_Line(5, 30, 8, 30, GUI_BLACK, 2, 0); }, box(3, 28, 8, 30)},
        {"leaving the view", [] { Gui_Draw_Line(246, 60, 254, 60, GUI_BLACK, 1, 0); }, box(245, 59, 249, 59)},
    };
    for (const Case &c : cases) {
        expectBlack(c);
    }
}

Pixels outline15to55() {
    Pixels pixels = box(14, 4, 54, 4);
    pixels.merge(box(14, 44, 54, 44));
    pixels.merge(box(14, 4, 14, 44));
    pixels.merge(box(54, 4, 54, 44));
    return pixels;
}

TEST(Shapes, Rectangles) {
    const Case cases[] = {
        {"outline", [] { Gui_Draw_Rectangle(15, 5, 55, 45, GUI_BLACK, 0, 1); }, outline15to55()},
        {"outline, other fill value", [] { Gui_Draw_Rectangle(15, 5, 55, 45, GUI_BLACK, 5, 1); }, outline15to55()},
        {"outline, corners swapped", [] { Gui_Draw_Rectangle(55, 45, 15, 5, GUI_BLACK, 0, 1); }, outline15to55()},
        // Rows 5 to 44: the row y1 itself is not drawn.
        {"filled", [] { Gui_Draw_Rectangle(15, 5, 55, 45, GUI_BLACK, 1, 1); }, box(14, 4, 54, 43)},
        {"filled, y0 not above y1", [] { Gui_Draw_Rectangle(15, 45, 55, 5, GUI_BLACK, 1, 1); }, {}},
        {"filled, one row", [] { Gui_Draw_Rectangle(75, 5, 110, 6, GUI_BLACK, 1, 1); }, box(74, 4, 109, 4)},
        {"corner past the view", [] { Gui_Draw_Rectangle(15, 5, 251, 45, GUI_BLACK, 0, 1); }, {}},
        // A corner equal to the view width is inside: its pixels land one to the left, on column 249.
        {"corner on the view edge", [] { Gui_Draw_Rectangle(15, 5, 250, 45, GUI_BLACK, 0, 1); },
         [] {
             Pixels pixels = box(14, 4, 249, 4);
             pixels.merge(box(14, 44, 249, 44));
             pixels.merge(box(14, 4, 14, 44));
             pixels.merge(box(249, 4, 249, 44));
             return pixels;
         }()},
        {"width 0", [] { Gui_Draw_Rectangle(15, 5, 55, 45, GUI_BLACK, 1, 0); }, {}},
    };
    for (const Case &c : cases) {
        expectBlack(c);
    }
}

// Radius 3: the walk visits (x, y) = (0, 3) and (1, 3) and stops when x reaches y = 2.
const Pixels kRadius3Outline = {{0, 3},  {0, -3},  {3, 0}, {-3, 0}, {1, 3},  {-1, 3},
                                {1, -3}, {-1, -3}, {3, 1}, {3, -1}, {-3, 1}, {-3, -1}};

Pixels radius3Filled() {
    Pixels offsets;
    for (int s = 0; s <= 3; ++s) {
        offsets.insert({{0, s}, {0, -s}, {s, 0}, {-s, 0}});
    }
    for (int s = 1; s <= 3; ++s) {
        offsets.insert({{1, s}, {-1, s}, {1, -s}, {-1, -s}, {s, 1}, {-s, 1}, {s, -1}, {-s, -1}});
    }
    return offsets;
}

TEST(Shapes, Circles) {
    const Case cases[] = {
        {"outline", [] { Gui_Draw_Circle(20, 20, 3, GUI_BLACK, 0, 1); }, shifted(around(20, 20, kRadius3Outline))},
        {"filled", [] { Gui_Draw_Circle(20, 20, 3, GUI_BLACK, 1, 1); }, shifted(around(20, 20, radius3Filled()))},
        {"other fill value", [] { Gui_Draw_Circle(20, 20, 3, GUI_BLACK, 2, 1); }, {}},
        {"radius 0", [] { Gui_Draw_Circle(20, 20, 0, GUI_BLACK, 1, 1); }, {}},
        {"width 0", [] { Gui_Draw_Circle(20, 20, 60000, GUI_BLACK, 1, 0); }, {}},
        // A centre equal to the view width is inside and prints nothing; the dots right of column
        // 249 fall outside the plane.
        {"centre on the view edge", [] { Gui_Draw_Circle(250, 25, 3, GUI_BLACK, 0, 1); },
         [] {
             Pixels visible;
             for (const auto &pixel : shifted(around(250, 25, kRadius3Outline))) {
                 if (pixel.first <= 249) visible.insert(pixel);
             }
             return visible;
         }()},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        expectBlack(c);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    }
}

TEST(Shapes, CircleOfRadius18IsCentredOnePixelUpAndLeft) {
    showCanvas();
    Gui_Draw_Circle(150, 25, 18, GUI_BLACK, 0, 1);
    const Pixels ink = inkOf(BWimage);
    for (const auto &extreme : Pixels{{149, 42}, {149, 6}, {167, 24}, {131, 24}}) {
        EXPECT_TRUE(ink.contains(extreme)) << extreme.first << ", " << extreme.second;
    }
    // Symmetric about (149, 24) in both axes and the diagonal, and inside the 37 x 37 box.
    for (const auto &[x, y] : ink) {
        EXPECT_TRUE(ink.contains({298 - x, y}) && ink.contains({x, 48 - y}) &&
                    ink.contains({149 + (y - 24), 24 + (x - 149)}))
            << x << ", " << y;
        EXPECT_TRUE(box(131, 6, 167, 42).contains({x, y})) << x << ", " << y;
    }
    EXPECT_FALSE(ink.contains({149, 24}));
}

TEST(Shapes, CircleCentreOutsideTheViewPrintsOnceAndDrawsNothing) {
    showCanvas();
    testing::internal::CaptureStdout();
    Gui_Draw_Circle(300, 25, 18, GUI_BLACK, 0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR:circle center point out of screen area!\r\n");
    EXPECT_EQ(inkOf(BWimage), Pixels{});
    EXPECT_EQ(inkOf(RWimage), Pixels{});
}

TEST(Shapes, RedShapesInkOnlyTheRedPlane) {
    showCanvas();
    Gui_Draw_Circle(20, 20, 3, GUI_RED, 1, 1);
    EXPECT_EQ(inkOf(RWimage), shifted(around(20, 20, radius3Filled())));
    EXPECT_EQ(inkOf(BWimage), Pixels{});
}

}  // namespace

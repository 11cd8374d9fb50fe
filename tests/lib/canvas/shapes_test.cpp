// Even-thickness round ends, triangles, polygons, ellipses and arcs: small pictures worked out by
// hand, and every pixel of the view against each shape's rule written out here, clipped cases
// with extreme coordinates included.
#include "epd2in13/canvas.hpp"
#include "view_picture.h"
#include "wide_int.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace epd {
namespace {

using namespace test;
// A using-declaration, which the framework's lookup of the case types finds.
using test::PrintTo;

// ---- Pictures worked out by hand ------------------------------------------------------------

struct HandCase {
    std::string name;
    std::function<void(Canvas &)> draw;
    // The view position of the picture's first character; a dot is a white pixel, # a black and r
    // a red one.
    int x;
    int y;
    std::vector<std::string_view> picture;
};

// The dot of four at pixel (50, 50) is centred on the corner (51, 51) with radius 2. The centre of
// pixel (50, 49) is about 1.58 away and drawn; that of (49, 49) is about 2.12 away and left out,
// which rounds the corners. LineOfTwo covers columns 10 to 15, one more than its ends name,
// because the even thickness reaches to the right.
const HandCase kHandCases[] = {
    // Even thicknesses: round dots centred on the corner right of and below the pixel.
    {"DotOfTwoIsASquare",
     [](Canvas &c) { c.line(50, 50, 50, 50, Color::Black, 2); },
     49,
     49,
     {"....", ".##.", ".##.", "...."}},
    {"DotOfFourIsRound",
     [](Canvas &c) { c.line(50, 50, 50, 50, Color::Black, 4); },
     48,
     48,
     {"......", "..##..", ".####.", ".####.", "..##..", "......"}},
    {"DotOfSixIsRound",
     [](Canvas &c) { c.line(50, 50, 50, 50, Color::Red, 6); },
     47,
     47,
     {"........", "..rrrr..", ".rrrrrr.", ".rrrrrr.", ".rrrrrr.", ".rrrrrr.", "..rrrr..", "........"}},
    {"LineOfTwo",
     [](Canvas &c) { c.line(10, 10, 14, 10, Color::Black, 2); },
     9,
     9,
     {"........", ".######.", ".######.", "........"}},
    {"SteepLineOfFour",
     [](Canvas &c) { c.line(20, 20, 20, 23, Color::Black, 4); },
     18,
     18,
     {"......", "..##..", ".####.", ".####.", ".####.", ".####.", ".####.", "..##..", "......"}},
    // Two triangles splitting a square share its diagonal without overlapping.
    {"TrianglesTileASquare",
     [](Canvas &c) {
         // Pixels with x + y = 64 lie on the shared diagonal and must belong to one triangle only:
         // (33, 31) is red, while (33, 30) is black.
         c.fillTriangle({30, 30}, {34, 30}, {30, 34}, Color::Black);
         c.fillTriangle({34, 30}, {34, 34}, {30, 34}, Color::Red);
     },
     29,
     29,
     {"......", ".####.", ".###r.", ".##rr.", ".#rrr.", "......"}},
    {"TriangleTheOtherWayRound",
     [](Canvas &c) {
         // The black triangle again with its corners reversed and drawn alone. It leaves (33, 31)
         // empty, so the direction does not matter and the red one above does not merely cover an
         // overlap.
         c.fillTriangle({30, 34}, {34, 30}, {30, 30}, Color::Black);
     },
     30,
     30,
     {"####", "###.", "##..", "#...", "...."}},
    {"TriangleOutline",
     [](Canvas &c) {
         // An outline includes its corner pixels, so it is five pixels long from 60 to 64 where a
         // fill of the same corners is four.
         c.triangle({60, 60}, {64, 60}, {60, 64}, Color::Black);
     },
     60,
     60,
     {"#####", "#..#.", "#.#..", "##...", "#...."}},
    {"PolygonThroughARectsCornersFillsIt",
     [](Canvas &c) {
         // Corners act as edges here: from 70 to 76 the columns 70 to 75 are filled, and from 40
         // to 43 the rows 40 to 42, as for a rectangle 6 by 3.
         const Point corners[] = {{70, 40}, {76, 40}, {76, 43}, {70, 43}};
         c.fillPolygon(corners, Color::Red);
     },
     69,
     39,
     {"........", ".rrrrrr.", ".rrrrrr.", ".rrrrrr.", "........"}},
    {"TwiceRoundFillsByNonZeroOnly",
     [](Canvas &c) {
         // Both paths go round twice, giving a winding number of two either way: even, so the
         // first leaves nothing, and not zero, so the second fills.
         const Point twice[] = {{80, 40}, {84, 40}, {84, 43}, {80, 43}, {80, 40}, {84, 40}, {84, 43}, {80, 43}};
         c.fillPolygon(twice, Color::Black, FillRule::EvenOdd);
         const Point shifted[] = {{90, 40}, {94, 40}, {94, 43}, {90, 43}, {90, 40}, {94, 40}, {94, 43}, {90, 43}};
         c.fillPolygon(shifted, Color::Black, FillRule::NonZero);
     },
     80,
     40,
     {"..........####", "..........####", "..........####"}},
    {"InnerLoopIsAHoleByEvenOdd",
     [](Canvas &c) {
         // One path holds both loops. The step from the outer to the inner loop and the closing
         // side back run along the same line in opposite directions, so they cancel. The loops
         // turn the same way, so the middle is wound twice and only the even-odd rule makes it a
         // hole.
         const Point path[] = {{40, 60}, {46, 60}, {46, 66}, {40, 66}, {40, 60},
                               {42, 62}, {44, 62}, {44, 64}, {42, 64}, {42, 62}};
         c.fillPolygon(path, Color::Black, FillRule::EvenOdd);
     },
     40,
     60,
     {"######", "######", "##..##", "##..##", "######", "######"}},
    {"FilledEllipse",
     [](Canvas &c) { c.fillEllipse(100, 80, 3, 1, Color::Black); },
     96,
     78,
     {".........", "..#####..", ".#######.", "..#####..", "........."}},
    {"EllipseOutline",
     [](Canvas &c) { c.ellipse(100, 80, 5, 2, Color::Red); },
     95,
     78,
     {"..rrrrrrr..", "rr.......rr", "r.........r", "rr.......rr", "..rrrrrrr.."}},
    {"EllipseOfRadiusZeroIsALine",
     [](Canvas &c) { c.fillEllipse(100, 80, 0, 2, Color::Black); },
     99,
     77,
     {"...", ".#.", ".#.", ".#.", ".#.", ".#.", "..."}},
    {"QuarterArcFromRightToDown",
     [](Canvas &c) { c.arc(100, 60, 3, 0, 90, Color::Black); },
     97,
     57,
     {".......", ".......", ".......", "......#", "......#", ".....#.", "...##.."}},
    {"ThickArcIsASlice",
     [](Canvas &c) { c.arc(100, 60, 3, 90, 180, Color::Black, 4); },
     97,
     60,
     {"####...", "####...", ".###...", "..##...", "......."}},
    {"ArcAcrossTheRightHandDirection",
     [](Canvas &c) { c.arc(100, 60, 3, -90, 0, Color::Red); },
     97,
     57,
     {"...rr..", ".....r.", "......r", "......r", "......."}},
};

class HandPictures : public testing::TestWithParam<std::tuple<HandCase, Orientation>> {};

// The pictures lie within the first 122 columns and rows, which both orientations have, so one set
// of coordinates does for both.
TEST_P(HandPictures, AreDrawn) {
    const auto &[c, orientation] = GetParam();
    Canvas canvas = blankCanvas(orientation);
    c.draw(canvas);
    EXPECT_TRUE(showsPicture(canvas, drawnAt(c.x, c.y, c.picture, white)));
}

INSTANTIATE_TEST_SUITE_P(Shapes, HandPictures,
                         testing::Combine(testing::ValuesIn(kHandCases), testing::Values(kLandscape, kPortrait)),
                         [](const auto &info) {
                             return std::get<0>(info.param).name + nameOf(std::get<1>(info.param));
                         });

// ---- Every pixel against the rule -----------------------------------------------------------

using detail::UWide;
using detail::Wide;

struct RuleCase {
    std::string name;
    // The colour is passed in so that each case can be run in black and in red.
    std::function<void(Canvas &, Color)> draw;
    // Answers for one view pixel without using the canvas. The coordinates are 64 bits wide so
    // that subtracting a centre at lo or hi cannot overflow.
    std::function<bool(int64_t x, int64_t y)> covers;
};

// The winding number of the pixel centre moved right by a hair and down by much less, so that it
// is on no side and level with no corner: the textbook count of sides crossing the level to the
// right of it, upwards as +1 and downwards as -1, decided by the sign of a cross product whose
// zero is settled by the two hairs.
int windingAround(const std::vector<Point> &points, int64_t x, int64_t y) {
    // The loop counts sides passing to the left of the point, those with growing y as +1. A closed
    // path crosses a level as often one way as the other, so this equals the count to the right
    // with the signs as described above.
    int winding = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point &a = points[i];
        // The last corner is joined back to the first. A single point makes a side of no length,
        // which crosses nothing, and an empty list never enters the loop.
        const Point &b = points[(i + 1) % points.size()];
        // With corners at lo and hi a difference takes 33 bits with its sign, and its product with
        // another can pass the 64-bit range.
        const Wide dx = Wide{b.x} - a.x;
        const Wide dy = Wide{b.y} - a.y;
        // Side of the moved point from a towards b: cross(b - a, p - a) and its hair terms.
        const Wide cross = dx * (y - a.y) - dy * (x - a.x);
        // On the line itself the larger hair, to the right, decides through dy. The last branch is
        // for level sides, which fail both crossing tests below anyway.
        const int side = cross != 0 ? (cross > 0 ? 1 : -1) : dy != 0 ? (dy > 0 ? -1 : 1) : (dx > 0 ? 1 : -1);
        // The moved level y + hair is crossed by sides with one end at or above y and one below.
        if (a.y <= y && b.y > y && side < 0) ++winding;
        // A corner exactly at the level counts as above it for both of its sides, so it is never
        // counted twice. For the Square, pixel (10, 10) gets -1 from the left side and is covered;
        // (30, 10) gets -1 and +1 and is not, which makes the fill half-open.
        if (b.y <= y && a.y > y && side > 0) --winding;
    }
    return winding;
}

bool inEllipse(int64_t dx, int64_t dy, int64_t rx, int64_t ry) {
    // A negative radius covers nothing, which onEllipseRing relies on for its hole. The limits
    // also keep dx * dx and dy * dy within 64 bits, and lose no pixel, as the half-axes are only
    // half a pixel longer than the radii.
    if (rx < 0 || ry < 0 || std::abs(dx) > rx || std::abs(dy) > ry) return false;
    // The half-axes are rx + 1/2 and ry + 1/2, doubled here to stay in whole numbers. For radii 3
    // and 1, a is 7, b is 3 and all is 441: the offset (2, 1) gives 144 + 196 = 340 and is inside,
    // (3, 1) gives 324 + 196 = 520 and is not.
    const UWide a = 2 * static_cast<UWide>(rx) + 1;
    const UWide b = 2 * static_cast<UWide>(ry) + 1;
    const UWide all = a * a * b * b;
    const UWide along = 4 * static_cast<UWide>(dx * dx) * b * b;
    const UWide across = 4 * static_cast<UWide>(dy * dy) * a * a;
    // Subtracting avoids the sum of the two terms, which may be nearly twice as large as all; the
    // first test keeps the unsigned difference from wrapping.
    return along <= all && across <= all - along;
}

bool onEllipseRing(int64_t dx, int64_t dy, int64_t rx, int64_t ry, int64_t thickness) {
    // The thickness grows inwards: the ring is the ellipse less one with both radii smaller by the
    // thickness. Once either inner radius is negative there is no hole, so radii 10 and 8 with
    // thickness 20 give the filled ellipse.
    return thickness > 0 && inEllipse(dx, dy, rx, ry) && !inEllipse(dx, dy, rx - thickness, ry - thickness);
}

// The direction of the pixel from the centre in degrees, clockwise from pointing right.
bool inSector(int64_t dx, int64_t dy, int start, int end) {
    const int64_t turn = int64_t{end} - start;
    // The centre has no direction, so it belongs to any sector, even to one without a sweep. That
    // matters only for arcs thick enough to reach it.
    if (turn >= 360 || (dx == 0 && dy == 0)) return true;
    // Brings the turn into 0 to 359, also when end is below start: from 350 to 10 it is -340,
    // which becomes 20, and from -30 to -400 it is -370, which becomes 350.
    const double sweep = static_cast<double>(((turn % 360) + 360) % 360);
    // Reached when end equals start or lies whole turns below it; whole turns above have already
    // returned as a full circle.
    if (sweep == 0) return false;
    // y grows downwards in the view, so atan2 gives clockwise angles without a change of sign:
    // straight down is 90.
    const double degrees = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180 / M_PI;
    // The angle past start, brought into 0 to 360. The inner fmod can be negative, and adding 720
    // makes it positive before the outer one.
    const double from = std::fmod(std::fmod(degrees - start, 360) + 720, 360);
    constexpr double kHair = 1e-9;
    // Both edges of the sector belong to it. The hair absorbs the rounding of the angle, and an
    // angle just below start has wrapped to nearly 360, hence the second test.
    return from <= sweep + kHair || from >= 360 - kHair;
}

std::vector<RuleCase> ruleCases() {
    std::vector<RuleCase> cases;
    // TwiceRound is wound twice and fills by the non-zero rule only, while the inner loop of
    // HoleTurnedBack runs against the outer one and stays open by both rules. Collinear,
    // TwoPoints, OnePoint and None enclose nothing and must draw nothing. CentresOnSlopedSides has
    // sides going exactly through pixel centres, such as (132, 71), where the tie rule decides.
    const std::vector<std::pair<std::string, std::vector<Point>>> polygons = {
        {"Square", {{10, 10}, {30, 10}, {30, 25}, {10, 25}}},
        {"Diamond", {{60, 20}, {80, 40}, {60, 60}, {40, 40}}},
        {"SteepSliver", {{100, 0}, {103, 121}, {101, 60}}},
        {"FlatSliver", {{0, 50}, {249, 53}, {125, 51}}},
        {"Arrow", {{20, 60}, {60, 60}, {60, 50}, {90, 75}, {60, 100}, {60, 90}, {20, 90}}},
        {"Pentagram", {{125, 5}, {155, 110}, {70, 45}, {180, 45}, {95, 110}}},
        {"BowTie", {{150, 10}, {200, 60}, {200, 10}, {150, 60}}},
        {"TwiceRound", {{10, 70}, {50, 70}, {50, 110}, {10, 110}, {10, 70}, {50, 70}, {50, 110}, {10, 110}}},
        {"HoleTurnedBack",
         {{60, 60}, {120, 60}, {120, 118}, {60, 118}, {60, 60}, {80, 80}, {80, 100}, {100, 100}, {100, 80}, {80, 80}}},
        {"CentresOnSlopedSides", {{130, 70}, {170, 90}, {130, 110}, {150, 90}}},
        {"HalfPixelSlopes", {{-1000, -500}, {1000, 500}, {-1000, 500}}},
        {"Spiky", {{200, 60}, {249, 0}, {210, 70}, {249, 121}, {200, 80}, {180, 121}, {190, 70}, {160, 0}}},
        {"Huge", {{lo, lo}, {hi, 0}, {0, hi}}},
        {"HugeThin", {{lo, 60}, {hi, 61}, {hi, 62}, {lo, 64}}},
        {"CornersFarOutside", {{-300, -300}, {500, -200}, {400, 400}, {-200, 300}}},
        {"AllOutside", {{-50, -50}, {-10, -50}, {-10, -10}}},
        {"Collinear", {{10, 10}, {20, 20}, {30, 30}}},
        {"TwoPoints", {{10, 10}, {40, 30}}},
        {"OnePoint", {{10, 10}}},
        {"None", {}},
    };
    for (const auto &polygon : polygons) {
        const std::string &name = polygon.first;
        const std::vector<Point> &points = polygon.second;
        for (FillRule rule : {FillRule::EvenOdd, FillRule::NonZero}) {
            const bool evenOdd = rule == FillRule::EvenOdd;
            // The lambdas hold their own copies of the points, since the table is local to this
            // function and gone by the time the tests run.
            cases.push_back({"FillPolygon" + name + (evenOdd ? "EvenOdd" : "NonZero"),
                             [points, rule](Canvas &c, Color color) { c.fillPolygon(points, color, rule); },
                             [points, evenOdd](int64_t x, int64_t y) {
                                 // The sign depends on the direction of the path, and -1 % 2 is -1
                                 // in C++, so the odd test compares with 0 and not with 1.
                                 const int winding = windingAround(points, x, y);
                                 return evenOdd ? winding % 2 != 0 : winding != 0;
                             }});
        }
    }
    // A triangle fills by the same rule as the polygon of its corners.
    const std::vector<Point> triangle{{-20, 100}, {200, -30}, {240, 121}};
    // One rule is enough here, because a triangle's winding number is -1, 0 or 1, for which both
    // fill rules agree.
    cases.push_back(
        {"FillTriangle",
         [triangle](Canvas &c, Color color) { c.fillTriangle(triangle[0], triangle[1], triangle[2], color); },
         [triangle](int64_t x, int64_t y) { return windingAround(triangle, x, y) != 0; }});

    struct Oval {
        int cx, cy, rx, ry, thickness;
    };
    // A radius of 0 still gives a line or a dot, and a negative one gives nothing. A thickness of
    // 0 gives no outline, but the filled case of the same oval ignores it and is drawn.
    const Oval ovals[] = {
        {125, 61, 124, 60, 1}, {125, 61, 60, 124, 3},   {40, 40, 30, 10, 2}, {200, 30, 5, 40, 6},
        {100, 60, 20, 20, 1},  {100, 60, 0, 0, 1},      {100, 60, 0, 30, 1}, {100, 60, 30, 0, 2},
        {100, 60, -1, 5, 1},   {100, 60, 10, 8, 20},    {100, 60, 10, 8, 0}, {125, 61, hi, 30, 1},
        {lo, 60, hi, 50, 4},   {125, hi, 100, hi, 2},   {0, 0, hi, hi, hi},  {-1000, 60, 1100, 40, 3},
        {hi, lo, hi, hi, 1},   {300, 200, 250, 150, 9}, {-5, -5, 20, 30, 1},
    };
    for (const Oval &o : ovals) {
        cases.push_back(
            {"Ellipse", [o](Canvas &c, Color color) { c.ellipse(o.cx, o.cy, o.rx, o.ry, color, o.thickness); },
             [o](int64_t x, int64_t y) { return onEllipseRing(x - o.cx, y - o.cy, o.rx, o.ry, o.thickness); }});
        cases.push_back({"FillEllipse", [o](Canvas &c, Color color) { c.fillEllipse(o.cx, o.cy, o.rx, o.ry, color); },
                         [o](int64_t x, int64_t y) { return inEllipse(x - o.cx, y - o.cy, o.rx, o.ry); }});
    }

    struct Bow {
        int cx, cy, radius, start, end, thickness;
    };
    // Pairs with end below start go on clockwise through the right-hand direction, so 200 to 100
    // sweeps 260 degrees. Equal angles draw nothing, and 360 or more draws the whole ring. With
    // radius 40, thickness 41 leaves no hole, so that arc is a slice reaching the centre.
    const Bow bows[] = {
        {125, 61, 50, 0, 90, 1},     {125, 61, 50, 90, 180, 3},   {125, 61, 50, 45, 135, 2},
        {125, 61, 50, 350, 10, 1},   {125, 61, 50, -90, 0, 4},    {125, 61, 50, 0, 360, 1},
        {125, 61, 50, 10, 10, 5},    {125, 61, 50, 0, 180, 1},    {125, 61, 50, 30, 300, 2},
        {125, 61, 50, 200, 100, 3},  {125, 61, 50, 0, 720, 1},    {125, 61, 40, 17, 73, 50},
        {125, 61, 40, 100, 370, 41}, {125, 61, 0, 0, 90, 1},      {125, 61, 3, 10, 20, 1},
        {-500, 60, 600, -45, 45, 5}, {125, 61, -1, 0, 90, 1},     {125, hi, hi, 180, 360, 20},
        {lo, lo, hi, 0, 90, hi},     {20, 20, 150, 45, 90, 30},   {125, 61, 60, lo, hi, 2},
        {125, 61, 60, hi, lo, 2},    {125, 61, 60, -30, -400, 2},
    };
    for (const Bow &b : bows) {
        cases.push_back(
            {"Arc", [b](Canvas &c, Color color) { c.arc(b.cx, b.cy, b.radius, b.start, b.end, color, b.thickness); },
             [b](int64_t x, int64_t y) {
                 return onEllipseRing(x - b.cx, y - b.cy, b.radius, b.radius, b.thickness) &&
                        inSector(x - b.cx, y - b.cy, b.start, b.end);
             }});
    }
    return cases;
}

class ShapeRules : public testing::TestWithParam<std::tuple<RuleCase, Orientation, Color>> {};

TEST_P(ShapeRules, CoverExactlyTheirPixels) {
    const RuleCase &c = std::get<0>(GetParam());
    const Color color = std::get<2>(GetParam());
    Canvas canvas = blankCanvas(std::get<1>(GetParam()));
    c.draw(canvas, color);
    // Compares the whole view, so a pixel too many fails just as a missing one does.
    EXPECT_TRUE(showsPicture(canvas, [&](int x, int y) { return c.covers(x, y) ? color : Color::White; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShapeRules,
                         testing::Combine(testing::ValuesIn(ruleCases()), testing::Values(kLandscape, kPortrait),
                                          testing::Values(Color::Black, Color::Red)),
                         [](const auto &info) {
                             // Several cases share a name, such as Ellipse, so the case's number
                             // is added. The last generator of Combine varies fastest, and two
                             // orientations times two colours give 4 tests a case: index 9 belongs
                             // to case 2. The divisor has to follow if either list grows.
                             return std::get<0>(info.param).name + std::to_string(info.index / 4) +
                                    nameOf(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) == Color::Red ? "Red" : "Black");
                         });

// ---- Outlines are their sides ---------------------------------------------------------------

TEST(ShapeOutlines, PolygonsAndTrianglesAreLinesBetweenTheirCorners) {
    // The last corner lies left of the view, so two of the sides are cut by its edge.
    const std::vector<Point> corners{{10, 10}, {200, 30}, {120, 110}, {-40, 90}};
    for (Orientation orientation : {kLandscape, kPortrait}) {
        for (int thickness : {1, 2, 5}) {
            Canvas lines(orientation);
            for (std::size_t i = 0; i < corners.size(); ++i) {
                const Point &a = corners[i];
                const Point &b = corners[(i + 1) % corners.size()];
                // The sides share one colour, so where they overlap at the corners the order of
                // drawing makes no difference.
                lines.line(a.x, a.y, b.x, b.y, Color::Red, thickness);
            }
            Canvas outline(orientation);
            outline.polygon(corners, Color::Red, thickness);
            EXPECT_EQ(outline, lines) << nameOf(orientation) << " " << thickness;
            Canvas three(orientation);
            three.triangle(corners[0], corners[1], corners[2], Color::Red, thickness);
            Canvas threeLines(orientation);
            // A triangle is checked against the polygon of the same three corners, which was
            // itself checked against lines above.
            threeLines.polygon(std::span(corners).first(3), Color::Red, thickness);
            EXPECT_EQ(three, threeLines) << nameOf(orientation) << " " << thickness;
        }
        // An empty polygon and a thickness of 0 or less must draw nothing. The calls share one
        // canvas, since a mark left by any of them makes it differ from a new one.
        Canvas none(orientation);
        none.polygon({}, Color::Black);
        none.polygon(corners, Color::Black, 0);
        none.triangle(corners[0], corners[1], corners[2], Color::Black, -1);
        none.ellipse(100, 60, 10, 10, Color::Black, 0);
        none.arc(100, 60, 10, 0, 90, Color::Black, 0);
        EXPECT_EQ(none, Canvas(orientation)) << nameOf(orientation);
    }
}

}  // namespace
}  // namespace epd

// The clip rectangle, drawing one canvas into another, and the Rect helpers.
#include "epd2in13/canvas.hpp"
#include "view_picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace epd {
namespace {

using namespace test;
// A using-declaration, which the framework's lookup of the case types finds.
using test::PrintTo;

// ---- Rect helpers ---------------------------------------------------------------------------

struct PairCase {
    const char *name;
    Rect a;
    Rect b;
    Rect intersection;
    Rect unionRect;
    // Holding is not symmetric, so this tells only whether a holds b; the two rectangles before it
    // must come out the same whichever of the pair is asked.
    bool aContainsB;
};

// Edges are half-open: in Overlapping the columns shared run from 5 up to but not including 10,
// hence a width of 5, and in Touching none are shared. An empty meeting is expected as Rect{},
// whatever the inputs' corners. An empty rectangle adds nothing to a union and is held by any
// other, even by an empty one. In WiderThanAnInt the true width does not fit an int, so the union
// keeps its left edge and stops at width hi.
const PairCase kPairCases[] = {
    {"Overlapping", {0, 0, 10, 10}, {5, 6, 10, 10}, {5, 6, 5, 4}, {0, 0, 15, 16}, false},
    {"Inside", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, {0, 0, 10, 10}, true},
    {"Same", {-3, -4, 5, 6}, {-3, -4, 5, 6}, {-3, -4, 5, 6}, {-3, -4, 5, 6}, true},
    {"Touching", {0, 0, 10, 10}, {10, 0, 5, 5}, {}, {0, 0, 15, 10}, false},
    {"Apart", {0, 0, 2, 2}, {20, 30, 2, 2}, {}, {0, 0, 22, 32}, false},
    {"OtherEmpty", {0, 0, 10, 10}, {50, 50, 0, 5}, {}, {0, 0, 10, 10}, true},
    {"ThisEmpty", {50, 50, -1, 5}, {1, 2, 3, 4}, {}, {1, 2, 3, 4}, false},
    {"BothEmpty", {1, 1, 0, 0}, {5, 5, 3, -3}, {}, {}, true},
    {"PastTheIntRange", {hi - 5, 0, hi, 10}, {hi, 5, 10, 10}, {hi, 5, 10, 5}, {hi - 5, 0, hi, 15}, false},
    {"HeldPastTheIntRange", {hi - 5, 0, hi, 10}, {hi, 5, 10, 5}, {hi, 5, 10, 5}, {hi - 5, 0, hi, 10}, true},
    {"WiderThanAnInt", {lo, 0, 1, 1}, {hi - 1, 0, 1, 1}, {}, {lo, 0, hi, 1}, false},
    {"EndsBeforeMinusOne", {lo, lo, hi, hi}, {-2, -2, hi, hi}, {-2, -2, 1, 1}, {lo, lo, hi, hi}, false},
};

class RectPairs : public testing::TestWithParam<PairCase> {};

// Meeting and joining are asked both ways round, so that an answer depending on which rectangle
// comes first shows.
TEST_P(RectPairs, MeetJoinAndHold) {
    const PairCase &c = GetParam();
    EXPECT_EQ(c.a.intersect(c.b), c.intersection);
    EXPECT_EQ(c.b.intersect(c.a), c.intersection);
    EXPECT_EQ(c.a.united(c.b), c.unionRect);
    EXPECT_EQ(c.b.united(c.a), c.unionRect);
    EXPECT_EQ(c.a.contains(c.b), c.aContainsB);
}

// The table's names become part of the test names, which GoogleTest requires to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RectPairs, testing::ValuesIn(kPairCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RectHelpers, PointsInsideAreThoseOfTheHalfOpenRanges) {
    // A width of 10 from column 0 holds columns 0 to 9, and a width of 0 holds none. The cases
    // with lo and hi put edges at the ends of the int range: lo + hi is -1, so -2 is the last
    // column inside, while the rectangle starting at hi must hold its own corner although its far
    // edge does not fit an int.
    const struct {
        Rect rect;
        Point point;
        bool inside;
    } cases[] = {
        {{0, 0, 10, 5}, {0, 0}, true},      {{0, 0, 10, 5}, {9, 4}, true},       {{0, 0, 10, 5}, {10, 4}, false},
        {{0, 0, 10, 5}, {9, 5}, false},     {{0, 0, 10, 5}, {-1, 0}, false},     {{0, 0, 0, 5}, {0, 0}, false},
        {{lo, lo, hi, hi}, {lo, lo}, true}, {{lo, lo, hi, hi}, {-2, -2}, true},  {{lo, lo, hi, hi}, {-1, -2}, false},
        {{hi, hi, hi, hi}, {hi, hi}, true}, {{hi - 1, 0, 1, 1}, {hi, 0}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.rect.contains(c.point), c.inside) << c.point.x << "," << c.point.y;
        // The overload taking two coordinates must agree with the one taking a Point.
        EXPECT_EQ(c.rect.contains(c.point.x, c.point.y), c.inside) << c.point.x << "," << c.point.y;
    }
}

// An inset moves the corner by the amount and shrinks each size by twice as much: 30 wide inset by
// 5 is 20 wide. A size may go negative, as 4 - 6 = -2 does, and is not raised to 0. Each number
// that would leave the int range stops at its end by itself, so hi - 1 moved by 5 gives hi, and
// the size stays as it was.
TEST(RectHelpers, InsetAndTranslatedStopAtTheIntRange) {
    const struct {
        Rect got;
        Rect expected;
    } cases[] = {
        {Rect{10, 20, 30, 40}.inset(5), {15, 25, 20, 30}},
        {Rect{10, 20, 30, 40}.inset(-2), {8, 18, 34, 44}},
        {Rect{10, 20, 30, 40}.inset(3, -1), {13, 19, 24, 42}},
        {Rect{10, 20, 4, 4}.inset(3), {13, 23, -2, -2}},
        {Rect{lo, 0, hi, 5}.inset(-10), {lo, -10, hi, 25}},
        {Rect{0, 0, 1, 1}.inset(lo), {lo, lo, hi, hi}},
        {Rect{10, 20, 30, 40}.translated(-15, 7), {-5, 27, 30, 40}},
        {Rect{hi - 1, lo + 1, 3, 4}.translated(5, -5), {hi, lo, 3, 4}},
    };
    for (const auto &c : cases) EXPECT_EQ(c.got, c.expected);
}

// ---- Clip rectangle -------------------------------------------------------------------------

// A background in all three colours, so that a drawing in any of them shows where it lands.
Color stripes(int x, int y) {
    // Each colour is three pixels wide along a row, and each row is shifted by two against the one
    // above. (3, 0) is in band 3 and black; (4, 1) gives 4 + 2 = 6 and is red. The coordinates
    // must not be negative, or the remainder could be too and would count as white.
    const int band = (x + 2 * y) % 9;
    return band < 3 ? Color::White : band < 6 ? Color::Black : Color::Red;
}

struct Drawing {
    const char *name;
    // Run once on the canvas without a clip and once on the clipped one, so it must draw the same
    // thing on each call.
    std::function<void(Canvas &)> draw;
};

// Eight bytes are 64 pixels at one bit each, so the same data serves as a single row of 64 and as
// eight rows of 8.
const std::vector<uint8_t> kChequer{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

// The same coordinates are used in both orientations. The portrait view is only 122 pixels wide,
// so many of these shapes also run over its right edge, and the view's own bounds are tested
// together with the clip.
const Drawing kDrawings[] = {
    {"Clear", [](Canvas &c) { c.clear(Color::Red); }},
    {"Pixels",
     [](Canvas &c) {
         // From i = 63 on, x is 126 or more and outside the portrait view, so single pixels beyond
         // the edge are asked for as well.
         for (int i = 0; i < 120; i += 3) c.pixel(i * 2, i, Color::White);
     }},
    {"ThinLines",
     [](Canvas &c) {
         c.line(-10, 5, 260, 100, Color::Black);
         c.line(30, -5, 40, 300, Color::White);
     }},
    {"ThickLines",
     [](Canvas &c) {
         c.line(0, 0, 249, 121, Color::Red, 7);
         c.line(200, 10, 20, 110, Color::White, 4);
     }},
    {"Rects",
     [](Canvas &c) {
         c.fillRect({20, 20, 100, 60}, Color::White);
         c.roundRect({40, 10, 150, 100}, 20, Color::Black, 3);
     }},
    {"Circles",
     [](Canvas &c) {
         c.fillCircle(100, 60, 45, Color::Black);
         c.circle(120, 60, 50, Color::White, 2);
     }},
    {"Ellipses",
     [](Canvas &c) {
         c.fillEllipse(125, 61, 100, 40, Color::White);
         c.ellipse(125, 61, 60, 55, Color::Red, 3);
     }},
    {"Arc", [](Canvas &c) { c.arc(125, 61, 50, 30, 250, Color::Black, 6); }},
    {"Polygon",
     [](Canvas &c) {
         // The star crosses itself and goes round its middle twice, so the even-odd rule leaves
         // the background showing there. The outline comes second because it has to lie over the
         // fill.
         const Point star[] = {{125, 0}, {160, 121}, {60, 40}, {190, 40}, {90, 121}};
         c.fillPolygon(star, Color::White, FillRule::EvenOdd);
         c.polygon(star, Color::Red, 2);
     }},
    {"Triangle",
     [](Canvas &c) {
         c.fillTriangle({0, 0}, {249, 30}, {60, 121}, Color::Black);
     }},
    {"Bitmap",
     [](Canvas &c) {
         c.bitmap(30, 30, {64, 1, kChequer}, Color::White);
     }},
    {"BitmapTall",
     [](Canvas &c) {
         c.bitmap(50, 10, {8, 8, kChequer}, Color::Red);
     }},
};

struct ClipRectCase {
    const char *name;
    // Passed to setClip as it is, before the canvas cuts it to its own bounds.
    Rect clip;
};

// OffByOneByte covers columns 7 to 23. In portrait, where x is the plane column, it starts on the
// last bit of one byte and stops at the end of another, so a drawing working in whole bytes has to
// mask its first one. Empty has no columns, so nothing may change at all.
const ClipRectCase kClips[] = {
    {"Middle", {50, 30, 100, 50}},          {"OneColumn", {77, 0, 1, 300}}, {"OneRow", {0, 45, 300, 1}},
    {"PartlyOutside", {-40, -40, 100, 90}}, {"Empty", {20, 20, 0, 50}},     {"Everything", {lo, lo, hi, hi}},
    {"OffByOneByte", {7, 9, 17, 33}},
};

class ClipRectangle : public testing::TestWithParam<std::tuple<Drawing, ClipRectCase, Orientation>> {};

// Within the clip rectangle the drawing is what it is without one; outside, nothing changes.
TEST_P(ClipRectangle, KeepsADrawingInside) {
    const auto &[drawing, clip, orientation] = GetParam();
    // The unclipped drawing is the reference, which leaves the shapes' own correctness to other
    // tests.
    Canvas free = canvasOf(orientation, stripes);
    drawing.draw(free);
    Canvas clipped = canvasOf(orientation, stripes);
    // Set only after the stripes are painted; a clip already in force would have kept the
    // background out of the rest of the view.
    clipped.setClip(clip.clip);
    EXPECT_EQ(clipped.clip(), clipped.bounds().intersect(clip.clip));
    drawing.draw(clipped);
    // Read back from the canvas, which is sound because the check above ties it to the rectangle
    // asked for.
    const Rect kept = clipped.clip();
    EXPECT_TRUE(
        showsPicture(clipped, [&](int x, int y) { return kept.contains(x, y) ? free.at(x, y) : stripes(x, y); }));
}

INSTANTIATE_TEST_SUITE_P(Table, ClipRectangle,
                         testing::Combine(testing::ValuesIn(kDrawings), testing::ValuesIn(kClips),
                                          testing::Values(kLandscape, kPortrait)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name +
                                    nameOf(std::get<2>(info.param));
                         });

// The parameterised tests run under the suite name Table/ClipRectangle, so this plain test does
// not clash with their fixture.
TEST(ClipRectangle, ScopedClipNarrowsAndPutsTheOldOneBack) {
    Canvas canvas(kPortrait);
    EXPECT_EQ(canvas.clip(), (Rect{0, 0, 122, 250}));
    canvas.setClip({10, 10, 50, 50});
    {
        // Narrowing meets the clip in force: columns 30 to 59 and rows 10 to 19 are common to both
        // rectangles, hence {30, 10, 30, 10}.
        const ScopedClip outer(canvas, {30, 0, 100, 20});
        EXPECT_EQ(canvas.clip(), (Rect{30, 10, 30, 10}));
        {
            const ScopedClip inner(canvas, {0, 0, 5, 5});
            EXPECT_EQ(canvas.clip(), Rect{});
            // With an empty clip even clear() must leave the canvas alone. Any black left behind
            // would show in the comparison with the expected canvas, and would not be hidden
            // outside the red area.
            canvas.clear(Color::Black);
        }
        EXPECT_EQ(canvas.clip(), (Rect{30, 10, 30, 10}));
        canvas.clear(Color::Red);
    }
    EXPECT_EQ(canvas.clip(), (Rect{10, 10, 50, 50}));
    Canvas expected(kPortrait);
    expected.fillRect({30, 10, 30, 10}, Color::Red);
    // The two canvases have different clips at this point, so equality has to look at the picture
    // alone.
    EXPECT_EQ(canvas, expected);
    // The clip is a setting, not part of the picture.
    EXPECT_EQ(Canvas(kPortrait), [] {
        Canvas other(kPortrait);
        other.setClip({1, 1, 1, 1});
        return other;
    }());
}

// ---- Drawing a canvas into another ----------------------------------------------------------

// A source picture with every colour in an irregular pattern.
Color pattern(int x, int y) {
    // The x * y term breaks the regularity: without it the pattern would repeat every 11 columns,
    // and a copy that far off would pass unnoticed. (1, 1) gives 7 + 13 + 1 = 21, remainder 10,
    // which is red.
    const int value = (x * 7 + y * 13 + (x * y) % 5) % 11;
    return value < 4 ? Color::White : value < 8 ? Color::Black : Color::Red;
}

struct CopyCase {
    const char *name;
    Orientation source;
    Orientation target;
    // In the coordinates of the source's view, while x, y and clip are in those of the target's.
    Rect from;
    // Where the top left corner of from lands, even if that corner lies outside the source.
    int x;
    int y;
    Rect clip;
};

// Copying goes by view coordinates, so a picture stays upright between orientations. In
// FromPartlyOutsideTheSource the source's (0, 0) belongs at (0 + 20 + 5, 0 + 10 + 5) = (25, 15),
// not at (5, 5). In Clipped the clip's corner (13, 17) shows source pixel (63, 7).
const CopyCase kCopies[] = {
    {"Whole", kLandscape, kLandscape, {0, 0, 250, 122}, 0, 0, {lo, lo, hi, hi}},
    {"Moved", kLandscape, kLandscape, {10, 20, 50, 30}, 100, 60, {lo, lo, hi, hi}},
    {"AcrossOrientations", kLandscape, kPortrait, {100, 10, 60, 100}, 30, 140, {lo, lo, hi, hi}},
    {"PortraitIntoLandscape", kPortrait, kLandscape, {0, 200, 122, 50}, 128, 3, {lo, lo, hi, hi}},
    {"FromPartlyOutsideTheSource", kLandscape, kLandscape, {-20, -10, 60, 40}, 5, 5, {lo, lo, hi, hi}},
    {"ToPartlyOutsideTheTarget", kPortrait, kPortrait, {0, 0, 80, 80}, -30, 220, {lo, lo, hi, hi}},
    {"Clipped", kLandscape, kPortrait, {0, 0, 250, 122}, -50, 10, {13, 17, 40, 90}},
    {"FarAway", kLandscape, kLandscape, {lo, lo, hi, hi}, hi, hi, {lo, lo, hi, hi}},
    {"ExtremeOffsets", kLandscape, kLandscape, {200, 100, 50, 22}, lo, lo, {lo, lo, hi, hi}},
    {"EmptyArea", kLandscape, kLandscape, {10, 10, 0, 40}, 10, 10, {lo, lo, hi, hi}},
};

class CanvasCopy : public testing::TestWithParam<std::tuple<CopyCase, bool>> {};

// Target pixel (tx, ty) shows source pixel (tx - x + from.x, ty - y + from.y) where that lies in
// from and in the source's view, the target pixel is within its clip rectangle and, with a
// transparent colour, the source pixel is not of it.
TEST_P(CanvasCopy, TakesThePixelsOfTheArea) {
    const CopyCase &c = std::get<0>(GetParam());
    const bool transparent = std::get<1>(GetParam());
    const Canvas source = canvasOf(c.source, pattern);
    Canvas target = canvasOf(c.target, stripes);
    target.setClip(c.clip);
    if (transparent) {
        target.draw(source, c.from, c.x, c.y, Color::Black);
    } else {
        target.draw(source, c.from, c.x, c.y);
    }
    // Worked out from the case and not read from the target, so that the expected picture does not
    // rely on the canvas.
    const Rect clip = target.bounds().intersect(c.clip);
    EXPECT_TRUE(showsPicture(target, [&](int tx, int ty) {
        // Widened before the subtraction, since tx - c.x would overflow an int when c.x is lo.
        const int64_t sx = int64_t{tx} - c.x + c.from.x;
        const int64_t sy = int64_t{ty} - c.y + c.from.y;
        const bool inFrom = sx >= c.from.x && sy >= c.from.y && sx < int64_t{c.from.x} + c.from.width &&
                            sy < int64_t{c.from.y} + c.from.height;
        // The order matters: the casts to int are reached only when the source position lies in
        // from, where it fits, and pattern() below sees only coordinates of the view.
        if (!inFrom || !source.bounds().contains(static_cast<int>(sx), static_cast<int>(sy)) || !clip.contains(tx, ty))
            return stripes(tx, ty);
        const Color color = pattern(static_cast<int>(sx), static_cast<int>(sy));
        return transparent && color == Color::Black ? stripes(tx, ty) : color;
    }));
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasCopy, testing::Combine(testing::ValuesIn(kCopies), testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Transparent" : "Opaque");
                         });

TEST(CanvasCopy, OntoItselfReadsThePixelsAsTheyWere) {
    for (Orientation orientation : {kLandscape, kPortrait}) {
        Canvas canvas = canvasOf(orientation, pattern);
        // Source and target overlap. Copying in place from the top left would read pixels already
        // overwritten, so the expected picture takes the shifted area from the original pattern:
        // (3, 2) shows pattern(0, 0).
        canvas.draw(canvas, {0, 0, 60, 60}, 3, 2);
        EXPECT_TRUE(showsPicture(canvas, [](int x, int y) {
            return x >= 3 && y >= 2 && x < 63 && y < 62 ? pattern(x - 3, y - 2) : pattern(x, y);
        })) << nameOf(orientation);
    }
}

}  // namespace
}  // namespace epd

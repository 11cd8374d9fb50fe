/*
 * Checks canvas drawing byte for byte against a second, much simpler model of the panel's planes.
 * Expected turns view pixels into plane bits one at a time, and samePlanes compares its 8000 bytes
 * with the canvas's raw bytes, padding included. Small shapes are compared with pictures typed as
 * text. Clipping cases pair a drawing call with a rule that says which pixels it covers, and the
 * rule is asked about every pixel of the view. The remaining tests fix the byte layout by
 * hand-worked values and cover loading whole pictures and raw bytes, wrong sizes included.
 */
#include "epd2in13/canvas.hpp"
#include "plane_mask.h"
#include "wide_int.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace epd {
namespace {

// The raw form of the default model's canvas: 8000 bytes, the black plane, then the red plane.
using Raw = std::vector<uint8_t>;
// A plane has 250 rows of 16 bytes, 4000 in all, and there are two planes. The 122 columns fill 15
// bytes and two bits of the sixteenth, which leaves six padding bits a row.
constexpr std::size_t kRaw = 8000;

Raw bytesOf(std::span<const uint8_t> plane) { return {plane.begin(), plane.end()}; }
using detail::UWide;
using detail::Wide;

constexpr Orientation kLandscape = Orientation::Landscape;
constexpr Orientation kPortrait = Orientation::Portrait;

std::string nameOf(Orientation orientation) { return orientation == kLandscape ? "Landscape" : "Portrait"; }

}  // namespace

// This and the next PrintTo stand outside the unnamed namespace because GoogleTest finds them by
// argument-dependent lookup, which searches the namespace of the printed type.
void PrintTo(Orientation orientation, std::ostream *out) { *out << nameOf(orientation); }
void PrintTo(Color color, std::ostream *out) {
    *out << (color == Color::White ? "White" : color == Color::Black ? "Black" : "Red");
}

namespace {

// The raw planes a canvas should hold, set pixel by pixel from the panel's layout: landscape view
// (x, y) is plane row 249 - x, column 121 - y; portrait (x, y) is row 249 - y, column x; column X
// of a row is bit 7 - X % 8 of its byte X / 8; 0 bits are ink.
class Expected {
public:
    // padding: the value of the six unused bits at the end of every plane row.
    explicit Expected(Orientation orientation, bool padding = true) : orientation_(orientation), raw_(kRaw, 0xFF) {
        // With padding true the 0xFF fill already is the wanted state: white pixels and padding
        // bits of 1.
        if (padding) return;
        for (std::size_t row = 0; row < 250; ++row) {
            // 0xC0 keeps the top two bits of byte 15, columns 120 and 121, and clears the six bits
            // after them; the next line does the same in the red plane.
            raw_[row * 16 + 15] &= 0xC0;
            raw_[4000 + row * 16 + 15] &= 0xC0;
        }
    }

    // Precondition: (x, y) lies in the view, as the index is not checked. Landscape (3, 4), for
    // example, is row 246, column 117, so byte 246 * 16 + 14 = 3950 and bit 0x80 >> 5 = 0x04.
    void set(int x, int y, Color color) {
        const bool landscape = orientation_ == kLandscape;
        const int row = landscape ? 249 - x : 249 - y;
        const int column = landscape ? 121 - y : x;
        const std::size_t byte = static_cast<std::size_t>(row * 16 + column / 8);
        const auto bit = static_cast<uint8_t>(0x80 >> column % 8);
        // Both planes are written whatever the colour, so a later set replaces an earlier one:
        // black clears the bit here and sets it in the red plane, red does the reverse, and white
        // sets both.
        setBit(raw_[byte], bit, color != Color::Black);
        setBit(raw_[4000 + byte], bit, color != Color::Red);
    }

    // A picture at (x, y): '#' black, 'r' red, anything else left as it is.
    Expected &draw(int x, int y, const std::vector<std::string_view> &rows) {
        int dy = 0;
        for (std::string_view row : rows) {
            // Characters other than '#' and 'r' skip the call, so several small pictures can be
            // laid over one another without wiping what is there.
            for (std::size_t dx = 0; dx < row.size(); ++dx) {
                if (row[dx] == '#' || row[dx] == 'r')
                    set(x + static_cast<int>(dx), y + dy, row[dx] == '#' ? Color::Black : Color::Red);
            }
            ++dy;
        }
        // Returned by reference so that calls can be chained on a temporary. The temporary lasts
        // until the end of the full expression, which is enough for a samePlanes argument but not
        // for a reference kept afterwards.
        return *this;
    }

    const Raw &raw() const { return raw_; }

private:
    static void setBit(uint8_t &byte, uint8_t bit, bool one) {
        // The operands are promoted to int, and ~bit has its high bits set, hence the cast back to
        // a byte.
        byte = static_cast<uint8_t>(one ? byte | bit : byte & ~bit);
    }

    Orientation orientation_;
    Raw raw_;
};

// Whole planes, padding included; the first differences are listed.
testing::AssertionResult samePlanes(const Canvas &canvas, const Expected &expected) {
    // The loop below runs over the canvas's bytes and indexes the expected ones alike, so the
    // canvas must hold no more than kRaw bytes.
    const Raw actual = canvas.raw();
    std::ostringstream out;
    int differences = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected.raw()[i]) continue;
        // Differences past the eighth are still counted, for the total in the message, but not
        // listed.
        if (++differences <= 8) {
            const std::size_t byte = i % 4000;
            // int{...} makes a byte print as a number instead of a character. std::hex stays in
            // force on the stream, so std::dec has to follow before the next row number is
            // written.
            out << (i < 4000 ? " black" : " red") << " row " << byte / 16 << " byte " << byte % 16 << ": 0x" << std::hex
                << int{actual[i]} << " not 0x" << int{expected.raw()[i]} << std::dec << ';';
        }
    }
    if (differences == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differences << " bytes differ:" << out.str();
}

// A white canvas whose padding bits are all 0, so that a stray write of any colour shows.
Canvas zeroPaddedCanvas(Orientation orientation) {
    // With 0 in the padding of both planes, a stray black pixel shows as a 1 in the red plane, a
    // stray red one as a 1 in the black plane, and a white one in both.
    return Canvas::fromRaw(Expected(orientation, false).raw(), orientation);
}

// ---- Layout ----------------------------------------------------------------------------------

struct CornerCase {
    Orientation orientation;
    int x;
    int y;
    // Index into a single 4000-byte plane, not into the raw form of both.
    std::size_t byte;
    // What that byte holds once the one pixel is inked and its seven neighbours are still 1.
    uint8_t value;
};

// The bytes are written out as numbers instead of coming from Expected, so a layout mistake in
// Expected cannot hide the same mistake in the canvas.
TEST(CanvasLayout, ViewPixelsLandOnHandWorkedPlaneBytes) {
    const CornerCase cases[] = {
        {kLandscape, 0, 0, 3999, 0xBF},    // row 249, column 121: bit 6 of byte 15
        {kLandscape, 249, 121, 0, 0x7F},   // row 0, column 0
        {kLandscape, 249, 0, 15, 0xBF},    // row 0, column 121
        {kLandscape, 0, 121, 3984, 0x7F},  // row 249, column 0
        {kLandscape, 10, 20, 3836, 0xFB},  // row 239, column 101: bit 2 of byte 12
        {kPortrait, 0, 0, 3984, 0x7F},     // row 249, column 0
        {kPortrait, 121, 249, 15, 0xBF},   // row 0, column 121
        {kPortrait, 121, 0, 3999, 0xBF},   // row 249, column 121
        {kPortrait, 20, 10, 3826, 0xF7},   // row 239, column 20: bit 3 of byte 2
    };
    for (const CornerCase &c : cases) {
        SCOPED_TRACE(nameOf(c.orientation) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        Canvas canvas(c.orientation);
        canvas.pixel(c.x, c.y, Color::Black);
        Raw expected(4000, 0xFF);
        expected[c.byte] = c.value;
        EXPECT_EQ(bytesOf(canvas.black()), expected);
        // Putting the byte back to 0xFF gives a blank plane, which the red one must still be after
        // a black pixel.
        expected[c.byte] = 0xFF;
        EXPECT_EQ(bytesOf(canvas.red()), expected);
        EXPECT_EQ(canvas.at(c.x, c.y), Color::Black);
    }
}

TEST(CanvasLayout, ViewSizesAndOutsidePixels) {
    Canvas landscape(kLandscape);
    EXPECT_EQ(landscape.bounds(), (Rect{0, 0, 250, 122}));
    Canvas portrait(kPortrait);
    EXPECT_EQ(portrait.bounds(), (Rect{0, 0, 122, 250}));
    for (Canvas *canvas : {&landscape, &portrait}) {
        // The canvas is red throughout, so the White expected outside cannot be a pixel read from
        // a wrong place inside.
        canvas->clear(Color::Red);
        EXPECT_EQ(canvas->at(0, 0), Color::Red);
        // Width and height themselves are the first coordinates past the edge, and the INT_MIN,
        // INT_MAX pair would overflow any int arithmetic done before the range check.
        const std::pair<int, int> outside[] = {
            {-1, 0}, {0, -1}, {canvas->width(), 0}, {0, canvas->height()}, {INT_MIN, INT_MAX}};
        for (auto [x, y] : outside) EXPECT_EQ(canvas->at(x, y), Color::White) << x << "," << y;
    }
}

TEST(CanvasLayout, ClearLeavesThePaddingAsItWas) {
    for (Orientation orientation : {kLandscape, kPortrait}) {
        Canvas canvas = zeroPaddedCanvas(orientation);
        // Clearing to black sets the red plane's pixels to 1. Filling that plane with whole 0xFF
        // bytes would also raise its padding from 0, and the comparison would show it.
        canvas.clear(Color::Black);
        Expected expected(orientation, false);
        for (int x = 0; x < canvas.width(); ++x)
            for (int y = 0; y < canvas.height(); ++y) expected.set(x, y, Color::Black);
        EXPECT_TRUE(samePlanes(canvas, expected)) << nameOf(orientation);
    }
}

// ---- Colours ---------------------------------------------------------------------------------

TEST(CanvasColor, EachColorMeansWhatItSaysOverAnyOther) {
    const std::vector<uint8_t> dot{0x80};
    const Bitmap mask{1, 1, dot};
    for (Color under : {Color::White, Color::Black, Color::Red}) {
        for (Color over : {Color::White, Color::Black, Color::Red}) {
            // The same colour pair is drawn by two routes, single pixels and a filled rectangle
            // under a one-pixel mask. Both must end as if the second colour had been drawn on
            // white, with no ink of the first left in the other plane.
            Canvas drawn;
            drawn.pixel(3, 4, under);
            drawn.pixel(3, 4, over);
            Canvas masked;
            masked.fillRect({3, 4, 1, 1}, under);
            masked.bitmap(3, 4, mask, over);
            Expected expected(kLandscape);
            expected.set(3, 4, over);
            EXPECT_TRUE(samePlanes(drawn, expected))
                << testing::PrintToString(under) << " then " << testing::PrintToString(over);
            EXPECT_TRUE(samePlanes(masked, expected))
                << testing::PrintToString(under) << " then " << testing::PrintToString(over);
            EXPECT_EQ(drawn.at(3, 4), over);
        }
    }
}

// ---- Shapes drawn by hand --------------------------------------------------------------------

struct Fixture {
    const char *name;
    Orientation orientation;
    std::function<void(Canvas &)> draw;
    std::vector<std::string_view> picture;  // top-left corner at (kAt, kAt)
};

// Fixture lives in the unnamed namespace, so its printer does too, unlike those for the colour and
// orientation.
void PrintTo(const Fixture &fixture, std::ostream *out) { *out << fixture.name; }

// Far enough in that no picture meets an edge in either orientation: the widest has 10 columns and
// ends at 49, while the narrower view side is 122. Clipping has its own cases further down.
constexpr int kAt = 40;

// The canvas starts white, so a '.' in a picture demands white there, and so does the area around
// it. In the first line the ideal y at one step right is 40.5, which goes to 41, hence the '#' in
// the second row.
const Fixture kFixtures[] = {
    {"ThinLineRoundsHalvesTowardsLargerY",
     kLandscape,
     [](Canvas &c) { c.line(kAt, kAt, kAt + 4, kAt + 2, Color::Black); },
     {
         "#....",
         ".##..",
         "...##",
     }},
    {"ThinLineIsTheSameBothWays",
     kPortrait,
     [](Canvas &c) { c.line(kAt + 4, kAt + 2, kAt, kAt, Color::Black); },
     {
         "#....",
         ".##..",
         "...##",
     }},
    {"SteepLineRoundsHalvesTowardsLargerX",
     kLandscape,
     [](Canvas &c) { c.line(kAt + 1, kAt + 4, kAt, kAt, Color::Red); },
     {
         "r.",
         "r.",
         ".r",
         ".r",
         ".r",
     }},
    {"LineWithBothEndsAtOnePointIsThatPixel",
     kPortrait,
     [](Canvas &c) { c.line(kAt + 1, kAt + 2, kAt + 1, kAt + 2, Color::Red); },
     {
         "...",
         "...",
         ".r.",
         "...",
     }},
    {"ThickLineHasRoundEnds",
     kLandscape,
     [](Canvas &c) { c.line(kAt + 2, kAt + 2, kAt + 5, kAt + 5, Color::Black, 3); },
     {
         "........",
         ".###....",
         ".####...",
         ".#####..",
         "..#####.",
         "...####.",
         "....###.",
         "........",
     }},
    {"ThickHorizontalLine",
     kPortrait,
     [](Canvas &c) { c.line(kAt + 2, kAt + 2, kAt + 6, kAt + 2, Color::Red, 4); },
     {
         "..........",
         "..rrrrrr..",
         ".rrrrrrrr.",
         ".rrrrrrrr.",
         "..rrrrrr..",
         "..........",
     }},
    {"RectOutlineLiesInside",
     kLandscape,
     [](Canvas &c) {
         // The red block shows both sides of the rule: the outline paints over most of it, and the
         // 2 by 1 hole that a thickness of 2 leaves in a 6 by 5 rectangle stays red.
         c.fillRect({kAt + 1, kAt + 1, 4, 3}, Color::Red);
         c.rect({kAt, kAt, 6, 5}, Color::Black, 2);
     },
     {
         "######",
         "######",
         "##rr##",
         "######",
         "######",
     }},
    {"ThickOutlineFillsTheRect",
     kPortrait,
     [](Canvas &c) {
         // Two pixels from either side use up the width of 4 and more than the height of 3, so no
         // hole is left.
         c.rect({kAt, kAt, 4, 3}, Color::Black, 2);
     },
     {
         "####",
         "####",
         "####",
     }},
    {"Circle",
     kLandscape,
     [](Canvas &c) { c.circle(kAt + 3, kAt + 3, 3, Color::Black); },
     {
         "..###..",
         ".#...#.",
         "#.....#",
         "#.....#",
         "#.....#",
         ".#...#.",
         "..###..",
     }},
    {"ThickCircle",
     kPortrait,
     [](Canvas &c) { c.circle(kAt + 4, kAt + 4, 4, Color::Red, 2); },
     {
         "..rrrrr..",
         ".rrrrrrr.",
         "rrr...rrr",
         "rr.....rr",
         "rr.....rr",
         "rr.....rr",
         "rrr...rrr",
         ".rrrrrrr.",
         "..rrrrr..",
     }},
    {"FilledCircles",
     kLandscape,
     [](Canvas &c) {
         // Radii 2, 1, 0 and -1. A pixel is in when dx * dx + dy * dy is at most r * r + r: radius
         // 1 allows 2 and so takes its corners, making a full 3 by 3 square, while radius 2 allows
         // 6 and loses its corners at 8.
         c.fillCircle(kAt + 2, kAt + 2, 2, Color::Black);
         c.fillCircle(kAt + 7, kAt + 1, 1, Color::Red);
         // Radius 0 is a single pixel, whereas the negative radius in the next call draws nothing.
         c.fillCircle(kAt + 7, kAt + 4, 0, Color::Red);
         c.fillCircle(kAt + 9, kAt + 4, -1, Color::Red);
     },
     {
         ".###..rrr",
         "#####.rrr",
         "#####.rrr",
         "#####....",
         ".###...r.",
     }},
    {"RoundRectOutline",
     kLandscape,
     [](Canvas &c) {
         // Radius 3 is the largest that fits a height of 7, as (7 - 1) / 2 = 3, so the left and
         // right sides keep just three straight pixels.
         c.roundRect({kAt, kAt, 9, 7}, 3, Color::Red);
     },
     {
         "..rrrrr..",
         ".r.....r.",
         "r.......r",
         "r.......r",
         "r.......r",
         ".r.....r.",
         "..rrrrr..",
     }},
    {"RoundRectRadiusIsClampedToFitTheCorners",
     kPortrait,
     [](Canvas &c) {
         // The radius of 100 comes down to (6 - 1) / 2 = 2. The corner pixel is then 2 and 2 from
         // its centre, 8 against a limit of 6, and drops out; its neighbour gives 5 and stays.
         c.fillRoundRect({kAt, kAt, 8, 6}, 100, Color::Black);
     },
     {
         ".######.",
         "########",
         "########",
         "########",
         "########",
         ".######.",
     }},
};

class CanvasFixture : public testing::TestWithParam<Fixture> {};

TEST_P(CanvasFixture, DrawsThePicture) {
    const Fixture &fixture = GetParam();
    Canvas canvas(fixture.orientation);
    fixture.draw(canvas);
    EXPECT_TRUE(samePlanes(canvas, Expected(fixture.orientation).draw(kAt, kAt, fixture.picture)));
}

// The fixture names become parts of test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, CanvasFixture, testing::ValuesIn(kFixtures),
                         [](const auto &info) { return std::string(info.param.name); });

// The calls share one canvas, so a mark left by any of them is still there at the final
// comparison. A radius of 0 is not in this list because it does draw.
TEST(CanvasShapes, NothingForNoThicknessOrNegativeRadius) {
    Canvas canvas;
    canvas.line(10, 10, 20, 20, Color::Black, 0);
    canvas.line(10, 10, 20, 20, Color::Black, -3);
    canvas.rect({10, 10, 5, 5}, Color::Black, 0);
    canvas.roundRect({10, 10, 5, 5}, 2, Color::Black, -1);
    canvas.circle(10, 10, 3, Color::Black, 0);
    canvas.circle(10, 10, -1, Color::Black);
    canvas.fillRect({10, 10, 0, 5}, Color::Black);
    canvas.fillRect({10, 10, 5, -1}, Color::Black);
    EXPECT_TRUE(samePlanes(canvas, Expected(kLandscape)));
}

// ---- Masks -----------------------------------------------------------------------------------

// 10 pixels a row in a stride of 3; the bits past the row's end are set and must not be drawn.
const std::vector<uint8_t> kTenWide{
    0xB0, 0x7F, 0xFF,  // #.##.....#
    0x40, 0xFF, 0xFF,  // .#......##
};

TEST(CanvasMask, PlaneOrderFollowsTheOrientation) {
    // #.#
    // .##
    const std::vector<uint8_t> bits{0xA0, 0x60};
    const Bitmap mask{3, 2, bits};
    // A landscape view column lies along a plane row, so the mask is turned: three columns become
    // three lanes of two bits. Column 0 has '.' at the bottom and '#' at the top, which reads 01
    // and gives 0x40.
    const detail::PlaneMask landscape = detail::toPlaneMask(mask, kLandscape);
    EXPECT_EQ(landscape.lanes, 3);
    EXPECT_EQ(landscape.bits, 2);
    EXPECT_EQ(landscape.stride, 1);
    // Lane i is view column i, bottom row first.
    EXPECT_EQ(landscape.data, (std::vector<uint8_t>{0x40, 0x80, 0xC0}));
    // In portrait the view's rows are the plane's rows, so lanes, bits and bytes stay as they are
    // in the mask.
    const detail::PlaneMask portrait = detail::toPlaneMask(mask, kPortrait);
    EXPECT_EQ(portrait.lanes, 2);
    EXPECT_EQ(portrait.bits, 3);
    EXPECT_EQ(portrait.data, (std::vector<uint8_t>{0xA0, 0x60}));
}

TEST(CanvasMask, OnesAreDrawnZerosLeftAlone) {
    for (Orientation orientation : {kLandscape, kPortrait}) {
        Canvas canvas(orientation);
        // On a black ground a red 1 must also clear the black bit, and a 0 must leave black
        // standing. Drawing the set bits past the tenth column would put red to the right of the
        // picture.
        canvas.fillRect({kAt, kAt, 10, 2}, Color::Black);
        canvas.bitmap(kAt, kAt, {10, 2, kTenWide, 3}, Color::Red);
        EXPECT_TRUE(samePlanes(canvas, Expected(orientation).draw(kAt, kAt, {"r#rr#####r", "#r######rr"})))
            << nameOf(orientation);
    }
}

TEST(CanvasMask, TooFewBytesOrTooShortAStrideDrawNothing) {
    const std::span<const uint8_t> bits(kTenWide);
    Canvas canvas;
    // Five bytes reach the last pixel of the second row, but a mask counts as complete only with
    // stride * height bytes, here 6.
    canvas.bitmap(kAt, kAt, {10, 2, bits.first(5), 3}, Color::Black);
    // Three rows of stride 3 need 9 bytes and there are 6. In the next two calls a stride of 1
    // holds 8 of the 10 pixels, and 17 pixels without a stride need 3 bytes a row, 6 in all,
    // against 4 given.
    canvas.bitmap(kAt, kAt, {10, 3, bits, 3}, Color::Black);
    canvas.bitmap(kAt, kAt, {10, 2, bits, 1}, Color::Black);
    canvas.bitmap(kAt, kAt, {17, 2, bits.first(4)}, Color::Black);
    EXPECT_TRUE(samePlanes(canvas, Expected(kLandscape)));
    // Without a stride, rows are (width + 7) / 8 bytes.
    canvas.bitmap(kAt, kAt, {4, 3, bits}, Color::Black);
    // The rows come from 0xB0, 0x7F and 0xFF, of which the upper four bits count. Bytes left over
    // after the last row do no harm.
    EXPECT_TRUE(samePlanes(canvas, Expected(kLandscape).draw(kAt, kAt, {"#.##", ".###", "####"})));
}

// ---- Clipping --------------------------------------------------------------------------------

// Each case draws in a colour and says, from the shape's mathematical rule, which view pixels it covers.
struct ClipCase {
    // Shared by many cases; the test name adds a number to tell them apart.
    std::string name;
    std::function<void(Canvas &, Color)> draw;
    // Takes 64-bit coordinates so that differences from INT_MIN or INT_MAX do not overflow.
    std::function<bool(int64_t x, int64_t y)> covers;
};

void PrintTo(const ClipCase &clip, std::ostream *out) { *out << clip.name; }

Wide square(Wide v) { return v * v; }

bool inDisc(Wide dx, Wide dy, int64_t radius) {
    // For whole numbers this limit means a distance below radius + 1/2. Radius 3 allows 12, so (1,
    // 3) with 10 is in and (2, 3) with 13 is out. The sign is tested first because squaring loses
    // it: -4 would also give 12.
    return radius >= 0 && square(dx) + square(dy) <= square(radius) + radius;
}

bool inRect(const Rect &r, int64_t x, int64_t y) {
    // Widening before the sum matters for cases such as x and width both INT_MAX. The right and
    // bottom ends are exclusive, so a width or height of 0 or less covers nothing.
    return x >= r.x && x < int64_t{r.x} + r.width && y >= r.y && y < int64_t{r.y} + r.height;
}

// Corners are discs around the nearest point of the rectangle of corner centres.
bool inRoundRect(int64_t x0, int64_t y0, int64_t width, int64_t height, int64_t radius, int64_t x, int64_t y) {
    // Empty rectangles must leave here, since std::clamp below needs its lower bound not to exceed
    // its upper one.
    if (width <= 0 || height <= 0 || x < x0 || y < y0 || x >= x0 + width || y >= y0 + height) return false;
    // At most (shorter side - 1) / 2, so the corner centres do not cross: 9 and 10 both give 4. A
    // negative radius becomes 0, a square corner.
    const int64_t r = std::clamp<int64_t>(radius, 0, (std::min(width, height) - 1) / 2);
    const int64_t cx = std::clamp(x, x0 + r, x0 + width - 1 - r);
    const int64_t cy = std::clamp(y, y0 + r, y0 + height - 1 - r);
    return inDisc(x - cx, y - cy, r);
}

bool onRoundRectOutline(const Rect &rect, int radius, int thickness, int64_t x, int64_t y) {
    // The 64-bit copy carries the sums and 2 * t below into 64 bits; a thickness of INT_MAX would
    // overflow int there.
    const int64_t t = thickness;
    // The outline is the shape minus the same shape shrunk by t on all sides. Once 2 * t reaches a
    // side the inner shape is empty and the outline is solid. The radius need not be clamped
    // first: for 8 by 11, radius 4 and t = 2, the outer clamp gives 3 and the inner one 1, still 2
    // apart.
    return thickness > 0 && inRoundRect(rect.x, rect.y, rect.width, rect.height, radius, x, y) &&
           !inRoundRect(rect.x + t, rect.y + t, rect.width - 2 * t, rect.height - 2 * t,
                        std::max<int64_t>(radius - t, 0), x, y);
}

// The nearest whole coordinate to the ideal line, halves going up: 2n - 1 <= 2 * ideal < 2n + 1.
bool onThinLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x, int64_t y) {
    // Steep lines are solved with x and y exchanged, so that there is one pixel for each step
    // along the longer axis. The comparison is strict, so the exchanged call cannot exchange
    // again.
    if (std::abs(x1 - x0) < std::abs(y1 - y0)) return onThinLine(y0, x0, y1, x1, y, x);
    if (x < std::min(x0, x1) || x > std::max(x0, x1)) return false;
    // The line is not steep here, so equal x means equal y as well and the segment is one point.
    // Without this, dx would be 0 below and no y could match.
    if (x0 == x1) return y == y0;
    // Going from left to right keeps dx positive, which the inequalities need, and makes the
    // result the same for either order of the ends.
    if (x0 > x1) return onThinLine(x1, y1, x0, y0, x, y);
    const Wide dx = x1 - x0;
    // Both sides are multiplied by 2 * dx to avoid fractions. For (0, 0) to (4, 2) at x = 1 this
    // is 4: y = 1 passes with 4 <= 4 < 12, and y = 0 fails because 4 < 4 is false.
    const Wide twiceIdeal = 2 * (Wide{y0} * dx + Wide{y1 - y0} * (x - x0));
    return (2 * Wide{y} - 1) * dx <= twiceIdeal && twiceIdeal < (2 * Wide{y} + 1) * dx;
}

// Distance to the segment at most t / 2, with squares kept within 128 bits.
bool onThickLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t t, int64_t x, int64_t y) {
    const Wide dx = x1 - x0;
    const Wide dy = y1 - y0;
    const Wide length = square(dx) + square(dy);
    // Tells where the point projects onto the line: at 0 or below the first end is nearest, at
    // length or above the second, and the round ends follow from measuring to those points.
    const Wide dot = (x - x0) * dx + (y - y0) * dy;
    if (length == 0 || dot <= 0) return 4 * (square(x - x0) + square(y - y0)) <= square(t);
    if (dot >= length) return 4 * (square(x - x1) + square(y - y1)) <= square(t);
    // This is the distance from the line times the square root of length, so squaring avoids the
    // root. For (2, 2) to (5, 5) with t = 3, the pixel (4, 2) gives -6 and 4 * 36 = 144 <= 9 * 18
    // = 162, in; (5, 2) gives -9 and 324, out.
    const Wide cross = dx * (y - y0) - dy * (x - x0);
    if (cross >= (Wide{1} << 63) || cross <= -(Wide{1} << 63)) return false;  // 4 cross^2 >= 2^128 > t^2 length
    // Unsigned, because four times a square just under 2^126 goes past the signed 128-bit range.
    return 4 * static_cast<UWide>(square(cross)) <= static_cast<UWide>(square(t)) * static_cast<UWide>(length);
}

// 37 x 23 pixels of an irregular pattern, 6 bytes a row (one more than needed).
const std::vector<uint8_t> &oddMask() {
    // Static storage keeps the bits in place for the clipping cases, which draw with them long
    // after clipCases has returned.
    static const std::vector<uint8_t> bits = [] {
        std::vector<uint8_t> out(6 * 23);
        // The pattern runs on past column 36: byte 4 is 0xEE, whose last three bits lie outside
        // the mask, so drawing beyond the width would show.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 37 + (i >> 3) * 101 + 0x5A);
        return out;
    }();
    return bits;
}

bool maskBit(const Bitmap &mask, int64_t column, int64_t row) {
    // Must come before the casts and the shift, which need coordinates that are not negative.
    if (column < 0 || row < 0 || column >= mask.width || row >= mask.height) return false;
    const uint8_t byte = mask.bits[static_cast<std::size_t>(row) * mask.stride + static_cast<std::size_t>(column / 8)];
    return (byte >> (7 - column % 8) & 1) != 0;
}

// Builds the drawing calls and their coverage rules side by side. The lambdas capture by value
// because they run when the tests do, after these locals are gone.
std::vector<ClipCase> clipCases() {
    constexpr int lo = INT_MIN;
    constexpr int hi = INT_MAX;
    std::vector<ClipCase> cases;
    auto add = [&](std::string name, std::function<void(Canvas &, Color)> draw,
                   std::function<bool(int64_t, int64_t)> covers) {
        cases.push_back({std::move(name), std::move(draw), std::move(covers)});
    };

    // The two views differ in shape, so one point can test both outcomes: (249, 121) is the last
    // landscape pixel but off the portrait view, and (5, 122) is just below the landscape view but
    // inside the portrait one.
    const std::pair<int, int> pixels[] = {{0, 0},   {249, 121}, {121, 249}, {-1, 5},  {5, -1}, {250, 5},
                                          {5, 122}, {5, 250},   {lo, lo},   {hi, hi}, {lo, 3}, {3, hi}};
    for (const auto &pixel : pixels) {
        const int px = pixel.first;
        const int py = pixel.second;
        add(
            "Pixel", [=](Canvas &c, Color color) { c.pixel(px, py, color); },
            [=](int64_t x, int64_t y) { return x == px && y == py; });
    }

    struct Segment {
        int x0, y0, x1, y1, thickness;
    };
    // Segments from INT_MIN to INT_MAX span 2^32 - 1, more than an int can hold, so these fail if
    // a difference is taken in int.
    const Segment segments[] = {
        {lo, lo, hi, hi, 1},    {lo, 60, hi, 61, 1},   {lo, hi, hi, lo, 1},      {-50, -20, 300, 140, 1},
        {60, lo, 61, hi, 1},    {-5, 3, 3, -5, 1},     {0, 0, 249, 121, 1},      {10, 200, 10, -30, 1},
        {hi, hi, hi, hi, 1},    {lo, 0, lo + 1, 0, 1}, {-100, 130, 300, 131, 1}, {hi, 0, lo, 1, 1},
        {0, lo, 1, hi, 1},      {lo, lo, hi, hi, 9},   {-30, 60, 300, 62, 15},   {lo, 60, hi, 60, 4},
        {100, 50, 100, 50, 7},  {5, 5, hi, 10, hi},    {lo, lo, hi, hi, hi},     {-10, -10, -3, -3, 20},
        {260, 130, hi, hi, 30}, {lo, hi, hi, lo, 2},   {120, lo, 121, hi, 6},    {3, 240, 118, 245, 11},
    };
    for (const Segment &s : segments) {
        add(
            "Line", [=](Canvas &c, Color color) { c.line(s.x0, s.y0, s.x1, s.y1, color, s.thickness); },
            [=](int64_t x, int64_t y) {
                // One pixel of thickness follows the rounding rule of thin lines, not the distance
                // rule. For an even thickness such as 4 at y = 2, the centre is 2.5 and rows 1 to
                // 4 are covered, as in the ThickHorizontalLine picture.
                if (s.thickness == 1) return onThinLine(s.x0, s.y0, s.x1, s.y1, x, y);
                if (s.thickness % 2 == 1) return onThickLine(s.x0, s.y0, s.x1, s.y1, s.thickness, x, y);
                // Even: the segment half a pixel right and down, worked out in half pixels.
                return onThickLine(2 * int64_t{s.x0} + 1, 2 * int64_t{s.y0} + 1, 2 * int64_t{s.x1} + 1,
                                   2 * int64_t{s.y1} + 1, 2 * int64_t{s.thickness}, 2 * x, 2 * y);
            });
    }

    struct Box {
        Rect rect;
        int radius;
        int thickness;
    };
    // Includes outlines that barely reach the view: the one starting at -100 with thickness 101
    // covers -100 to 0 on its left side, so a single column of that side shows.
    const Box boxes[] = {
        {{-5, -5, 20, 20}, 0, 3},         {{lo, lo, hi, hi}, 0, 1},       {{lo, 10, hi, 50}, 0, 1},
        {{-1, -1, hi, hi}, 0, 2},         {{240, 110, hi, hi}, 0, 5},     {{-100, -100, 400, 300}, 0, 101},
        {{0, 0, 250, 122}, 0, 1},         {{0, 0, 122, 250}, 0, 1},       {{3, 4, 5, 6}, 0, hi},
        {{hi, hi, hi, hi}, 0, 1},         {{-20, -20, 60, 50}, 15, 4},    {{200, 90, 80, 60}, 25, 3},
        {{lo, lo, hi, hi}, hi, 1},        {{-1, -1, hi, hi}, 40, 6},      {{100, 50, 9, 9}, hi, 1},
        {{100, 50, 9, 9}, lo, 2},         {{-30, 40, 60, 21}, 10, 4},     {{lo, lo, hi, hi}, hi, hi},
        {{-200, -200, 600, 500}, 260, 1}, {{60, -1000, 40, 3000}, 30, 8}, {{100, 50, 10, 8}, hi, 1},
        {{100, 50, 8, 11}, 4, 2},
    };
    for (const Box &b : boxes) {
        add(
            "Rect", [=](Canvas &c, Color color) { c.roundRect(b.rect, b.radius, color, b.thickness); },
            [=](int64_t x, int64_t y) { return onRoundRectOutline(b.rect, b.radius, b.thickness, x, y); });
        add(
            "FillRect", [=](Canvas &c, Color color) { c.fillRoundRect(b.rect, b.radius, color); },
            [=](int64_t x, int64_t y) {
                return inRoundRect(b.rect.x, b.rect.y, b.rect.width, b.rect.height, b.radius, x, y);
            });
        // Square boxes go through the plain calls as well, which must cover the same pixels as the
        // rounded ones with radius 0.
        if (b.radius == 0) {
            add(
                "PlainRect", [=](Canvas &c, Color color) { c.rect(b.rect, color, b.thickness); },
                [=](int64_t x, int64_t y) { return onRoundRectOutline(b.rect, 0, b.thickness, x, y); });
            add(
                "PlainFillRect", [=](Canvas &c, Color color) { c.fillRect(b.rect, color); },
                [=](int64_t x, int64_t y) { return inRect(b.rect, x, y); });
        }
    }

    struct Round {
        int cx, cy, radius, thickness;
    };
    // The ring around (-1000, 60) cuts the view at x 98 to 100 on its middle row. With radius and
    // thickness both INT_MAX the hole has radius 0, so the centre pixel alone stays white; a
    // thickness above the radius leaves no hole.
    const Round rounds[] = {
        {-1000, 60, 1100, 3}, {lo, lo, hi, 1},  {hi, 60, hi, 1},    {60, hi, hi, 2},   {125, 61, hi, 1},
        {125, 61, hi, hi},    {0, 0, 30, 5},    {249, 121, 10, 1},  {100, 200, 40, 2}, {61, 125, 200, 50},
        {lo, 0, hi, hi},      {-5, -5, 20, 30}, {300, 300, 250, 4}, {3, 3, 0, 1},
    };
    for (const Round &r : rounds) {
        add(
            "Circle", [=](Canvas &c, Color color) { c.circle(r.cx, r.cy, r.radius, color, r.thickness); },
            [=](int64_t x, int64_t y) {
                return inDisc(x - r.cx, y - r.cy, r.radius) &&
                       !inDisc(x - r.cx, y - r.cy, int64_t{r.radius} - r.thickness);
            });
        add(
            "FillCircle", [=](Canvas &c, Color color) { c.fillCircle(r.cx, r.cy, r.radius, color); },
            [=](int64_t x, int64_t y) { return inDisc(x - r.cx, y - r.cy, r.radius); });
    }

    const Bitmap odd{37, 23, oddMask(), 6};
    // At (-36, 0) just the mask's last column is in view, at (0, -22) just its last row, and at
    // (249, 121) in landscape just its first pixel.
    const std::pair<int, int> places[] = {{-10, -5}, {230, 110}, {100, 230}, {lo, lo},  {hi, hi},   {-36, 0}, {0, -22},
                                          {100, 50}, {245, -3},  {-3, 245},  {121, 40}, {249, 121}, {lo, 40}, {40, hi}};
    for (const auto &place : places) {
        const int bx = place.first;
        const int by = place.second;
        // One rule serves both cases below, so the public call and the plane mask must give the
        // same pixels.
        auto covers = [=](int64_t x, int64_t y) { return maskBit(odd, x - bx, y - by); };
        add(
            "Bitmap", [=](Canvas &c, Color color) { c.bitmap(bx, by, odd, color); }, covers);
        // The whole mask in plane order, left to the drawing to clip, as glyph caches use it.
        add(
            "PlaneMask",
            [=](Canvas &c, Color color) {
                detail::CanvasAccess::drawMask(c, bx, by, detail::toPlaneMask(odd, c.orientation()), color);
            },
            covers);
    }
    return cases;
}

// Black and red each show a stray write to the other plane or to the padding.
class CanvasClipping : public testing::TestWithParam<std::tuple<ClipCase, Orientation, Color>> {};

TEST_P(CanvasClipping, WritesExactlyTheCoveredViewPixels) {
    const auto &[clip, orientation, color] = GetParam();
    Canvas canvas = zeroPaddedCanvas(orientation);
    clip.draw(canvas, color);
    Expected expected(orientation, false);
    // The rule is asked about view coordinates alone, which keeps Expected::set within its range
    // however far the shape reaches.
    for (int x = 0; x < canvas.width(); ++x)
        for (int y = 0; y < canvas.height(); ++y)
            if (clip.covers(x, y)) expected.set(x, y, color);
    EXPECT_TRUE(samePlanes(canvas, expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasClipping,
                         testing::Combine(testing::ValuesIn(clipCases()), testing::Values(kLandscape, kPortrait),
                                          testing::Values(Color::Black, Color::Red)),
                         [](const auto &info) {
                             // The last parameter varies fastest, so four tests in a row, two
                             // orientations by two colours, share a case. Index 5 is case 1,
                             // landscape, red. The number is needed because many cases have the
                             // same name.
                             return std::get<0>(info.param).name + std::to_string(info.index / 4) +
                                    nameOf(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) == Color::Red ? "Red" : "Black");
                         });

// ---- Whole pictures --------------------------------------------------------------------------

TEST(CanvasPicture, StoredPicturesAreHalfATurnFromTheCanvas) {
    // Stored pixel p of row r (bit 7 - p % 8 of byte r * 16 + p / 8) is landscape view pixel (r, p).
    std::vector<uint8_t> black(4000, 0xFF);
    std::vector<uint8_t> red(4000, 0xFF);
    black[0] = 0x7F;              // p 0, r 0
    black[249 * 16 + 15] = 0x80;  // p 121, r 249, and ink in the six unused bits
    // 0xEF clears bit 4, pixel 3 of row 7, which belongs at view (7, 3). In the canvas's planes
    // that is row 242, column 118: both indices are counted from the other end.
    black[7 * 16] = 0xEF;         // p 3, r 7
    red[10 * 16] = 0xFB;          // p 5, r 10
    red[100 * 16 + 7] = 0xFE;     // p 63, r 100
    for (Orientation orientation : {kLandscape, kPortrait}) {
        Canvas canvas = zeroPaddedCanvas(orientation);
        canvas.picture(std::span<const uint8_t, 4000>(black), std::span<const uint8_t, 4000>(red),
                       PictureLayout::Stored);
        // The planes do not depend on the view, so reading the bytes back as landscape lets one
        // expected picture serve both orientations.
        Canvas landscape = Canvas::fromRaw(canvas.raw());
        // The expected padding is 1, although the canvas began with 0 there and the stored row has
        // ink in those bits: loading in this layout leaves the padding white.
        EXPECT_TRUE(samePlanes(landscape, Expected(kLandscape)
                                              .draw(0, 0, {"#"})
                                              .draw(249, 121, {"#"})
                                              .draw(7, 3, {"#"})
                                              .draw(10, 5, {"r"})
                                              .draw(100, 63, {"r"})))
            << nameOf(orientation);
        EXPECT_EQ(canvas.orientation(), orientation);
    }
}

Raw patternedRaw() {
    Raw raw(kRaw);
    // 131 * i alone would repeat after 256 bytes; adding i >> 8 makes byte 256 a 1 where byte 0 is
    // 0. Shifted or exchanged planes therefore show.
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
    return raw;
}

TEST(CanvasPicture, CanvasLayoutAndRawKeepEveryByte) {
    const Raw raw = patternedRaw();
    const std::span<const uint8_t> bytes(raw);
    const Canvas loaded = Canvas::fromRaw(raw, kPortrait);
    // The pattern has arbitrary padding, and pixels inked in both planes, such as column 3 of row
    // 0 with 0x00 and 0xEF. Loading must not tidy up either.
    EXPECT_EQ(loaded.raw(), raw);
    EXPECT_EQ(loaded.orientation(), kPortrait);
    EXPECT_TRUE(std::equal(loaded.black().begin(), loaded.black().end(), raw.begin()));
    EXPECT_TRUE(std::equal(loaded.red().begin(), loaded.red().end(), raw.begin() + 4000));
    Canvas pictured;
    // Without a layout argument the planes are taken as they are, padding included, unlike the
    // stored layout above.
    pictured.picture(bytes.first<4000>(), bytes.subspan<4000, 4000>());
    EXPECT_EQ(pictured.raw(), raw);
}

TEST(CanvasPicture, RawOfTheWrongSizeThrows) {
    const Raw raw(kRaw);
    const std::span<const uint8_t> bytes(raw);
    // Nothing, one plane without the other, and one byte short; a byte too many follows below.
    for (std::size_t size : {std::size_t{0}, std::size_t{4000}, std::size_t{7999}})
        EXPECT_THROW(Canvas::fromRaw(bytes.first(size)), std::invalid_argument) << size;
    const std::vector<uint8_t> longer(8001);
    EXPECT_THROW(Canvas::fromRaw(longer), std::invalid_argument);
}

// A picture's planes are the canvas's size each, and nothing is taken from planes of another.
TEST(CanvasPicture, PlanesOfTheWrongSizeThrowAndLeaveTheCanvasAsItWas) {
    const Raw raw = patternedRaw();
    const std::span<const uint8_t> bytes(raw);
    for (const PictureLayout layout : {PictureLayout::Canvas, PictureLayout::Stored}) {
        Canvas canvas;
        // A single red pixel makes the canvas differ from a blank one, so clearing it before the
        // throw would be noticed too.
        canvas.pixel(3, 4, Color::Red);
        const Canvas before = canvas;
        EXPECT_THROW(canvas.picture(bytes.first(3999), bytes.subspan(4000, 4000), layout), std::invalid_argument);
        // Here the black plane has the right size and the red one 4001 bytes, so both sizes must
        // be checked before black is copied, or the canvas would no longer equal its earlier copy.
        EXPECT_THROW(canvas.picture(bytes.first(4000), bytes.subspan(3999), layout), std::invalid_argument);
        EXPECT_TRUE(canvas == before);
    }
}

}  // namespace
}  // namespace epd

// epd::Panel's partial refreshes in the flipped views, over the host link with the emulated panel
// behind it: the areas widened to bytes and the windows sent, worked out by hand from the views'
// layout (flipped landscape (x, y) is plane row x, source y; flipped portrait (x, y) is plane row
// y, source 121 - x), and what the panel then shows.
#include "epd2in13/panel.hpp"

#include "expect_picture.h"
#include "link_capture.h"
#include "panel_emulator.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using epd::Canvas;
using epd::Orientation;
using epd::Panel;
using epd::Rect;
using epd::emulator::Colour;
using epd::emulator::Picture;
using epd::emulator::RefreshKind;
using epd::test::Command;

constexpr epd::PanelOptions kQuick{.busyPoll = 1ms};

class TurnedPanelTest : public ::testing::Test {
protected:
    epd::emulator::PanelEmulator emulator_;
    epd::test::LinkCapture capture_{{.panel = &emulator_}};
};

// A canvas whose black plane is all ink, with red in the first four sources of plane row 20's byte 2.
Canvas blackWithRed(Orientation orientation) {
    std::vector<uint8_t> raw(Canvas::kRawBytes, 0x00);
    std::fill(raw.begin() + epd::kPlaneBytes, raw.end(), 0xFF);
    raw[epd::kPlaneBytes + 20 * epd::kPlaneRowBytes + 2] = 0x0F;
    return Canvas::fromRaw(raw, orientation);
}

// Flipped landscape x 10..39, y 20..23 is plane rows 10..39, sources 20..23: byte 2 of each row,
// memory lines 239 down to 210. Row 20 is red in sources 16..19, which go white; flipped portrait
// x 98..101, y 10..39 is the same, its sources being 121 - x.
TEST_F(TurnedPanelTest, PartialSendsTheWindowOfTheFlippedView) {
    for (const auto &[orientation, area] : {std::pair{Orientation::LandscapeFlipped, Rect{10, 20, 30, 4}},
                                            std::pair{Orientation::PortraitFlipped, Rect{98, 10, 4, 30}}}) {
        SCOPED_TRACE(orientation == Orientation::LandscapeFlipped ? "LandscapeFlipped" : "PortraitFlipped");
        Panel panel(kQuick);
        panel.show(Canvas{});
        capture_.clear();
        panel.showPartial(blackWithRed(orientation), area);
        std::vector<uint8_t> window(30, 0x00);
        window[10] = 0xF0;
        const std::vector<Command> position{
            {0x44, {0x02, 0x02}}, {0x45, {0xEF, 0x00, 0xD2, 0x00}}, {0x4E, {0x02}}, {0x4F, {0xEF, 0x00}}};
        std::vector<Command> expected{{0x3C, {0x80}}};
        expected.insert(expected.end(), position.begin(), position.end());
        expected.insert(expected.end(), {{0x24, window}, {0x22, {0xFF}}, {0x20, {}}});
        expected.insert(expected.end(), position.begin(), position.end());
        expected.push_back({0x26, window});
        EXPECT_EQ(capture_.commands(), expected);
        EXPECT_EQ(emulator_.faultCount(), 0u);
    }
}

// The flipped view's pixels as the panel's picture (landscape view coordinates) shows them.
void paint(Picture &picture, Orientation orientation, const Rect &rect, Colour colour) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            if (orientation == Orientation::LandscapeFlipped) {
                picture.set(249 - x, 121 - y, colour);
            } else {
                picture.set(249 - y, x, colour);
            }
        }
    }
}

struct PartialCase {
    const char *name;
    Orientation orientation;
    Rect area;
    // Worked out by hand: flipped landscape y bytes 0-7, ..., 112-119, 120-121; flipped portrait
    // x 114-121, ..., 2-9, 0-1.
    Rect widened;
};

void PrintTo(const PartialCase &c, std::ostream *out) { *out << c.name; }

class TurnedPartialTest : public TurnedPanelTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(TurnedPartialTest, ChangesOnlyTheAreaWidenedToBytes) {
    const PartialCase &c = GetParam();
    EXPECT_EQ(Panel::partialArea(c.orientation, c.area), c.widened);

    Panel panel(kQuick);
    panel.show(Canvas{});
    Canvas black(c.orientation);
    black.clear(epd::Color::Black);
    panel.showPartial(black, c.area);

    Picture expected;
    if (c.widened.empty()) {
        EXPECT_EQ(emulator_.refreshes().size(), 1u);
    } else {
        paint(expected, c.orientation, c.widened, Colour::Black);
        ASSERT_EQ(emulator_.refreshes().size(), 2u);
        EXPECT_EQ(emulator_.refreshes()[1].kind, RefreshKind::Partial);
    }
    EXPECT_PICTURE_EQ(emulator_.shown(), expected);
    EXPECT_EQ(emulator_.faultCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, TurnedPartialTest,
    ::testing::Values(
        PartialCase{"LandscapeFlippedInside", Orientation::LandscapeFlipped, {10, 20, 30, 5}, {10, 16, 30, 16}},
        PartialCase{"LandscapeFlippedWhole", Orientation::LandscapeFlipped, {0, 0, 250, 122}, {0, 0, 250, 122}},
        PartialCase{"LandscapeFlippedTopEdgeByte", Orientation::LandscapeFlipped, {-5, 1, 10, 1}, {0, 0, 5, 8}},
        PartialCase{"LandscapeFlippedBottomEdgeByte", Orientation::LandscapeFlipped, {3, 121, 2, 9}, {3, 120, 2, 2}},
        PartialCase{"LandscapeFlippedClippedAtTheCorner",
                    Orientation::LandscapeFlipped,
                    {240, 118, 50, 50},
                    {240, 112, 10, 10}},
        PartialCase{"LandscapeFlippedHugeWidth", Orientation::LandscapeFlipped, {-1000, 9, INT_MAX, 1}, {0, 8, 250, 8}},
        PartialCase{"LandscapeFlippedBelowTheView", Orientation::LandscapeFlipped, {0, 122, 10, 10}, {}},
        PartialCase{"PortraitFlippedInside", Orientation::PortraitFlipped, {9, 100, 2, 3}, {2, 100, 16, 3}},
        PartialCase{"PortraitFlippedRightEdge", Orientation::PortraitFlipped, {118, 0, 10, 1}, {114, 0, 8, 1}},
        PartialCase{"PortraitFlippedLeftEdge", Orientation::PortraitFlipped, {1, 5, 1, 1}, {0, 5, 2, 1}},
        PartialCase{"PortraitFlippedBottomRow", Orientation::PortraitFlipped, {0, 249, 1, 5}, {0, 249, 2, 1}},
        PartialCase{
            "PortraitFlippedTallestStrip", Orientation::PortraitFlipped, {60, -10, 1, INT_MAX}, {58, 0, 8, 250}},
        PartialCase{"PortraitFlippedRightOfTheView", Orientation::PortraitFlipped, {122, 0, 5, 5}, {}}),
    [](const auto &info) { return info.param.name; });

struct EmptyAreaCase {
    const char *name;
    Rect area;
};

void PrintTo(const EmptyAreaCase &c, std::ostream *out) { *out << c.name; }

class TurnedEmptyAreaTest : public TurnedPanelTest,
                            public ::testing::WithParamInterface<std::tuple<Orientation, EmptyAreaCase>> {};

// An area with no pixel in the flipped view refreshes nothing, whatever its ints.
TEST_P(TurnedEmptyAreaTest, RefreshesNothing) {
    const auto &[orientation, c] = GetParam();
    EXPECT_EQ(Panel::partialArea(orientation, c.area), Rect{});
    Panel panel(kQuick);
    panel.show(Canvas{});
    capture_.clear();
    panel.showPartial(Canvas(orientation), c.area);
    EXPECT_TRUE(capture_.commands().empty());
    EXPECT_EQ(emulator_.refreshes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, TurnedEmptyAreaTest,
    ::testing::Combine(::testing::Values(Orientation::LandscapeFlipped, Orientation::PortraitFlipped),
                       ::testing::Values(EmptyAreaCase{"LeftmostNegativeWidth", {INT_MIN, 0, -1, 10}},
                                         EmptyAreaCase{"MostNegativeWidth", {0, 0, INT_MIN, 10}},
                                         EmptyAreaCase{"MostNegativeHeight", {0, 0, 10, INT_MIN}},
                                         EmptyAreaCase{"AllLeftmost", {INT_MIN, INT_MIN, INT_MIN, INT_MIN}},
                                         EmptyAreaCase{"AllRightmost", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}},
                                         EmptyAreaCase{"WidestEndingLeftOfTheView", {INT_MIN, 0, INT_MAX, 10}},
                                         EmptyAreaCase{"TallestEndingAboveTheView", {0, INT_MIN, 10, INT_MAX}},
                                         EmptyAreaCase{"WidestFromTheRightmost", {INT_MAX, 0, INT_MAX, 10}},
                                         EmptyAreaCase{"NegativeWidthInside", {100, 5, -50, 10}},
                                         EmptyAreaCase{"NoHeightInside", {10, 10, 20, 0}})),
    [](const auto &info) {
        return std::string(std::get<0>(info.param) == Orientation::LandscapeFlipped ? "LandscapeFlipped"
                                                                                    : "PortraitFlipped") +
               std::get<1>(info.param).name;
    });

}  // namespace

// epd::Panel's partial refreshes in the flipped views, over the host link with the emulated panel
// behind it: the window and bytes sent, worked out by hand from the views' layout (flipped
// landscape (x, y) is plane row x, source y; flipped portrait (x, y) is plane row y, source
// 121 - x). The areas they refresh are in panel_test.cpp's tables, with the other views'.
#include "epd2in13/panel.hpp"

#include "emulated_panel.h"
#include "link_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using epd::Canvas;
using epd::Orientation;
using epd::Panel;
using epd::Rect;
using epd::test::Command;

constexpr epd::PanelOptions kQuickPoll{.busyPoll = 1ms};

class TurnedPanelTest : public ::testing::Test {
protected:
    epd::emulated::EmulatedPanel emulator_;
    epd::test::LinkCapture capture_{{.panel = &emulator_}};
};

// A canvas whose black plane is all ink, with red in the first four sources of plane row 20's byte 2.
Canvas blackWithRed(Orientation orientation) {
    std::vector<uint8_t> raw(8000, 0x00);
    std::fill(raw.begin() + 4000, raw.end(), 0xFF);
    raw[4000 + 20 * 16 + 2] = 0x0F;
    return Canvas::fromRaw(raw, orientation);
}

// Flipped landscape x 10..39, y 20..23 is plane rows 10..39, sources 20..23: byte 2 of each row,
// memory lines 239 down to 210. Row 20 is red in sources 16..19, which go white; flipped portrait
// x 98..101, y 10..39 is the same, its sources being 121 - x.
TEST_F(TurnedPanelTest, PartialSendsTheWindowOfTheFlippedView) {
    for (const auto &[orientation, area] : {std::pair{Orientation::LandscapeFlipped, Rect{10, 20, 30, 4}},
                                            std::pair{Orientation::PortraitFlipped, Rect{98, 10, 4, 30}}}) {
        SCOPED_TRACE(orientation == Orientation::LandscapeFlipped ? "LandscapeFlipped" : "PortraitFlipped");
        Panel panel(kQuickPoll);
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

}  // namespace

// The drawing stage of the show: where each item's ink lands, in which plane, and the bytes that
// carry both planes to the panel.
#include "demo.h"
#include "epd_gui.h"
#include "expected_events.h"
#include "link_capture.h"
#include "plane_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace epd::test;

struct Stage {
    std::string output;
    std::vector<std::string> events;
};

Stage runStage() {
    LinkCapture capture;
    testing::internal::CaptureStdout();
    Demo_Drawing_Stage();
    Stage stage{testing::internal::GetCapturedStdout(), {}};
    stage.events = capture.events();
    return stage;
}

Pixels within(const Pixels &pixels, const Pixels &area) {
    Pixels inside;
    std::ranges::copy_if(pixels, std::inserter(inside, inside.end()), [&](const auto &p) { return area.contains(p); });
    return inside;
}

bool includes(const Pixels &all, const Pixels &part) { return std::ranges::includes(all, part); }

// The black plane goes out as it is, the red plane inverted, after the drawing set-up.
TEST(DrawingStage, SendsBothPlanesWithTheDrawingSetUp) {
    const Stage stage = runStage();
    EXPECT_EQ(stage.output, "NewImage:BlackImage and RedImage\r\n");

    ExpectedEvents expected = expectedDrawingSetUp();
    expected.command(0x24);
    for (const uint8_t byte : BWimage) {
        expected.data(byte);
    }
    expected.command(0x26);
    for (const uint8_t byte : RWimage) {
        expected.data(static_cast<uint8_t>(~byte));
    }
    expected.trigger(0xF7).command(0x10, {0x01}).pause(100).pause(3000);
    EXPECT_EQ(stage.events, expected.events());
}

TEST(DrawingStage, BlackItemsInkOnlyTheBlackPlane) {
    runStage();
    const Pixels ink = inkOf(BWimage);
    // Nothing outside the view's pixels: the six spare bits of every row stay white.
    EXPECT_EQ(copyOf(BWimage), planeWith(ink));

    const Pixels dots[] = {{{2, 0}}, box(1, 13, 3, 15), box(2, 37, 6, 41), box(1, 51, 7, 57)};
    for (const Pixels &dot : dots) {
        EXPECT_TRUE(includes(ink, dot));
    }
    EXPECT_TRUE(includes(ink, box(4, 29, 44, 29)));
    for (const Pixels &side : {box(14, 4, 54, 4), box(14, 44, 54, 44), box(14, 4, 14, 44), box(54, 4, 54, 44)}) {
        EXPECT_TRUE(includes(ink, side));
    }
    EXPECT_TRUE(includes(ink, box(74, 4, 109, 28)));
    EXPECT_TRUE(includes(ink, {{149, 42}, {149, 6}, {167, 24}, {131, 24}}));
    // The steep line from (5, 5) to (30, 110) inks at least one pixel on each of its rows.
    EXPECT_TRUE(includes(ink, {{4, 4}, {29, 109}}));
    for (int y = 4; y <= 109; ++y) {
        EXPECT_FALSE(within(ink, box(4, y, 29, y)).empty()) << y;
    }
    // The strings' boxes hold their glyphs and nothing else.
    EXPECT_EQ(within(ink, box(20, 50, 68, 61)), textInk(Font12, "abcdefg", 20, 50));
    EXPECT_EQ(within(ink, box(100, 50, 231, 65)), textInk(Font16, "ABCabc012345", 100, 50));

    Pixels items = box(1, 0, 7, 57);    // the dots
    items.merge(box(4, 4, 29, 109));    // the steep line
    items.merge(box(4, 29, 44, 29));    // the horizontal line
    items.merge(box(14, 4, 54, 44));    // the outline rectangle
    items.merge(box(74, 4, 109, 28));   // the filled rectangle
    items.merge(box(131, 6, 167, 42));  // the outline circle
    items.merge(box(20, 50, 68, 61));
    items.merge(box(100, 50, 231, 65));
    EXPECT_EQ(within(ink, items), ink);
}

TEST(DrawingStage, RedPlaneHasOnlyTheFilledCircleAndTheLastTwoStrings) {
    runStage();
    const Pixels ink = inkOf(RWimage);
    EXPECT_EQ(copyOf(RWimage), planeWith(ink));

    const Pixels circle = within(ink, box(197, 6, 233, 42));
    EXPECT_TRUE(includes(circle, {{215, 24}, {215, 42}, {215, 6}, {233, 24}, {197, 24}}));
    EXPECT_TRUE(includes(circle, box(205, 14, 225, 34)));
    Pixels strings = textInk(Font20, "2.13\" E-Paper", 40, 70);
    strings.merge(textInk(Font24, "KALDOMIRE", 60, 95));
    Pixels expected = circle;
    expected.merge(strings);
    EXPECT_EQ(ink, expected);
    EXPECT_EQ(within(inkOf(BWimage), box(197, 6, 233, 42)), Pixels{});
}

TEST(DrawingStage, RunsInTheShowBeforeTheClosingStage) {
    const Stage alone = runStage();
    LinkCapture capture;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Demo_Run(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2.13inch epaper demo\r\nInit gpio for wiringpi\r\n"
                                                      "NewImage:BlackImage and RedImage\r\nend\n");
    const std::vector<std::string> show = capture.events();
    ASSERT_FALSE(alone.events.empty());
    // std::search rather than std::ranges::search: clang 14 cannot build the latter over libstdc++ 12's ranges.
    const auto found = std::search(show.begin(), show.end(), alone.events.begin(), alone.events.end());
    ASSERT_NE(found, show.end());
    const auto after = found + static_cast<std::ptrdiff_t>(alone.events.size());
    const std::vector<std::string> closing = expectedFullSetUp().events();
    ASSERT_GE(static_cast<std::size_t>(show.end() - after), closing.size());
    EXPECT_TRUE(std::equal(closing.begin(), closing.end(), after));
}

}  // namespace

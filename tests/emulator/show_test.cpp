// The driver and the whole show seen through the emulated panel.
#include "2in13_epd.h"
#include "attached_panel.h"
#include "demo.h"
#include "expect_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace epd::test {
namespace {

using emulator::Colour;
using emulator::RefreshKind;

// Stored pictures go out as realigned rows from X byte 15 down: stored pixel (p, r) is at PNG (r, p).
TEST(Driver, StoredPicturesReadUnmirroredAndRightSideUp) {
    std::array<uint8_t, 4000> black;
    std::array<uint8_t, 4000> red;
    black.fill(0xFF);
    red.fill(0xFF);
    black[0] &= 0x7F;                // (0, 0)
    black[249 * 16 + 15] &= 0xBF;    // (121, 249)
    black[3 * 16 + 1] &= 0xFE;       // (15, 3)
    red[100 * 16 + 7] &= 0xF7;       // (60, 100)
    AttachedPanel panel;
    EPD_HW_Init();
    EPD_WhiteScreen_ALL(black.data(), red.data());
    EXPECT_EQ(panel->faultCount(), 0u);
    ASSERT_EQ(panel->refreshes().size(), 1u);
    EXPECT_PICTURE_EQ(panel->shown(), whiteWith({{0, 0, Colour::Black},
                                                 {249, 121, Colour::Black},
                                                 {3, 15, Colour::Black},
                                                 {100, 60, Colour::Red}}));
}

TEST(Show, RunsWithoutFaultsAndRefreshesInOrder) {
    AttachedPanel panel;
    EXPECT_EQ(Demo_Run(), 0);
    panel->finish();
    EXPECT_EQ(panel->faultCount(), 0u) << (panel->faults().empty() ? "" : panel->faults().front().text);
    std::vector<RefreshKind> kinds;
    for (const emulator::Refresh &refresh : panel->refreshes()) kinds.push_back(refresh.kind);
    const std::vector<RefreshKind> expected = {
        RefreshKind::Full,  // fast stage: white screen
        RefreshKind::Fast,  // fast stage: picture
        RefreshKind::Full,  // full stage
        RefreshKind::Full,  // closing stage
    };
    EXPECT_EQ(kinds, expected);
    EXPECT_PICTURE_EQ(panel->shown(), whiteWith({}));
    EXPECT_TRUE(panel->asleep());
}

}  // namespace
}  // namespace epd::test

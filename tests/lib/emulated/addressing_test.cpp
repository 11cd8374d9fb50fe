// The controller model's addressing, stepping, reset, sleep and refresh rules, each driven with a
// small byte sequence whose outcome is worked out by hand. PNG (column, row) = (line, 121 - source).
#include "emulated_panel.h"
#include "expect_picture.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace epd::test {
namespace {

using emulated::EmulatedPanel;
using epd::Color;

constexpr uint8_t kFull = 0xF7;
constexpr uint8_t kPartial = 0xFF;

std::size_t at(int line, int xByte) { return static_cast<std::size_t>(line * 16 + xByte); }

class Addressing : public ::testing::Test {
protected:
    EmulatedPanel panel;
    Wire wire{panel};
    void SetUp() override {
        wire.resetPulse();
        wire.softwareReset();
    }
    void TearDown() override {
        panel.finish();
        EXPECT_EQ(panel.faultCount(), expectedFaults);
    }
    std::size_t expectedFaults = 0;
};

TEST_F(Addressing, XUpPutsTheMostSignificantBitOnTheLowestSource) {
    wire.window(0x03, {0x00, 0x01}, {0x00, 0x00, 0x01, 0x00}, 0x00, {0x00, 0x00});
    // Line 0: X byte 0 inks source 0, X byte 1 source 15; line 1: X byte 0 inks source 1.
    wire.command(0x24, {0x7F, 0xFE, 0xBF, 0xFF});
    EXPECT_EQ(panel.black()[at(0, 0)], 0x7F);
    EXPECT_EQ(panel.black()[at(0, 1)], 0xFE);
    EXPECT_EQ(panel.black()[at(1, 0)], 0xBF);
    EXPECT_EQ(panel.black()[at(1, 1)], 0xFF);
    // The row at the Y window's end returns Y to its start.
    EXPECT_EQ(panel.xAddress(), 0);
    EXPECT_EQ(panel.yAddress(), 0);
    wire.refresh(kFull);
    ASSERT_EQ(panel.refreshes().size(), 1u);
    EXPECT_PICTURE_EQ(panel.refreshes()[0].picture(),
                      whiteWith({{0, 121, Color::Black}, {0, 106, Color::Black}, {1, 120, Color::Black}}));
}

TEST_F(Addressing, XDownMirrorsEveryByte) {
    wire.window(0x02, {0x01, 0x00}, {0x00, 0x00, 0x01, 0x00}, 0x01, {0x00, 0x00});
    // Line 0: X byte 1 gets 0x7F (its top bit on source 15), X byte 0 gets 0xFE (its low bit on
    // source 0); line 1: X byte 1 gets 0xBF, bit 6 on source 14.
    wire.command(0x24, {0x7F, 0xFE, 0xBF, 0xFF});
    EXPECT_EQ(panel.black()[at(0, 1)], 0xFE);
    EXPECT_EQ(panel.black()[at(0, 0)], 0x7F);
    EXPECT_EQ(panel.black()[at(1, 1)], 0xFD);
    EXPECT_EQ(panel.black()[at(1, 0)], 0xFF);
    wire.refresh(kFull);
    EXPECT_PICTURE_EQ(panel.shown(),
                      whiteWith({{0, 106, Color::Black}, {0, 121, Color::Black}, {1, 107, Color::Black}}));
}

TEST_F(Addressing, YDownWrapsToItsStartAndAnXCounterOutsideItsWindowKeepsStepping) {
    wire.window(0x01, {0x00, 0x00}, {0x02, 0x00, 0x01, 0x00}, 0xFF, {0x02, 0x00});
    // X 255 is outside the memory (dropped) and steps up to 0 modulo 256; then X 0 of line 2,
    // line 1 (the Y end) and line 2 again.
    wire.command(0x24, {0x00, 0x0F, 0xF0, 0x3C});
    expectedFaults = 1;
    ASSERT_EQ(panel.faults().size(), 1u);
    EXPECT_EQ(panel.faults()[0].kind, emulated::FaultKind::WriteOutsideMemory);
    EXPECT_EQ(panel.faults()[0].byte, 18u);  // the first data byte after 0x24
    EXPECT_EQ(panel.black()[at(2, 0)], 0x3C);
    EXPECT_EQ(panel.black()[at(1, 0)], 0xF0);
    EXPECT_EQ(panel.xAddress(), 0);
    EXPECT_EQ(panel.yAddress(), 1);
}

TEST_F(Addressing, YCountsModulo512AndHighBytesAreMaskedToOneBit) {
    wire.command(0x44, {0x00, 0x00});
    wire.command(0x45, {0x00, 0xFE, 0x00, 0xFE});  // window 0..0: only bit 0 of a high byte counts
    wire.command(0x4E, {0x00});
    wire.command(0x4F, {0xFF, 0xFF});  // line 511
    EXPECT_EQ(panel.yAddress(), 511);
    wire.command(0x24, {0x00, 0x55});  // line 511 is outside (dropped); Y steps on to 0
    expectedFaults = 1;
    EXPECT_EQ(panel.black()[at(0, 0)], 0x55);
    EXPECT_EQ(panel.yAddress(), 0);
}

// The clock's first window, as the full set-up leaves the stepping (X down, Y up): X bytes 10..3,
// Y window 318..286 (high bytes 0xF9 keep bit 0), Y address 187. Row r lands on line 187 + r,
// pixel k on source 87 - k, so at PNG (187 + r, 34 + k).
TEST_F(Addressing, ClockWindowLandsWherePixelKOfRowRMeetsLineAPlusR) {
    wire.window(0x02, {0x0A, 0x03}, {0x3E, 0xF9, 0x1E, 0xF9}, 0x0A, {0xBB, 0x00});
    std::vector<uint8_t> window(256, 0xFF);
    window[0] = 0x7F;           // row 0, pixel 0
    window[2 * 8 + 0] = 0xFB;   // row 2, pixel 5
    window[31 * 8 + 7] = 0xFE;  // row 31, pixel 63
    wire.command(0x24);
    wire.data(window);
    EXPECT_EQ(panel.xAddress(), 10);
    EXPECT_EQ(panel.yAddress(), 219);
    wire.refresh(kPartial);
    ASSERT_EQ(panel.refreshes().size(), 1u);
    EXPECT_EQ(panel.refreshes()[0].kind, emulated::RefreshKind::Partial);
    EXPECT_PICTURE_EQ(panel.shown(),
                      whiteWith({{187, 34, Color::Black}, {189, 39, Color::Black}, {218, 97, Color::Black}}));
}

// The drawing set-up's addressing: plane row R on line 249 - R, byte j on X byte j upwards, so
// plane pixel (X, R) at PNG (249 - R, 121 - X).
TEST_F(Addressing, CanvasPlanesSentFromXByteZeroLandUnmirrored) {
    wire.window(0x01, {0x00, 0x0F}, {0xF9, 0x00, 0x00, 0x00}, 0x00, {0xF9, 0x00});
    std::vector<uint8_t> black(4000, 0xFF);
    black[249 * 16 + 15] = 0xBF;  // (121, 249)
    black[0] = 0x7F;              // (0, 0)
    black[100 * 16 + 1] = 0xDF;   // (10, 100)
    std::vector<uint8_t> red(4000, 0x00);
    red[5 * 16 + 8] = 0x80;  // (64, 5)
    wire.command(0x24);
    wire.data(black);
    wire.command(0x26);
    wire.data(red);
    wire.refresh(kFull);
    EXPECT_PICTURE_EQ(
        panel.shown(),
        whiteWith({{0, 0, Color::Black}, {249, 121, Color::Black}, {149, 111, Color::Black}, {244, 57, Color::Red}}));
}

// Sources 0..3 of line 0: a full refresh shows red over black; a partial one moves only black
// and white: ink on a red pixel turns it black, a red pixel without ink stays red.
TEST_F(Addressing, FullRefreshShowsRedFirstAndPartialKeepsRedWithoutInk) {
    wire.command(0x24, {0x3F});  // sources 0 and 1 inked
    wire.command(0x4E, {0x00});
    wire.command(0x26, {0xA0});  // sources 0 and 2 red
    wire.refresh(kFull);
    EXPECT_PICTURE_EQ(panel.shown(), whiteWith({{0, 121, Color::Red}, {0, 120, Color::Black}, {0, 119, Color::Red}}));
    wire.command(0x4E, {0x00});
    wire.command(0x24, {0x6F});  // sources 0 and 3 inked
    wire.refresh(kPartial);
    EXPECT_PICTURE_EQ(panel.shown(), whiteWith({{0, 121, Color::Black}, {0, 119, Color::Red}, {0, 118, Color::Black}}));
    ASSERT_EQ(panel.refreshes().size(), 2u);
}

TEST_F(Addressing, ResetPulseKeepsRegistersAndSoftwareResetRestoresDefaultsButKeepsMemories) {
    wire.window(0x02, {0x05, 0x04}, {0x07, 0x00, 0x08, 0x00}, 0x05, {0x07, 0x00});
    wire.resetPulse();
    wire.command(0x24, {0x7F, 0x7F});  // X byte 5, then X byte 4, mirrored, on line 7
    EXPECT_EQ(panel.black()[at(7, 5)], 0xFE);
    EXPECT_EQ(panel.black()[at(7, 4)], 0xFE);
    EXPECT_EQ(panel.yAddress(), 8);
    wire.softwareReset();
    EXPECT_EQ(panel.xAddress(), 0);
    EXPECT_EQ(panel.yAddress(), 0);
    wire.command(0x24);
    wire.data(std::vector<uint8_t>(16, 0x00));  // X up over the full window, then line 1
    wire.command(0x24, {0x0F});
    EXPECT_EQ(panel.black()[at(0, 15)], 0x00);
    EXPECT_EQ(panel.black()[at(1, 0)], 0x0F);
    EXPECT_EQ(panel.black()[at(7, 5)], 0xFE);
}

TEST_F(Addressing, DeepSleepIgnoresEverythingUntilAResetPulse) {
    wire.command(0x4E, {0x02});
    wire.command(0x10, {0x01});
    EXPECT_TRUE(panel.asleep());
    wire.command(0x4E, {0x05});
    EXPECT_EQ(panel.xAddress(), 2);
    expectedFaults = 2;
    wire.resetPulse();
    EXPECT_FALSE(panel.asleep());
    wire.command(0x4E, {0x05});
    EXPECT_EQ(panel.xAddress(), 5);
}

TEST_F(Addressing, LoadSequencesShowNothingAndEveryRefreshRaisesBusy) {
    wire.command(0x22, {0xB1});
    wire.command(0x20);
    EXPECT_EQ(wire.waitBusy(), 3);
    wire.command(0x22, {0x91});
    wire.command(0x20);
    EXPECT_EQ(wire.waitBusy(), 3);
    EXPECT_TRUE(panel.refreshes().empty());
}

}  // namespace
}  // namespace epd::test

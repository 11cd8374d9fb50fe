// The driver and the whole show seen through the emulated panel.
#include "2in13_epd.h"
#include "attached_panel.h"
#include "demo.h"
#include "epd_gui.h"
#include "expect_picture.h"
#include "pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace epd::test {
namespace {

using emulated::RefreshKind;
using epd::Color;

// Stored pictures go out as realigned rows from X byte 15 down: stored pixel (p, r) is at PNG (r, p).
TEST(EmulatedDriver, StoredPicturesReadUnmirroredAndRightSideUp) {
    std::array<uint8_t, 4000> black;
    std::array<uint8_t, 4000> red;
    black.fill(0xFF);
    red.fill(0xFF);
    black[0] &= 0x7F;              // (0, 0)
    black[249 * 16 + 15] &= 0xBF;  // (121, 249)
    black[3 * 16 + 1] &= 0xFE;     // (15, 3)
    red[100 * 16 + 7] &= 0xF7;     // (60, 100)
    AttachedPanel panel;
    EPD_HW_Init();
    EPD_WhiteScreen_ALL(black.data(), red.data());
    EXPECT_EQ(panel->faultCount(), 0u);
    ASSERT_EQ(panel->refreshes().size(), 1u);
    EXPECT_PICTURE_EQ(
        panel->shown(),
        whiteWith({{0, 0, Color::Black}, {249, 121, Color::Black}, {3, 15, Color::Black}, {100, 60, Color::Red}}));
}

bool inked(const uint8_t *plane, int rowBytes, int pixel, int row) {
    return (plane[row * rowBytes + pixel / 8] & (0x80 >> (pixel % 8))) == 0;
}

// A stored two-plane picture as the panel must show it: pixel (p, r) at PNG (r, p), red over black.
emulated::Picture storedPicture(const uint8_t *black, const uint8_t *red) {
    emulated::Picture picture;
    for (int r = 0; r < 250; ++r) {
        for (int p = 0; p < 122; ++p) {
            const Color ink = inked(black, 16, p, r) ? Color::Black : Color::White;
            picture.set(r, p, inked(red, 16, p, r) ? Color::Red : ink);
        }
    }
    return picture;
}

// The five windows of a clock frame over the base picture: pixel k of row r of the window at
// Y start address a (the window's y minus 1) at PNG (a + r, 34 + k).
emulated::Picture clockFrame(const emulated::Picture &base, int minutes, int seconds) {
    const std::array<std::pair<int, const uint8_t *>, 5> windows = {{
        {188, Num + 256 * (seconds % 10)},
        {156, Num + 256 * (seconds / 10)},
        {114, gImage_numdot},
        {74, Num + 256 * (minutes % 10)},
        {42, Num + 256 * (minutes / 10)},
    }};
    emulated::Picture picture = base;
    for (const auto &[y, image] : windows) {
        for (int r = 0; r < 32; ++r) {
            for (int k = 0; k < 64; ++k) {
                picture.set(y - 1 + r, 34 + k, inked(image, 8, k, r) ? Color::Black : Color::White);
            }
        }
    }
    return picture;
}

class EmulatedShow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        AttachedPanel attached;
        status_ = Demo_Run();
        attached->finish();
        faults_ = attached->faultCount();
        first_ = attached->faults().empty() ? "" : attached->faults().front().text;
        refreshes_ = attached->refreshes();
        asleep_ = attached->asleep();
    }
    static inline int status_;
    static inline std::size_t faults_;
    static inline std::string first_;
    static inline emulated::RefreshHistory refreshes_;
    static inline bool asleep_;
};

TEST_F(EmulatedShow, RunsWithoutFaultsAndRefreshesInOrder) {
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(faults_, 0u) << first_;
    std::vector<RefreshKind> kinds;
    for (const emulated::Refresh &refresh : refreshes_) kinds.push_back(refresh.kind);
    std::vector<RefreshKind> expected = {
        RefreshKind::Full,  // fast stage: white screen
        RefreshKind::Fast,  // fast stage: picture
        RefreshKind::Full,  // full stage
        RefreshKind::Base,  // clock stage: base picture
    };
    expected.insert(expected.end(), 11, RefreshKind::Partial);  // the frames 00:00 to 00:10
    expected.push_back(RefreshKind::Full);                      // clock stage: white screen
    expected.push_back(RefreshKind::Full);                      // drawing stage
    expected.push_back(RefreshKind::Full);                      // closing stage
    EXPECT_EQ(kinds, expected);
    EXPECT_PICTURE_EQ(refreshes_.back().picture(), whiteWith({}));
    EXPECT_TRUE(asleep_);
}

TEST_F(EmulatedShow, StoredPicturesAppearAsTheirPixelsSay) {
    ASSERT_GE(refreshes_.size(), 4u);
    EXPECT_PICTURE_EQ(refreshes_[1].picture(), storedPicture(gImage_0, gImage_1));
    EXPECT_PICTURE_EQ(refreshes_[2].picture(), storedPicture(gImage_2, gImage_3));
    EXPECT_PICTURE_EQ(refreshes_[3].picture(), storedPicture(gImage_basemap0, gImage_basemap1));
}

TEST_F(EmulatedShow, EachClockFrameShowsItsTimeInTheWindows) {
    ASSERT_GE(refreshes_.size(), 15u);
    for (int frame = 0; frame <= 10; ++frame) {
        SCOPED_TRACE("frame 00:" + std::to_string(100 + frame).substr(1));
        EXPECT_PICTURE_EQ(refreshes_[static_cast<std::size_t>(4 + frame)].picture(),
                          clockFrame(refreshes_[3].picture(), 0, frame));
    }
}

// The canvas planes still hold the drawing stage's page: view (x, y) is plane pixel (121 - y, 249 - x)
// and must appear at PNG (x, y), red where RWimage has a 0 bit, else black where BWimage has one.
TEST_F(EmulatedShow, DrawingStagePictureIsTheCanvasViewPixelForPixel) {
    ASSERT_EQ(refreshes_.size(), 18u);
    emulated::Picture view;
    int inkedPixels = 0;
    for (int y = 0; y < 122; ++y) {
        for (int x = 0; x < 250; ++x) {
            const bool red = inked(RWimage, 16, 121 - y, 249 - x);
            const bool black = inked(BWimage, 16, 121 - y, 249 - x);
            view.set(x, y, red ? Color::Red : black ? Color::Black : Color::White);
            inkedPixels += red || black ? 1 : 0;
        }
    }
    EXPECT_GT(inkedPixels, 1000);
    EXPECT_PICTURE_EQ(refreshes_[16].picture(), view);
}

}  // namespace
}  // namespace epd::test

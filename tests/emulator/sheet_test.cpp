// The contact sheet's layout and captions, and the PNG files, with a tiny hand-made font.
#include "expect_picture.h"
#include "scratch_folder.h"
#include "sheet.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

namespace epd::test {
namespace {

using emulator::Colour;
using emulator::kInk;
using emulator::kPaper;
using emulator::kRed;

// 3 x 2 cells, one byte a row; only '0' has ink: (0, 0), (2, 0) and (1, 1).
constexpr std::array<uint8_t, 95 * 2> kTinyTable = [] {
    // Two bytes for each of the 95 codes from 32 to 126, zero unless set. '0' is code 48, so its
    // rows are bytes 32 and 33. The leftmost pixel is the top bit: 0xA0 is 1010 0000, ink in
    // columns 0 and 2, and 0x40 is 0100 0000, ink in column 1.
    std::array<uint8_t, 95 * 2> table{};
    table[('0' - 32) * 2] = 0xA0;
    table[('0' - 32) * 2 + 1] = 0x40;
    return table;
}();
const emulator::GlyphFont kTiny{kTinyTable, 3, 2};

// Numbers are padded to two digits, which keeps the files in refresh order when sorted by name.
// The caption joins number and kind with a space, the file name with a hyphen.
TEST(Sheet, NamesEachRefreshByNumberAndKind) {
    EXPECT_EQ(emulator::captionOf(5, emulator::RefreshKind::Partial), "05 partial");
    EXPECT_EQ(emulator::fileNameOf(18, emulator::RefreshKind::Full), "18-full.png");
    EXPECT_EQ(emulator::fileNameOf(4, emulator::RefreshKind::Base), "04-base.png");
    EXPECT_EQ(emulator::fileNameOf(2, emulator::RefreshKind::Fast), "02-fast.png");
}

// One tile: a 10-pixel gap, a 1-pixel frame round the 250 x 122 picture, 4 pixels, the caption.
TEST(Sheet, FramesEachPictureAndCaptionsItWithTheFont) {
    // Opposite corners of the picture are marked, so both its origin and its far edge can be found
    // on the sheet.
    const emulator::Picture picture = whiteWith({{0, 0, Colour::Black}, {249, 121, Colour::Red}});
    const std::array<emulator::Refresh, 1> refreshes{{{emulator::RefreshKind::Full, picture}}};
    const emulator::RgbImage sheet = emulator::contactSheet(refreshes, kTiny);
    ASSERT_EQ(sheet.width(), 10 + 252 + 10);
    ASSERT_EQ(sheet.height(), 10 + 124 + 4 + 2 + 10);
    // The picture starts at 10 + 1 = 11 in both directions. Its last pixel (249, 121) is therefore
    // at (260, 132).
    EXPECT_EQ(sheet.at(11, 11), kInk);
    EXPECT_EQ(sheet.at(12, 11), kPaper);
    EXPECT_EQ(sheet.at(260, 132), kRed);
    EXPECT_NE(sheet.at(10, 10), kPaper);  // the frame
    EXPECT_NE(sheet.at(10, 10), sheet.at(0, 0));
    // "01 full": the '0' at x 11, y 10 + 124 + 4.
    EXPECT_EQ(sheet.at(11, 138), kInk);
    // Columns 0 and 2 of the glyph's top row fall on x 11 and 13, and column 1 of its second row
    // on (12, 139). x 14 is where the '1' begins, which has no ink in this font.
    EXPECT_EQ(sheet.at(13, 138), kInk);
    EXPECT_EQ(sheet.at(12, 139), kInk);
    EXPECT_NE(sheet.at(12, 138), kInk);
    EXPECT_NE(sheet.at(14, 138), kInk);
}

// The seventh tile opens a second row: the width stays at six tiles, 10 + 6 * 262 = 1582, and the
// height grows to 10 + 2 * 140 = 290. Only the layout is checked, so the refreshes are left at
// their defaults.
TEST(Sheet, PutsSixTilesARow) {
    const std::array<emulator::Refresh, 7> refreshes{};
    const emulator::RgbImage sheet = emulator::contactSheet(refreshes, kTiny);
    EXPECT_EQ(sheet.width(), 10 + 6 * (252 + 10));
    EXPECT_EQ(sheet.height(), 10 + 2 * (124 + 4 + 2 + 10));
}

TEST(Sheet, WritesEveryRefreshAndTheSheetAsPngFiles) {
    const ScratchFolder folder("sheet-pictures");
    // The test does not create this folder, nor x3 below it, so writePictures has to.
    const std::filesystem::path dir = folder / "pictures";
    const emulator::Picture picture = whiteWith({{3, 4, Colour::Red}, {200, 100, Colour::Black}});
    const std::array<emulator::Refresh, 2> refreshes{
        {{emulator::RefreshKind::Base, picture}, {emulator::RefreshKind::Partial, whiteWith({})}}};
    ASSERT_EQ(emulator::writePictures(dir, refreshes, kTiny, 1), "");
    std::string error;
    const std::optional<emulator::Picture> first = emulator::readPicture(dir / "01-base.png", error);
    ASSERT_TRUE(first) << error;
    EXPECT_PICTURE_EQ(*first, picture);
    EXPECT_TRUE(emulator::readPicture(dir / "02-partial.png", error)) << error;
    const std::optional<emulator::RgbImage> sheet = emulator::readPng(dir / "sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    // With fewer than six refreshes the sheet is only as wide as its tiles: 10 + 2 * 262 = 534.
    EXPECT_EQ(sheet->width(), 10 + 2 * (252 + 10));

    ASSERT_EQ(emulator::writePictures(dir / "x3", refreshes, kTiny, 3), "");
    const std::optional<emulator::RgbImage> scaled = emulator::readPng(dir / "x3" / "01-base.png", error);
    ASSERT_TRUE(scaled) << error;
    EXPECT_EQ(scaled->width(), 750);
    EXPECT_EQ(scaled->height(), 366);
    // At scale 3 the pixel (3, 4) covers x 9 to 11 and y 12 to 14. The far corner (11, 14) is
    // probed, which a single copied pixel would leave unpainted.
    EXPECT_EQ(scaled->at(3 * 3 + 2, 4 * 3 + 2), kRed);
    // Enlarged to 750 x 366, the file is still a valid image for readPng but no longer has the 250
    // x 122 that readPicture demands.
    EXPECT_FALSE(emulator::readPicture(dir / "x3" / "01-base.png", error));
}

// Pixels of the written image that are not those of the original at (x / scale, y / scale).
int differencesFromEnlarged(const emulator::RgbImage &written, const emulator::RgbImage &original, int scale) {
    int differences = 0;
    for (int y = 0; y < written.height(); ++y) {
        // Integer division sends each scale x scale block to one original pixel: at scale 3, x 9,
        // 10 and 11 all read column 3. The written image must be exactly scale times the original,
        // or the lookup leaves the original; callers assert the sizes first.
        for (int x = 0; x < written.width(); ++x) differences += written.at(x, y) != original.at(x / scale, y / scale);
    }
    // A single count gives one failure message instead of one for every wrong pixel.
    return differences;
}

TEST(Sheet, AScaledSheetAndPictureAreTheUnscaledOnesEnlarged) {
    const ScratchFolder folder("scaled-sheet");
    const std::filesystem::path &dir = folder.path();
    std::array<emulator::Refresh, 7> refreshes{};
    for (std::size_t i = 0; i < refreshes.size(); ++i) {
        // The marks move by 30 columns per refresh, from 0 to 180, so no two pictures are alike
        // and a swapped or repeated tile is noticed. Seven refreshes also bring in the sheet's
        // second row.
        const int at = static_cast<int>(i) * 30;
        refreshes[i] = {emulator::RefreshKind::Fast,
                        whiteWith({{at, 0, Colour::Black}, {249 - at, 121, Colour::Red}, {at + 1, 60, Colour::Red}})};
    }
    constexpr int kScale = 3;
    ASSERT_EQ(emulator::writeSheet(dir, refreshes, kTiny, kScale), "");
    // The number passed counts from 1 and only names the file, so refreshes[1] goes out as
    // 02-fast.png.
    ASSERT_EQ(emulator::writeRefresh(dir, 2, refreshes[1], kScale), "");
    std::string error;
    const std::optional<emulator::RgbImage> sheet = emulator::readPng(dir / "sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    const emulator::RgbImage unscaled = emulator::contactSheet(refreshes, kTiny);
    // These must stop the test on a mismatch, since the comparison below indexes the unscaled
    // sheet by the written one's size.
    ASSERT_EQ(sheet->width(), kScale * unscaled.width());
    ASSERT_EQ(sheet->height(), kScale * unscaled.height());
    EXPECT_EQ(differencesFromEnlarged(*sheet, unscaled, kScale), 0);

    const std::optional<emulator::RgbImage> picture = emulator::readPng(dir / "02-fast.png", error);
    ASSERT_TRUE(picture) << error;
    ASSERT_EQ(picture->width(), kScale * emulator::Picture::kWidth);
    ASSERT_EQ(picture->height(), kScale * emulator::Picture::kHeight);
    EXPECT_EQ(differencesFromEnlarged(*picture, emulator::render(refreshes[1].picture), kScale), 0);
}

}  // namespace
}  // namespace epd::test

// The contact sheet's layout and captions, and the PNG files, with a tiny hand-made font.
#include "expect_picture.h"
#include "scratch_folder.h"
#include "sheet.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>

namespace epd::test {
namespace {

using emulated::kInk;
using emulated::kPaper;
using emulated::kRed;
using epd::Color;

// 3 x 2 cells, one byte a row; only '0' has ink: (0, 0), (2, 0) and (1, 1).
constexpr std::array<uint8_t, 95 * 2> kTinyTable = [] {
    std::array<uint8_t, 95 * 2> table{};
    // The table starts at the space, code 32, with two bytes a glyph, so '0' (48) is slot 16,
    // bytes 32 and 33. The leftmost pixel is the top bit: 0xA0 sets columns 0 and 2, 0x40 column
    // 1. All other glyphs stay zero and draw nothing.
    table[('0' - 32) * 2] = 0xA0;
    table[('0' - 32) * 2 + 1] = 0x40;
    return table;
}();
const emulated::GlyphFont kTiny{kTinyTable, 3, 2};

struct Shown {
    emulated::RefreshKind kind;
    emulated::Picture picture;
};

emulated::RefreshHistory historyOf(std::initializer_list<Shown> refreshes) {
    emulated::RefreshHistory history;
    // The history stores planes, so each picture is converted first. Numbers follow the order of
    // the list, from 1, and captions and file names depend on them.
    for (const Shown &refresh : refreshes) history.add(refresh.kind, emulated::planesOf(refresh.picture));
    return history;
}

TEST(Sheet, NamesEachRefreshByNumberAndKind) {
    // Numbers below ten get a leading zero, which keeps the files in order when sorted by name.
    EXPECT_EQ(emulated::captionOf(5, emulated::RefreshKind::Partial), "05 partial");
    EXPECT_EQ(emulated::fileNameOf(18, emulated::RefreshKind::Full), "18-full.png");
    EXPECT_EQ(emulated::fileNameOf(4, emulated::RefreshKind::Base), "04-base.png");
    EXPECT_EQ(emulated::fileNameOf(2, emulated::RefreshKind::Fast), "02-fast.png");
}

// One tile: a 10-pixel gap, a 1-pixel frame round the 250 x 122 picture, 4 pixels, the caption.
TEST(Sheet, FramesEachPictureAndCaptionsItWithTheFont) {
    // Opposite corners are marked, so a picture that is shifted or cut off shows up in the checks
    // below.
    const emulated::Picture picture = whiteWith({{0, 0, Color::Black}, {249, 121, Color::Red}});
    const emulated::RefreshHistory refreshes = historyOf({{emulated::RefreshKind::Full, picture}});
    const emulated::RgbImage sheet = emulated::contactSheet(refreshes, kTiny);
    ASSERT_EQ(sheet.width(), 10 + 252 + 10);
    ASSERT_EQ(sheet.height(), 10 + 124 + 4 + 2 + 10);
    // The picture starts after the gap and the frame, at 10 + 1 = 11. Its last pixel (249, 121) is
    // therefore at (260, 132).
    EXPECT_EQ(sheet.at(11, 11), kInk);
    EXPECT_EQ(sheet.at(12, 11), kPaper);
    EXPECT_EQ(sheet.at(260, 132), kRed);
    EXPECT_NE(sheet.at(10, 10), kPaper);  // the frame
    // The frame must also stand out from the sheet's background, sampled here in the outer gap.
    EXPECT_NE(sheet.at(10, 10), sheet.at(0, 0));
    // "01 full": the '0' at x 11, y 10 + 124 + 4.
    EXPECT_EQ(sheet.at(11, 138), kInk);
    // The caption starts at x 11, so the '0' has ink at x 11 and 13 in its first row and at x 12
    // in its second. The '1' that begins at x 14 is blank in this font.
    EXPECT_EQ(sheet.at(13, 138), kInk);
    EXPECT_EQ(sheet.at(12, 139), kInk);
    EXPECT_NE(sheet.at(12, 138), kInk);
    EXPECT_NE(sheet.at(14, 138), kInk);
}

TEST(Sheet, PutsSixTilesARow) {
    emulated::RefreshHistory refreshes;
    // Empty braces give white planes; only the number of tiles matters here.
    for (int i = 0; i < 7; ++i) refreshes.add(emulated::RefreshKind::Full, {});
    const emulated::RgbImage sheet = emulated::contactSheet(refreshes, kTiny);
    EXPECT_EQ(sheet.width(), 10 + 6 * (252 + 10));
    // Seven tiles need a second row, and each row is 124 + 4 + 2 + 10 = 140 pixels high, so the
    // sheet is 10 + 280 = 290.
    EXPECT_EQ(sheet.height(), 10 + 2 * (124 + 4 + 2 + 10));
}

// Refresh n of a long run: ink at (n, 0), red at (249 - n, 121), and the kinds in turn.
emulated::Picture longRunPicture(std::size_t n) {
    const int at = static_cast<int>(n);
    // The two marks move in opposite directions as n grows, so no two refreshes of the run look
    // alike and a tile in the wrong place is noticed.
    return whiteWith({{at, 0, Color::Black}, {249 - at, 121, Color::Red}});
}

emulated::RefreshKind longRunKind(std::size_t n) {
    constexpr std::array kKinds{emulated::RefreshKind::Full, emulated::RefreshKind::Fast, emulated::RefreshKind::Base,
                                emulated::RefreshKind::Partial};
    // Taken modulo 4, so refresh 1 is fast, 2 base, 3 partial and 4 full.
    return kKinds[n % kKinds.size()];
}

// The pixels of the w x h area at (x, y) with ink, as (x, y) pairs.
std::vector<std::pair<int, int>> inkIn(const emulated::RgbImage &image, int x, int y, int w, int h) {
    std::vector<std::pair<int, int>> inked;
    for (int dy = 0; dy < h; ++dy) {
        for (int dx = 0; dx < w; ++dx) {
            // Only exact kInk counts; red, paper and the frame's colour are passed over. Pairs
            // come row by row, left to right, and expected lists must use that order.
            if (image.at(x + dx, y + dy) == kInk) inked.emplace_back(x + dx, y + dy);
        }
    }
    return inked;
}

TEST(Sheet, SaysHowManyRefreshesWereLeftOut) {
    // A single refresh takes the singular form, any larger number the plural.
    EXPECT_EQ(emulated::leftOutNote(1), "1 earlier refresh left out");
    EXPECT_EQ(emulated::leftOutNote(1392), "1392 earlier refreshes left out");
}

// 58 refreshes: the first 10 left out, said in a line above eight rows of six tiles, 11 to 58.
TEST(Sheet, OfALongRunShowsTheLastRefreshesUnderALineSayingHowManyWereLeftOut) {
    constexpr std::size_t kMade = emulated::kKeptRefreshes + 10;
    emulated::RefreshHistory refreshes;
    for (std::size_t n = 1; n <= kMade; ++n) refreshes.add(longRunKind(n), emulated::planesOf(longRunPicture(n)));
    const emulated::RgbImage sheet = emulated::contactSheet(refreshes, kTiny);
    // That makes 22. The tiles below keep their usual layout and are only moved down by the extra
    // line.
    constexpr int kTop = 10 + 2 + 10;  // the line of 2-pixel text and a gap
    ASSERT_EQ(sheet.width(), 10 + 6 * (252 + 10));
    // 48 tiles in rows of six fill eight rows: 22 + 8 * 140 = 1142.
    ASSERT_EQ(sheet.height(), kTop + 8 * (124 + 4 + 2 + 10));

    // "10 earlier refreshes left out": of its glyphs only the '0', the second, has ink.
    EXPECT_EQ(inkIn(sheet, 0, 0, sheet.width(), kTop),
              (std::vector<std::pair<int, int>>{{13, 10}, {15, 10}, {14, 11}}));
    for (std::size_t i = 0; i < emulated::kKeptRefreshes; ++i) {
        const std::size_t number = 11 + i;
        SCOPED_TRACE("tile of refresh " + std::to_string(number));
        // Tiles repeat every 252 + 10 = 262 pixels across and every 140 down. For i = 7, refresh
        // 18, that gives x = 272 and y = 22 + 140 = 162.
        const int x = 10 + static_cast<int>(i % 6) * 262;
        const int y = kTop + static_cast<int>(i / 6) * 140;
        const emulated::RgbImage expected = emulated::render(longRunPicture(number));
        int differences = 0;
        for (int row = 0; row < expected.height(); ++row) {
            // The offset of 1 steps over the frame. Differences are summed so that a wrong tile
            // gives one failure and not thousands.
            for (int column = 0; column < expected.width(); ++column)
                differences += sheet.at(x + 1 + column, y + 1 + row) != expected.at(column, row);
        }
        EXPECT_EQ(differences, 0);
        // "NN kind" under the frame: ink only where the number has a '0' (20, 30, 40, 50).
        const std::vector<std::pair<int, int>> zero{{x + 4, y + 128}, {x + 6, y + 128}, {x + 5, y + 129}};
        EXPECT_EQ(inkIn(sheet, x, y + 128, 252, 2), (number % 10 == 0 ? zero : std::vector<std::pair<int, int>>{}));
    }
}

TEST(Sheet, WritesEveryRefreshAndTheSheetAsPngFiles) {
    const ScratchFolder folder("sheet-pictures");
    const std::filesystem::path dir = folder / "pictures";
    const emulated::Picture picture = whiteWith({{3, 4, Color::Red}, {200, 100, Color::Black}});
    const emulated::RefreshHistory refreshes =
        historyOf({{emulated::RefreshKind::Base, picture}, {emulated::RefreshKind::Partial, whiteWith({})}});
    // The writers return an error text, and an empty one means success. The 1 is the scale.
    ASSERT_EQ(emulated::writePictures(dir, refreshes, kTiny, 1), "");
    std::string error;
    const std::optional<emulated::Picture> first = emulated::readPicture(dir / "01-base.png", error);
    ASSERT_TRUE(first) << error;
    EXPECT_PICTURE_EQ(*first, picture);
    EXPECT_TRUE(emulated::readPicture(dir / "02-partial.png", error)) << error;
    const std::optional<emulated::RgbImage> sheet = emulated::readPng(dir / "sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    // With fewer than six tiles the sheet is only as wide as its tiles: 10 + 2 * 262 = 534.
    EXPECT_EQ(sheet->width(), 10 + 2 * (252 + 10));

    ASSERT_EQ(emulated::writePictures(dir / "x3", refreshes, kTiny, 3), "");
    const std::optional<emulated::RgbImage> scaled = emulated::readPng(dir / "x3" / "01-base.png", error);
    ASSERT_TRUE(scaled) << error;
    EXPECT_EQ(scaled->width(), 750);
    EXPECT_EQ(scaled->height(), 366);
    // At scale 3 pixel (3, 4) covers x 9 to 11 and y 12 to 14. The far corner (11, 14) is read,
    // which would miss the red if the pixel were not enlarged to its full block.
    EXPECT_EQ(scaled->at(3 * 3 + 2, 4 * 3 + 2), kRed);
    // An enlarged file is 750 x 366 and so is no panel picture; readPicture() accepts 250 x 122
    // only.
    EXPECT_FALSE(emulated::readPicture(dir / "x3" / "01-base.png", error));
}

// Pixels of the written image that are not those of the original at (x / scale, y / scale).
int differencesFromEnlarged(const emulated::RgbImage &written, const emulated::RgbImage &original, int scale) {
    int differences = 0;
    for (int y = 0; y < written.height(); ++y) {
        // Integer division maps each scale x scale block back to its one source pixel. Callers
        // assert the enlarged size first, which keeps the reads of the original within its bounds.
        for (int x = 0; x < written.width(); ++x) differences += written.at(x, y) != original.at(x / scale, y / scale);
    }
    return differences;
}

TEST(Sheet, AScaledSheetAndPictureAreTheUnscaledOnesEnlarged) {
    const ScratchFolder folder("scaled-sheet");
    const std::filesystem::path &dir = folder.path();
    emulated::RefreshHistory refreshes;
    for (int i = 0; i < 7; ++i) {
        // Runs from 0 to 180, so all three marks, at, at + 1 and 249 - at, stay inside the 250
        // columns.
        const int at = i * 30;
        refreshes.add(emulated::RefreshKind::Fast,
                      emulated::planesOf(
                          whiteWith({{at, 0, Color::Black}, {249 - at, 121, Color::Red}, {at + 1, 60, Color::Red}})));
    }
    constexpr int kScale = 3;
    ASSERT_EQ(emulated::writeSheet(dir, refreshes, kTiny, kScale), "");
    // Entry 1 is refresh number 2, which is why the file read back below is 02-fast.png.
    ASSERT_EQ(emulated::writeRefresh(dir, refreshes[1], kScale), "");
    std::string error;
    const std::optional<emulated::RgbImage> sheet = emulated::readPng(dir / "sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    // The reference is the sheet drawn at scale 1, so gaps, frames and captions must be enlarged
    // along with the pictures.
    const emulated::RgbImage unscaled = emulated::contactSheet(refreshes, kTiny);
    ASSERT_EQ(sheet->width(), kScale * unscaled.width());
    ASSERT_EQ(sheet->height(), kScale * unscaled.height());
    EXPECT_EQ(differencesFromEnlarged(*sheet, unscaled, kScale), 0);

    const std::optional<emulated::RgbImage> picture = emulated::readPng(dir / "02-fast.png", error);
    ASSERT_TRUE(picture) << error;
    ASSERT_EQ(picture->width(), kScale * 250);
    ASSERT_EQ(picture->height(), kScale * 122);
    EXPECT_EQ(differencesFromEnlarged(*picture, emulated::render(refreshes[1].picture()), kScale), 0);
}

}  // namespace
}  // namespace epd::test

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

using emulator::kInk;
using emulator::kPaper;
using emulator::kRed;
using epd::Color;

// 3 x 2 cells, one byte a row; only '0' has ink: (0, 0), (2, 0) and (1, 1).
constexpr std::array<uint8_t, 95 * 2> kTinyTable = [] {
    // Value initialisation leaves all other glyphs blank, so any ink in a caption must come from a
    // '0'. The 95 entries are the characters from 32 to 126, two bytes each.
    std::array<uint8_t, 95 * 2> table{};
    // The high bit is the leftmost pixel: 0xA0 is 1010 0000, ink in columns 0 and 2, and 0x40
    // below is 0100 0000, ink in column 1.
    table[('0' - 32) * 2] = 0xA0;
    table[('0' - 32) * 2 + 1] = 0x40;
    return table;
}();
const emulator::GlyphFont kTiny{kTinyTable, 3, 2};

// A refresh as the tests write it, with a whole picture; historyOf turns the picture into the
// planes that a history takes.
struct Shown {
    emulator::RefreshKind kind;
    emulator::Picture picture;
};

// The order of the list is the order of the refreshes, and the first one gets number 1 in captions
// and file names.
emulator::RefreshHistory historyOf(std::initializer_list<Shown> refreshes) {
    emulator::RefreshHistory history;
    for (const Shown &refresh : refreshes) history.add(refresh.kind, emulator::planesOf(refresh.picture));
    return history;
}

// Numbers are padded to two digits, and a file name has a hyphen where the caption has a space.
TEST(Sheet, NamesEachRefreshByNumberAndKind) {
    EXPECT_EQ(emulator::captionOf(5, emulator::RefreshKind::Partial), "05 partial");
    EXPECT_EQ(emulator::fileNameOf(18, emulator::RefreshKind::Full), "18-full.png");
    EXPECT_EQ(emulator::fileNameOf(4, emulator::RefreshKind::Base), "04-base.png");
    EXPECT_EQ(emulator::fileNameOf(2, emulator::RefreshKind::Fast), "02-fast.png");
}

// One tile: a 10-pixel gap, a 1-pixel frame round the 250 x 122 picture, 4 pixels, the caption.
TEST(Sheet, FramesEachPictureAndCaptionsItWithTheFont) {
    // Ink in two opposite corners shows both that the picture starts in the right place and that
    // it is not cut off or mirrored.
    const emulator::Picture picture = whiteWith({{0, 0, Color::Black}, {249, 121, Color::Red}});
    const emulator::RefreshHistory refreshes = historyOf({{emulator::RefreshKind::Full, picture}});
    const emulator::RgbImage sheet = emulator::contactSheet(refreshes, kTiny);
    ASSERT_EQ(sheet.width(), 10 + 252 + 10);
    ASSERT_EQ(sheet.height(), 10 + 124 + 4 + 2 + 10);
    // Picture pixel (0, 0) lies past the gap and the frame, at 10 + 1 = 11 both ways; (249, 121)
    // is therefore at (260, 132).
    EXPECT_EQ(sheet.at(11, 11), kInk);
    EXPECT_EQ(sheet.at(12, 11), kPaper);
    EXPECT_EQ(sheet.at(260, 132), kRed);
    EXPECT_NE(sheet.at(10, 10), kPaper);  // the frame
    // (0, 0) lies in the gap, so the frame has to differ from the background as well as from the
    // paper.
    EXPECT_NE(sheet.at(10, 10), sheet.at(0, 0));
    // "01 full": the '0' at x 11, y 10 + 124 + 4.
    EXPECT_EQ(sheet.at(11, 138), kInk);
    EXPECT_EQ(sheet.at(13, 138), kInk);
    EXPECT_EQ(sheet.at(12, 139), kInk);
    // (12, 138) is the hole between the two upper pixels of the '0', and x 14 is where the blank
    // '1' begins.
    EXPECT_NE(sheet.at(12, 138), kInk);
    EXPECT_NE(sheet.at(14, 138), kInk);
}

// Seven is the smallest count that needs a second row. The width stays at six tiles and the height
// is 10 + 2 * 140 = 290.
TEST(Sheet, PutsSixTilesARow) {
    emulator::RefreshHistory refreshes;
    for (int i = 0; i < 7; ++i) refreshes.add(emulator::RefreshKind::Full, {});
    const emulator::RgbImage sheet = emulator::contactSheet(refreshes, kTiny);
    EXPECT_EQ(sheet.width(), 10 + 6 * (252 + 10));
    EXPECT_EQ(sheet.height(), 10 + 2 * (124 + 4 + 2 + 10));
}

// Refresh n of a long run: ink at (n, 0), red at (249 - n, 121), and the kinds in turn.
emulator::Picture longRunPicture(std::size_t n) {
    // Each refresh gets a picture of its own, so a tile in the wrong place shows up as
    // differences. The number must stay below 250 to keep both pixels inside the picture.
    const int at = static_cast<int>(n);
    return whiteWith({{at, 0, Color::Black}, {249 - at, 121, Color::Red}});
}

emulator::RefreshKind longRunKind(std::size_t n) {
    constexpr std::array kKinds{emulator::RefreshKind::Full, emulator::RefreshKind::Fast, emulator::RefreshKind::Base,
                                emulator::RefreshKind::Partial};
    // Refresh numbers start at 1, so the run begins with Fast, and Full comes at 4, 8 and so on.
    return kKinds[n % kKinds.size()];
}

// The pixels of the w x h area at (x, y) with ink, as (x, y) pairs.
std::vector<std::pair<int, int>> inkIn(const emulator::RgbImage &image, int x, int y, int w, int h) {
    // Pixels are collected row by row from the top, left to right in a row; expected lists must
    // use the same order, since vectors compare in sequence.
    std::vector<std::pair<int, int>> inked;
    for (int dy = 0; dy < h; ++dy) {
        for (int dx = 0; dx < w; ++dx) {
            if (image.at(x + dx, y + dy) == kInk) inked.emplace_back(x + dx, y + dy);
        }
    }
    return inked;
}

TEST(Sheet, SaysHowManyRefreshesWereLeftOut) {
    // A count of one takes the singular; other counts take the plural.
    EXPECT_EQ(emulator::leftOutNote(1), "1 earlier refresh left out");
    EXPECT_EQ(emulator::leftOutNote(1392), "1392 earlier refreshes left out");
}

// 58 refreshes: the first 10 left out, said in a line above eight rows of six tiles, 11 to 58.
TEST(Sheet, OfALongRunShowsTheLastRefreshesUnderALineSayingHowManyWereLeftOut) {
    // The literals below, eight rows and a first shown number of 11, hold only while
    // kKeptRefreshes is 48.
    constexpr std::size_t kMade = emulator::kKeptRefreshes + 10;
    emulator::RefreshHistory refreshes;
    // Counting from 1 makes n the number the history gives the refresh, so the same n finds the
    // expected picture again below.
    for (std::size_t n = 1; n <= kMade; ++n) refreshes.add(longRunKind(n), emulator::planesOf(longRunPicture(n)));
    const emulator::RgbImage sheet = emulator::contactSheet(refreshes, kTiny);
    // This line pushes all tiles down by 12 pixels; a sheet with nothing left out has its first
    // tile at y 10.
    constexpr int kTop = 10 + 2 + 10;  // the line of 2-pixel text and a gap
    ASSERT_EQ(sheet.width(), 10 + 6 * (252 + 10));
    ASSERT_EQ(sheet.height(), kTop + 8 * (124 + 4 + 2 + 10));

    // "10 earlier refreshes left out": of its glyphs only the '0', the second, has ink.
    EXPECT_EQ(inkIn(sheet, 0, 0, sheet.width(), kTop),
              (std::vector<std::pair<int, int>>{{13, 10}, {15, 10}, {14, 11}}));
    for (std::size_t i = 0; i < emulator::kKeptRefreshes; ++i) {
        const std::size_t number = 11 + i;
        SCOPED_TRACE("tile of refresh " + std::to_string(number));
        // Tiles repeat every 252 + 10 = 262 pixels across and every 124 + 4 + 2 + 10 = 140 down.
        // Refresh 20 has i = 9, so it is at x 10 + 3 * 262 = 796 and y 22 + 140 = 162.
        const int x = 10 + static_cast<int>(i % 6) * 262;
        const int y = kTop + static_cast<int>(i / 6) * 140;
        const emulator::RgbImage expected = emulator::render(longRunPicture(number));
        // Counting gives one result for each tile instead of up to 30500 failures.
        int differences = 0;
        for (int row = 0; row < expected.height(); ++row) {
            for (int column = 0; column < expected.width(); ++column)
                differences += sheet.at(x + 1 + column, y + 1 + row) != expected.at(column, row);
        }
        EXPECT_EQ(differences, 0);
        // "NN kind" under the frame: ink only where the number has a '0' (20, 30, 40, 50).
        const std::vector<std::pair<int, int>> zero{{x + 4, y + 128}, {x + 6, y + 128}, {x + 5, y + 129}};
        // The caption starts at x + 1, under the picture, so its second digit starts 3 pixels on,
        // at x + 4. No number from 11 to 58 starts with '0', and the kind's letters are blank.
        EXPECT_EQ(inkIn(sheet, x, y + 128, 252, 2), (number % 10 == 0 ? zero : std::vector<std::pair<int, int>>{}));
    }
}

TEST(Sheet, WritesEveryRefreshAndTheSheetAsPngFiles) {
    const ScratchFolder folder("sheet-pictures");
    const std::filesystem::path dir = folder / "pictures";
    const emulator::Picture picture = whiteWith({{3, 4, Color::Red}, {200, 100, Color::Black}});
    const emulator::RefreshHistory refreshes =
        historyOf({{emulator::RefreshKind::Base, picture}, {emulator::RefreshKind::Partial, whiteWith({})}});
    // An empty string means success. The test does not create the folder first, so writePictures
    // has to.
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
    // Pixel (3, 4) becomes the block from (9, 12) to (11, 14); this checks its far corner.
    EXPECT_EQ(scaled->at(3 * 3 + 2, 4 * 3 + 2), kRed);
    // readPicture fails on an enlarged file, so scaled pictures have to be read with readPng.
    EXPECT_FALSE(emulator::readPicture(dir / "x3" / "01-base.png", error));
}

// Pixels of the written image that are not those of the original at (x / scale, y / scale).
int differencesFromEnlarged(const emulator::RgbImage &written, const emulator::RgbImage &original, int scale) {
    // Integer division maps each scale x scale block to one original pixel. The caller must check
    // the sizes first, or the division may lead outside the original.
    int differences = 0;
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < written.width(); ++x) differences += written.at(x, y) != original.at(x / scale, y / scale);
    }
    return differences;
}

TEST(Sheet, AScaledSheetAndPictureAreTheUnscaledOnesEnlarged) {
    const ScratchFolder folder("scaled-sheet");
    const std::filesystem::path &dir = folder.path();
    emulator::RefreshHistory refreshes;
    // Seven refreshes give the sheet a second row, so scaling is also checked across a row
    // boundary and over empty places.
    for (int i = 0; i < 7; ++i) {
        const int at = i * 30;
        refreshes.add(emulator::RefreshKind::Fast,
                      emulator::planesOf(
                          whiteWith({{at, 0, Color::Black}, {249 - at, 121, Color::Red}, {at + 1, 60, Color::Red}})));
    }
    constexpr int kScale = 3;
    ASSERT_EQ(emulator::writeSheet(dir, refreshes, kTiny, kScale), "");
    // Index 1 is the second refresh, which is why the file is named 02-fast.png.
    ASSERT_EQ(emulator::writeRefresh(dir, refreshes[1], kScale), "");
    std::string error;
    const std::optional<emulator::RgbImage> sheet = emulator::readPng(dir / "sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    const emulator::RgbImage unscaled = emulator::contactSheet(refreshes, kTiny);
    ASSERT_EQ(sheet->width(), kScale * unscaled.width());
    ASSERT_EQ(sheet->height(), kScale * unscaled.height());
    // The whole sheet is compared, so gaps, frames and captions must be enlarged exactly like the
    // pictures.
    EXPECT_EQ(differencesFromEnlarged(*sheet, unscaled, kScale), 0);

    const std::optional<emulator::RgbImage> picture = emulator::readPng(dir / "02-fast.png", error);
    ASSERT_TRUE(picture) << error;
    ASSERT_EQ(picture->width(), kScale * 250);
    ASSERT_EQ(picture->height(), kScale * 122);
    EXPECT_EQ(differencesFromEnlarged(*picture, emulator::render(refreshes[1].picture()), kScale), 0);
}

}  // namespace
}  // namespace epd::test

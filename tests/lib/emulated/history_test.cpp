// The refreshes the emulated panel keeps: two planes each, worked out by hand against the pictures
// they stand for, and only the last kKeptRefreshes of a run, in order, in storage that stops growing.
#include "emulated_panel.h"
#include "expect_picture.h"
#include "history.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

namespace epd::test {
namespace {

using emulated::kKeptRefreshes;
using emulated::Planes;
using emulated::RefreshKind;
using epd::Color;

// Checks the planes behind a picture, then the history that stores them. Table cases set single
// plane bytes and compare the resulting picture, and where the planes are unambiguous also convert
// it back. The run cases drive refreshes through the wire, each adding one inked line, so a stored
// picture reveals its own number. The last test fills a history directly and watches its storage.
struct PlaneByte {
    bool red;  // else black
    std::size_t at;
    uint8_t value;
};

struct PlanesCase {
    const char *name;
    std::vector<PlaneByte> bytes;  // over white planes
    std::vector<Mark> shows;       // over a white picture
    bool onlyPair;                 // the one pair of planes of that picture
};

// Lets GoogleTest print a failing case by its name.
void PrintTo(const PlanesCase &c, std::ostream *out) { *out << c.name; }

// Each entry replaces a whole byte of otherwise white planes. A 0 bit inks in the black plane and
// a 1 bit colours in the red one, so 0x7F in black inks just the byte's first source, and 0x80 in
// red reddens the same one.
Planes planesWith(const std::vector<PlaneByte> &bytes) {
    Planes planes;
    for (const PlaneByte &byte : bytes) (byte.red ? planes.red : planes.black)[byte.at] = byte.value;
    return planes;
}

// Does the work of whiteWith() for marks kept in a vector, which cannot be passed as an
// initializer list.
emulated::Picture pictureWith(const std::vector<Mark> &marks) {
    emulated::Picture picture;
    for (const Mark &mark : marks) picture.set(mark.column, mark.row, mark.color);
    return picture;
}

class PlanesAndPictures : public ::testing::TestWithParam<PlanesCase> {};

TEST_P(PlanesAndPictures, ShowTheSamePixels) {
    const PlanesCase &c = GetParam();
    const Planes planes = planesWith(c.bytes);
    EXPECT_PICTURE_EQ(emulated::pictureOf(planes), pictureWith(c.shows));
    // Several pairs can show the same picture: ink under red is invisible, and so are bits for
    // sources 122 to 127. Converting back gives only one of these pairs, so the comparison is
    // limited to cases where no other exists.
    if (c.onlyPair) {
        EXPECT_TRUE(emulated::planesOf(pictureWith(c.shows)) == planes);
    }
}

// Line l's byte b is at 16 l + b and holds sources 8 b (bit 7) to 8 b + 7; (column, row) = (l, 121 - source).
INSTANTIATE_TEST_SUITE_P(
    Pixels, PlanesAndPictures,
    ::testing::Values(
        PlanesCase{"White", {}, {}, true},
        PlanesCase{"InkOnSourceZeroOfLineZero", {{false, 0, 0x7F}}, {{0, 121, Color::Black}}, true},
        PlanesCase{"InkOnTheLastSourceOfTheLastLine", {{false, 249 * 16 + 15, 0xBF}}, {{249, 0, Color::Black}}, true},
        PlanesCase{"RedOnSourceNineOfLineThree", {{true, 3 * 16 + 1, 0x40}}, {{3, 112, Color::Red}}, true},
        PlanesCase{"RedAndInkInOneByte",
                   {{false, 7 * 16 + 2, 0xEF}, {true, 7 * 16 + 2, 0x01}},
                   {{7, 121 - 19, Color::Black}, {7, 121 - 23, Color::Red}},
                   true},
        PlanesCase{"RedOverInkIsRed", {{false, 5 * 16, 0x7F}, {true, 5 * 16, 0x80}}, {{5, 121, Color::Red}}, false},
        PlanesCase{"SourcesPastThePanelShowNothing", {{false, 15, 0xC0}, {true, 7 * 16 + 15, 0x3F}}, {}, false}),
    [](const auto &info) { return info.param.name; });

// A picture with ink on source 0 of lines 0 .. n - 1: what refresh n of a run below shows.
emulated::Picture inkedLines(std::size_t n) {
    emulated::Picture picture;
    for (std::size_t line = 0; line < n; ++line) picture.set(static_cast<int>(line), 121, Color::Black);
    return picture;
}

RefreshKind kindOf(std::size_t number) { return number % 2 == 1 ? RefreshKind::Full : RefreshKind::Partial; }

struct RunCase {
    const char *name;
    std::size_t refreshes;
};

void PrintTo(const RunCase &c, std::ostream *out) { *out << c.name; }

class History : public ::testing::TestWithParam<RunCase> {};

// Each refresh inks one more line, odd ones full, even ones partial, through the wire.
TEST_P(History, KeepsTheLastRefreshesInOrderAndCountsThemAll) {
    const std::size_t made = GetParam().refreshes;
    emulated::EmulatedPanel panel;
    Wire wire(panel);
    wire.resetPulse();
    wire.softwareReset();
    for (std::size_t n = 1; n <= made; ++n) {
        // The write below moves the X counter on, so both addresses are set again for each
        // refresh.
        wire.command(0x4E, {0x00});
        // Only the low byte varies. The longest run makes 2 * 48 + 7 = 103 refreshes, so the line
        // stays within one byte and within the panel's 250 lines.
        wire.command(0x4F, {static_cast<uint8_t>(n - 1), 0x00});
        // Earlier lines stay in the panel's memory, so one new byte is enough for refresh n to
        // show n inked lines.
        wire.command(0x24, {0x7F});
        wire.refresh(kindOf(n) == RefreshKind::Full ? 0xF7 : 0xFF);
    }
    panel.finish();
    EXPECT_EQ(panel.faultCount(), 0u);

    const emulated::RefreshHistory &history = panel.refreshes();
    const std::size_t kept = std::min(made, kKeptRefreshes);
    EXPECT_EQ(history.total(), made);
    // Fatal, because the loop below indexes the history up to kept.
    ASSERT_EQ(history.size(), kept);
    EXPECT_EQ(history.leftOut(), made - kept);
    std::vector<std::size_t> expectedNumbers;
    for (std::size_t i = 0; i < kept; ++i) {
        // Of 103 refreshes 48 are kept and 55 left out, so entry 0 is refresh 103 - 48 + 1 = 56
        // and the last entry is 103.
        const std::size_t number = made - kept + 1 + i;
        expectedNumbers.push_back(number);
        SCOPED_TRACE("refresh " + std::to_string(number));
        EXPECT_EQ(history[i].number, number);
        EXPECT_EQ(history[i].kind, kindOf(number));
        EXPECT_PICTURE_EQ(history[i].picture(), inkedLines(number));
    }
    std::vector<std::size_t> numbers;
    for (const emulated::Refresh &refresh : history) numbers.push_back(refresh.number);
    EXPECT_EQ(numbers, expectedNumbers);
    EXPECT_EQ(history.back().number, made);
    EXPECT_PICTURE_EQ(panel.shown(), inkedLines(made));
    // This holds for the run of 5 as well: the storage has its full size even when few refreshes
    // were made.
    EXPECT_EQ(history.bytes(), kKeptRefreshes * sizeof(emulated::Refresh));
}

INSTANTIATE_TEST_SUITE_P(Runs, History,
                         ::testing::Values(RunCase{"Fewer", 5}, RunCase{"AsMany", kKeptRefreshes},
                                           RunCase{"OneMore", kKeptRefreshes + 1},
                                           RunCase{"MoreThanTwice", 2 * kKeptRefreshes + 7}),
                         [](const auto &info) { return info.param.name; });

TEST(HistoryStorage, StopsGrowingAtTheKeptRefreshesAndHoldsPlanesNotPictures) {
    // Leaves 16 bytes beyond the two planes for the number and the kind, so storing a picture as
    // well would fail here.
    EXPECT_LE(sizeof(emulated::Refresh), 2 * Planes::kBytes + 16);
    emulated::RefreshHistory history;
    // An unused history takes no storage.
    EXPECT_EQ(history.bytes(), 0u);
    std::size_t most = 0;
    for (std::size_t n = 1; n <= 3 * kKeptRefreshes; ++n) {
        history.add(RefreshKind::Partial, emulated::planesOf(inkedLines(n)));
        // The peak is tracked on every step, so a temporary growth while old entries are being
        // replaced would show too.
        most = std::max(most, history.bytes());
    }
    EXPECT_EQ(most, kKeptRefreshes * sizeof(emulated::Refresh));
    EXPECT_EQ(history.bytes(), most);
    EXPECT_EQ(history.size(), kKeptRefreshes);
    EXPECT_EQ(history.total(), 3 * kKeptRefreshes);
    // A capacity of zero is raised to one, so back() has an entry to return after any add.
    EXPECT_EQ(emulated::RefreshHistory(0).capacity(), 1u);
}

}  // namespace
}  // namespace epd::test

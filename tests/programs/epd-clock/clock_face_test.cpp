// The face's layout and texts, local time read and written, and the command line.
#include "epd_clock/clock_face.h"
#include "epd_clock/local_time.h"
#include "epd_clock/options.h"
#include "face_reading.h"
#include "panel_test_128x296.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace epd::clock;
using epd::Rect;
using epd::clock::test::utc;

// Edges are half-open, so boxes that only touch do not overlap: x 0 with width 10 against x 10
// fails at 10 < 0 + 10. Neighbouring cells may therefore share a border.
bool overlap(const Rect &a, const Rect &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

struct StyleCase {
    const char *name;
    FaceStyle style;
    // Five for HH:MM with its colon; AM/PM adds one cell, seconds add three (a colon and two
    // digits), hence nine with both.
    std::size_t cells;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failure would print the parameter as raw bytes.
void PrintTo(const StyleCase &c, std::ostream *out) { *out << c.name; }

class ClockFaceLayout : public ::testing::TestWithParam<StyleCase> {
protected:
    // localTime() reads the process-wide TZ, which the ClockZones tests below change, so the zone
    // is set anew before each case.
    void SetUp() override { test::useZone(); }
};

TEST_P(ClockFaceLayout, CellsLieApartInTheViewFillItsWidthAndHoldTheirInk) {
    const ClockFace face = test::dejaVuFace(GetParam().style);
    ASSERT_EQ(face.cellCount(), GetParam().cells);
    const Rect view{0, 0, 250, 122};
    const Rect time = face.timeArea();
    // The time must be at least 200 pixels wide of the view's 250, with 4 left free on either
    // side, so it may reach from x 4 to x 246.
    EXPECT_GE(time.width, 200);
    EXPECT_LE(time.x + time.width, 250 - 4);
    EXPECT_GE(time.x, 4);
    EXPECT_FALSE(overlap(time, face.dateBox()));
    EXPECT_LE(face.dateBox().y + face.dateBox().height, 122);

    // Every text each cell shows in a day, at every second.
    std::vector<std::set<std::string>> shown(face.cellCount());
    // 23:00 UTC is midnight in the test zone in winter, so this walks one whole local day, 86400
    // seconds. The sets keep only the distinct texts, which makes the pixel scan below affordable:
    // one drawing for each different text, not for each second.
    for (auto at = utc(2026, 12, 20, 23, 0); at < utc(2026, 12, 21, 23, 0); at += 1s) {
        const std::vector<std::string> texts = face.cellTexts(localTime(at));
        for (std::size_t cell = 0; cell < texts.size(); ++cell) shown[cell].insert(texts[cell]);
    }
    for (std::size_t cell = 0; cell < face.cellCount(); ++cell) {
        const Rect box = face.cellBox(cell);
        EXPECT_FALSE(box.empty());
        // Starts after the current cell, so that each pair is compared once and no cell with
        // itself.
        for (std::size_t other = cell + 1; other < face.cellCount(); ++other) {
            EXPECT_FALSE(overlap(box, face.cellBox(other))) << "cells " << cell << " and " << other;
        }
        for (const std::string &text : shown[cell]) {
            // A new canvas for each text: ink found outside the box can then only come from this
            // cell and this text.
            epd::Canvas canvas;
            face.drawCell(canvas, cell, text);
            for (int y = 0; y < view.height; ++y) {
                for (int x = 0; x < view.width; ++x) {
                    const bool inBox = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
                    if (!inBox) {
                        // ASSERT ends the test at the first stray pixel, where EXPECT could report
                        // thousands of them.
                        ASSERT_EQ(canvas.at(x, y), epd::Color::White) << "'" << text << "' at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// The lambda turns the case's name into the end of the test's name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Styles, ClockFaceLayout,
                         ::testing::Values(StyleCase{"Plain", {}, 5}, StyleCase{"TwelveHour", {.twelveHour = true}, 6},
                                           StyleCase{"Seconds", {.seconds = true}, 8},
                                           StyleCase{"TwelveHourSeconds", {.twelveHour = true, .seconds = true}, 9}),
                         [](const auto &info) { return info.param.name; });

struct TextCase {
    FaceStyle style;
    // In UTC, while the texts are local: 08:05 here is shown as 09:05.
    std::chrono::sys_seconds at;
    std::vector<std::string> texts;
};

TEST(ClockFace, CellTextsFollowTheStyle) {
    test::useZone();
    // The hours worth a case on a twelve-hour face: 23:05 UTC is 00:05 local and reads 12:05 AM,
    // noon reads 12 PM, and 13:07 leaves the first cell an empty text rather than a "0". The
    // number of cells thus stays the same through the day.
    const std::vector<TextCase> cases{
        {{}, utc(2026, 12, 21, 8, 5), {"0", "9", ":", "0", "5"}},
        {{.twelveHour = true}, utc(2026, 12, 20, 23, 5), {"1", "2", ":", "0", "5", "AM"}},
        {{.twelveHour = true}, utc(2026, 12, 21, 11, 0), {"1", "2", ":", "0", "0", "PM"}},
        {{.twelveHour = true}, utc(2026, 12, 21, 12, 7), {"", "1", ":", "0", "7", "PM"}},
        {{.seconds = true}, utc(2026, 12, 21, 22, 59, 7), {"2", "3", ":", "5", "9", ":", "0", "7"}},
    };
    for (const TextCase &c : cases) {
        EXPECT_EQ(test::dejaVuFace(c.style).cellTexts(localTime(c.at)), c.texts);
    }
}

// A face for another model fills that model's landscape view: the date band spans it, and every
// cell lies inside its margins.
TEST(ClockFace, FillsTheViewOfItsModel) {
    test::useZone();
    const epd::PanelModel &model = epd::models::kTest128x296;
    const ClockFace face = test::dejaVuFace({.model = &model});
    const epd::Canvas canvas = face.render(localTime(utc(2026, 12, 21, 8, 5)));
    // Compares addresses: the canvas must refer to the very model the style points to, not to an
    // equal one.
    EXPECT_EQ(&canvas.model(), &model);
    EXPECT_EQ(canvas.width(), 296);
    EXPECT_EQ(canvas.height(), 128);
    EXPECT_EQ(face.dateBox().width, 296);
    // The view less 4 pixels on each side, 288 x 120.
    const epd::Rect inside{4, 4, 296 - 8, 128 - 8};
    EXPECT_TRUE(inside.contains(face.timeArea())) << face.timeArea().width;
    // Larger digits than on the default model's 250 x 122 view.
    EXPECT_GT(face.timeArea().height, test::dejaVuFace({}).timeArea().height);
}

struct ChangeCase {
    std::chrono::sys_seconds from;
    std::chrono::sys_seconds to;
    // Indices in ascending order, since the test takes the first and the last as the ends of the
    // area.
    std::vector<std::size_t> cells;
};

TEST(ClockFace, ChangedAreaIsRoundTheCellsThatDiffer) {
    test::useZone();
    const ClockFace face = test::dejaVuFace({});
    // Cells 0 to 4 are H, H, colon, M, M, and the times are an hour later locally. From 10:59 to
    // 11:00 cells 1, 3 and 4 differ, so the area runs from cell 1 to cell 4 and takes in the
    // unchanged colon. Thirty seconds within a minute change nothing on a face without seconds.
    const std::vector<ChangeCase> cases{
        {utc(2026, 12, 21, 9, 17), utc(2026, 12, 21, 9, 18), {4}},
        {utc(2026, 12, 21, 9, 59), utc(2026, 12, 21, 10, 0), {1, 3, 4}},
        {utc(2026, 12, 21, 18, 59), utc(2026, 12, 21, 19, 0), {0, 1, 3, 4}},
        {utc(2026, 12, 21, 9, 12), utc(2026, 12, 21, 10, 12), {1}},
        {utc(2026, 12, 21, 9, 17), utc(2026, 12, 21, 9, 17, 30), {}},
    };
    for (const ChangeCase &c : cases) {
        const Rect area = face.changedArea(localTime(c.from), localTime(c.to));
        // Has to come before front() and back(), which are undefined on an empty vector.
        if (c.cells.empty()) {
            EXPECT_TRUE(area.empty());
            continue;
        }
        const Rect first = face.cellBox(c.cells.front());
        const Rect last = face.cellBox(c.cells.back());
        // Top and height come from the first cell alone, so this holds only while the cells stand
        // in one row with equal heights.
        EXPECT_EQ(area, (Rect{first.x, first.y, last.x + last.width - first.x, first.height}));
    }
}

struct ParseCase {
    const char *text;
    std::optional<std::chrono::sys_seconds> instant;
};

TEST(ClockLocalTime, ReadsLocalTimeAndRefusesWhatDoesNotExist) {
    test::useZone();
    // On 2026-10-25 the hour from 02:00 comes twice, and the zone's name picks one: 02:30 CEST is
    // 00:30 UTC, 02:30 CET is 01:30 UTC. On 2027-03-28 clocks jump from 02:00 to 03:00, so 02:30
    // is refused while 03:00 is 01:00 UTC. A zone name not in force at that date, such as CEST in
    // December, is refused too, as are 24:00, a missing time, a two-digit year and trailing
    // characters.
    const std::vector<ParseCase> cases{
        {"2026-12-21 23:58", utc(2026, 12, 21, 22, 58)},
        {"2026-07-01T12:00:30", utc(2026, 7, 1, 10, 0, 30)},
        {"2026-10-25 02:30 CEST", utc(2026, 10, 25, 0, 30)},
        {"2026-10-25 02:30 CET", utc(2026, 10, 25, 1, 30)},
        {"2027-03-28 03:00", utc(2027, 3, 28, 1, 0)},
        {"2027-03-28 02:30", std::nullopt},
        {"2026-02-30 10:00", std::nullopt},
        {"2026-12-21 24:00", std::nullopt},
        {"2026-12-21 10:00 CEST", std::nullopt},
        {"2026-12-21 10:00 UTC", std::nullopt},
        {"2026-12-21 10:00:", std::nullopt},
        {"2026-12-21", std::nullopt},
        {"26-12-21 10:00", std::nullopt},
        {"2026-12-21 10:00x", std::nullopt},
    };
    for (const ParseCase &c : cases) EXPECT_EQ(parseLocalTime(c.text), c.instant) << c.text;
}

TEST(ClockLocalTime, DateLineAndFieldsInTheZone) {
    test::useZone();
    // 23:30:05 UTC is already 00:30:05 of the next day here, so day and weekday must be taken
    // after the offset is added. Months count from 1, and the offset is in seconds.
    const LocalTime time = localTime(utc(2026, 12, 21, 23, 30, 5));
    EXPECT_EQ(time, (LocalTime{.year = 2026,
                               .month = 12,
                               .day = 22,
                               .weekday = 2,
                               .hour = 0,
                               .minute = 30,
                               .second = 5,
                               .utcOffset = 3600}));
    EXPECT_EQ(dateLine(time), "Tuesday 22 December 2026");
    EXPECT_EQ(localTime(utc(2026, 7, 1, 10, 0)).utcOffset, 7200);
}

struct OptionsCase {
    std::vector<std::string_view> args;
    ClockOptions options;
};

TEST(ClockOptions, ReadsEveryOption) {
    test::useZone();
    // Options are compared whole, so a case also proves that what its arguments do not mention
    // keeps its default. Either --start or --speed alone brings in a Simulation, the other member
    // staying at its default; the speed "max" is held as nullopt.
    const std::vector<OptionsCase> cases{
        {{}, {}},
        {{"--help"}, {.help = true}},
        {{"--12h", "--seconds", "--red-colons", "--red-date", "--font", "x.ttf", "--full-every", "5", "--updates", "3"},
         {.font = "x.ttf",
          .face = {.twelveHour = true, .seconds = true, .redColons = true, .redDate = true},
          .schedule = {.fullEvery = 5min, .updates = 3}}},
        {{"--start", "2026-12-21 23:58", "--speed", "max", "--updates", "2"},
         {.schedule = {.updates = 2},
          .simulation = Simulation{.start = utc(2026, 12, 21, 22, 58), .speed = std::nullopt}}},
        {{"--start", "2026-12-21 23:58:30"}, {.simulation = Simulation{.start = utc(2026, 12, 21, 22, 58, 30)}}},
        {{"--speed", "2.5"}, {.simulation = Simulation{.speed = 2.5}}},
        {{"--model", "2in13-bwr"}, {.face = {.model = &epd::modelNamed("2in13-bwr")}}},
    };
    for (const OptionsCase &c : cases) EXPECT_EQ(parseOptions(c.args), c.options);
    // Checked apart because the first case compares defaults with defaults and would pass whatever
    // the period was.
    EXPECT_EQ(ClockOptions{}.schedule.fullEvery, 60min);
}

TEST(ClockOptions, RefusesBadOnes) {
    test::useZone();
    // A value may be missing, empty, zero, negative or followed by other characters. "--speed max"
    // is taken above together with --start, but refused alone.
    const std::vector<std::vector<std::string_view>> cases{
        {"--bogus"},
        {"--speed", "0"},
        {"--speed", "fast"},
        {"--speed", "-2"},
        {"--updates", "0"},
        {"--updates", "2x"},
        {"--full-every"},
        {"--full-every", ""},
        {"--start", "today"},
        {"--start", "2027-03-28 02:30"},
        {"12h"},
        {"--speed", "max"},
    };
    for (const auto &args : cases) EXPECT_THROW(parseOptions(args), UsageError) << args.front();
}

struct EdgeCase {
    const char *name;
    // Views, not copies: the texts must outlive the case until its test has run. The cases here
    // use string literals.
    std::vector<std::string_view> args;
    std::optional<ClockOptions> options;  // nullopt: refused with the message
    std::string message;
};

void PrintTo(const EdgeCase &c, std::ostream *out) { *out << c.name; }

class ClockOptionEdges : public ::testing::TestWithParam<EdgeCase> {
protected:
    void SetUp() override { test::useZone(); }
};

TEST_P(ClockOptionEdges, AreTakenOrRefusedNamingTheOption) {
    const EdgeCase &c = GetParam();
    if (c.options) {
        EXPECT_EQ(parseOptions(c.args), *c.options);
        return;
    }
    // Only UsageError is caught; an exception of another type leaves the test body and GoogleTest
    // reports it as a failure. The message is compared in full, so a reworded error needs its case
    // changed as well.
    try {
        parseOptions(c.args);
        // Reached only when parseOptions() returned, that is, when bad arguments were accepted.
        ADD_FAILURE() << "taken";
    } catch (const UsageError &error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

// The widths against the dates of their least and largest time_t, worked out apart: the years
// wholly inside both, and inside 1900..2199.
TEST(ClockYears, FollowTheWidthOfTimeT) {
    // The bits include the sign, so 31 bits reach 2^30 seconds either way. That range starts late
    // in 1935 and ends early in 2004, and the years wholly inside are 1936 to 2003. With 33 bits
    // the lower end is 1833, so there the limit of 1900 decides.
    const struct {
        int bits;
        YearRange years;
    } cases[] = {
        {31, {1936, 2003}},  // 1935-12-23 10:22:56 to 2004-01-10 13:37:03
        {32, {1902, 2037}},  // 1901-12-13 20:45:52 to 2038-01-19 03:14:07
        {33, {1900, 2105}},  // 1833-11-24 17:31:44 to 2106-02-07 06:28:15
        {64, {1900, 2199}},  // far beyond both ends
    };
    for (const auto &c : cases) EXPECT_EQ(supportedYears(c.bits), c.years) << c.bits << " bits";
    EXPECT_EQ(kSupportedYears, supportedYears(8 * static_cast<int>(sizeof(std::time_t))));
}

// The C library's local time takes a time_t: 64 bits on a laptop and on arm64, 32 on Debian's
// armhf, whose last second is 2038-01-19 03:14:07 UTC.
constexpr bool kTimeHas64Bits = std::numeric_limits<std::time_t>::digits == 63;

// Follows the width of time_t at compile time, because the message names the range of years that
// the build supports.
constexpr const char *kStartExpected =
    kTimeHas64Bits ? ": expected an existing local time from 1900 to 2199 as \"YYYY-MM-DD HH:MM[:SS] [ZONE]\""
                   : ": expected an existing local time from 1902 to 2037 as \"YYYY-MM-DD HH:MM[:SS] [ZONE]\"";
constexpr const char *kSpeedExpected = ": expected a number from 0.001 to 100000, or 'max'";

EdgeCase takenStart(const char *name, std::string_view text, std::chrono::sys_seconds at) {
    return {name, {"--start", text}, ClockOptions{.simulation = Simulation{.start = at}}, ""};
}

// Builds the complete message, for example "invalid value '2200-01-01 00:00' for --start: expected
// ...". The view is made a string first, as the two cannot be joined with +.
EdgeCase refusedStart(const char *name, std::string_view text) {
    return {name,
            {"--start", text},
            std::nullopt,
            "invalid value '" + std::string(text) + "' for --start" + kStartExpected};
}

// Central European time is an hour ahead of UTC, then as now (the zone is a rule).
std::vector<EdgeCase> startEdges() {
    // The limits apply to the local year: 1900-01-01 00:00 is taken although it is still 1899 in
    // UTC. A signed 64-bit count of nanoseconds from 1970 reaches only from 1677 to 2262, so 1600
    // and 2263 also test that the refusal does not depend on a conversion that overflows.
    if (kTimeHas64Bits) {
        return {takenStart("FirstYear", "1900-01-01 00:00", utc(1899, 12, 31, 23, 0)),
                takenStart("LastYear", "2199-12-31 23:59:59", utc(2199, 12, 31, 22, 59, 59)),
                refusedStart("BeforeTheFirstYear", "1899-12-31 23:59"),
                refusedStart("BeforeNanosecondTime", "1600-01-01 10:00"),
                refusedStart("AfterTheLastYear", "2200-01-01 00:00"),
                refusedStart("AfterNanosecondTime", "2263-01-01 00:00")};
    }
    // 1901-12-31 fits a 32-bit time_t, yet is refused because 1901 is not wholly inside. The local
    // times 1901-12-13 21:00 and 2038-01-19 04:15 are 20:00 and 03:15 UTC, just outside the type's
    // own ends.
    return {takenStart("FirstYear", "1902-01-01 00:00", utc(1901, 12, 31, 23, 0)),
            takenStart("LastYear", "2037-12-31 23:59:59", utc(2037, 12, 31, 22, 59, 59)),
            refusedStart("BeforeTheFirstYear", "1901-12-31 23:59"),
            refusedStart("BeforeTheLeastTimeT", "1901-12-13 21:00"),
            refusedStart("TheFirstYearOf64Bits", "1900-01-01 00:00"),
            refusedStart("AfterTheLastYear", "2038-01-01 00:00"),
            refusedStart("AfterTheLargestTimeT", "2038-01-19 04:15"),
            refusedStart("TheLastYearOf64Bits", "2199-12-31 23:59:59")};
}

std::vector<EdgeCase> edgeCases() {
    std::vector<EdgeCase> cases = startEdges();
    // Both ends of the speed range belong to it. "nan" needs its own case, since comparisons with
    // it are false and a plain test for too small or too large would let it through. The message
    // for an unknown model lists the known ones, so it changes when a model is added.
    const std::vector<EdgeCase> speeds{
        EdgeCase{"SlowestSpeed", {"--speed", "0.001"}, ClockOptions{.simulation = Simulation{.speed = 0.001}}, ""},
        EdgeCase{"FastestSpeed", {"--speed", "100000"}, ClockOptions{.simulation = Simulation{.speed = 100000}}, ""},
        EdgeCase{"TooSlow",
                 {"--speed", "1e-9"},
                 std::nullopt,
                 std::string("invalid value '1e-9' for --speed") + kSpeedExpected},
        EdgeCase{"JustTooSlow",
                 {"--speed", "0.0009"},
                 std::nullopt,
                 std::string("invalid value '0.0009' for --speed") + kSpeedExpected},
        EdgeCase{"TooFast",
                 {"--speed", "1e12"},
                 std::nullopt,
                 std::string("invalid value '1e12' for --speed") + kSpeedExpected},
        EdgeCase{"NotANumber",
                 {"--speed", "nan"},
                 std::nullopt,
                 std::string("invalid value 'nan' for --speed") + kSpeedExpected},
        EdgeCase{"UnknownModel",
                 {"--model", "7in5"},
                 std::nullopt,
                 "invalid value '7in5' for --model: expected one of 2in13-bwr"}};
    cases.insert(cases.end(), speeds.begin(), speeds.end());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(StartAndSpeed, ClockOptionEdges, ::testing::ValuesIn(edgeCases()),
                         [](const auto &info) { return info.param.name; });

struct ZoneCase {
    const char *name;
    const char *zone;
    bool known;
};

void PrintTo(const ZoneCase &c, std::ostream *out) { *out << c.name; }

class ClockZones : public ::testing::TestWithParam<ZoneCase> {
protected:
    // The zone belongs to the process, so it is put back after each case, even a failed one, for
    // the tests that follow.
    void TearDown() override { test::useZone(); }
};

TEST_P(ClockZones, UnknownOnesAreToldApart) {
    const ZoneCase &c = GetParam();
    ::setenv("TZ", c.zone, 1);
    // unknownZone() gives back the text of TZ itself when it cannot be read. The explicit optional
    // gives both branches of the conditional a common type.
    EXPECT_EQ(unknownZone(), c.known ? std::nullopt : std::optional<std::string>(c.zone));
}

// In a rule the sign is the reverse of the usual one: CET-1 is an hour ahead of UTC. A name needs
// an offset, so "ABC" is unknown, while an empty TZ counts as known. The last two cases need the
// system's time zone database installed.
INSTANTIATE_TEST_SUITE_P(
    Zones, ClockZones,
    ::testing::Values(ZoneCase{"Garbage", "garbage", false}, ZoneCase{"MissingFile", ":/nonexistent", false},
                      ZoneCase{"MissingName", "Europe/Nowhere", false}, ZoneCase{"NameWithoutOffset", "ABC", false},
                      ZoneCase{"Rule", "CET-1CEST,M3.5.0,M10.5.0/3", true},
                      ZoneCase{"OffsetWithSeconds", "LMT-0:19:32", true}, ZoneCase{"QuotedName", "<+0545>-5:45", true},
                      ZoneCase{"Empty", "", true}, ZoneCase{"Database", "Europe/Berlin", true},
                      ZoneCase{"DatabaseFile", ":/usr/share/zoneinfo/UTC", true}),
    [](const auto &info) { return info.param.name; });

TEST(ClockZones, UnsetIsTheSystemsOwn) {
    ::unsetenv("TZ");
    // EXPECT rather than ASSERT, so that the zone is restored below even after a failure; a plain
    // TEST has no TearDown here to do it.
    EXPECT_EQ(unknownZone(), std::nullopt);
    test::useZone();
}

}  // namespace

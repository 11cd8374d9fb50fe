// epd-clock itself, built with the sim link: its pictures, its exit statuses, and a stop signal.
#include "cli/usages.h"
#include "epd_clock/clock_face.h"
#include "epd_clock/local_time.h"
#include "epd_clock/options.h"
#include "face_reading.h"
#include "imageconv/imageconv.h"
#include "picture.h"
#include "run_program.h"
#include "test_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace epd::clock;
using epd::clock::test::utc;

using epd::test::Outcome;

// Runs the program in a folder of its own, its pictures going to folder/out, in the tests' zone
// unless the options name another.
Outcome runClock(const std::string &name, const std::vector<std::string> &args, epd::test::RunOptions options = {}) {
    // The folder is wiped first, so no picture from an earlier run can satisfy or spoil a check.
    // Runs that share a name therefore also lose each other's pictures.
    const fs::path folder = fs::path(EPD_CLOCK_WORK_DIR) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> command{EPD_CLOCK_PATH};
    command.insert(command.end(), args.begin(), args.end());
    options.folder = folder;
    // A TZ given by the caller is kept and no second one is added, which is what lets the
    // UnknownZone case pass its own value.
    if (std::none_of(options.environment.begin(), options.environment.end(),
                     [](const auto &variable) { return variable.first == "TZ"; }))
        options.environment.emplace_back("TZ", test::kZone);
    // The out folder is named here but not created, so its absence after a run shows that no
    // picture was written; the stop and usage tests rely on this.
    options.environment.emplace_back("EPD_SIM_OUT", (folder / "out").string());
    return epd::test::runProgram(command, options);
}

// Directory iteration has no defined order, hence the sort. The two-digit prefix makes name order
// the refresh order, and "sheet.png" sorts after the digits. If out does not exist, the iterator
// throws and the test fails.
std::vector<std::string> pictureFiles(const std::string &name) {
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(fs::path(EPD_CLOCK_WORK_DIR) / name / "out")) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A picture that cannot be read is recorded as a failure, and an empty Picture is returned so that
// the caller can go on to its remaining files.
epd::emulated::Picture pictureAt(const std::string &name, const std::string &file) {
    std::string error;
    const auto picture = epd::emulated::readPicture(fs::path(EPD_CLOCK_WORK_DIR) / name / "out" / file, error);
    EXPECT_TRUE(picture) << error;
    return picture.value_or(epd::emulated::Picture{});
}

// The name serves as both work folder and test name, so it must be unique and made of letters and
// digits. The entries of files and times pair up by index, and times needs at least as many as
// files.
struct RunCase {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> files;  // the refreshes' pictures, in order
    std::vector<std::string> times;  // read back from them
};

void PrintTo(const RunCase &c, std::ostream *out) { *out << c.name; }

class ClockProgram : public ::testing::TestWithParam<RunCase> {
protected:
    // The program gets its TZ from runClock; this sets the zone in the test process, where
    // parseOptions runs as well.
    void SetUp() override { test::useZone(); }
};

TEST_P(ClockProgram, LeavesAPictureOfEachRefreshShowingTheSimulatedTime) {
    const RunCase &c = GetParam();
    const Outcome outcome = runClock(c.name, c.args);
    // Fatal, because after a failed run there may be no pictures to list or read.
    ASSERT_EQ(outcome.status, 0) << outcome.errors;

    std::vector<std::string> files = c.files;
    files.push_back("sheet.png");
    ASSERT_EQ(pictureFiles(c.name), files);
    // The program's own arguments are parsed again here so that the reader draws with the same
    // style. With another style, such as one without red colons, the renderings would differ and
    // cells would read "?". The views point into c.args, which outlives them.
    const std::vector<std::string_view> args(c.args.begin(), c.args.end());
    const ClockFace face = test::dejaVuFace(parseOptions(args).face);
    const test::FaceReader reader(face);
    for (std::size_t k = 0; k < c.files.size(); ++k) {
        EXPECT_EQ(reader.time(pictureAt(c.name, c.files[k])), c.times[k]) << c.files[k];
    }
}

// Midnight steps by minutes, 23:59 to 00:00 to 00:01, and expects the refresh that enters the new
// day to be full and the next one partial. The second case steps by one second from 11:59:59 to
// 12:00:00, so AM turns to PM, yet its refresh is expected to be partial.
INSTANTIATE_TEST_SUITE_P(Runs, ClockProgram,
                         ::testing::Values(RunCase{"Midnight",
                                                   {"--start", "2026-12-21 23:59", "--speed", "max", "--updates", "3"},
                                                   {"01-full.png", "02-full.png", "03-partial.png"},
                                                   {"23:59", "00:00", "00:01"}},
                                           RunCase{"TwelveHourSecondsInRed",
                                                   {"--12h", "--seconds", "--red-colons", "--red-date", "--start",
                                                    "2026-12-21 11:59:59", "--speed", "max", "--updates", "2"},
                                                   {"01-full.png", "02-partial.png"},
                                                   {"11:59:59AM", "12:00:00PM"}}),
                         [](const auto &info) { return info.param.name; });

struct StopCase {
    const char *name;
    int signal;
};

void PrintTo(const StopCase &c, std::ostream *out) { *out << c.name; }

class ClockProgramStop : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override { test::useZone(); }
};

// A signal waiting from the start is not lost: the set-up takes it and the clock ends, the panel
// never woken, with the status of a clock stopped in its loop.
TEST_P(ClockProgramStop, EndsInTheSetUpBeforeThePanelIsWokenAndExitsZero) {
    const Outcome outcome = runClock(GetParam().name, {"--start", "2026-12-21 10:17", "--speed", "1"},
                                     {.pendingSignal = GetParam().signal});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    // Standard error must be empty, so a stopped set-up does not print even the summary line that
    // a finished run leaves there.
    EXPECT_EQ(outcome.errors, "");
    EXPECT_FALSE(fs::exists(fs::path(EPD_CLOCK_WORK_DIR) / GetParam().name / "out"));
}

// The default action of each of these signals ends the process, so an exit status of 0 shows that
// the program handles it itself.
INSTANTIATE_TEST_SUITE_P(Signals, ClockProgramStop,
                         ::testing::Values(StopCase{"Term", SIGTERM}, StopCase{"Interrupt", SIGINT},
                                           StopCase{"HangUp", SIGHUP}, StopCase{"Quit", SIGQUIT},
                                           StopCase{"User1", SIGUSR1}),
                         [](const auto &info) { return info.param.name; });

TEST(ClockProgramUsage, BadOptionsAreRefusedInTwoLinesWithStatusTwoWithoutTouchingThePanel) {
    // In order: an unknown option, a zero speed, a missing value, a local time that does not
    // exist, and a negative count. On 2027-03-28, the last Sunday of March, the tests' zone jumps
    // from 02:00 to 03:00, so 02:30 never occurs.
    const std::vector<std::vector<std::string>> cases{
        {"--bogus"}, {"--speed", "0"}, {"--updates"}, {"--start", "2027-03-28 02:30"}, {"--full-every", "-1"}};
    for (const auto &args : cases) {
        const Outcome outcome = runClock("Usage", args);
        EXPECT_EQ(outcome.status, 2) << args.front();
        EXPECT_TRUE(outcome.errors.starts_with("epd-clock: ")) << outcome.errors;
        EXPECT_TRUE(outcome.errors.ends_with("\ntry 'epd-clock --help'\n")) << outcome.errors;
        // Exactly two line ends: the message itself must stay on one line, followed by the hint.
        EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 2) << outcome.errors;
        EXPECT_FALSE(fs::exists(fs::path(EPD_CLOCK_WORK_DIR) / "Usage" / "out"));
    }
}

TEST(ClockProgramUsage, HelpIsTheUsageOnStandardOutput) {
    const Outcome outcome = runClock("Help", {"--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, epd::cli::usageOf(epd::usage::clock()));
    EXPECT_EQ(outcome.errors, "");
}

TEST(ClockProgramUsage, AFontThatCannotBeReadIsStatusOne) {
    const Outcome outcome = runClock("Font", {"--font", "/nonexistent/font.ttf", "--updates", "1"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.errors.starts_with("epd-clock: ")) << outcome.errors;
    EXPECT_NE(outcome.errors.find("/nonexistent/font.ttf"), std::string::npos) << outcome.errors;
}

struct QuietCase {
    const char *name;
    epd::test::RunOptions options;
    int status;
    std::string errors;  // all of standard error
};

void PrintTo(const QuietCase &c, std::ostream *out) { *out << c.name; }

class ClockProgramErrors : public ::testing::TestWithParam<QuietCase> {
protected:
    void SetUp() override { test::useZone(); }
};

// Trouble with standard error or the zone must not cost any pictures: both refreshes, 10:17 in
// full and 10:18 in part, are expected whatever the case. Standard error is compared whole, so an
// extra line fails too.
TEST_P(ClockProgramErrors, LeaveTheOutcomeAsTheWorkMadeIt) {
    const QuietCase &c = GetParam();
    const Outcome outcome =
        runClock(c.name, {"--start", "2026-12-21 10:17", "--speed", "max", "--updates", "2"}, c.options);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(pictureFiles(c.name), (std::vector<std::string>{"01-full.png", "02-partial.png", "sheet.png"}));
}

const std::string kSummary = "epd-clock: 2 refreshes written to '";

// Writing to a pipe without a reader raises SIGPIPE, which ends a process by default, so status 0
// in ClosedErrors shows that the program outlives it. In UnknownZone the warning must come before
// the summary.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ClockProgramErrors,
    ::testing::Values(
        // The emulated panel's summary line meets a pipe nobody reads.
        QuietCase{"ClosedErrors", {.errorsClosed = true}, 0, ""},
        QuietCase{"UnknownZone",
                  {.environment = {{"TZ", "Europe/Nowhere"}}},
                  0,
                  "epd-clock: TZ 'Europe/Nowhere' names no time zone known here: the clock shows UTC\n" + kSummary +
                      std::string(EPD_CLOCK_WORK_DIR) + "/UnknownZone/out/' (NN-kind.png each, sheet.png all)\n"}),
    [](const auto &info) { return info.param.name; });

// The test font has glyphs for H, a, b and c only: every other character of the digits, the colon
// and the names of days and months, in the order they first come, is named once.
TEST(ClockProgramFont, NamesTheCharactersTheFontLacksOnce) {
    // Beside the run's folder, which the run clears.
    const fs::path folder = fs::path(EPD_CLOCK_WORK_DIR) / "fonts";
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the font is fully on disk
    // before the program starts. The sizeof counts the font's bytes only because kHostileFont is
    // an array, not a pointer.
    std::ofstream(folder / "few.ttf", std::ios::binary)
        .write(reinterpret_cast<const char *>(epd::test::kHostileFont), sizeof epd::test::kHostileFont);
    const Outcome outcome =
        runClock("Missing", {"--font", (folder / "few.ttf").string(), "--start", "2026-12-21 10:17", "--updates", "1"});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    // After the digits and the colon, "Sunday" gives S, u, n, d and y, its a being in the font;
    // "Monday" then adds just M and o, and so on through the days and months.
    const std::string note =
        "epd-clock: the font has no glyph for U+0030, U+0031, U+0032, U+0033, U+0034, U+0035, U+0036, U+0037, "
        "U+0038, U+0039, U+003A, U+0053, U+0075, U+006E, U+0064, U+0079, U+004D, U+006F, U+0054, U+0065, U+0073, "
        "U+0057, U+0068, U+0072, U+0046, U+0069, U+0074, U+004A, U+0041, U+0070, U+006C, U+0067, U+006D, U+004F, "
        "U+004E, U+0076, U+0044: they show as boxes\n";
    const std::size_t at = outcome.errors.find(note);
    EXPECT_NE(at, std::string::npos) << outcome.errors;
    // The search resumes just past the note, so a second note of any content fails the test.
    EXPECT_EQ(outcome.errors.find("the font has no glyph", at + note.size()), std::string::npos) << outcome.errors;
}

}  // namespace

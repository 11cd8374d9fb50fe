// epd-sim with the emulated panel, as a user runs it: pictures, log, busy reads, scale, exit status.
#include "expect_picture.h"
#include "link_capture.h"
#include "run_program.h"
#include "scratch_folder.h"
#include "sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace epd::test {
namespace {

namespace fs = std::filesystem;

// Both paths come from macros fixed at compile time, so the tests run exactly the program, and
// compare with exactly the golden pictures, that the build names.
const std::string kSim = EPD_SIM_PATH;
const fs::path kGoldenDir = EPD_GOLDEN_DIR;

using Result = Outcome;

// Binary mode keeps carriage returns as written. A file that cannot be opened gives an empty
// string and no error, so callers must check for content before they use the first line.
std::string slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs epd-sim with the arguments, a line of the shell, in dir.
Result run(const std::string &arguments, const fs::path &dir) {
    // The arguments join the command line unquoted, so a path in them must contain nothing the
    // shell would split or expand.
    return runShell(kSim + " " + arguments, {.folder = dir});
}

std::vector<std::string> pngFiles(const fs::path &dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no set order. Sorted, the two-digit numbers come in
    // refresh order and "sheet.png" follows them, which is the order the expected list is built
    // in.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SimPictures, OutWritesEveryRefreshAndTheSheetAndLogDecodesTheProtocol) {
    const ScratchFolder dir("sim-pictures-out");
    const Result result =
        run("--out " + (dir / "pictures").string() + " --log " + (dir / "show.log").string(), dir.path());
    ASSERT_EQ(result.status, 0) << result.errors;
    // The show's own text goes to standard output and the simulator's messages to standard error,
    // so the show's output can be compared whole.
    EXPECT_EQ(result.output,
              "2.13inch epaper demo\r\nInit gpio for wiringpi\r\nNewImage:BlackImage and RedImage\r\nend\n");
    EXPECT_NE(result.errors.find("18 refreshes written to '" + (dir / "pictures").string() + "/'"), std::string::npos)
        << result.errors;

    std::vector<std::string> expected = {"01-full.png", "02-fast.png", "03-full.png", "04-base.png"};
    // The eleven clock frames 00:00 to 00:10 are refreshes 5 to 15, after the four that set up the
    // stages before them.
    for (int frame = 5; frame <= 15; ++frame) {
        expected.push_back(emulated::fileNameOf(static_cast<std::size_t>(frame), emulated::RefreshKind::Partial));
    }
    for (const char *last : {"16-full.png", "17-full.png", "18-full.png", "sheet.png"}) expected.push_back(last);
    EXPECT_EQ(pngFiles(dir / "pictures"), expected);
    // These are the fast stage's picture, the last clock frame and the drawing stage.
    for (const char *name : {"02-fast.png", "15-partial.png", "17-full.png"}) {
        std::string error;
        const std::optional<emulated::Picture> written = emulated::readPicture(dir / "pictures" / name, error);
        const std::optional<emulated::Picture> golden = emulated::readPicture(kGoldenDir / name, error);
        ASSERT_TRUE(written && golden) << error;
        EXPECT_PICTURE_EQ(*written, *golden) << name;
    }
    std::string error;
    const std::optional<emulated::RgbImage> sheet = emulated::readPng(dir / "pictures" / "sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    // Eighteen refreshes at six a row fill three rows. A tile is 252 x 124 with its frame, then 4
    // pixels and a 16-pixel caption, and gaps of 10 go between: 1582 x 472 in all.
    EXPECT_EQ(sheet->width(), 10 + 6 * (252 + 10));
    EXPECT_EQ(sheet->height(), 10 + 3 * (124 + 4 + 16 + 10));

    const std::vector<std::string> log = traceLines(slurp(dir / "show.log"));
    // front() and back() below are undefined on an empty vector, so an empty log has to end the
    // test here.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "reset pulse");
    EXPECT_EQ(std::count(log.begin(), log.end(), "0x44 X window 15..0"), 5);   // four full set-ups, one fast
    EXPECT_EQ(std::count(log.begin(), log.end(), "0x44 X window 10..3"), 55);  // five windows, eleven frames
    EXPECT_EQ(std::count(log.begin(), log.end(), "0x20 refresh: partial"), 11);
    // These are refreshes 1, 3, 16, 17 and 18; the base and fast ones are not logged as full.
    EXPECT_EQ(std::count(log.begin(), log.end(), "0x20 refresh: full"), 5);
    EXPECT_EQ(log.back(), "faults: 0");
}

TEST(SimPictures, ScaleEnlargesEveryPicture) {
    const ScratchFolder dir("sim-pictures-scale");
    // Here the scratch folder itself is the picture folder, so the files lie directly in it.
    ASSERT_EQ(run("--scale 2 --out " + dir.path().string(), dir.path()).status, 0);
    std::string error;
    const std::optional<emulated::RgbImage> picture = emulated::readPng(dir / "05-partial.png", error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width(), 500);
    EXPECT_EQ(picture->height(), 244);
    const std::optional<emulated::RgbImage> sheet = emulated::readPng(dir / "sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    // Gaps, frames and captions grow with the pictures, so the whole unscaled width doubles, from
    // 1582 to 3164.
    EXPECT_EQ(sheet->width(), 2 * (10 + 6 * (252 + 10)));
}

// Each busy wait reads the line until it falls: with N busy reads, N reads of 1 then one of 0.
TEST(SimPictures, BusyReadsSetHowLongTheBusyLineStaysHigh) {
    const ScratchFolder dir("sim-pictures-busy");
    // Zero covers a line that is already low at the first read of each wait.
    for (const int reads : {0, 1, 5}) {
        const fs::path trace = dir / ("busy" + std::to_string(reads) + ".trace");
        ASSERT_EQ(run("--busy-reads " + std::to_string(reads) + " --trace " + trace.string(), dir.path()).status, 0);
        const std::vector<std::string> lines = traceLines(slurp(trace));
        const auto high = std::count(lines.begin(), lines.end(), "digitalRead 5 -> 1");
        // 0x12 in four set-ups of the full kind, the fast one and the drawing one: 6; 0x20: 18
        // refreshes and the fast set-up's two loads.
        EXPECT_EQ(high, reads * (6 + 18 + 2)) << reads;
    }
}

TEST(SimPictures, ABusyLineNeverReleasedStopsTheRunWithAFault) {
    const ScratchFolder dir("sim-pictures-stuck");
    // One more than the 100000 reads the panel allows in a row, so the very first wait cannot end
    // normally.
    const Result result = run("--busy-reads 100001", dir.path());
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.errors.find("run stopped: busy line never released: still 1 after 100000 reads"),
              std::string::npos)
        << result.errors;
    // Only one byte has been sent when the first wait gives up, hence byte 1 and a single fault.
    EXPECT_NE(result.errors.find("the panel found 1 protocol fault, the first at byte 1: busy line never released"),
              std::string::npos)
        << result.errors;
}

TEST(SimPictures, RefusesBadValuesWithUsageError) {
    const ScratchFolder dir("sim-pictures-usage");
    // The values lie outside the range, are not numbers or are missing; 4294967296 is 2 to the
    // 32nd, one more than 32 unsigned bits hold. The last case is a log in a folder that does not
    // exist.
    for (const char *arguments : {"--scale 0", "--scale 17", "--scale x", "--busy-reads -1", "--busy-reads 4294967296",
                                  "--busy-reads", "--out", "--log", "--log /nonexistent-dir/x.log"}) {
        EXPECT_EQ(run(arguments, dir.path()).status, 2) << arguments;
    }
}

TEST(SimPictures, APictureFolderThatCannotBeMadeStopsBeforeTheShow) {
    const ScratchFolder dir("sim-pictures-not-a-folder");
    const fs::path file = dir / "plain-file";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program meets it.
    std::ofstream(file) << "not a folder";
    const Result result = run("--out " + file.string(), dir.path());
    EXPECT_EQ(result.status, 2);
    // The show prints its title early, so empty output proves that it never began.
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.errors.find("cannot use '" + file.string() + "' as the picture folder"), std::string::npos)
        << result.errors;
}

}  // namespace
}  // namespace epd::test

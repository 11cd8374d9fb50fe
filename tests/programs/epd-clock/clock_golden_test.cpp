// epd-clock in simulated time on the emulated panel writes, byte for byte, the pictures it wrote
// while the panel still slept through every busy wait in real time: the golden files in golden/NAME/
// were written by that program with the same arguments. After a change of the face, rewrite them
// with EPD_UPDATE_GOLDENS=1.
#include "face_reading.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // name -> contents

Files filesIn(const fs::path &folder) {
    Files files;
    for (const auto &entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

struct GoldenCase {
    const char *name;
    std::vector<std::string> args;
};

void PrintTo(const GoldenCase &c, std::ostream *out) { *out << c.name; }

class ClockGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ClockGolden, WritesThePicturesOfRealTimeByteForByte) {
    const GoldenCase &c = GetParam();
    const fs::path out = fs::path(EPD_CLOCK_WORK_DIR) / "golden" / c.name;
    fs::remove_all(out);
    std::vector<std::string> command{EPD_CLOCK_PATH};
    command.insert(command.end(), c.args.begin(), c.args.end());
    const epd::test::Outcome outcome = epd::test::runProgram(
        command, {.environment = {{"TZ", epd::clock::test::kZone}, {"EPD_SIM_OUT", out.string()}}});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;

    const fs::path golden = fs::path(EPD_CLOCK_GOLDEN_DIR) / c.name;
    const char *update = std::getenv("EPD_UPDATE_GOLDENS");
    if (update != nullptr && std::string_view(update) == "1") {
        fs::remove_all(golden);
        fs::create_directories(golden.parent_path());
        fs::copy(out, golden);
        return;
    }
    const Files expected = filesIn(golden);
    const Files actual = filesIn(out);
    ASSERT_FALSE(expected.empty()) << golden;
    std::vector<std::string> expectedNames;
    std::vector<std::string> actualNames;
    for (const auto &file : expected) expectedNames.push_back(file.first);
    for (const auto &file : actual) actualNames.push_back(file.first);
    ASSERT_EQ(actualNames, expectedNames);
    for (const auto &[name, bytes] : expected)
        EXPECT_TRUE(actual.at(name) == bytes) << name << " differs from " << golden;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClockGolden,
    ::testing::Values(
        // Partial refreshes, a full one by --full-every and one at midnight.
        GoldenCase{"midnight",
                   {"--start", "2026-12-21 23:57", "--speed", "max", "--updates", "5", "--full-every", "2"}},
        GoldenCase{"seconds",
                   {"--start", "2026-12-21 10:17:57", "--seconds", "--red-date", "--speed", "max", "--updates", "4"}},
        // Simulated time at a speed rather than straight from update to update.
        GoldenCase{"speed", {"--start", "2026-12-21 10:17", "--red-colons", "--speed", "600", "--updates", "3"}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

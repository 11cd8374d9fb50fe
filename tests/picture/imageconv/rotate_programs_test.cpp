// The views on the command lines of epd-img and epd-show: --rotate 0|90|180|270, --portrait and
// --flip. A view turned half a turn holds the planes of the unturned one turned in the test, byte
// for byte.
#include "fixtures.h"
#include "picture.h"
#include "run_program.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using epd::test::opaque;
using epd::test::Outcome;
using Raw = std::vector<uint8_t>;

// Runs the built command line programs in a scratch folder and checks what the view options do to
// their results. For epd-img, a test writes one picture, converts it under two sets of options and
// compares the raw planes, one of them turned here by separate bit arithmetic. For epd-show, the
// PNG left by the simulated panel is compared in the same way. Files pass between test and program
// by name, so a later run writes over the earlier out.raw, and each result is read into memory
// before the next run.
class RotatePrograms : public epd::test::FolderTest {
protected:
    Outcome run(const char *program, const std::vector<std::string> &arguments) const {
        std::vector<std::string> command{program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // The programs get relative names such as in.png and out.raw, and the tests read results
        // back through file(), so both must mean the same folder. EPD_SIM_OUT is relative too: the
        // epd-show test looks for its picture under sim.
        return epd::test::runProgram(command, {.folder = folder_.path(), .environment = {{"EPD_SIM_OUT", "sim"}}});
    }

    // epd-img's raw planes of the scene with the options.
    Raw converted(const std::vector<std::string> &options) const {
        std::vector<std::string> arguments{"in.png", "--raw", "out.raw"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Outcome outcome = run(EPD_IMG_PATH, arguments);
        // Not fatal, because ASSERT_EQ needs a function returning void; the program's own error
        // text goes into the failure message.
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        return bytesOf("out.raw");
    }

    // A file that can't be opened gives an empty vector, not an error, so callers check the size
    // before they index into the bytes.
    Raw bytesOf(const std::string &name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// Not symmetric under any turn: a red disc off the centre on a slope of shades.
epd::test::Pixel scene(int x, int y) {
    // The disc has a radius of about 14 and lies wholly inside the 70 x 50 picture. The slopes
    // reach 138 and 147 at its far edges, so neither cast to a byte wraps.
    if ((x - 25) * (x - 25) + (y - 20) * (y - 20) < 200) return opaque(220, 30, 30);
    return opaque(static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 3), 90);
}

// Raw planes (black, then red: 250 rows of 16 bytes, column c of a row bit 7 - c % 8 of byte
// c / 8) turned half a turn: row r, column c to row 249 - r, column 121 - c; the six padding
// columns 122..127 stay as they are.
Raw turned(const Raw &raw) {
    // Starting from a copy carries the padding bits over, since the loops touch columns 0 to 121
    // only.
    Raw out = raw;
    for (std::size_t plane = 0; plane < 2; ++plane) {
        for (std::size_t row = 0; row < 250; ++row) {
            for (std::size_t column = 0; column < 122; ++column) {
                // For example, row 0, column 0 of the black plane is bit 0x80 of byte 0; it goes
                // to row 249, column 121, which is bit 0x40 of byte 249 * 16 + 15 = 3999.
                const std::size_t from = plane * 4000 + row * 16 + column / 8;
                const std::size_t toColumn = 121 - column;
                const std::size_t to = plane * 4000 + (249 - row) * 16 + toColumn / 8;
                const auto bit = static_cast<uint8_t>(0x80 >> toColumn % 8);
                // Read from raw, not out: by the second half of the rows, out already holds turned
                // bits.
                const bool one = (raw[from] & (0x80 >> column % 8)) != 0;
                // A zero has to be cleared explicitly, because out still has the unturned bit at
                // that place.
                out[to] = static_cast<uint8_t>(one ? out[to] | bit : out[to] & ~bit);
            }
        }
    }
    return out;
}

// Every view option and its pair, each giving the view the other does turned half a turn.
struct TurnCase {
    const char *name;
    std::vector<std::string> view;
    std::vector<std::string> turnedView;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures.
void PrintTo(const TurnCase &c, std::ostream *out) { *out << c.name; }

class EpdImgTurns : public RotatePrograms, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(EpdImgTurns, GiveThePlanesTurnedHalfATurn) {
    const TurnCase &c = GetParam();
    epd::test::writePng(file("in.png"), 70, 50, {PNG_COLOR_TYPE_RGB, 8}, scene);
    const Raw base = converted(c.view);
    // Two planes of 250 * 16 bytes. Fatal, since turned() indexes up to byte 7999 without
    // checking.
    ASSERT_EQ(base.size(), 8000u);
    EXPECT_EQ(converted(c.turnedView), turned(base));
    // If the planes were the same after a turn, a program ignoring the option would pass the line
    // above.
    EXPECT_NE(turned(base), base);
}

// The angles add up modulo 360: 180 with --flip is 0, whose half turn is 180, and 270 turned is
// 450, so 90. The cases also vary the spelling (--rotate 90 and --rotate=90) and the order of the
// options.
INSTANTIATE_TEST_SUITE_P(
    Views, EpdImgTurns,
    ::testing::Values(TurnCase{"Rotate180", {"--rotate", "0"}, {"--rotate", "180"}},
                      TurnCase{"Rotate270", {"--rotate=90"}, {"--rotate=270"}},
                      TurnCase{"FlipOfTheDefault", {}, {"--flip"}},
                      TurnCase{"FlipAfterRotate90", {"--rotate", "90"}, {"--rotate", "90", "--flip"}},
                      TurnCase{"FlipBeforePortrait", {"--portrait"}, {"--flip", "--portrait"}},
                      TurnCase{"FlipTurnsRotate180Back", {"--rotate", "180", "--flip"}, {"--rotate", "180"}},
                      TurnCase{"WithFitAndDither",
                               {"--fit", "cover", "--dither", "atkinson", "--rotate", "270"},
                               {"--rotate", "90", "--fit", "cover", "--dither", "atkinson"}}),
    [](const auto &info) { return std::string(info.param.name); });

// --portrait is --rotate 90, and --rotate 0 the default.
TEST_F(RotatePrograms, PortraitIsRotate90AndRotate0TheDefault) {
    epd::test::writePng(file("in.png"), 70, 50, {PNG_COLOR_TYPE_RGB, 8}, scene);
    EXPECT_EQ(converted({"--portrait"}), converted({"--rotate", "90"}));
    EXPECT_EQ(converted({}), converted({"--rotate", "0"}));
    // Without this, the two equalities would hold even if --portrait and --rotate did nothing.
    EXPECT_NE(converted({"--rotate", "90"}), converted({}));
}

struct RefusalCase {
    const char *name;
    std::vector<std::string> arguments;
    // A part of the error output to look for, not necessarily the whole message.
    const char *says;
};

void PrintTo(const RefusalCase &c, std::ostream *out) { *out << c.name; }

class EpdImgViewRefusals : public RotatePrograms, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EpdImgViewRefusals, SayWhyAndWriteNothing) {
    const RefusalCase &c = GetParam();
    epd::test::writePng(file("in.png"), 70, 50, {PNG_COLOR_TYPE_RGB, 8}, scene);
    std::vector<std::string> arguments{"in.png", "--raw", "out.raw"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // Calls run() directly, as converted() expects status 0. The picture and the other arguments
    // are the ones that convert elsewhere, leaving the view option as the reason to refuse.
    const Outcome outcome = run(EPD_IMG_PATH, arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.errors.find(c.says), std::string::npos) << outcome.errors;
    EXPECT_FALSE(std::filesystem::exists(file("out.raw")));
}

// NoDegrees works because the case's arguments come last, so nothing follows --rotate to be taken
// as its value.
INSTANTIATE_TEST_SUITE_P(Refusals, EpdImgViewRefusals,
                         ::testing::Values(RefusalCase{"QuarterOfAQuarter",
                                                       {"--rotate", "45"},
                                                       "invalid value '45' for --rotate: expected 0|90|180|270"},
                                           RefusalCase{"NegativeDegrees", {"--rotate", "-90"}, "0|90|180|270"},
                                           RefusalCase{"ByName", {"--rotate", "portrait"}, "0|90|180|270"},
                                           RefusalCase{"NoDegrees", {"--rotate"}, "--rotate"},
                                           RefusalCase{"FlipWithAValue", {"--flip=yes"}, "--flip"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The help names each choice of --rotate with what it is, and --flip.
TEST_F(RotatePrograms, HelpListsTheViews) {
    for (const char *program : {EPD_IMG_PATH, EPD_SHOW_PATH}) {
        const Outcome outcome = run(program, {"--help"});
        ASSERT_EQ(outcome.status, 0);
        for (const char *line :
             {"  --rotate 0|90|180|270      the view, by degrees clockwise from landscape:\n",
              "                               0    landscape, the long side across (default)\n",
              "                               90   portrait, the landscape's left edge at the top\n",
              "                               180  landscape turned half a turn\n",
              "                               270  portrait turned half a turn\n",
              "  --portrait                 the same as --rotate 90\n",
              "  --flip                     the view chosen turned half a turn, for a panel mounted the other way "
              "up\n"}) {
            // Matches the text with its indentation and line end, so a change of column fails too;
            // the order of the lines is not checked.
            EXPECT_NE(outcome.output.find(line), std::string::npos) << program << " lacks " << line;
        }
    }
}

epd::emulated::Picture shownPicture(const std::filesystem::path &file) {
    std::string error;
    const std::optional<epd::emulated::Picture> picture = epd::emulated::readPicture(file, error);
    EXPECT_TRUE(picture) << error;
    // On a failed read the caller gets a default picture and carries on, with the failure already
    // recorded.
    return picture.value_or(epd::emulated::Picture{});
}

// The panel's picture (250 x 122) turned half a turn: (x, y) to (249 - x, 121 - y).
epd::emulated::Picture turned(const epd::emulated::Picture &picture) {
    epd::emulated::Picture out;
    for (int y = 0; y < 122; ++y) {
        // The corner (0, 0) goes to (249, 121). Each target pixel is set exactly once.
        for (int x = 0; x < 250; ++x) out.set(249 - x, 121 - y, picture.at(x, y));
    }
    return out;
}

// A message in a flipped view shows on the emulated panel as the unturned one turned.
TEST_F(RotatePrograms, EpdShowTextTurnsWithTheView) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> pairs{
        {{"--rotate", "0"}, {"--rotate", "180"}}, {{"--portrait"}, {"--portrait", "--flip"}}};
    for (const auto &[view, turnedView] : pairs) {
        // Names the pair in failures by its last option, 180 or --flip.
        SCOPED_TRACE(turnedView.back());
        const std::vector<std::string> message{"--text", "Upside down", "--title", "Mounted", "--color", "red"};
        std::vector<std::string> arguments = message;
        arguments.insert(arguments.end(), view.begin(), view.end());
        std::vector<std::string> turnedArguments = message;
        turnedArguments.insert(turnedArguments.end(), turnedView.begin(), turnedView.end());

        const Outcome unturned = run(EPD_SHOW_PATH, arguments);
        ASSERT_EQ(unturned.status, 0) << unturned.errors;
        const epd::emulated::Picture before = shownPicture(file("sim/01-full.png"));
        // With the folder gone, the 01-full.png read next can only come from the flipped run; the
        // removal below does the same for the next pair.
        std::filesystem::remove_all(file("sim"));
        const Outcome flipped = run(EPD_SHOW_PATH, turnedArguments);
        ASSERT_EQ(flipped.status, 0) << flipped.errors;
        const epd::emulated::Picture after = shownPicture(file("sim/01-full.png"));
        std::filesystem::remove_all(file("sim"));
        // Keeps the comparison from passing on two default pictures.
        EXPECT_NE(before, epd::emulated::Picture{});
        EXPECT_EQ(after, turned(before));
    }
}

}  // namespace

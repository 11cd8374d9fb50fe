// The sim link, through a program built with it: the pictures it leaves, and its exit status.
#include "expect_picture.h"
#include "panel_test_128x296.h"
#include "picture.h"
#include "run_program.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using epd::Color;
using epd::emulated::Picture;

using epd::test::Outcome;

// Single quotes keep spaces and other shell characters in the path literal. The path itself must
// hold no single quote, which would end the quoting early.
std::string quoted(const fs::path &path) { return "'" + path.string() + "'"; }

// Runs the program in folder with the given environment assignments and argument.
Outcome runProgram(const fs::path &folder, const std::string &environment, const std::string &argument = "") {
    // The environment and argument go in unquoted so that the shell splits them: "shows 53"
    // reaches the program as two arguments, and the environment may hold several assignments or an
    // option of env such as "-u NAME". The program starts in folder, so a relative EPD_SIM_OUT
    // lands there.
    return epd::test::runShell("env " + environment + " " + quoted(EPD_SIM_LINK_PROGRAM) + " " + argument,
                               {.folder = folder});
}

// A set makes the comparison independent of the order in which the directory is listed. A folder
// that does not exist throws, which fails the calling test.
std::set<std::string> filesIn(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

using SimLinkTest = epd::test::FolderTest;

TEST_F(SimLinkTest, WritesEachRefreshAndTheSheetInPlaceOfAnEarlierRunsPictures) {
    const fs::path out = folder_ / "pictures";
    fs::create_directories(out);
    // Pictures of an earlier run go; files named otherwise stay.
    for (const char *name :
         {"07-partial.png", "123-base.png", "01-full.png", "1-full.png", "01-other.png", "notes.txt"}) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the program starts.
        std::ofstream(out / name) << "from before";
    }

    const Outcome run = runProgram(folder_.path(), "EPD_SIM_OUT=" + quoted(out));
    EXPECT_EQ(run.status, 0) << run.errors;
    // The whole error output is compared, so an extra message fails the test too.
    EXPECT_EQ(run.errors,
              "sim_link_program: 1 refresh written to '" + out.string() + "/' (NN-kind.png each, sheet.png all)\n");
    // 07-partial.png and 123-base.png are gone. 1-full.png stays for its one-digit number and
    // 01-other.png for its kind. 01-full.png is in both lists, so only reading it below shows that
    // it was replaced.
    EXPECT_EQ(filesIn(out),
              (std::set<std::string>{"01-full.png", "01-other.png", "1-full.png", "notes.txt", "sheet.png"}));

    // Plane row 0 is the landscape view's last column; sources 0..7 its bottom eight rows.
    Picture expected;
    for (int row = 114; row <= 121; ++row) expected.set(249, row, Color::Black);
    std::string error;
    const std::optional<Picture> picture = epd::emulated::readPicture(out / "01-full.png", error);
    ASSERT_TRUE(picture) << error;
    EXPECT_PICTURE_EQ(*picture, expected);
    // One tile: 10 + (250 + 2) + 10 wide; 10 + (122 + 2) + 4 + 16 (caption) + 10 high.
    const std::optional<epd::emulated::RgbImage> sheet = epd::emulated::readPng(out / "sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    EXPECT_EQ(sheet->width(), 272);
    EXPECT_EQ(sheet->height(), 164);
}

// What show n of the program shows: plane row n - 1 is the view's column 250 - n.
Picture shownBy(int n) {
    // The default size is the 250 x 122 view, so n must stay within 1..250: show 1 marks column
    // 249, show 53 column 197.
    Picture picture;
    for (int row = 114; row <= 121; ++row) picture.set(250 - n, row, Color::Black);
    return picture;
}

// 53 refreshes: every one written as it happens, the sheet of the last 48 under a line of text.
TEST_F(SimLinkTest, ALongRunWritesEveryRefreshAndTheSheetOfTheLastOnes) {
    // Five more than the sheet holds, so its first tile is refresh 6. The message below and the 6
    // + i in the tile loop depend on this number.
    constexpr int kShows = 53;
    const fs::path out = folder_ / "pictures";
    const Outcome run = runProgram(folder_.path(), "EPD_SIM_OUT=" + quoted(out), "shows " + std::to_string(kShows));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "sim_link_program: 53 refreshes written to '" + out.string() +
                              "/' (NN-kind.png each, sheet.png the last 48)\n");
    std::set<std::string> files{"sheet.png"};
    for (int n = 1; n <= kShows; ++n) {
        const std::string name = (n < 10 ? "0" : "") + std::to_string(n) + "-full.png";
        files.insert(name);
        std::string error;
        const std::optional<Picture> picture = epd::emulated::readPicture(out / name, error);
        ASSERT_TRUE(picture) << error;
        // Each show blackens a different column, so a skipped, repeated or misnumbered refresh is
        // caught here.
        EXPECT_PICTURE_EQ(*picture, shownBy(n)) << name;
    }
    EXPECT_EQ(filesIn(out), files);

    // Eight rows of six tiles (each 144 high with its caption, and a gap) under a 16-pixel line and a gap.
    std::string error;
    const std::optional<epd::emulated::RgbImage> sheet = epd::emulated::readPng(out / "sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    ASSERT_EQ(sheet->width(), 10 + 6 * 262);
    // 10 + 26 + 1232 = 1268 pixels. The sizes are asserted because the loop below reads pixels at
    // positions worked out from them.
    ASSERT_EQ(sheet->height(), 10 + 26 + 8 * 154);
    for (int i = 0; i < 48; ++i) {
        const Picture expected = shownBy(6 + i);
        // Counting gives one failure for a wrong tile instead of one for each of its 30500 pixels.
        int differences = 0;
        for (int row = 0; row < expected.height(); ++row) {
            for (int column = 0; column < expected.width(); ++column) {
                // The first picture starts at 11 = 10 gap + 1 border across and 37 = 10 + 16 + 10
                // + 1 down. Tiles fill row by row: i = 7 is the second tile of the second row, at
                // 273, 191.
                differences += sheet->at(11 + (i % 6) * 262 + column, 37 + (i / 6) * 154 + row) !=
                               epd::emulated::rgbOf(expected.at(column, row));
            }
        }
        EXPECT_EQ(differences, 0) << "tile of refresh " << 6 + i;
    }
}

// The emulated panel plays the model of the Panel that starts it, for the rest of the run.
struct ModelCase {
    const char *name;
    const char *argument;
    int status;
    // What the program prints itself, ahead of the link's closing summary.
    const char *errors;
    const epd::PanelModel *shown;  // the model of the one picture written
    int width;                     // and its landscape size
    int height;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the type;
// otherwise a failure would print the struct as raw bytes.
void PrintTo(const ModelCase &c, std::ostream *out) { *out << c.name; }

class SimLinkModelTest : public SimLinkTest, public ::testing::WithParamInterface<ModelCase> {};

// Both cases leave exactly one picture. In the second, the default panel's show completes, then
// the other model is refused with a PanelError, which the program prints before returning 1; the
// summary still follows and the status is kept.
TEST_P(SimLinkModelTest, PlaysTheModelOfThePanelThatStartsIt) {
    const ModelCase &c = GetParam();
    const Outcome run = runProgram(folder_.path(), "EPD_SIM_OUT=out", c.argument);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, std::string(c.errors) + "sim_link_program: 1 refresh written to 'out/' (NN-kind.png each, "
                                                  "sheet.png all)\n");
    // Plane row 0 is the landscape view's last column, sources 0..7 its bottom eight rows.
    Picture expected(c.width, c.height);
    // Rows 120..127 of column 295 for the test model, 114..121 of column 249 for the default one.
    for (int row = c.height - 8; row < c.height; ++row) expected.set(c.width - 1, row, Color::Black);
    std::string error;
    const std::optional<Picture> picture = epd::emulated::readPicture(folder_ / "out/01-full.png", error, *c.shown);
    ASSERT_TRUE(picture) << error;
    EXPECT_PICTURE_EQ(*picture, expected);
    EXPECT_FALSE(fs::exists(folder_ / "out/02-full.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Models, SimLinkModelTest,
    ::testing::Values(ModelCase{"TestModel", "test-model", 0, "", &epd::models::kTest128x296, 296, 128},
                      ModelCase{"AnotherAfterTheDefault", "test-model after", 1,
                                "the emulated panel is a 2in13-bwr panel for this run; it cannot play a "
                                "test-128x296 one\n",
                                &epd::defaultModel(), 250, 122}),
    [](const auto &info) { return info.param.name; });

// The -u option drops any value inherited from the shell that runs the tests, which would
// otherwise decide the folder.
TEST_F(SimLinkTest, WithoutAFolderNamedItWritesToEpdSimOut) {
    const Outcome run = runProgram(folder_.path(), "-u EPD_SIM_OUT");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(filesIn(folder_ / "epd-sim-out"), (std::set<std::string>{"01-full.png", "sheet.png"}));
}

// The program's main returns 0 even after the unknown command, so status 3 comes from the link.
TEST_F(SimLinkTest, AProtocolFaultIsDescribedAndEndsTheRunWithStatus3) {
    const Outcome run = runProgram(folder_.path(), "EPD_SIM_OUT=out", "fault");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.errors.find(": unknown command 0x99\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("sim_link_program: the panel found 1 protocol fault\n"), std::string::npos) << run.errors;
}

TEST_F(SimLinkTest, AFolderThatCannotBeMadeEndsTheRunWithStatus1) {
    // A plain file already holding the name keeps a folder from being made there.
    std::ofstream(folder_ / "taken") << "a file, not a folder";
    const Outcome run = runProgram(folder_.path(), "EPD_SIM_OUT=taken");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("sim_link_program: cannot use 'taken' as the picture folder"), std::string::npos)
        << run.errors;
}

// The one picture of sim_link_program at an enlargement, worked out pixel by pixel: paper, with
// landscape column 249, rows 114..121 in ink, each pixel a times x times block.
epd::emulated::RgbImage scaledPicture(int times) {
    // At times = 3 the image is 750 x 366, with ink in columns 747..749 of rows 342..365.
    epd::emulated::RgbImage image(250 * times, 122 * times, epd::emulated::kPaper);
    for (int y = 114 * times; y < 122 * times; ++y) {
        for (int x = 249 * times; x < 250 * times; ++x) image.set(x, y, epd::emulated::kInk);
    }
    return image;
}

struct ScaleCase {
    const char *name;
    const char *value;
    int times;
};

void PrintTo(const ScaleCase &c, std::ostream *out) { *out << c.name; }

class SimLinkScaleTest : public SimLinkTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(SimLinkScaleTest, EnlargesEachPictureAndTheSheet) {
    const ScaleCase &c = GetParam();
    const Outcome run = runProgram(folder_.path(), std::string("EPD_SIM_OUT=out EPD_SIM_SCALE=") + c.value);
    EXPECT_EQ(run.status, 0) << run.errors;
    std::string error;
    const std::optional<epd::emulated::RgbImage> picture = epd::emulated::readPng(folder_ / "out/01-full.png", error);
    ASSERT_TRUE(picture) << error;
    const epd::emulated::RgbImage expected = scaledPicture(c.times);
    ASSERT_EQ(picture->width(), expected.width());
    ASSERT_EQ(picture->height(), expected.height());
    for (int y = 0; y < expected.height(); ++y) {
        // Stops at the first wrong row, so that a shifted picture does not report hundreds.
        ASSERT_TRUE(std::ranges::equal(picture->row(y), expected.row(y))) << "row " << y;
    }
    // The unscaled sheet of one refresh is 272 x 164 (see above).
    const std::optional<epd::emulated::RgbImage> sheet = epd::emulated::readPng(folder_ / "out/sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    // Gaps, borders and caption grow along with the pictures: at 3 the sheet is 816 x 492.
    EXPECT_EQ(sheet->width(), 272 * c.times);
    EXPECT_EQ(sheet->height(), 164 * c.times);
}

INSTANTIATE_TEST_SUITE_P(Scales, SimLinkScaleTest,
                         ::testing::Values(ScaleCase{"Unset", "", 1}, ScaleCase{"One", "1", 1},
                                           ScaleCase{"Three", "3", 3}, ScaleCase{"Largest", "16", 16}),
                         [](const auto &info) { return info.param.name; });

class SimLinkBadScaleTest : public SimLinkTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(SimLinkBadScaleTest, IsRefusedWithStatus1AndNoPicture) {
    const std::string value = GetParam();
    // The quotes keep the leading space of " 3" in the value; without them the shell would split
    // it and env would take 3 for the program to run.
    const Outcome run = runProgram(folder_.path(), "EPD_SIM_OUT=out EPD_SIM_SCALE='" + value + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "sim_link_program: EPD_SIM_SCALE is '" + value + "': give a whole number from 1 to 16\n");
    EXPECT_FALSE(fs::exists(folder_ / "out/01-full.png"));
    EXPECT_FALSE(fs::exists(folder_ / "out/sheet.png"));
}

// 0 and 17 lie just outside the range. "2x", "1.5" and " 3" would pass a parser such as strtol
// that skips leading space and stops at the first non-digit, so they check that the whole text is
// examined.
INSTANTIATE_TEST_SUITE_P(Values, SimLinkBadScaleTest, ::testing::Values("0", "17", "-2", "2x", " 3", "1.5", "big"));

}  // namespace

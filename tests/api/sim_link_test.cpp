// The sim link, through a program built with it: the pictures it leaves, and its exit status.
#include "expect_picture.h"
#include "picture.h"
#include "run_program.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using epd::emulator::Colour;
using epd::emulator::Picture;

using epd::test::Outcome;

// The single quotes make the shell take spaces and other special characters in the path as they
// are. The path itself must hold no single quote, which would end the quoting early.
std::string quoted(const fs::path &path) { return "'" + path.string() + "'"; }

// Runs the program in folder with the given environment assignments and argument.
Outcome runProgram(const fs::path &folder, const std::string &environment, const std::string &argument = "") {
    // Only the program's path is quoted. The environment and the argument go in as they stand, so
    // that a caller can give several assignments or an option of env, and "shows 53" reaches the
    // program as two arguments.
    return epd::test::runShell("env " + environment + " " + quoted(EPD_SIM_LINK_PROGRAM) + " " + argument,
                               {.folder = folder});
}

// Gives the bare names of the entries directly in the folder. Being a set, the result does not
// depend on the order the folder is read in. A folder that does not exist makes the iterator
// throw, which fails the test.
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
        std::ofstream(out / name) << "from before";
    }

    const Outcome run = runProgram(folder_.path(), "EPD_SIM_OUT=" + quoted(out));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors,
              "epd2in13-sim: 1 refresh written to " + out.string() + "/ (NN-kind.png each, sheet.png all)\n");
    // 07-partial.png and 123-base.png are gone although this run numbers no refresh that high.
    // What stays differs from the pattern in one point: 1-full.png has a single digit,
    // 01-other.png another word after the number.
    EXPECT_EQ(filesIn(out),
              (std::set<std::string>{"01-full.png", "01-other.png", "1-full.png", "notes.txt", "sheet.png"}));

    // Plane row 0 is the landscape view's last column; sources 0..7 its bottom eight rows.
    Picture expected;
    for (int row = 114; row <= 121; ++row) expected.set(249, row, Colour::Black);
    std::string error;
    // The file of this name held "from before" at the start, so reading it as a picture also shows
    // that the run replaced it.
    const std::optional<Picture> picture = epd::emulator::readPicture(out / "01-full.png", error);
    ASSERT_TRUE(picture) << error;
    EXPECT_PICTURE_EQ(*picture, expected);
    // One tile: 10 + (250 + 2) + 10 wide; 10 + (122 + 2) + 4 + 16 (caption) + 10 high.
    const std::optional<epd::emulator::RgbImage> sheet = epd::emulator::readPng(out / "sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    EXPECT_EQ(sheet->width(), 272);
    EXPECT_EQ(sheet->height(), 164);
}

// What show n of the program shows: plane row n - 1 is the view's column 250 - n.
Picture shownBy(int n) {
    // Each n inks a column of its own, 249 for n = 1 down to 197 for n = 53, so a picture filed
    // under the wrong number cannot match.
    Picture picture;
    for (int row = 114; row <= 121; ++row) picture.set(250 - n, row, Colour::Black);
    return picture;
}

// 53 refreshes: every one written as it happens, the sheet of the last 48 under a line of text.
TEST_F(SimLinkTest, ALongRunWritesEveryRefreshAndTheSheetOfTheLastOnes) {
    // Five more than the sheet holds, so refreshes 1 to 5 must drop out of it while their own
    // files stay.
    constexpr int kShows = 53;
    const fs::path out = folder_ / "pictures";
    const Outcome run = runProgram(folder_.path(), "EPD_SIM_OUT=" + quoted(out), "shows " + std::to_string(kShows));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "epd2in13-sim: 53 refreshes written to " + out.string() +
                              "/ (NN-kind.png each, sheet.png the last 48)\n");
    std::set<std::string> files{"sheet.png"};
    for (int n = 1; n <= kShows; ++n) {
        // Numbers are padded to two digits: 1 gives 01-full.png and 53 gives 53-full.png.
        const std::string name = (n < 10 ? "0" : "") + std::to_string(n) + "-full.png";
        files.insert(name);
        std::string error;
        const std::optional<Picture> picture = epd::emulator::readPicture(out / name, error);
        ASSERT_TRUE(picture) << error;
        EXPECT_PICTURE_EQ(*picture, shownBy(n)) << name;
    }
    EXPECT_EQ(filesIn(out), files);

    // Eight rows of six tiles (each 144 high with its caption, and a gap) under a 16-pixel line and a gap.
    std::string error;
    const std::optional<epd::emulator::RgbImage> sheet = epd::emulator::readPng(out / "sheet.png", error);
    ASSERT_TRUE(sheet) << error;
    ASSERT_EQ(sheet->width(), 10 + 6 * 262);
    // A tile is 252 wide and 144 high (122 + 2, then 4 and 16 for the caption); with a gap of 10
    // the steps are 262 and 154. The whole sheet is 1582 x 1268.
    ASSERT_EQ(sheet->height(), 10 + 26 + 8 * 154);
    for (int i = 0; i < 48; ++i) {
        // Tile 0 is refresh 6, the first of the last 48, and tile 47 is refresh 53.
        const Picture expected = shownBy(6 + i);
        int differences = 0;
        for (int row = 0; row < Picture::kHeight; ++row) {
            for (int column = 0; column < Picture::kWidth; ++column) {
                // The picture starts one pixel inside its tile's frame: 10 + 1 across, 10 + 26 + 1
                // down. Tile 7, second in the second row, therefore starts at (273, 191).
                // Differences are counted so that a wrong tile gives one message and not
                // thousands.
                differences += sheet->at(11 + (i % 6) * 262 + column, 37 + (i / 6) * 154 + row) !=
                               epd::emulator::rgbOf(expected.at(column, row));
            }
        }
        EXPECT_EQ(differences, 0) << "tile of refresh " << 6 + i;
    }
}

TEST_F(SimLinkTest, WithoutAFolderNamedItWritesToEpdSimOut) {
    // The -u option of env takes the variable away, so a value set where the tests are run cannot
    // reach the program.
    const Outcome run = runProgram(folder_.path(), "-u EPD_SIM_OUT");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(filesIn(folder_ / "epd-sim-out"), (std::set<std::string>{"01-full.png", "sheet.png"}));
}

TEST_F(SimLinkTest, AProtocolFaultIsDescribedAndEndsTheRunWithStatus3) {
    const Outcome run = runProgram(folder_.path(), "EPD_SIM_OUT=out", "fault");
    // The program's main returns 0 even after the unknown command, so the 3 has to come from the
    // sim link.
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.errors.find(": unknown command 0x99\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("epd2in13-sim: the panel found 1 protocol fault\n"), std::string::npos) << run.errors;
}

TEST_F(SimLinkTest, AFolderThatCannotBeMadeEndsTheRunWithStatus1) {
    // A plain file already has the name, so no folder can be made there.
    std::ofstream(folder_ / "taken") << "a file, not a folder";
    const Outcome run = runProgram(folder_.path(), "EPD_SIM_OUT=taken");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("epd2in13-sim: cannot use 'taken' as the picture folder"), std::string::npos)
        << run.errors;
}

}  // namespace

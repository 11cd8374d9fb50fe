// A program on epd2in13::epd2in13 alone, built once, run on each link EPD_LINK can name, and on
// names it cannot.
#include "picture.h"
#include "run_program.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace epd::test {
namespace {

const std::string kProgram = EPD_OWN_NAMES_PROGRAM;

struct ChoiceCase {
    const char *name;
    std::vector<std::pair<std::string, std::string>> environment;
    int status;
    std::string errors;  // standard error exactly, or with a trailing '*' its beginning
};

void PrintTo(const ChoiceCase &c, std::ostream *out) { *out << c.name; }

const ChoiceCase kChoiceCases[] = {
    {"Trace", {{"EPD_LINK", "trace"}}, 0, ""},
    {"UnknownName",
     {{"EPD_LINK", "paper"}},
     1,
     "own-names: EPD_LINK=paper: unknown link 'paper'; choose one of: linux, wiringpi, emulated, trace\n"},
    {"NamesAreLowerCase",
     {{"EPD_LINK", "Trace"}},
     1,
     "own-names: EPD_LINK=Trace: unknown link 'Trace'; choose one of: linux, wiringpi, emulated, trace\n"},
    {"WiringPiNotInstalled",
     {{"EPD_LINK", "wiringpi"}, {"EPD_WIRINGPI_LIBRARY", "/nonexistent/libwiringPi.so"}},
     1,
     "own-names: cannot start the wiringpi link: cannot load the wiringPi library "
     "/nonexistent/libwiringPi.so: *"},
};

class LinkChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(LinkChoice, RunsOnTheNamedLinkOrSaysWhichItCannot) {
    const ChoiceCase &c = GetParam();
    const ScratchFolder folder("link-choice");
    const Outcome outcome = runProgram({kProgram}, {.folder = folder.path(), .environment = c.environment});
    EXPECT_EQ(outcome.status, c.status);
    if (c.errors.ends_with('*')) {
        EXPECT_TRUE(outcome.errors.starts_with(c.errors.substr(0, c.errors.size() - 1))) << outcome.errors;
    } else {
        EXPECT_EQ(outcome.errors, c.errors);
    }
    EXPECT_EQ(outcome.output, "");
    EXPECT_FALSE(std::filesystem::exists(folder / "epd-sim-out"));
}

INSTANTIATE_TEST_SUITE_P(Names, LinkChoice, testing::ValuesIn(kChoiceCases),
                         [](const testing::TestParamInfo<ChoiceCase> &info) { return info.param.name; });

// This machine has no GPIO chip: the linux link is refused with its own explanation, said once, in
// the program's name.
TEST(LinkChoiceLinux, WithoutGpioChipsTheLinuxLinkIsRefusedCleanly) {
    if (!std::filesystem::exists("/sys/bus/gpio") && std::filesystem::exists("/dev/gpiochip0")) GTEST_SKIP();
    const ScratchFolder folder("link-choice-linux");
    const Outcome outcome = runProgram({kProgram}, {.folder = folder.path(), .environment = {{"EPD_LINK", "linux"}}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, "own-names: cannot start the linux link: No GPIO chip found: /dev has no gpiochip "
                              "devices. This program needs the Linux GPIO character device of a Raspberry Pi "
                              "(Raspberry Pi OS or Debian).\n");
}

// The emulated panel, by name and as the build's default here: one full refresh as a picture, with
// the bar across the top black, "Hi" in black below it and everything else white.
TEST(LinkChoiceEmulated, LeavesAPictureOfTheRefresh) {
    const ScratchFolder folder("link-choice-emulated");
    const std::filesystem::path out = folder / "pictures";
    const Outcome outcome =
        runProgram({kProgram},
                   {.folder = folder.path(), .environment = {{"EPD_LINK", "emulated"}, {"EPD_SIM_OUT", out.string()}}});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors,
              "own_names_program: 1 refresh written to '" + out.string() + "/' (NN-kind.png each, sheet.png all)\n");
    std::set<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(out)) files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"01-full.png", "sheet.png"}));

    std::string error;
    const std::optional<emulated::Picture> picture = emulated::readPicture(out / "01-full.png", error);
    ASSERT_TRUE(picture) << error;
    int inkOfText = 0;
    for (int row = 0; row < picture->height(); ++row) {
        for (int column = 0; column < picture->width(); ++column) {
            const epd::Color color = picture->at(column, row);
            const bool inText = column >= 4 && column < 30 && row >= 20 && row < 32;
            if (inText) {
                inkOfText += color == epd::Color::Black ? 1 : 0;
                EXPECT_NE(color, epd::Color::Red) << column << ", " << row;
            } else {
                EXPECT_EQ(color, row < 8 ? epd::Color::Black : epd::Color::White) << column << ", " << row;
            }
        }
    }
    EXPECT_GT(inkOfText, 20);
}

}  // namespace
}  // namespace epd::test

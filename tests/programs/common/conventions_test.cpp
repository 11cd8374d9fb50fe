// The conventions of the command line, the same in every program: the usage on standard output
// when asked for, every refusal on standard error in two lines, the reason after the program's name
// and where to look, with status 2, an option's value after it or joined by '=', and no value for a
// flag.
#include "run_program.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using epd::test::Outcome;

struct Program {
    const char *name;
    const char *path;
    const char *program;
    const char *flag;    // an option that takes no value
    const char *valued;  // an option that takes one, if any
    // Arguments with values joined by '=', and the message of the failure they lead to, which
    // only the last value can cause.
    std::vector<std::string> joined;
    int joinedStatus;
    std::string joinedSays;
    // Arguments with a "--" among them, and what follows: a refusal (status 2) or the failure that
    // shows an argument after it taken as an operand.
    std::vector<std::string> ended;
    int endedStatus;
    std::string endedSays;
};

void PrintTo(const Program &p, std::ostream *out) { *out << p.name; }

class Conventions : public epd::test::FolderTest, public ::testing::WithParamInterface<Program> {
protected:
    Outcome run(const std::vector<std::string> &arguments) const {
        std::vector<std::string> command{GetParam().path};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return epd::test::runProgram(command, {.folder = folder_.path(), .environment = {{"EPD_SIM_OUT", "sim"}}});
    }
    // The usage, as --help shows it.
    std::string usage() const { return run({"--help"}).output; }
    // A refusal: the reason after the program's name, then where the usage is, on standard error only.
    void expectRefused(const std::vector<std::string> &arguments, const std::string &reason) const {
        const Outcome outcome = run(arguments);
        const std::string program = GetParam().program;
        EXPECT_EQ(outcome.status, 2) << arguments.front();
        EXPECT_EQ(outcome.errors, program + ": " + reason + "\ntry '" + program + " --help'\n");
        EXPECT_EQ(outcome.output, "");
        EXPECT_FALSE(std::filesystem::exists(file("sim"))) << arguments.front();
    }
};

TEST_P(Conventions, HelpIsTheUsageOnStandardOutput) {
    for (const char *help : {"--help", "-h"}) {
        const Outcome outcome = run({help});
        EXPECT_EQ(outcome.status, 0) << help;
        EXPECT_EQ(outcome.errors, "") << help;
        EXPECT_TRUE(outcome.output.starts_with("usage: " + std::string(GetParam().program))) << outcome.output;
        EXPECT_EQ(outcome.output, usage()) << help;
    }
}

// The project's version, after the program's name; among other arguments, refused.
TEST_P(Conventions, VersionAloneIsTheProgramsNameAndTheProjectsVersion) {
    const Outcome outcome = run({"--version"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.output, std::string(GetParam().program) + " " EPD_PROJECT_VERSION "\n");
    EXPECT_NE(usage().find("\n  --version "), std::string::npos) << usage();
    expectRefused({"--version", GetParam().flag}, "--version is given alone");
    expectRefused({GetParam().flag, "--version"}, "--version is given alone");
}

TEST_P(Conventions, AnUnknownOptionIsQuoted) {
    expectRefused({"--no-such-option"}, "unknown option '--no-such-option'");
    expectRefused({"--no-such-option=3"}, "unknown option '--no-such-option'");
}

// A mistyped option is answered with the program's own nearest: --help, which every program has,
// one letter swapped, left out or doubled, or two changed in a longer name.
TEST_P(Conventions, AMistypedOptionNamesTheNearest) {
    expectRefused({"--hepl"}, "unknown option '--hepl': did you mean --help?");
    expectRefused({"--vresion"}, "unknown option '--vresion': did you mean --version?");
    expectRefused({"-help"}, "unknown option '-help': did you mean --help?");
    expectRefused({"--virsoin"}, "unknown option '--virsoin': did you mean --version?");
}

// After "--" an argument is an operand, even one spelled as an option: taken as a file where the
// program takes one, and refused where it takes none.
TEST_P(Conventions, OptionsEndAtTwoDashes) {
    if (GetParam().endedStatus == 2) {
        expectRefused(GetParam().ended, GetParam().endedSays);
        return;
    }
    const Outcome outcome = run(GetParam().ended);
    EXPECT_EQ(outcome.status, GetParam().endedStatus);
    EXPECT_EQ(outcome.errors, std::string(GetParam().program) + ": " + GetParam().endedSays + "\n");
}

TEST_P(Conventions, AFlagGivenAValueIsRefused) {
    expectRefused({std::string(GetParam().flag) + "=1"}, std::string(GetParam().flag) + " takes no value");
    expectRefused({"--help=x"}, "--help takes no value");
}

// The programs that have options with values.
class ValuedConventions : public Conventions {};

TEST_P(ValuedConventions, AnOptionWithoutItsValueIsRefused) {
    expectRefused({GetParam().valued}, std::string(GetParam().valued) + " needs a value");
}

// A second value would silently replace the first (a second --raw writing only one file): refused,
// before anything is done, whether the value is joined or follows.
TEST_P(ValuedConventions, AnOptionGivenTwiceIsRefused) {
    std::vector<std::string> twice = GetParam().joined;
    twice.push_back(twice.back());
    const std::string option = twice.back().substr(0, twice.back().find('='));
    expectRefused(twice, option + " is given twice: give it once");
    const std::string value = twice.back().substr(option.size() + 1);
    twice.back() = value;
    twice.insert(twice.end() - 1, option);
    expectRefused(twice, option + " is given twice: give it once");
}

TEST_P(ValuedConventions, AValueJoinedByAnEqualsSignIsTaken) {
    const Outcome outcome = run(GetParam().joined);
    EXPECT_EQ(outcome.status, GetParam().joinedStatus);
    EXPECT_EQ(outcome.errors, std::string(GetParam().program) + ": " + GetParam().joinedSays + "\n");
}

const std::string kOptionsOnly = "this program takes options only";

const Program kDemo{"EpdDemo",
                    EPD_DEMO_PATH,
                    "epd-demo",
                    "--help",
                    nullptr,
                    {},
                    0,
                    "",
                    {"--", "--help"},
                    2,
                    "unexpected argument '--help': " + kOptionsOnly};
const Program kSim{"EpdSim",
                   EPD_SIM_PATH,
                   "epd-sim",
                   "--fail-setup",
                   "--log",
                   {"--scale=2", "--log=missing/x.log"},
                   2,
                   "'missing/x.log': cannot write the file: No such file or directory",
                   {"--scale=2", "--", "--fail-setup"},
                   2,
                   "unexpected argument '--fail-setup': " + kOptionsOnly};
const Program kImg{"EpdImg",
                   EPD_IMG_PATH,
                   "epd-img",
                   "--portrait",
                   "--raw",
                   {"missing.png", "--dither=none", "--raw=out.raw"},
                   1,
                   "'missing.png': cannot read the file: No such file or directory",
                   {"--raw=out.raw", "--", "-x\n.png"},
                   1,
                   "'-x\\n.png': cannot read the file: No such file or directory"};
const Program kShow{"EpdShow",
                    EPD_SHOW_PATH,
                    "epd-show",
                    "--fast",
                    "--raw",
                    {"--raw=missing.raw"},
                    1,
                    "'missing.raw': cannot read the file: No such file or directory",
                    {"--fast", "--", "--clear"},
                    1,
                    "'--clear': cannot read the file: No such file or directory"};
const Program kClock{"EpdClock",
                     EPD_CLOCK_PATH,
                     "epd-clock",
                     "--seconds",
                     "--updates",
                     {"--full-every=5", "--updates=1", "--font=./missing.ttf"},
                     1,
                     "cannot open font './missing.ttf': no such file",
                     {"--", "--seconds"},
                     2,
                     "unexpected argument '--seconds': " + kOptionsOnly};

const Program kWeb{"EpdWeb",
                   EPD_WEB_PATH,
                   "epd-web",
                   "--help",
                   "--state",
                   {"--state=state", "--token-file=state/missing/token"},
                   1,
                   "cannot make 'state/missing/token': No such file or directory",
                   {"--state=state", "--", "--show-token"},
                   2,
                   "unexpected argument '--show-token': " + kOptionsOnly};

const auto kName = [](const auto &info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Programs, Conventions, ::testing::Values(kDemo, kSim, kImg, kShow, kClock, kWeb), kName);
INSTANTIATE_TEST_SUITE_P(Programs, ValuedConventions, ::testing::Values(kSim, kImg, kShow, kClock, kWeb), kName);

class ModelOption : public Conventions {};

// --model takes the name of a model the library knows, and the help says which.
TEST_P(ModelOption, AnUnknownModelIsRefusedWithTheChoices) {
    EXPECT_NE(usage().find("\n  --model NAME               the panel's model: 2in13-bwr (default: 2in13-bwr, "),
              std::string::npos)
        << usage();
    std::vector<std::string> arguments = GetParam().joined;
    arguments.insert(arguments.begin(), {"--model", "2in9"});
    expectRefused(arguments, "invalid value '2in9' for --model: expected one of 2in13-bwr");
}

INSTANTIATE_TEST_SUITE_P(Programs, ModelOption, ::testing::Values(kImg, kShow), kName);

#ifdef EPD_DOCTOR_PATH
// Built with the linux link only. Its checks need a Raspberry Pi; its command line is read before any of them.
const Program kDoctor{"EpdDoctor",
                      EPD_DOCTOR_PATH,
                      "epd-doctor",
                      "--panel",
                      nullptr,
                      {},
                      0,
                      "",
                      {"--", "--panel"},
                      2,
                      "unexpected argument '--panel': " + kOptionsOnly};
INSTANTIATE_TEST_SUITE_P(Doctor, Conventions, ::testing::Values(kDoctor), kName);
#endif

// epd-show's help lists every name its text options take, each with what it means.
TEST(ConventionsHelp, EpdShowListsEveryTextColorAndAlignment) {
    const Outcome outcome = epd::test::runProgram({EPD_SHOW_PATH, "--help"});
    for (const char *line : {"\n  --color black|red          the text's colour:\n"
                             "                               black  ink (default)\n"
                             "                               red    red ink\n",
                             "\n  --align left|center|right  where the lines stand:\n"
                             "                               left    lines start at the left edge (default)\n"
                             "                               center  lines centred\n"
                             "                               right   lines end at the right edge\n"}) {
        EXPECT_NE(outcome.output.find(line), std::string::npos) << line << outcome.output;
    }
}

}  // namespace

// The shared command line in-process: options and values, numbers, usage lines, and the name table
// of every enumeration the programs take.
#include "cli/options.h"
#include "imageconv/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace cli = epd::cli;
using epd::image::Anchor;
using epd::image::Dither;
using epd::image::Fit;
using epd::image::Palette;

// Cases print as their names.
template <typename Case>
requires requires(const Case &c) { c.name; }
// GoogleTest finds this overload by argument-dependent lookup, since the case types live in this
// same namespace. Without it a failing case would be printed as raw bytes, as these structs have
// no stream operator. The constraint keeps the template away from types that have no member called
// name.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// What the arguments read as: "option=value" for each option taking a value (the next argument or
// the joined one), "flag" for a flag, or the usage error's text.
std::string reading(const std::vector<std::string_view> &arguments) {
    // One Arguments object is drained from front to back: done() is asked first, next() takes an
    // argument, and the questions and value calls after it refer to the argument just taken.
    cli::Arguments args(arguments);
    std::string text;
    try {
        while (!args.done()) {
            const std::string_view option = args.next();
            // This has to be asked before any name is compared. After "--" an argument such as
            // "--flag" is a plain word, and the comparisons below would take it for the option.
            // For {"--", "--help"} it gives "[word --help]", not "[help]".
            if (args.isOperand()) {
                text += "[word " + std::string(option) + "]";
            } else if (args.isHelp()) {
                // This branch makes no noValue() call, yet "--help=x" is expected to read as an
                // error without "[help]" before it. So isHelp() must not simply return true for a
                // joined value.
                text += "[help]";
            } else if (option == "--flag") {
                // Called before the text grows, so "--flag=yes" leaves only the error and no
                // "[flag]" in front of it.
                args.noValue();
                text += "[flag]";
            } else if (option == "--opt" || option == "--path") {
                // The two calls differ on an empty value: value() hands "--opt=" back as an empty
                // string, which reads "[--opt=]", while nonEmptyValue() answers "--path=" and an
                // empty next argument with the same "needs a value" error as a missing one.
                const std::string_view value = option == "--opt" ? args.value() : args.nonEmptyValue();
                text += "[" + std::string(option) + "=" + std::string(value) + "]";
            } else {
                // refuse() is expected to throw, so control goes to the handler below and not
                // round the loop again.
                args.refuse();
            }
        }
    } catch (const cli::UsageError &error) {
        // Appended, not assigned: what was read before the error stays visible. {"--flag",
        // "--opt"} gives "[flag]error: --opt needs a value", which shows that arguments are
        // handled one by one and not checked in advance.
        text += std::string("error: ") + error.what();
    }
    return text;
}

// One command line and its expected reading. The name becomes part of the test's name, so it must
// be unique in its list and made of letters and digits. The arguments are views of string
// literals, which live as long as the program; a view of a temporary string would dangle by the
// time the test runs.
struct ArgumentsCase {
    const char *name;
    std::vector<std::string_view> arguments;
    std::string reads;
};

// The parameterised fixtures in these tests hold no state of their own. They only tie a case type
// to its TEST_P body, which reads the case through GetParam().
class CliArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(CliArguments, ReadAsTheConventionsSay) { EXPECT_EQ(reading(GetParam().arguments), GetParam().reads); }

// An option that needs a value takes the next argument whatever it looks like, even "--flag" or
// "--". In {"--opt", "--", "--flag"} the "--" is therefore a value and ends nothing, so "--flag"
// is still an option. Elsewhere the first "--" is swallowed and a second one is a word. "--" alone
// must read as nothing, so done() has to be true before anything is taken. A joined value starts
// after the first '=', hence "--opt=a=b" gives "a=b".
INSTANTIATE_TEST_SUITE_P(
    Conventions, CliArguments,
    ::testing::Values(
        ArgumentsCase{"ValueAfter", {"--opt", "a", "w"}, "[--opt=a][word w]"},
        ArgumentsCase{"ValueJoined", {"--opt=a", "w"}, "[--opt=a][word w]"},
        ArgumentsCase{"JoinedValueWithEquals", {"--opt=a=b"}, "[--opt=a=b]"},
        ArgumentsCase{"JoinedEmptyValue", {"--opt="}, "[--opt=]"},
        ArgumentsCase{"ValueThatLooksLikeAnOption", {"--opt", "--flag"}, "[--opt=--flag]"},
        ArgumentsCase{"MissingValue", {"--flag", "--opt"}, "[flag]error: --opt needs a value"},
        ArgumentsCase{"EmptyPath", {"--path", ""}, "error: --path needs a value"},
        ArgumentsCase{"EmptyJoinedPath", {"--path="}, "error: --path needs a value"},
        ArgumentsCase{"Flag", {"--flag", "w"}, "[flag][word w]"},
        ArgumentsCase{"FlagGivenAValue", {"--flag=yes"}, "error: --flag takes no value"},
        ArgumentsCase{"Help", {"--help", "-h"}, "[help][help]"},
        ArgumentsCase{"HelpGivenAValue", {"--help=x"}, "error: --help takes no value"},
        ArgumentsCase{"UnknownOption", {"--nope=3"}, "error: unknown option '--nope'"},
        ArgumentsCase{"ShortUnknownOption", {"-x"}, "error: unknown option '-x'"},
        ArgumentsCase{"WordWithEquals", {"a=b"}, "[word a=b]"},
        ArgumentsCase{"StandardStreamIsAWord", {"-", "--flag"}, "[word -][flag]"},
        ArgumentsCase{"OptionAfterAWord", {"w", "--flag"}, "[word w][flag]"},
        ArgumentsCase{"EndOfOptions",
                      {"--flag", "--", "--flag", "-x", "--opt=a", "--", "-"},
                      "[flag][word --flag][word -x][word --opt=a][word --][word -]"},
        ArgumentsCase{"HelpAfterTheEnd", {"--", "--help", "-h"}, "[word --help][word -h]"},
        ArgumentsCase{"EndAlone", {"--"}, ""},
        ArgumentsCase{"EndAsAValue", {"--opt", "--", "--flag"}, "[--opt=--][flag]"},
        ArgumentsCase{"TwiceAfterTheEnd", {"--opt", "a", "--", "--opt", "b"}, "[--opt=a][word --opt][word b]"},
        ArgumentsCase{"UnknownOptionQuotedEscaped", {"--a\x1b[2J"}, "error: unknown option '--a\\x1b[2J'"}),
    [](const auto &info) { return std::string(info.param.name); });

// One text given to cli::number and what comes of it. Numbers and errors share one field, because
// the test turns both into text.
struct NumberCase {
    const char *name;
    std::string_view text;
    std::string reads;  // the number, or the error
};

class CliNumber : public ::testing::TestWithParam<NumberCase> {};

// The range -5 to 20 is fixed here and appears in the expected messages too, so a change to it has
// to be made in both places.
TEST_P(CliNumber, IsAWholeNumberInItsRange) {
    std::string text;
    try {
        // The number is printed again from its value, so an accepted "+3" would show up as "3" and
        // fail against the expected refusal.
        text = std::to_string(cli::number("--n", GetParam().text, -5, 20));
    } catch (const cli::UsageError &error) {
        text = error.what();
    }
    EXPECT_EQ(text, GetParam().reads);
}

// Both bounds are inside the range, and the values one step past them, -6 and 21, are refused.
// Text that is no whole number gets the same message as a number out of range: "3x" shows that the
// whole text must be used up, and "+3" that only a minus sign is accepted.
INSTANTIATE_TEST_SUITE_P(Numbers, CliNumber,
                         ::testing::Values(NumberCase{"Low", "-5", "-5"}, NumberCase{"High", "20", "20"},
                                           NumberCase{"BelowLow", "-6",
                                                      "invalid value '-6' for --n: expected a whole number from -5 to "
                                                      "20"},
                                           NumberCase{"AboveHigh", "21",
                                                      "invalid value '21' for --n: expected a whole number from -5 to "
                                                      "20"},
                                           NumberCase{"Trailing", "3x",
                                                      "invalid value '3x' for --n: expected a whole number from -5 to "
                                                      "20"},
                                           NumberCase{"Plus", "+3",
                                                      "invalid value '+3' for --n: expected a whole number from -5 to "
                                                      "20"},
                                           NumberCase{"Empty", "",
                                                      "invalid value '' for --n: expected a whole number from -5 to "
                                                      "20"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The "--" makes "--help" an operand, so isHelp() must deny it and refuse() must call it an
// unexpected argument, not an unknown option.
TEST(CliArgumentsRefusal, AnOperandWhereNoneIsTakenIsUnexpected) {
    const std::vector<std::string_view> arguments{"--", "--help"};
    cli::Arguments args(arguments);
    // An assertion that ends the test, because the next() below needs an argument to take.
    ASSERT_FALSE(args.done());
    (void)args.next();
    EXPECT_FALSE(args.isHelp());
    try {
        args.refuse();
        // Reached only if refuse() returns. Without this line the test would pass when nothing is
        // thrown, since the message is checked only in the handler.
        ADD_FAILURE() << "not refused";
    } catch (const cli::UsageError &error) {
        EXPECT_STREQ(error.what(), "unexpected argument '--help': this program takes options only");
    }
    // The refused argument counts as taken: refusing does not put it back.
    EXPECT_TRUE(args.done());
}

// A name as raw bytes and the form in which messages show it, with the surrounding single quotes
// included.
struct QuotedCase {
    const char *name;
    std::string text;
    std::string shown;
};

class CliQuoted : public ::testing::TestWithParam<QuotedCase> {};

// Text and file paths go through separate calls but must show alike, so a message looks the same
// whichever of the two the caller holds.
TEST_P(CliQuoted, EscapesWhatCouldBreakALineOrCommandTheTerminal) {
    EXPECT_EQ(cli::quoted(GetParam().text), GetParam().shown);
    EXPECT_EQ(cli::quoted(std::filesystem::path(GetParam().text)), GetParam().shown);
}

// Bytes are kept if they form valid UTF-8 that is no control character; otherwise each byte is
// escaped singly. C2 A0 is U+00A0 and stays, while C2 9B is U+009B, a control, and becomes
// \xc2\x9b. C0 AF and E0 80 AF spell '/' in too many bytes, ED A0 80 is the surrogate U+D800, and
// F4 90 80 80 would be U+110000. The C1 literal is split because "\x9b2" would read as one longer
// escape, and the string holding a zero byte needs its length 6, or it would end at once.
INSTANTIATE_TEST_SUITE_P(
    Names, CliQuoted,
    ::testing::Values(QuotedCase{"Plain", "a b/c.png", "'a b/c.png'"}, QuotedCase{"Empty", "", "''"},
                      QuotedCase{"QuotesAndBackslashesAsTheyAre", "it's\\x.png", "'it's\\x.png'"},
                      QuotedCase{"NamedControls", "\a\b\t\n\v\f\r", "'\\a\\b\\t\\n\\v\\f\\r'"},
                      QuotedCase{"OtherControls", std::string("\x00\x1b[2J\x7f", 6), "'\\x00\\x1b[2J\\x7f'"},
                      QuotedCase{"Utf8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x89",
                                 "'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x89'"},
                      QuotedCase{"NoBreakSpaceIsNoControl", "\xc2\xa0", "'\xc2\xa0'"},
                      QuotedCase{"C1Control",
                                 "\xc2\x9b"
                                 "2J",
                                 "'\\xc2\\x9b2J'"},
                      QuotedCase{"NotUtf8", "\xff\xfe", "'\\xff\\xfe'"},
                      QuotedCase{"CutShort", "\xe2\x82", "'\\xe2\\x82'"},
                      QuotedCase{"Overlong", "\xc0\xaf\xe0\x80\xaf", "'\\xc0\\xaf\\xe0\\x80\\xaf'"},
                      QuotedCase{"Surrogate", "\xed\xa0\x80", "'\\xed\\xa0\\x80'"},
                      QuotedCase{"PastTheLastCodePoint", "\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"}),
    [](const auto &info) { return std::string(info.param.name); });

// The wording is the quoted name, what failed, then the reason exactly as given.
TEST(CliFiles, CannotReadAndCannotWriteHaveOneWording) {
    EXPECT_EQ(cli::cannotRead("a b.png", "No such file or directory"),
              "'a b.png': cannot read the file: No such file or directory");
    EXPECT_EQ(cli::cannotWrite("/x/out.raw", "Permission denied"),
              "'/x/out.raw': cannot write the file: Permission denied");
    // The name goes through the same escaping as cli::quoted, so a line break in a file name
    // cannot split the message into two lines.
    EXPECT_EQ(cli::cannotRead("a\nb.png", "Is a directory"), "'a\\nb.png': cannot read the file: Is a directory");
}

// Help text starts after 29 characters. "  --fast" takes 8, so 21 spaces follow it.
TEST(CliUsage, OptionLinesStartTheirTextInOneColumn) {
    EXPECT_EQ(cli::optionLine("--fast", "quick"), "  --fast                     quick\n");
    // A line break in the help text is followed by the same 29 spaces, so the caller writes only
    // "\n" and never counts columns.
    EXPECT_EQ(cli::optionLine("--slow", "in\ntwo lines"), "  --slow                     in\n"
                                                          "                             two lines\n");
    // The two spaces and the 32 characters of this option make 34, past the column, so the text
    // moves to a line of its own. The same happens at exactly 29, where no space would be left
    // between the two: "--fit contain|cover|stretch" in the conversion help is such a case.
    EXPECT_EQ(cli::optionLine("--a-much-longer-option-name NAME", "text"),
              "  --a-much-longer-option-name NAME\n                             text\n");
}

// The edit distances worked out by hand: an insertion, a deletion, a substitution and a swap of
// neighbours are one edit each; a swap with a letter put between its two ("ca" to "abc") is two,
// where edits that may not overlap would take three.
TEST(CliSuggestions, EditDistanceCountsSwapsAsOneEdit) {
    // "ca" becomes "ac" by a swap and then "abc" by putting b in between, which makes two.
    // "--shrapne" needs the swaps "ra" to "ar" and "ne" to "en". "abcdef" to "badcfe" is three
    // separate swaps, where substitutions alone would need six.
    const struct {
        std::string_view from, to;
        std::size_t distance;
    } cases[] = {{"", "", 0},
                 {"", "abc", 3},
                 {"abc", "", 3},
                 {"--fit", "--fit", 0},
                 {"--fti", "--fit", 1},
                 {"--fi", "--fit", 1},
                 {"--fitt", "--fit", 1},
                 {"--fat", "--fit", 1},
                 {"ca", "abc", 2},
                 {"--preveiw", "--preview", 1},
                 {"--shrapne", "--sharpen", 2},
                 {"abcdef", "badcfe", 3},
                 {"kitten", "sitting", 3}};
    // Each pair is measured both ways, since an insertion in one direction is a deletion in the
    // other and the distance must not depend on the order of its arguments.
    for (const auto &c : cases) {
        EXPECT_EQ(cli::editDistance(c.from, c.to), c.distance) << c.from << " -> " << c.to;
        EXPECT_EQ(cli::editDistance(c.to, c.from), c.distance) << c.to << " -> " << c.from;
    }
}

// An invented program shared by the tests of suggestions, refusals and usage, so a change here
// shifts the expected text of all three. "--fit" and "--flip" are close enough for one typing
// error to be equally near both. The second form holds a line break, the first entry is an
// operand, and the last section has no heading; each exercises a rule of its own.
const cli::ProgramDoc kTool{.name = "tool",
                            .summary = "a tool",
                            .forms = {"IN [--out FILE]", "--list\n[--all]"},
                            .description = "Does one thing.\n",
                            .sections = {{.heading = "Outputs",
                                          .options = {{.flag = "IN", .help = "the input"},
                                                      {.flag = "--out", .metavar = "FILE", .help = "where it goes"},
                                                      {.flag = "--fit", .help = "fits"},
                                                      {.flag = "--flip", .help = "turns"}},
                                          .text = "One output at least.\n"},
                                         {.options = {{.flag = "--preview", .help = "a picture"},
                                                      {.flag = "--list", .help = "lists"},
                                                      cli::helpOption()}}}};

// Two edits for names of six letters or more, one for shorter ones; all that are nearest, in their
// order; never an operand's name, nor the option itself.
TEST(CliSuggestions, TheNearestOptionsAreTheProgramsOwn) {
    // "--prevue" is two edits from "--preview" (u to i, then a w added), which six letters allow;
    // "--prevent" is three and gets nothing. "--oats" is two edits from "--out" but has four
    // letters, so only one is allowed: the leading dashes do not count towards the length, or it
    // would reach six. "--fip" is one edit from both "--fit" and "--flip", so both come back in
    // the order declared. "--list" matches itself exactly and is left out.
    const struct {
        std::string_view option;
        std::vector<std::string> nearest;
    } cases[] = {{"--preveiw", {"--preview"}},
                 {"--prevue", {"--preview"}},
                 {"--prevent", {}},
                 {"--fip", {"--fit", "--flip"}},
                 {"--flit", {"--fit", "--flip"}},
                 {"--ot", {"--out"}},
                 {"--oat", {"--out"}},
                 {"--oats", {}},
                 {"-IN", {}},
                 {"--list", {}},
                 {"--lists", {"--list"}},
                 {"--hlep", {"--help"}},
                 {std::string_view("--preview-and-very-much-more"), {}}};
    for (const auto &c : cases) EXPECT_EQ(cli::nearestOptions(kTool, c.option), c.nearest) << c.option;
}

// A refusal is the reason and where the usage is; an unknown option names the nearest ones.
TEST(CliSuggestions, ARefusalIsTwoLines) {
    // An ordinary usage error is passed on word for word after the program's name, with no
    // suggestions.
    EXPECT_EQ(cli::refusal(kTool, cli::UsageError("no picture given")), "tool: no picture given\ntry 'tool --help'\n");
    // The question is added only when there are near names, and two of them are joined by "or".
    EXPECT_EQ(cli::refusal(kTool, cli::UnknownOption("--fip")),
              "tool: unknown option '--fip': did you mean --fit or --flip?\ntry 'tool --help'\n");
    // Nothing is near this name, so no question follows. Its line break is escaped, which keeps
    // the refusal at two lines whatever the user typed.
    EXPECT_EQ(cli::refusal(kTool, cli::UnknownOption("--x\ny")), "tool: unknown option '--x\\ny'\ntry 'tool --help'\n");
}

// The usage of a program, worked out by hand: its forms, a form's later lines after its name, the
// description, and each section.
TEST(CliUsage, AProgramsUsageListsItsFormsAndSections) {
    // Later forms are indented by 7 characters, the width of "usage: ", and a form's second line
    // by 12, which adds "tool ". A section prints its heading, if it has one, then its options,
    // then its closing text. The summary "a tool" does not appear in the usage at all.
    EXPECT_EQ(cli::usageOf(kTool), "usage: tool IN [--out FILE]\n"
                                   "       tool --list\n"
                                   "            [--all]\n"
                                   "Does one thing.\n"
                                   "Outputs:\n"
                                   "  IN                         the input\n"
                                   "  --out FILE                 where it goes\n"
                                   "  --fit                      fits\n"
                                   "  --flip                     turns\n"
                                   "One output at least.\n"
                                   "  --preview                  a picture\n"
                                   "  --list                     lists\n"
                                   "  --help                     show this text\n");
    // An empty form leaves no space after the program's name, and an absent description or section
    // leaves no blank line.
    EXPECT_EQ(cli::usageOf({.name = "bare", .forms = {""}}), "usage: bare\n");
}

// The conversion options' help, worked out by hand: each name of each table on a line of its own.
TEST(CliUsage, ConversionHelpListsEveryName) {
    // The expected text is written out in full and not built from the tables, so a changed word,
    // default or order shows here. Names in a list start two characters past the help column and
    // are padded to the longest of their table plus two spaces: "0" gets four spaces after it
    // because "180" is three wide. The row of the default value carries "(default)", while numbers
    // state their bounds and default at the end of the line.
    EXPECT_EQ(epd::image::conversionHelp(),
              "  --rotate 0|90|180|270      the view, by degrees clockwise from landscape:\n"
              "                               0    landscape, 250 x 122 (default)\n"
              "                               90   portrait, 122 x 250, the landscape's left edge at the top\n"
              "                               180  landscape turned half a turn\n"
              "                               270  portrait turned half a turn\n"
              "  --portrait                 the same as --rotate 90\n"
              "  --flip                     the view chosen turned half a turn, for a panel mounted the other way up\n"
              "  --fit contain|cover|stretch\n"
              "                             how the picture meets the screen:\n"
              "                               contain  the whole picture, with margins (default)\n"
              "                               cover    the whole screen, the picture cut to fit\n"
              "                               stretch  the whole picture on the whole screen, out of proportion\n"
              "  --background white|black|red\n"
              "                             the colour of the margins and under transparency:\n"
              "                               white  the paper (default)\n"
              "                               black  ink\n"
              "                               red    red ink\n"
              "  --dither none|floyd-steinberg|atkinson|ordered|search\n"
              "                             how the picture's shades are made of the colours:\n"
              "                               none             each pixel the nearest ink in CIELAB\n"
              "                               floyd-steinberg  the error spread over four neighbours\n"
              "                               atkinson         three quarters of the error over six neighbours\n"
              "                               ordered          thresholds of an 8 x 8 pattern\n"
              "                               search           floyd-steinberg refined pixel by pixel against the "
              "blurred picture (default)\n"
              "  --palette bwr|bw           the colours the picture is made of:\n"
              "                               bwr  black, white and red (default)\n"
              "                               bw   black and white only\n"
              "  --anchor center|top|bottom|left|right|top-left|top-right|bottom-left|bottom-right\n"
              "                             the part --fit cover keeps, or where --fit contain puts the picture:\n"
              "                               center        the middle (default)\n"
              "                               top           the top edge's middle\n"
              "                               bottom        the bottom edge's middle\n"
              "                               left          the left edge's middle\n"
              "                               right         the right edge's middle\n"
              "                               top-left      the top left corner\n"
              "                               top-right     the top right corner\n"
              "                               bottom-left   the bottom left corner\n"
              "                               bottom-right  the bottom right corner\n"
              "  --contrast N               lightness stretched about mid-grey, -100..100 (default: 0)\n"
              "  --brightness N             added to lightness, -100..100 (default: 0)\n"
              "  --sharpen N                unsharp mask in percent, 0 off, 0..300 (default: 40)\n"
              "  --gamma G                  the picture's tone curve: above 1 lighter, 0.2..5 (default: 1)\n");
}

// What conversion options read as: every option's value, as a command line would give it again,
// or the usage error.
std::string conversionOf(const std::vector<std::string_view> &arguments) {
    // Runs the loop a program would run. The result covers every option, not just those given, so
    // a case also shows that an option left alone keeps its default.
    cli::Arguments args(arguments);
    epd::image::Options options;
    // Kept across the whole loop because the options about the view build on each other:
    // "--portrait" and "--flip" together make 270 degrees. Nothing is applied after the loop, so
    // takeConversionOption must have put the result into options by the time it returns.
    epd::image::ViewChoice view;
    try {
        while (!args.done()) {
            const std::string_view option = args.next();
            // A false result means that the option is not a conversion option, and the caller
            // decides what then; here it is refused. After "--" the word "--fit" must also give
            // false although the name matches, so that refuse() can call it an unexpected
            // argument.
            if (!epd::image::takeConversionOption(option, args, options, view)) args.refuse();
        }
    } catch (const cli::UsageError &error) {
        return std::string("error: ") + error.what();
    }
    // Only options is printed, and the view appears as its degrees: "--portrait" and "--flip"
    // never come back under their own names.
    return epd::image::commandLineOf(options);
}

// A command line of conversion options and either the full set of values it leads to or the error.
// As above, the views must refer to literals.
struct ConversionCase {
    const char *name;
    std::vector<std::string_view> arguments;
    std::string reads;
};

class ConversionOptions : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionOptions, ReadAsDeclared) { EXPECT_EQ(conversionOf(GetParam().arguments), GetParam().reads); }

// Every option's default, and each with another value in its turn.
const std::string kDefaults = "--rotate 0 --fit contain --background white --dither search --palette bwr --anchor "
                              "center --contrast 0 --brightness 0 --sharpen 40 --gamma 1";

// "Every" moves each value off its default and mixes joined and separate values; its 270 is 90
// from "--portrait" plus 180 from "--flip". The accepted ends -100, 100, 300, 0.2 and 5 show that
// bounds are inclusive, and 0.19, 301 and -101 lie just outside. "nan" needs a case of its own
// because comparisons with it are false, so a check written as "below least or above most" would
// let it through. An option given twice is an error even when the second value is valid; the last
// one does not win.
INSTANTIATE_TEST_SUITE_P(
    Declared, ConversionOptions,
    ::testing::Values(
        ConversionCase{"None", {}, kDefaults},
        ConversionCase{"Every",
                       {"--portrait", "--flip", "--fit", "cover", "--background=red", "--dither", "atkinson",
                        "--palette", "bw", "--anchor", "bottom-left", "--contrast", "-100", "--brightness", "100",
                        "--sharpen", "300", "--gamma", "0.2"},
                       "--rotate 270 --fit cover --background red --dither atkinson --palette bw --anchor "
                       "bottom-left --contrast -100 --brightness 100 --sharpen 300 --gamma 0.2"},
        ConversionCase{"GammaAtItsMost",
                       {"--gamma", "5", "--sharpen=0"},
                       "--rotate 0 --fit contain --background white --dither search --palette bwr --anchor center "
                       "--contrast 0 --brightness 0 --sharpen 0 --gamma 5"},
        ConversionCase{"GammaBelowItsLeast",
                       {"--gamma", "0.19"},
                       "error: invalid value '0.19' for --gamma: expected a number from 0.2 to 5"},
        ConversionCase{"GammaNotANumber",
                       {"--gamma", "nan"},
                       "error: invalid value 'nan' for --gamma: expected a number from 0.2 to 5"},
        ConversionCase{"SharpenAboveItsMost",
                       {"--sharpen", "301"},
                       "error: invalid value '301' for --sharpen: expected a whole number from 0 to 300"},
        ConversionCase{"ContrastBelowItsLeast",
                       {"--contrast", "-101"},
                       "error: invalid value '-101' for --contrast: expected a whole number from -100 to 100"},
        ConversionCase{"BrightnessNotWhole",
                       {"--brightness", "1.5"},
                       "error: invalid value '1.5' for --brightness: expected a whole number from -100 to 100"},
        ConversionCase{"AnchorNotAName",
                       {"--anchor", "middle"},
                       "error: invalid value 'middle' for --anchor: expected "
                       "center|top|bottom|left|right|top-left|top-right|bottom-left|bottom-right"},
        ConversionCase{
            "RotateNotADegree", {"--rotate", "45"}, "error: invalid value '45' for --rotate: expected 0|90|180|270"},
        ConversionCase{
            "GivenTwice", {"--dither", "none", "--dither=ordered"}, "error: --dither is given twice: give it once"},
        ConversionCase{
            "TheQueryNameIsNoOption", {"--orientation", "portrait"}, "error: unknown option '--orientation'"},
        ConversionCase{
            "AfterTheEndNone", {"--", "--fit"}, "error: unexpected argument '--fit': this program takes options only"}),
    [](const auto &info) { return std::string(info.param.name); });

// One value of an enumeration and its name, as the user writes it; the table is reached through
// functions, so that rows of every enumeration fit one list.
struct NameCase {
    // The test's name suffix, not the name the user writes; that one is text, which may hold
    // hyphens a test name cannot.
    const char *name;
    std::string text;
    // The enumerator as an integer, because one struct has to serve enumerations of different
    // types.
    int value;
    std::size_t listed;  // the number of rows of this value's table in the list
    // Parses a name as the command line would and throws a usage error for an unknown one.
    std::function<int(std::string_view)> choose;
    std::function<std::string_view(int)> nameOf;
    // The table's real number of rows, taken from its type, to be held against the count typed by
    // hand in listed.
    std::size_t tableSize;
};

// Builds a case from a table and one of its values. Enum is deduced from both, so a value of
// another enumeration does not compile. Tables over the same enumeration, such as kBackgrounds and
// kTextColors, are not told apart by the compiler; there the expected names and sizes do the
// checking.
template <typename Enum, std::size_t N>
NameCase row(const char *name, const cli::NameTable<Enum, N> &table, Enum value, std::string text, std::size_t listed) {
    // The functions keep a reference to the table, not a copy, so the table must outlive the case.
    // A table local to a function would not do.
    return {name,
            std::move(text),
            static_cast<int>(value),
            listed,
            [&table](std::string_view given) { return static_cast<int>(cli::choose("--x", given, table)); },
            [&table](int v) { return cli::nameOf(static_cast<Enum>(v), table); },
            N};
}

class NameTables : public ::testing::TestWithParam<NameCase> {};

// Both directions are checked against the listed text and value and not against each other, so two
// errors that cancel out are still caught.
TEST_P(NameTables, NameToValueToName) {
    const NameCase &c = GetParam();
    EXPECT_EQ(c.choose(c.text), c.value);
    EXPECT_EQ(c.nameOf(c.value), c.text);
    // The table has no value that the list leaves out.
    EXPECT_EQ(c.tableSize, c.listed);
}

// Each table's row count is repeated in each of its cases. A sixth dither added to kDithers makes
// all five of its cases fail until a row is added here and the 5 becomes 6 in each. That is the
// reminder to extend the list, as the compiler gives none.
INSTANTIATE_TEST_SUITE_P(
    EveryValue, NameTables,
    ::testing::Values(row("FitContain", epd::image::kFits, Fit::Contain, "contain", 3),
                      row("FitCover", epd::image::kFits, Fit::Cover, "cover", 3),
                      row("FitStretch", epd::image::kFits, Fit::Stretch, "stretch", 3),
                      row("DitherNone", epd::image::kDithers, Dither::None, "none", 5),
                      row("DitherFloydSteinberg", epd::image::kDithers, Dither::FloydSteinberg, "floyd-steinberg", 5),
                      row("DitherAtkinson", epd::image::kDithers, Dither::Atkinson, "atkinson", 5),
                      row("DitherOrdered", epd::image::kDithers, Dither::Ordered, "ordered", 5),
                      row("DitherSearch", epd::image::kDithers, Dither::Search, "search", 5),
                      row("AnchorCenter", epd::image::kAnchors, Anchor::Center, "center", 9),
                      row("AnchorTop", epd::image::kAnchors, Anchor::Top, "top", 9),
                      row("AnchorBottom", epd::image::kAnchors, Anchor::Bottom, "bottom", 9),
                      row("AnchorLeft", epd::image::kAnchors, Anchor::Left, "left", 9),
                      row("AnchorRight", epd::image::kAnchors, Anchor::Right, "right", 9),
                      row("AnchorTopLeft", epd::image::kAnchors, Anchor::TopLeft, "top-left", 9),
                      row("AnchorTopRight", epd::image::kAnchors, Anchor::TopRight, "top-right", 9),
                      row("AnchorBottomLeft", epd::image::kAnchors, Anchor::BottomLeft, "bottom-left", 9),
                      row("AnchorBottomRight", epd::image::kAnchors, Anchor::BottomRight, "bottom-right", 9),
                      row("PaletteBwr", epd::image::kPalettes, Palette::BlackWhiteRed, "bwr", 2),
                      row("PaletteBw", epd::image::kPalettes, Palette::BlackWhite, "bw", 2),
                      row("BackgroundWhite", epd::image::kBackgrounds, epd::Color::White, "white", 3),
                      row("BackgroundBlack", epd::image::kBackgrounds, epd::Color::Black, "black", 3),
                      row("BackgroundRed", epd::image::kBackgrounds, epd::Color::Red, "red", 3),
                      row("TextBlack", epd::image::kTextColors, epd::Color::Black, "black", 2),
                      row("TextRed", epd::image::kTextColors, epd::Color::Red, "red", 2),
                      row("AlignLeft", epd::image::kAligns, epd::Align::Left, "left", 3),
                      row("AlignCenter", epd::image::kAligns, epd::Align::Center, "center", 3),
                      row("AlignRight", epd::image::kAligns, epd::Align::Right, "right", 3)),
    [](const auto &info) { return std::string(info.param.name); });

// A plain TEST, so it does not use the fixture class above. The parameterised cases are registered
// as EveryValue/NameTables, which keeps the two suites of that name apart.
TEST(NameTables, RefuseOtherNamesListingTheChoices) {
    EXPECT_THROW(
        {
            try {
                // White is a valid colour and has a name among the backgrounds, but not in this
                // table: what is allowed depends on the table, not on the enumeration.
                cli::choose("--color", "white", epd::image::kTextColors);
            } catch (const cli::UsageError &error) {
                EXPECT_STREQ(error.what(), "invalid value 'white' for --color: expected black|red");
                // Thrown on so that EXPECT_THROW sees it. The handler checks the wording, the
                // macro around it that an error of this type was thrown at all.
                throw;
            }
        },
        cli::UsageError);
    // In the other direction a value without a row is the program's mistake and not the user's,
    // hence std::invalid_argument and not a usage error.
    EXPECT_THROW(cli::nameOf(epd::Color::White, epd::image::kTextColors), std::invalid_argument);
}

// A table that would mis-map is caught where it is defined.
TEST(NameTables, WellFormedRefusesATwiceUsedNameOrValue) {
    // The tables are constexpr because wellFormed is meant to run at compile time. Each of the
    // first three breaks one rule only, so no other rule can be the reason for its refusal.
    constexpr cli::NameTable<Fit, 2> kSameName{{{Fit::Contain, "a", "x"}, {Fit::Cover, "a", "y"}}};
    constexpr cli::NameTable<Fit, 2> kSameValue{{{Fit::Contain, "a", "x"}, {Fit::Contain, "b", "y"}}};
    // A '|' inside a name is refused because the choices are listed with '|' between them: this
    // one name would read like the two names of kFine.
    constexpr cli::NameTable<Fit, 1> kBar{{{Fit::Contain, "a|b", "x"}}};
    constexpr cli::NameTable<Fit, 2> kFine{{{Fit::Contain, "a", "x"}, {Fit::Cover, "b", "y"}}};
    // Checked while compiling, so a mistake here stops the build and does not wait for a test run.
    static_assert(!cli::wellFormed(kSameName) && !cli::wellFormed(kSameValue) && !cli::wellFormed(kBar));
    static_assert(cli::wellFormed(kFine));
    EXPECT_EQ(cli::choices(kFine), "a|b");
}

// The characters are held as char32_t, so each element is one code point, even those beyond
// U+FFFF.
struct GlyphsNoteCase {
    const char *name;
    std::u32string missing;
    std::string says;
};

class MissingGlyphsNote : public ::testing::TestWithParam<GlyphsNoteCase> {};

TEST_P(MissingGlyphsNote, NamesEachCodePoint) {
    EXPECT_EQ(cli::missingGlyphsNote(GetParam().missing), GetParam().says);
}

// Code points are written with at least four hexadecimal digits and more when needed: a tab is
// U+0009, the last code point U+10FFFF. They keep the order of the string, and the ending changes
// from "it shows as a box" to "they show as boxes" when there are several.
INSTANTIATE_TEST_SUITE_P(
    Notes, MissingGlyphsNote,
    ::testing::Values(GlyphsNoteCase{"One", U"\U0001F389", "the font has no glyph for U+1F389: it shows as a box"},
                      GlyphsNoteCase{"Several", U"\t\u00E9\U0010FFFF",
                                     "the font has no glyph for U+0009, U+00E9, U+10FFFF: they show as boxes"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

// The command line of every program: options with a value after them or joined by '=', flags that
// take none, the names of enumerations' values, and one way of reporting: the usage on standard
// output when asked for (status 0), a refused command line on standard error in two lines, the
// reason and where to look (status 2), a failure on standard error (status 1), each message after "program: ".
#pragma once

#include "epd2in13/model.hpp"
#include "quoted.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace epd::cli {

// Exit statuses.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
// The emulated panel found a protocol fault.
inline constexpr int kProtocolFault = 3;

// A command line that cannot be followed: what() says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An option the program does not take: option() is the option as given, so that the program can
// name the nearest of its own.
class UnknownOption : public UsageError {
public:
    explicit UnknownOption(std::string_view option);
    const std::string &option() const { return option_; }

private:
    std::string option_;
};

// Walks through the arguments; an option's value follows it or is joined to it by '='. An
// argument that does not start with '-', "-" itself, and every argument after the first "--" are
// operands (a picture named -x is given as -- -x).
class Arguments {
public:
    explicit Arguments(std::span<const std::string_view> arguments) : arguments_(arguments) {}

    bool done();
    // The next argument: an option without an "=value" joined to it, or an operand as it stands.
    std::string_view next();
    // Whether the argument just taken is an operand, which no option's name may match: a parser
    // asks this before it compares the argument with its options.
    bool isOperand() const { return operand_; }
    // UsageError for the argument just taken, which the program does not take: an unknown option,
    // or an operand where none is taken.
    [[noreturn]] void refuse() const;
    // The value of the option just taken; UsageError when there is none, or when the option took a
    // value before (a second one would silently replace the first).
    std::string_view value();
    // The same, but an empty value is none either.
    std::string_view nonEmptyValue();
    // For a flag: UsageError when the option just taken came with "=value".
    void noValue() const;
    // Whether the option just taken asks for the usage ("--help" or "-h", without a value).
    bool isHelp() const;

private:
    std::span<const std::string_view> arguments_;
    std::size_t at_ = 0;
    std::string_view option_;
    std::string_view joined_;
    bool hasJoined_ = false;
    bool operand_ = false;
    bool optionsEnded_ = false;             // a "--" was taken
    std::vector<std::string_view> valued_;  // the options that took a value so far
};

// The arguments after the program's name.
std::vector<std::string_view> argumentsOf(int argc, char **argv);

// Refusals in the programs' one wording.
[[noreturn]] void invalid(std::string_view option, std::string_view value, std::string_view expected);
[[noreturn]] void unknownOption(std::string_view option);

// The whole text as a number, or nullopt.
template <typename Number>
std::optional<Number> numberOf(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The value as a whole number within lo..hi; UsageError when it is not one.
template <typename Number>
Number number(std::string_view option, std::string_view value, Number lo, Number hi) {
    const std::optional<Number> parsed = numberOf<Number>(value);
    if (!parsed || *parsed < lo || *parsed > hi)
        invalid(option, value, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return *parsed;
}

// The model the value of --model names (modelOption()); UsageError naming the choices for any other.
const PanelModel &model(std::string_view option, std::string_view value);

// What a program says of the characters its font has no glyph for: "the font has no glyph for
// U+1F389, U+1F680: they show as boxes" (missing must not be empty).
std::string missingGlyphsNote(std::u32string_view missing);

// A file name (or any text from outside) as messages show it: in single quotes, with control
// characters, DEL and bytes that are not UTF-8 escaped as C writes them ('a\nb', '\x1b[2J'), so
// that a name can neither break a message's line nor command the terminal. The libraries beneath
// quote so too.
using epd::quoted;

// The number in as few digits as read back the same: "0.2", "5", "1.5".
std::string shortest(double value);

// The messages for a file that cannot be read or written: "'FILE': cannot read the file: REASON".
std::string cannotRead(const std::filesystem::path &file, std::string_view reason);
std::string cannotWrite(const std::filesystem::path &file, std::string_view reason);

// One value of an enumeration: its name on the command line and what it means, for the help.
template <typename Enum>
struct Named {
    Enum value;
    std::string_view name;
    std::string_view description;
};

template <typename Enum, std::size_t N>
using NameTable = std::array<Named<Enum>, N>;

// Every name and every value once, and no name that a list of choices could not show; checked
// where a table is defined.
template <typename Enum, std::size_t N>
constexpr bool wellFormed(const NameTable<Enum, N> &table) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].name.empty() || table[i].name.find_first_of("| =") != std::string_view::npos) return false;
        if (table[i].description.empty()) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (table[i].name == table[j].name || table[i].value == table[j].value) return false;
        }
    }
    return true;
}

// The names as usage texts and messages list them: "a|b|c".
template <typename Enum, std::size_t N>
std::string choices(const NameTable<Enum, N> &table) {
    std::string text;
    for (const Named<Enum> &row : table) text += (text.empty() ? "" : "|") + std::string(row.name);
    return text;
}

// The value of a name; UsageError naming the choices for any other text.
template <typename Enum, std::size_t N>
Enum choose(std::string_view option, std::string_view value, const NameTable<Enum, N> &table) {
    for (const Named<Enum> &row : table) {
        if (row.name == value) return row.value;
    }
    invalid(option, value, choices(table));
}

// The name of a value; std::invalid_argument for a value the table leaves out.
template <typename Enum, std::size_t N>
std::string_view nameOf(Enum value, const NameTable<Enum, N> &table) {
    for (const Named<Enum> &row : table) {
        if (row.value == value) return row.name;
    }
    throw std::invalid_argument("a value without a name");
}

// A line of a usage text: the option, then its text from the column where all of them start (on
// a line of its own when the option is longer).
std::string optionLine(std::string_view option, std::string_view text);

// An option as a usage text, a manual page or a shell's completion lists it. A value whose metavar
// is FILE or DIR completes as a file's or a folder's name.
struct OptionDoc {
    struct Choice {
        std::string name;
        std::string meaning;
    };
    std::string flag;                  // "--fit", or for a line about the operands their name ("FILE")
    std::string metavar = {};          // what stands for a value that is not one of choices ("N"); empty otherwise
    std::vector<Choice> choices = {};  // the names the value is one of, if any
    std::string least = {};            // the bounds of a number
    std::string most = {};
    std::string byDefault = {};  // the value taken when the option is not given; empty for a flag
    std::string help = {};       // what it does
    bool takesValue() const { return !metavar.empty() || !choices.empty(); }
};

// An option's lines of a usage text: "--flag help", "--n N  help, lo..hi (default: d)", or for a
// choice its line and then one line for each name with its meaning, the default marked. A help of
// several lines goes on at the column where it starts.
std::string helpLines(const OptionDoc &option);

// What --help prints, and what the program's manual page and shell completion are made of.
struct ProgramDoc {
    // A group of options, with its heading ("Outputs (at least one)") if any and the lines that
    // follow its options.
    struct Section {
        std::string heading = {};
        std::vector<OptionDoc> options = {};
        std::string text = {};
    };
    std::string name;                     // "epd-img"
    std::string summary = {};             // what it is, for the manual's NAME line: "a picture made for the panel"
    std::vector<std::string> forms = {};  // each command line it takes, after its name, a long one in lines
    std::string description = {};         // the lines after the forms
    std::vector<Section> sections = {};
    bool takesFiles = false;  // whether its operands are files
};

// --help and --version, as every program lists them.
OptionDoc helpOption();
OptionDoc versionOption();
// --model NAME, the panel model a program draws for, declared once for every program that takes it.
OptionDoc modelOption();

// The usage text: "usage: NAME FORM" (the other forms under it, a form's later lines after its
// name), the description, then each section's heading, option lines and text.
std::string usageOf(const ProgramDoc &program);

// The Damerau-Levenshtein distance: the fewest insertions, deletions, substitutions and swaps of
// two neighbours that make one text the other, however the edits overlap.
std::size_t editDistance(std::string_view from, std::string_view to);

// The program's options nearest to one it does not take, in their order: within two edits, or one
// for a name of fewer than six letters; none when no option is that near.
std::vector<std::string> nearestOptions(const ProgramDoc &program, std::string_view option);

// A refused command line as the program says it, in two lines: "NAME: REASON" (with "did you
// mean --x?" for an unknown option near one of its own), then "try 'NAME --help'".
std::string refusal(const ProgramDoc &program, const UsageError &error);

// A table's names with their meanings.
template <typename Enum, std::size_t N>
std::vector<OptionDoc::Choice> choicesOf(const NameTable<Enum, N> &table) {
    std::vector<OptionDoc::Choice> choices;
    for (const Named<Enum> &row : table) choices.push_back({std::string(row.name), std::string(row.description)});
    return choices;
}

// An option that takes one of the table's names: its line, then a line for each name with what it
// means, the default marked.
template <typename Enum, std::size_t N>
std::string choiceLines(std::string_view option, std::string_view text, const NameTable<Enum, N> &table,
                        Enum byDefault) {
    return helpLines({.flag = std::string(option),
                      .choices = choicesOf(table),
                      .byDefault = std::string(nameOf(byDefault, table)),
                      .help = std::string(text)});
}

// The project's version, as --version prints it after the program's name.
std::string_view version();

// A write to a closed pipe fails with EPIPE instead of ending the program: a reader of the
// standard error that went away (or of an output that is a pipe) never changes the outcome. Called
// first in main.
void ignoreBrokenPipes();

// Standard output flushed; false, with a message after "program: ", when what was written to it
// did not get there.
bool standardOutputWritten(std::string_view program);

// A program's main. "--version" alone prints the program's name and version (kDone). Else the
// arguments are parsed into a command (one with a member `help`); a UsageError is refused in two
// lines on standard error (kUsage). A command that asks for help prints the usage on standard
// output (kDone). Else the command is run: its status is run's (kDone when run returns nothing),
// and on an exception the reason goes to standard error (kFailed).
template <typename Parse, typename Run>
int runProgram(const ProgramDoc &program, int argc, char **argv, Parse parse, Run run) {
    const std::string_view name = program.name;
    const std::vector<std::string_view> arguments = argumentsOf(argc, argv);
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::cout << name << ' ' << version() << '\n';
        return standardOutputWritten(name) ? kDone : kFailed;
    }
    decltype(parse(std::span<const std::string_view>(arguments))) command;
    try {
        command = parse(std::span<const std::string_view>(arguments));
    } catch (const UsageError &error) {
        std::cerr << refusal(program, error);
        return kUsage;
    }
    if (command.help) {
        std::cout << usageOf(program);
        return standardOutputWritten(name) ? kDone : kFailed;
    }
    try {
        if constexpr (std::is_void_v<decltype(run(command))>) {
            run(command);
            return kDone;
        } else {
            return run(command);
        }
    } catch (const std::exception &error) {
        std::cout.flush();
        std::cerr << name << ": " << error.what() << "\n";
        return kFailed;
    }
}

}  // namespace epd::cli

/*
 * Splits a command line into options, values and operands, refuses what a program does not take by
 * throwing UsageError, and lays out usage texts and messages. A parser loops until done(), calls
 * next(), and then asks isOperand(), isHelp(), value() or noValue(), which all work on the state
 * next() left. The texts come from one ProgramDoc: usageOf() lays out its options through
 * helpLines() and optionLine(), and refusal() searches the same options for near names with
 * nearestOptions() and editDistance().
 */
#include "cli/options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace epd::cli {

namespace {

// The column where the options' texts start in a usage text, and the indent of the options.
constexpr std::size_t kTextColumn = 29;
constexpr std::string_view kIndent = "  ";
// How far an unknown option may be from one of the program's to be named as meant: two edits, but
// one for names shorter than six letters, where two would change too much of the name.
constexpr std::size_t kFarthestSuggestion = 2;
constexpr std::size_t kLettersForTwoEdits = 6;

}  // namespace

// This moves the position when it meets the first "--", so it must not be called between next()
// and value(): it would swallow a "--" that value() takes as the option's value.
bool Arguments::done() {
    // The first "--" only ends the options: it is no argument of its own.
    if (!optionsEnded_ && at_ < arguments_.size() && arguments_[at_] == "--") {
        // From here on a further "--" is an operand: of "-- -- x", next() returns "--" and then
        // "x".
        optionsEnded_ = true;
        ++at_;
    }
    return at_ >= arguments_.size();
}

std::string_view Arguments::next() {
    // done() also steps over a first "--" here, so next() never returns it as an option.
    if (done()) throw std::logic_error("Arguments::next() past the last argument");
    const std::string_view argument = arguments_[at_++];
    operand_ = optionsEnded_ || !argument.starts_with("-") || argument == "-";
    const std::size_t equals = argument.find('=');
    // Only arguments with two dashes are split, at the first '=': "--n=a=b" gives "--n" and "a=b",
    // while "-n=3" stays whole. "--n=" counts as joined with an empty value, which is why
    // hasJoined_ is kept apart from joined_.
    hasJoined_ = !operand_ && argument.starts_with("--") && equals != std::string_view::npos;
    option_ = hasJoined_ ? argument.substr(0, equals) : argument;
    joined_ = hasJoined_ ? argument.substr(equals + 1) : std::string_view();
    return option_;
}

std::string_view Arguments::value() {
    // Names are compared without their joined values, so "--n=1 --n 2" is refused too.
    if (std::find(valued_.begin(), valued_.end(), option_) != valued_.end()) {
        throw UsageError(std::string(option_) + " is given twice: give it once");
    }
    valued_.push_back(option_);
    if (hasJoined_) return joined_;
    // A value is taken as it stands, even "--".
    if (at_ >= arguments_.size()) throw UsageError(std::string(option_) + " needs a value");
    return arguments_[at_++];
}

std::string_view Arguments::nonEmptyValue() {
    const std::string_view text = value();
    if (text.empty()) throw UsageError(std::string(option_) + " needs a value");
    return text;
}

void Arguments::noValue() const {
    if (hasJoined_) throw UsageError(std::string(option_) + " takes no value");
}

bool Arguments::isHelp() const {
    // After "--" the text "--help" is an operand and asks for nothing; "--help=x" gets as far as
    // noValue() and is refused there.
    if (operand_ || (option_ != "--help" && option_ != "-h")) return false;
    noValue();
    return true;
}

void Arguments::refuse() const {
    if (operand_) throw UsageError("unexpected argument " + quoted(option_) + ": this program takes options only");
    unknownOption(option_);
}

std::vector<std::string_view> argumentsOf(int argc, char **argv) {
    // With argc 0 the range from argv + 1 to argv + argc would run backwards.
    return argc < 1 ? std::vector<std::string_view>() : std::vector<std::string_view>(argv + 1, argv + argc);
}

void invalid(std::string_view option, std::string_view value, std::string_view expected) {
    throw UsageError("invalid value '" + std::string(value) + "' for " + std::string(option) + ": expected " +
                     std::string(expected));
}

UnknownOption::UnknownOption(std::string_view option)
    : UsageError("unknown option " + quoted(option)), option_(option) {}

void unknownOption(std::string_view option) {
    // runProgram answers --version given alone; among other arguments it is a mistake, not unknown.
    if (option == "--version") throw UsageError("--version is given alone");
    throw UnknownOption(option);
}

OptionDoc modelOption() {
    std::string names;
    for (const PanelModel *known : knownModels()) names += (names.empty() ? "" : "|") + std::string(known->name);
    // The default is a name with its description, which equals no single name, so the models are
    // listed in the help text under a metavar instead of as choices.
    return {.flag = "--model",
            .metavar = "NAME",
            .byDefault = std::string(defaultModel().name) + ", " + std::string(defaultModel().description),
            .help = "the panel's model: " + names};
}

const PanelModel &model(std::string_view option, std::string_view value) {
    try {
        // runProgram catches only UsageError around parsing, so the lookup's invalid_argument has
        // to be turned into one to end as a refused command line.
        return modelNamed(value);
    } catch (const std::invalid_argument &) {
        std::string choices;
        for (const PanelModel *known : knownModels())
            choices += (choices.empty() ? "" : ", ") + std::string(known->name);
        invalid(option, value, "one of " + choices);
    }
}

std::string missingGlyphsNote(std::u32string_view missing) {
    std::string note = "the font has no glyph for ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // The longest piece is ", U+" with eight hex digits and the final zero, 13 bytes.
        char code[16];
        std::snprintf(code, sizeof code, "%sU+%04X", i == 0 ? "" : ", ", static_cast<unsigned>(missing[i]));
        note += code;
    }
    return note + (missing.size() == 1 ? ": it shows as a box" : ": they show as boxes");
}

std::string shortest(double value) {
    std::array<char, 32> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() ? std::string(digits.data(), end) : std::to_string(value);
}

std::string cannotRead(const std::filesystem::path &file, std::string_view reason) {
    return quoted(file) + ": cannot read the file: " + std::string(reason);
}

std::string cannotWrite(const std::filesystem::path &file, std::string_view reason) {
    return quoted(file) + ": cannot write the file: " + std::string(reason);
}

std::string optionLine(std::string_view option, std::string_view text) {
    const std::string margin(kTextColumn, ' ');
    std::string indented;
    for (const char c : text) indented += c == '\n' ? "\n" + margin : std::string(1, c);
    const std::string line = std::string(kIndent) + std::string(option);
    // The indent counts: an option of 26 characters makes a line of 28 and leaves one space before
    // the text, while one of 27 reaches column 29 and sends its text to the next line.
    if (line.size() >= kTextColumn) return line + "\n" + margin + indented + "\n";
    return line + std::string(kTextColumn - line.size(), ' ') + indented + "\n";
}

std::string_view version() { return EPD_VERSION; }

std::string helpLines(const OptionDoc &option) {
    // A metavar takes precedence over choices. The range is shown when least is set, so a most
    // without it does not appear.
    if (!option.metavar.empty()) {
        std::string text = option.help;
        if (!option.least.empty()) text += ", " + option.least + ".." + option.most;
        if (!option.byDefault.empty()) text += " (default: " + option.byDefault + ")";
        return optionLine(option.flag + " " + option.metavar, text);
    }
    if (option.choices.empty()) return optionLine(option.flag, option.help);
    std::string names;
    std::size_t widest = 0;
    for (const OptionDoc::Choice &choice : option.choices) {
        names += (names.empty() ? "" : "|") + choice.name;
        widest = std::max(widest, choice.name.size());
    }
    std::string lines = optionLine(option.flag + " " + names, option.help + ":");
    for (const OptionDoc::Choice &choice : option.choices) {
        // The empty option leaves the left column blank. Names are padded to the widest plus two,
        // so beside "fit" a name "a" gets four spaces and the meanings line up.
        lines += optionLine("", "  " + choice.name + std::string(widest - choice.name.size() + 2, ' ') +
                                    choice.meaning + (choice.name == option.byDefault ? " (default)" : ""));
    }
    return lines;
}

OptionDoc helpOption() { return {.flag = "--help", .help = "show this text"}; }

OptionDoc versionOption() { return {.flag = "--version", .help = "print the version"}; }

std::string usageOf(const ProgramDoc &program) {
    const std::string lead = "usage: ";
    // Later lines of a form start under its first word: for "epd-img" that is 7 + 7 + 1 = 15
    // columns.
    const std::string margin(lead.size() + program.name.size() + 1, ' ');
    std::string text;
    for (std::size_t i = 0; i < program.forms.size(); ++i) {
        text += (i == 0 ? lead : std::string(lead.size(), ' ')) + program.name;
        // An empty form is the bare program name, without a trailing space.
        if (!program.forms[i].empty()) text += " ";
        for (const char c : program.forms[i]) text += c == '\n' ? "\n" + margin : std::string(1, c);
        text += "\n";
    }
    text += program.description;
    for (const ProgramDoc::Section &section : program.sections) {
        if (!section.heading.empty()) text += section.heading + ":\n";
        for (const OptionDoc &option : section.options) text += helpLines(option);
        text += section.text;
    }
    return text;
}

std::size_t editDistance(std::string_view from, std::string_view to) {
    // Lowrance and Wagner's table, with a row and a column beyond the texts that no edit reaches,
    // and for each byte the last row of `from` that holds it.
    const std::size_t rows = from.size() + 2;
    const std::size_t columns = to.size() + 2;
    // No distance exceeds the longer text's length, so this sum plus the cost of a swap never wins
    // the minimum below.
    const std::size_t beyond = from.size() + to.size();
    std::vector<std::size_t> d(rows * columns, beyond);
    // Indices are shifted by one: at(i + 1, j + 1) is the distance between the first i bytes of
    // `from` and the first j of `to`.
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t & { return d[i * columns + j]; };
    for (std::size_t i = 0; i <= from.size(); ++i) at(i + 1, 1) = i;
    for (std::size_t j = 0; j <= to.size(); ++j) at(1, j + 1) = j;
    std::array<std::size_t, 256> lastRow{};
    for (std::size_t i = 1; i <= from.size(); ++i) {
        std::size_t lastColumn = 0;  // of the last match in this row
        for (std::size_t j = 1; j <= to.size(); ++j) {
            // k is the last earlier row whose byte equals to[j - 1], and l the last earlier column
            // whose byte equals from[i - 1]; 0 means none and leads to the unreachable border. l
            // must be read before lastColumn changes.
            const std::size_t k = lastRow[static_cast<unsigned char>(to[j - 1])];
            const std::size_t l = lastColumn;
            const std::size_t cost = from[i - 1] == to[j - 1] ? 0 : 1;
            if (cost == 0) lastColumn = j;
            // In order: keep or substitute, insert, delete, and swap with the bytes between
            // deleted or inserted. For "ca" to "abc" the last cell has k = 1 and l = 1, so the
            // swap costs 0 + 0 + 1 + 1 = 2.
            at(i + 1, j + 1) = std::min(
                {at(i, j) + cost, at(i + 1, j) + 1, at(i, j + 1) + 1, at(k, l) + (i - k - 1) + 1 + (j - l - 1)});
        }
        // Set only after the row is done, so that k stays below i and i - k - 1 cannot wrap.
        lastRow[static_cast<unsigned char>(from[i - 1])] = i;
    }
    return at(from.size() + 1, to.size() + 1);
}

std::vector<std::string> nearestOptions(const ProgramDoc &program, std::string_view option) {
    std::vector<std::string> nearest;
    // One more than any accepted distance, so the first option within its limit is taken.
    std::size_t best = kFarthestSuggestion + 1;
    for (const ProgramDoc::Section &section : program.sections) {
        for (const OptionDoc &declared : section.options) {
            const std::string &flag = declared.flag;
            if (!flag.starts_with("-")) continue;  // a line about the operands
            // Dashes are not letters: "--fit" has three and allows one edit. The min covers a flag
            // of dashes only, where the search returns npos.
            const std::size_t letters = flag.size() - std::min(flag.find_first_not_of('-'), flag.size());
            const std::size_t most = letters < kLettersForTwoEdits ? 1 : kFarthestSuggestion;
            // The distance is at least the difference in length: a long argument is never compared.
            const std::size_t apart =
                flag.size() > option.size() ? flag.size() - option.size() : option.size() - flag.size();
            if (apart > most) continue;
            const std::size_t distance = editDistance(option, flag);
            // At distance 0 the suggestion would only repeat what was typed.
            if (distance > most || distance > best || distance == 0) continue;
            // A strictly nearer option drops the earlier ones, while equal distances are collected
            // together.
            if (distance < best) nearest.clear();
            best = distance;
            nearest.push_back(flag);
        }
    }
    return nearest;
}

std::string refusal(const ProgramDoc &program, const UsageError &error) {
    std::string reason = error.what();
    // Only an UnknownOption carries a name to compare; other refusals keep their reason unchanged.
    // Two equally near options read ": did you mean --fit or --for?".
    if (const auto *unknown = dynamic_cast<const UnknownOption *>(&error)) {
        const std::vector<std::string> nearest = nearestOptions(program, unknown->option());
        for (std::size_t i = 0; i < nearest.size(); ++i)
            reason += (i == 0 ? ": did you mean " : " or ") + nearest[i] + (i + 1 == nearest.size() ? "?" : "");
    }
    return program.name + ": " + reason + "\ntry '" + program.name + " --help'\n";
}

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

bool standardOutputWritten(std::string_view program) {
    // Cleared first so that an error left by an earlier call is not reported as the reason.
    errno = 0;
    // The C++ stream is flushed before the C one, since it may pass its text on to stdout's
    // buffer.
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    const int code = errno;
    // The stream states also reveal writes that failed earlier, even when this last flush
    // succeeds; errno may then be 0, and the message gives no reason.
    if (flushed && std::cout && std::ferror(stdout) == 0) return true;
    std::cerr << program << ": writing the standard output failed"
              << (code == 0 ? std::string() : std::string(": ") + std::strerror(code)) << "\n";
    return false;
}

}  // namespace epd::cli

#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace epd::cli {

namespace {

// The column where the options' texts start in a usage text, and the indent of the options.
constexpr std::size_t kTextColumn = 29;
constexpr std::string_view kIndent = "  ";

}  // namespace

std::string_view Arguments::next() {
    const std::string_view argument = arguments_[at_++];
    const std::size_t equals = argument.find('=');
    hasJoined_ = argument.starts_with("--") && equals != std::string_view::npos;
    option_ = hasJoined_ ? argument.substr(0, equals) : argument;
    joined_ = hasJoined_ ? argument.substr(equals + 1) : std::string_view();
    return option_;
}

std::string_view Arguments::value() {
    if (std::find(valued_.begin(), valued_.end(), option_) != valued_.end()) {
        throw UsageError(std::string(option_) + " is given twice: give it once");
    }
    valued_.push_back(option_);
    if (hasJoined_) return joined_;
    if (done()) throw UsageError(std::string(option_) + " needs a value");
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
    if (option_ != "--help" && option_ != "-h") return false;
    noValue();
    return true;
}

std::vector<std::string_view> argumentsOf(int argc, char **argv) {
    return argc < 1 ? std::vector<std::string_view>() : std::vector<std::string_view>(argv + 1, argv + argc);
}

void invalid(std::string_view option, std::string_view value, std::string_view expected) {
    throw UsageError("invalid value '" + std::string(value) + "' for " + std::string(option) + ": expected " +
                     std::string(expected));
}

void unknownOption(std::string_view option) {
    // runProgram answers --version given alone; among other arguments it is a mistake, not unknown.
    if (option == "--version") throw UsageError("--version is given alone");
    throw UsageError("unknown option '" + std::string(option) + "'");
}

std::string missingGlyphsNote(std::u32string_view missing) {
    std::string note = "the font has no glyph for ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "%sU+%04X", i == 0 ? "" : ", ", static_cast<unsigned>(missing[i]));
        note += code;
    }
    return note + (missing.size() == 1 ? ": it shows as a box" : ": they show as boxes");
}

std::string cannotRead(const std::filesystem::path &file, std::string_view reason) {
    return "'" + file.string() + "': cannot read the file: " + std::string(reason);
}

std::string cannotWrite(const std::filesystem::path &file, std::string_view reason) {
    return "'" + file.string() + "': cannot write the file: " + std::string(reason);
}

std::string optionLine(std::string_view option, std::string_view text) {
    const std::string line = std::string(kIndent) + std::string(option);
    if (line.size() >= kTextColumn) return line + "\n" + std::string(kTextColumn, ' ') + std::string(text) + "\n";
    return line + std::string(kTextColumn - line.size(), ' ') + std::string(text) + "\n";
}

std::string_view version() { return EPD_VERSION; }

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

bool standardOutputWritten(std::string_view program) {
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    const int code = errno;
    if (flushed && std::cout && std::ferror(stdout) == 0) return true;
    std::cerr << program << ": writing the standard output failed"
              << (code == 0 ? std::string() : std::string(": ") + std::strerror(code)) << "\n";
    return false;
}

}  // namespace epd::cli

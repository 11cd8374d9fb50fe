// The command line of epd-img and epd-show: the conversion options both take, and the reading of
// options and their values.
#pragma once

#include "imageconv.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace epd::image {

// A command line that cannot be followed (exit status 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Walks through the arguments; an option's value follows it or is joined to it by '='.
class Arguments {
public:
    explicit Arguments(std::span<char *const> arguments) : arguments_(arguments) {}

    bool done() const { return at_ >= arguments_.size(); }
    // The next argument, without an "=value" joined to it.
    std::string_view next();
    // The value of the option just taken; UsageError when there is none.
    std::string_view value();
    // UsageError when the option just taken came with "=value".
    void noValue() const;

private:
    std::span<char *const> arguments_;
    std::size_t at_ = 0;
    std::string_view option_;
    std::string_view joined_;
    bool hasJoined_ = false;
};

// The value as one of the choices, given as "name|name|..." in the order of the enumeration's values.
template <typename Enum>
Enum choose(std::string_view option, std::string_view value, std::string_view choices);

// An integer within lo..hi.
int integer(std::string_view option, std::string_view value, int lo, int hi);

// Takes `option` (just returned by args.next()) into options if it is a conversion option.
bool takeConversionOption(std::string_view option, Arguments &args, Options &options);

// Takes an argument that no option claimed as the one picture; UsageError when it looks like an
// option or a picture is already given.
void takePicture(std::string_view argument, std::optional<std::filesystem::path> &picture);

// The conversion options' lines of a usage text.
extern const char *const kConversionHelp;

inline constexpr int kBadInput = 1;
inline constexpr int kBadUsage = 2;

// A program's main: the arguments parsed (on UsageError the reason and the usage, status 2), the
// usage printed when the command asks for help, else the command run (on any error the reason,
// status 1). Messages go to standard error after "program: ".
template <typename Parse, typename Usage, typename Run>
int runProgram(std::string_view program, std::span<char *const> arguments, Parse parse, Usage usage, Run run) {
    decltype(parse(arguments)) command;
    try {
        command = parse(arguments);
    } catch (const UsageError &error) {
        std::cerr << program << ": " << error.what() << "\n";
        usage(std::cerr);
        return kBadUsage;
    }
    if (command.help) {
        usage(std::cout);
        return 0;
    }
    try {
        run(command);
    } catch (const std::exception &error) {
        std::cerr << program << ": " << error.what() << "\n";
        return kBadInput;
    }
    return 0;
}

}  // namespace epd::image

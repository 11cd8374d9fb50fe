#include "options.h"

#include "epd2in13/text.hpp"

#include <charconv>

namespace epd::image {

std::string_view Arguments::next() {
    const std::string_view argument = arguments_[at_++];
    const std::size_t equals = argument.find('=');
    hasJoined_ = argument.starts_with("--") && equals != std::string_view::npos;
    option_ = hasJoined_ ? argument.substr(0, equals) : argument;
    joined_ = hasJoined_ ? argument.substr(equals + 1) : std::string_view();
    return option_;
}

std::string_view Arguments::value() {
    if (hasJoined_) return joined_;
    if (done()) throw UsageError(std::string(option_) + " needs a value");
    return arguments_[at_++];
}

void Arguments::noValue() const {
    if (hasJoined_) throw UsageError(std::string(option_) + " takes no value");
}

namespace {

[[noreturn]] void invalid(std::string_view option, std::string_view value, std::string_view expected) {
    throw UsageError("invalid value '" + std::string(value) + "' for " + std::string(option) + ": expected " +
                     std::string(expected));
}

}  // namespace

template <typename Enum>
Enum choose(std::string_view option, std::string_view value, std::string_view choices) {
    std::size_t start = 0;
    for (int index = 0;; ++index) {
        const std::size_t bar = choices.find('|', start);
        if (choices.substr(start, bar - start) == value) return static_cast<Enum>(index);
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    invalid(option, value, choices);
}

template Fit choose<Fit>(std::string_view, std::string_view, std::string_view);
template Dither choose<Dither>(std::string_view, std::string_view, std::string_view);
template Palette choose<Palette>(std::string_view, std::string_view, std::string_view);
template Color choose<Color>(std::string_view, std::string_view, std::string_view);
template Align choose<Align>(std::string_view, std::string_view, std::string_view);

int integer(std::string_view option, std::string_view value, int lo, int hi) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < lo || number > hi)
        invalid(option, value, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return number;
}

bool takeConversionOption(std::string_view option, Arguments &args, Options &options) {
    constexpr int kMost = 100;
    if (option == "--portrait") {
        args.noValue();
        options.orientation = Orientation::Portrait;
    } else if (option == "--fit") {
        options.fit = choose<Fit>(option, args.value(), "contain|cover|stretch");
    } else if (option == "--background") {
        options.background = choose<Color>(option, args.value(), "white|black|red");
    } else if (option == "--dither") {
        options.dither = choose<Dither>(option, args.value(), "none|floyd-steinberg|atkinson|ordered");
    } else if (option == "--palette") {
        options.palette = choose<Palette>(option, args.value(), "bwr|bw");
    } else if (option == "--contrast") {
        options.contrast = integer(option, args.value(), -kMost, kMost);
    } else if (option == "--brightness") {
        options.brightness = integer(option, args.value(), -kMost, kMost);
    } else {
        return false;
    }
    return true;
}

void takePicture(std::string_view argument, std::optional<std::filesystem::path> &picture) {
    if (argument.starts_with("-") && argument.size() > 1) throw UsageError("unknown option " + std::string(argument));
    if (picture)
        throw UsageError("one picture at a time: '" + picture->string() + "' and '" + std::string(argument) + "'");
    picture = argument;
}

const char *const kConversionHelp =
    "  --portrait                 fit into the portrait view, 122 x 250 (default: landscape, 250 x 122)\n"
    "  --fit contain|cover|stretch\n"
    "                             whole picture with margins, whole screen cut to fit, or out of\n"
    "                             proportion (default: contain)\n"
    "  --background white|black|red\n"
    "                             colour of the margins and under transparency (default: white)\n"
    "  --dither none|floyd-steinberg|atkinson|ordered\n"
    "                             (default: floyd-steinberg)\n"
    "  --palette bwr|bw           black, white and red, or black and white only (default: bwr)\n"
    "  --contrast N               -100..100 (default: 0)\n"
    "  --brightness N             -100..100 (default: 0)\n";

}  // namespace epd::image

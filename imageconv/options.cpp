/*
 * Reads the conversion options into an Options and builds their help lines. Parser and help share
 * the choice tables and kMost, so a value added to a table is accepted and listed alike. An
 * argument that takeConversionOption() declines can go on to takePicture(), which refuses whatever
 * looks like an option.
 */
#include "imageconv/options.h"

namespace epd::image {

namespace {

// The bounds of --contrast and --brightness.
constexpr int kMost = 100;

}  // namespace

// Returns false without touching args, so the caller can still try the argument as something else.
// A repeated option overwrites the earlier one: after --contrast 10 --contrast 20 the contrast is
// 20.
bool takeConversionOption(std::string_view option, cli::Arguments &args, Options &options) {
    if (option == "--portrait") {
        args.noValue();
        options.orientation = Orientation::Portrait;
    } else if (option == "--fit") {
        options.fit = cli::choose(option, args.value(), kFits);
    } else if (option == "--background") {
        options.background = cli::choose(option, args.value(), kBackgrounds);
    } else if (option == "--dither") {
        options.dither = cli::choose(option, args.value(), kDithers);
    } else if (option == "--palette") {
        options.palette = cli::choose(option, args.value(), kPalettes);
    } else if (option == "--contrast") {
        options.contrast = cli::number(option, args.value(), -kMost, kMost);
    } else if (option == "--brightness") {
        options.brightness = cli::number(option, args.value(), -kMost, kMost);
    } else {
        return false;
    }
    return true;
}

void takePicture(std::string_view argument, std::optional<std::filesystem::path> &picture) {
    // A lone "-" is one character long and passes as a picture's name, while "-x" and "--" are
    // refused.
    if (argument.starts_with("-") && argument.size() > 1) cli::unknownOption(argument);
    if (picture)
        throw cli::UsageError("one picture at a time: '" + picture->string() + "' and '" + std::string(argument) + "'");
    picture = argument;
}

std::string conversionHelp() {
    const Options defaults;
    // Reads "-100..100 (default: 0)". The 0 is written out here, not taken from defaults, so it
    // must be kept in step with Options.
    const std::string bounds = "-" + std::to_string(kMost) + ".." + std::to_string(kMost) + " (default: 0)";
    return cli::optionLine("--portrait", "fit into the portrait view, 122 x 250 (default: landscape, 250 x 122)") +
           cli::choiceLines("--fit", "how the picture meets the screen:", kFits, defaults.fit) +
           cli::choiceLines("--background", "the colour of the margins and under transparency:", kBackgrounds,
                            defaults.background) +
           cli::choiceLines("--dither", "how the picture's shades are made of the colours:", kDithers,
                            defaults.dither) +
           cli::choiceLines("--palette", "the colours the picture is made of:", kPalettes, defaults.palette) +
           cli::optionLine("--contrast N", bounds) + cli::optionLine("--brightness N", bounds);
}

}  // namespace epd::image

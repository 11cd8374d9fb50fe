#include "imageconv/options.h"

namespace epd::image {

namespace {

// The bounds of --contrast and --brightness.
constexpr int kMost = 100;

std::string gammaRange() { return "a number from 0.2 to 5"; }

}  // namespace

bool ViewChoice::take(std::string_view option, cli::Arguments &args) {
    if (option == "--rotate") {
        chosen_ = cli::choose(option, args.value(), kRotations);
    } else if (option == "--portrait") {
        args.noValue();
        chosen_ = Orientation::Portrait;
    } else if (option == "--flip") {
        args.noValue();
        flip_ = true;
    } else {
        return false;
    }
    return true;
}

std::string viewHelp() {
    return cli::choiceLines("--rotate", "the view, by degrees clockwise from landscape:", kRotations,
                            Orientation::Landscape) +
           cli::optionLine("--portrait", "the same as --rotate 90") +
           cli::optionLine("--flip", "the view chosen turned half a turn, for a panel mounted the other way up");
}

bool takeConversionOption(std::string_view option, cli::Arguments &args, Options &options, ViewChoice &view) {
    if (view.take(option, args)) {
        options.orientation = view.orientation();
    } else if (option == "--fit") {
        options.fit = cli::choose(option, args.value(), kFits);
    } else if (option == "--anchor") {
        options.anchor = cli::choose(option, args.value(), kAnchors);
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
    } else if (option == "--sharpen") {
        options.sharpen = cli::number(option, args.value(), 0, kMostSharpen);
    } else if (option == "--gamma") {
        const std::string_view value = args.value();
        const std::optional<double> gamma = cli::numberOf<double>(value);
        if (!gamma || !(*gamma >= kLeastGamma && *gamma <= kMostGamma)) cli::invalid(option, value, gammaRange());
        options.gamma = *gamma;
    } else {
        return false;
    }
    return true;
}

void takePicture(std::string_view argument, std::optional<std::filesystem::path> &picture) {
    if (argument.starts_with("-") && argument.size() > 1) cli::unknownOption(argument);
    if (picture)
        throw cli::UsageError("one picture at a time: '" + picture->string() + "' and '" + std::string(argument) + "'");
    picture = argument;
}

std::string conversionHelp() {
    const Options defaults;
    const std::string bounds = "-" + std::to_string(kMost) + ".." + std::to_string(kMost) + " (default: 0)";
    return viewHelp() + cli::choiceLines("--fit", "how the picture meets the screen:", kFits, defaults.fit) +
           cli::choiceLines("--background", "the colour of the margins and under transparency:", kBackgrounds,
                            defaults.background) +
           cli::choiceLines("--dither", "how the picture's shades are made of the colours:", kDithers,
                            defaults.dither) +
           cli::choiceLines("--palette", "the colours the picture is made of:", kPalettes, defaults.palette) +
           cli::choiceLines("--anchor",
                            "the part --fit cover keeps, or where --fit contain puts the picture:", kAnchors,
                            defaults.anchor) +
           cli::optionLine("--contrast N", bounds) + cli::optionLine("--brightness N", bounds) +
           cli::optionLine("--sharpen N", "unsharp mask, 0.." + std::to_string(kMostSharpen) +
                                              " percent, 0 off (default: " + std::to_string(kDefaultSharpen) + ")") +
           cli::optionLine("--gamma G", gammaRange() + ", the picture's tone curve: above 1 lighter (default: 1)");
}

}  // namespace epd::image

/*
 * Parses, checks, documents and writes back the options of a conversion. Parsing, the help and the
 * written command line all walk the same declarations through forEachConversionOption, so an
 * option declared there takes part in all three. Overloads on WholeOption and NumberOption handle
 * the numbers, while ViewOption has a branch of its own because several flags set the one view.
 * The caller keeps one ViewChoice for the whole command line, since the view builds up over its
 * flags.
 */
#include "imageconv/options.h"

#include <type_traits>

namespace epd::image {

namespace {

// Takes the limits and the default as text, because whole numbers and fractions are formatted
// differently.
cli::OptionDoc numberDoc(std::string_view name, std::string_view metavar, std::string least, std::string most,
                         std::string byDefault, std::string_view help) {
    return {.flag = "--" + std::string(name),
            .metavar = std::string(metavar),
            .least = std::move(least),
            .most = std::move(most),
            .byDefault = std::move(byDefault),
            .help = std::string(help)};
}

}  // namespace

// The rotation and the half turn are kept apart, so --flip counts whether it comes before or after
// --rotate. Of several rotations the last wins, and a second --flip does not undo the first.
bool ViewChoice::take(std::string_view option, cli::Arguments &args) {
    // Comes before the comparisons, so an operand spelled like an option is not taken for one.
    if (args.isOperand()) return false;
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

std::vector<cli::OptionDoc> viewOptions() {
    return {{.flag = "--rotate",
             .choices = cli::choicesOf(kRotations),
             .byDefault = std::string(cli::nameOf(Orientation::Landscape, kRotations)),
             .help = "the view, by degrees clockwise from landscape"},
            {.flag = "--portrait", .help = "the same as --rotate 90"},
            {.flag = "--flip", .help = "the view chosen turned half a turn, for a panel mounted the other way up"}};
}

std::string viewHelp() {
    std::string lines;
    for (const cli::OptionDoc &option : viewOptions()) lines += cli::helpLines(option);
    return lines;
}

std::string expected(const WholeOption &option) {
    return "a whole number from " + std::to_string(option.least) + " to " + std::to_string(option.most);
}

std::string expected(const NumberOption &option) {
    return "a number from " + cli::shortest(option.least) + " to " + cli::shortest(option.most);
}

// Both limits are allowed values. On false the options are left as they were, and the caller
// reports the text.
bool read(const WholeOption &option, std::string_view text, Options &options) {
    const std::optional<int> value = cli::numberOf<int>(text);
    if (!value || *value < option.least || *value > option.most) return false;
    options.*option.member = *value;
    return true;
}

bool read(const NumberOption &option, std::string_view text, Options &options) {
    const std::optional<double> value = cli::numberOf<double>(text);
    // NaN fails both comparisons.
    if (!value || !(*value >= option.least && *value <= option.most)) return false;
    options.*option.member = *value;
    return true;
}

std::string written(const WholeOption &option, const Options &options) {
    return std::to_string(options.*option.member);
}

std::string written(const NumberOption &option, const Options &options) {
    return cli::shortest(options.*option.member);
}

cli::OptionDoc docOf(const WholeOption &option) {
    // The default is read from a fresh Options through the same member pointer that read() writes
    // to, so the help follows the defaults in the struct.
    return numberDoc(option.name, option.metavar, std::to_string(option.least), std::to_string(option.most),
                     written(option, Options{}), option.help);
}

cli::OptionDoc docOf(const NumberOption &option) {
    return numberDoc(option.name, option.metavar, cli::shortest(option.least), cli::shortest(option.most),
                     written(option, Options{}), option.help);
}

std::vector<cli::OptionDoc> conversionOptions() {
    std::vector<cli::OptionDoc> docs;
    forEachConversionOption([&docs](const auto &option) {
        // Decided at compile time for each kind of declaration, so ViewOption needs no docOf. Its
        // one declaration adds the three entries of viewOptions().
        if constexpr (std::is_same_v<std::decay_t<decltype(option)>, ViewOption>) {
            for (cli::OptionDoc &view : viewOptions()) docs.push_back(std::move(view));
        } else {
            docs.push_back(docOf(option));
        }
    });
    return docs;
}

// True means the option was recognised and its value dealt with; false leaves it for the caller to
// try elsewhere.
bool takeConversionOption(std::string_view option, cli::Arguments &args, Options &options, ViewChoice &view) {
    if (args.isOperand()) return false;
    bool taken = false;
    forEachConversionOption([&](const auto &declared) {
        // A return leaves only this call of the lambda, not the walk, so the declarations after a
        // match are skipped one by one.
        if (taken) return;
        if constexpr (std::is_same_v<std::decay_t<decltype(declared)>, ViewOption>) {
            taken = view.take(option, args);
            // Stored anew after each view flag, from all those seen so far. A fresh ViewChoice for
            // each argument would forget an earlier --flip.
            if (taken) options.*declared.member = view.orientation();
        } else if (option.starts_with("--") && option.substr(2) == declared.name) {
            taken = true;
            const std::string_view value = args.value();
            if (!read(declared, value, options)) cli::invalid(option, value, expected(declared));
        }
    });
    return taken;
}

// A second picture is an error that names both, rather than a silent replacement of the first.
void takePicture(std::string_view argument, std::optional<std::filesystem::path> &picture) {
    if (picture)
        throw cli::UsageError("one picture at a time: " + cli::quoted(*picture) + " and " + cli::quoted(argument));
    picture = argument;
}

std::string conversionHelp() {
    std::string lines;
    for (const cli::OptionDoc &option : conversionOptions()) lines += cli::helpLines(option);
    return lines;
}

// Writes out every declared option, those at their defaults too, so the line does not depend on
// what the defaults are.
std::string commandLineOf(const Options &options) {
    std::string line;
    forEachConversionOption([&](const auto &declared) {
        line += line.empty() ? "" : " ";
        if constexpr (std::is_same_v<std::decay_t<decltype(declared)>, ViewOption>) {
            // One --rotate stands for whichever flags chose the view: --portrait comes back as
            // --rotate 90.
            line += "--rotate " + std::string(cli::nameOf(options.*declared.member, kRotations));
        } else {
            line += "--" + std::string(declared.name) + " " + written(declared, options);
        }
    });
    return line;
}

}  // namespace epd::image

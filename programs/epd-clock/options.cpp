/*
 * Turns the clock's command line into a ClockOptions, refusing arguments it does not know and
 * values out of range. A single loop takes the arguments in order: plain switches go through a
 * table of pointers into the result, while options with a value are converted and checked on the
 * spot. The simulation settings are gathered apart and joined to the result only after the loop,
 * when their combination can be judged whatever order they came in.
 */
#include "epd_clock/options.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace epd::clock {

namespace {

// Zero, negative numbers and text that is no whole number are refused. The dereference at the end
// relies on cli::invalid() not returning.
long positive(std::string_view option, std::string_view text) {
    const std::optional<long> value = cli::numberOf<long>(text);
    if (!value || *value < 1) cli::invalid(option, text, "a whole number of at least 1");
    return *value;
}

// An empty result means "max", not a failure: the simulated time source then jumps from one wait's
// end to the next.
std::optional<double> speedOf(std::string_view option, std::string_view text) {
    if (text == "max") return std::nullopt;
    const std::optional<double> value = cli::numberOf<double>(text);
    // A negated range, so that NaN, which fails both comparisons, is refused too. The message
    // spells the bounds out, so it has to change along with the constants.
    if (!value || !(*value >= kSlowestSpeed && *value <= kFastestSpeed))
        cli::invalid(option, text, "a number from 0.001 to 100000, or 'max'");
    return value;
}

}  // namespace

ClockOptions parseOptions(std::span<const std::string_view> arguments) {
    ClockOptions options;
    Simulation simulation;
    bool simulated = false;
    // Each flag, and where it is kept.
    const std::pair<std::string_view, bool *> flags[] = {{"--12h", &options.face.twelveHour},
                                                         {"--seconds", &options.face.seconds},
                                                         {"--red-colons", &options.face.redColons},
                                                         {"--red-date", &options.face.redDate},
                                                         {"--flip", &options.face.flipped}};
    cli::Arguments args(arguments);
    while (!args.done()) {
        const std::string_view option = args.next();
        // None takes an operand, and an operand after -- is no option either.
        if (args.isOperand()) args.refuse();
        const auto flag =
            std::find_if(std::begin(flags), std::end(flags), [&](const auto &entry) { return entry.first == option; });
        if (args.isHelp()) {
            options.help = true;
        } else if (flag != std::end(flags)) {
            args.noValue();
            *flag->second = true;
        } else if (option == "--model") {
            // Only the address is kept, so the model must outlive the options.
            options.face.model = &cli::model(option, args.value());
        } else if (option == "--font") {
            options.font = std::filesystem::path(args.value());
        } else if (option == "--full-every") {
            options.schedule.fullEvery = std::chrono::minutes(positive(option, args.value()));
        } else if (option == "--updates") {
            options.schedule.updates = positive(option, args.value());
        } else if (option == "--start") {
            const std::string_view text = args.value();
            simulation.start = parseLocalTime(text);
            if (!simulation.start)
                cli::invalid(option, text,
                             "an existing local time from " + std::to_string(kFirstYear) + " to " +
                                 std::to_string(kLastYear) + " as \"YYYY-MM-DD HH:MM[:SS] [ZONE]\"");
            simulated = true;
        } else if (option == "--speed") {
            simulation.speed = speedOf(option, args.value());
            simulated = true;
        } else {
            args.refuse();
        }
    }
    // Without an end it would refresh as fast as the panel goes, for ever.
    if (simulated && !simulation.speed && !options.schedule.updates) throw UsageError("--speed max wants --updates");
    // Either simulation option is enough: --speed without --start leaves the start empty, and the
    // program then begins at the current time.
    if (simulated) options.simulation = simulation;
    return options;
}

}  // namespace epd::clock

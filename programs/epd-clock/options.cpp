#include "epd_clock/options.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace epd::clock {

const std::string kUsage =
    "usage: epd-clock [options]\n"
    "  --font FILE      the digits and the date in this TrueType or OpenType font (default DejaVu Sans Bold)\n"
    "  --12h            12-hour time with an AM/PM mark\n"
    "  --seconds        HH:MM:SS, refreshed every second\n"
    "  --red-colons     the colons in red\n"
    "  --red-date       the date line in red\n"
    "  --flip           the face turned half a turn, for a panel mounted the other way up\n"
    "  --full-every N   a full refresh every N minutes (default 60), besides the one at the start and at midnight\n"
    "  --start TIME     simulated time from TIME, local: \"YYYY-MM-DD HH:MM[:SS] [ZONE]\", years " +
    std::to_string(kFirstYear) + " to " + std::to_string(kLastYear) +
    "\n"
    "  --speed N|max    simulated time N times faster (0.001 to 100000), or straight from update to update\n"
    "                   (with --updates)\n"
    "  --updates N      stop after N refreshes\n"
    "  --help           show this text\n"
    "  --version        print the version\n";

namespace {

long positive(std::string_view option, std::string_view text) {
    const std::optional<long> value = cli::numberOf<long>(text);
    if (!value || *value < 1) cli::invalid(option, text, "a whole number of at least 1");
    return *value;
}

std::optional<double> speedOf(std::string_view option, std::string_view text) {
    if (text == "max") return std::nullopt;
    const std::optional<double> value = cli::numberOf<double>(text);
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
    if (simulated) options.simulation = simulation;
    return options;
}

}  // namespace epd::clock

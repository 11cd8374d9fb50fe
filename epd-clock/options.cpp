/*
 * Turns the command line into ClockOptions in one pass from left to right, throwing UsageError at
 * the first argument that does not fit. Small helpers convert and check the numbers, and an option
 * given twice keeps its last value. The simulation settings are gathered apart and join the result
 * only when asked for. The check that involves two options waits until the pass is over, so their
 * order does not matter.
 */
#include "options.h"

#include <charconv>
#include <cmath>
#include <string>

namespace epd::clock {

const char *const kUsage =
    "usage: epd-clock [options]\n"
    "  --font FILE      the digits and the date in this TrueType or OpenType font (default DejaVu Sans Bold)\n"
    "  --12h            12-hour time with an AM/PM mark\n"
    "  --seconds        HH:MM:SS, refreshed every second\n"
    "  --red-colons     the colons in red\n"
    "  --red-date       the date line in red\n"
    "  --full-every N   a full refresh every N minutes (default 60), besides the one at the start and at midnight\n"
    "  --start TIME     simulated time from TIME, local: \"YYYY-MM-DD HH:MM[:SS] [ZONE]\"\n"
    "  --speed N|max    simulated time N times faster, or straight from update to update (with --updates)\n"
    "  --updates N      stop after N refreshes\n"
    "  --help           show this text\n";

namespace {

// The whole text as a number, or nullopt.
template <typename Number>
std::optional<Number> numberOf(std::string_view text) {
    // from_chars stops at the first character that does not fit, so the end is compared too: "60"
    // gives 60, "60m" nothing. Empty text, a leading space or plus sign, and a value out of
    // Number's range give nothing either.
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

long positive(std::string_view option, std::string_view text) {
    const std::optional<long> value = numberOf<long>(text);
    if (!value || *value < 1) {
        throw UsageError(std::string(option) + " wants a whole number of at least 1, not '" + std::string(text) + "'");
    }
    return *value;
}

// Here nullopt is a valid answer, "max", unlike in numberOf(); bad text throws instead.
std::optional<double> speedOf(std::string_view text) {
    if (text == "max") return std::nullopt;
    const std::optional<double> value = numberOf<double>(text);
    // from_chars reads "inf" and "nan" as doubles, hence the test for a finite value.
    if (!value || !std::isfinite(*value) || *value <= 0) {
        throw UsageError("--speed wants a number above 0 or 'max', not '" + std::string(text) + "'");
    }
    return value;
}

}  // namespace

ClockOptions parseOptions(std::span<const std::string_view> args) {
    ClockOptions options;
    Simulation simulation;
    // A flag of its own, because "--speed 1" leaves the simulation equal to its default and yet
    // asks for one.
    bool simulated = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view option = args[i];
        // Moves i on to the value, so the loop's own step then skips it. The value is taken
        // whatever it looks like: "--font --12h" names a font file "--12h".
        const auto value = [&]() {
            if (i + 1 == args.size()) throw UsageError(std::string(option) + " wants a value");
            return args[++i];
        };
        if (option == "--help") {
            options.help = true;
        } else if (option == "--font") {
            options.font = std::filesystem::path(value());
        } else if (option == "--12h") {
            options.face.twelveHour = true;
        } else if (option == "--seconds") {
            options.face.seconds = true;
        } else if (option == "--red-colons") {
            options.face.redColons = true;
        } else if (option == "--red-date") {
            options.face.redDate = true;
        } else if (option == "--full-every") {
            options.schedule.fullEvery = std::chrono::minutes(positive(option, value()));
        } else if (option == "--updates") {
            options.schedule.updates = positive(option, value());
        } else if (option == "--start") {
            // Kept for the message, as a second value() would take the next argument.
            const std::string_view text = value();
            simulation.start = parseLocalTime(text);
            if (!simulation.start) {
                throw UsageError("--start wants an existing local time as \"YYYY-MM-DD HH:MM[:SS] [ZONE]\", not '" +
                                 std::string(text) + "'");
            }
            simulated = true;
        } else if (option == "--speed") {
            simulation.speed = speedOf(value());
            simulated = true;
        } else {
            throw UsageError("unknown option '" + std::string(option) + "'");
        }
    }
    // Without an end it would refresh as fast as the panel goes, for ever.
    if (simulated && !simulation.speed && !options.schedule.updates) throw UsageError("--speed max wants --updates");
    if (simulated) options.simulation = simulation;
    return options;
}

}  // namespace epd::clock

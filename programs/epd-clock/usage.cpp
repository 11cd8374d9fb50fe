/*
 * Describes the clock's command line as data, from which its usage text is made; main() hands the
 * result to runProgram() beside the parser. Limits and defaults are taken from the constants and
 * the Schedule that the clock itself uses, so those figures follow a change there.
 */
#include "cli/usages.h"
#include "epd_clock/clock_loop.h"
#include "epd_clock/local_time.h"
#include "epd_clock/options.h"

#include <string>

namespace epd::usage {

// The options are listed here independently of parseOptions(), so adding, renaming or removing one
// means changing both. An entry without a metavar is a switch that takes no value.
cli::ProgramDoc clock() {
    using namespace epd::clock;
    // The fastest speed is cast to long because std::to_string() gives a double six decimals, as
    // in 5.000000; the cast would drop a fraction, so that limit should stay whole. The slowest is
    // below one and goes through cli::shortest() instead.
    return {.name = "epd-clock",
            .summary = "a clock on the panel",
            .forms = {"[options]"},
            .sections = {
                {.options = {
                     {.flag = "--font",
                      .metavar = "FILE",
                      .byDefault = "DejaVu Sans Bold",
                      .help = "the digits and the date in this TrueType or OpenType\nfont"},
                     {.flag = "--12h", .help = "12-hour time with an AM/PM mark"},
                     {.flag = "--seconds", .help = "HH:MM:SS, refreshed every second"},
                     {.flag = "--red-colons", .help = "the colons in red"},
                     {.flag = "--red-date", .help = "the date line in red"},
                     {.flag = "--flip", .help = "the face turned half a turn, for a panel mounted the other way up"},
                     {.flag = "--full-every",
                      .metavar = "N",
                      .byDefault = std::to_string(Schedule{}.fullEvery.count()),
                      .help = "a full refresh every N minutes, besides the one at the start and at\nmidnight"},
                     {.flag = "--start",
                      .metavar = "TIME",
                      .help = "simulated time from TIME, local: \"YYYY-MM-DD HH:MM[:SS] [ZONE]\",\nyears " +
                              std::to_string(kFirstYear) + " to " + std::to_string(kLastYear)},
                     {.flag = "--speed",
                      .metavar = "N|max",
                      .help = "simulated time N times faster (" + cli::shortest(kSlowestSpeed) + " to " +
                              std::to_string(static_cast<long>(kFastestSpeed)) +
                              "), or straight\nfrom update to update (with --updates)"},
                     {.flag = "--updates", .metavar = "N", .help = "stop after N refreshes"},
                     cli::modelOption(),
                     cli::helpOption(),
                     cli::versionOption()}}}};
}

}  // namespace epd::usage

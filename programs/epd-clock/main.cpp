// epd-clock: the current local time on the panel, refreshed on every minute; see README.
#include "epd_clock/clock_face.h"
#include "epd_clock/clock_loop.h"
#include "epd_clock/local_time.h"
#include "epd_clock/options.h"
#include "epd_clock/time_source.h"

#include "cli/usages.h"

#include <epd2in13/panel.hpp>
#include <epd2in13/text.hpp>

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace epd::clock;

std::unique_ptr<TimeSource> timeSource(StopSignals &signals, const std::optional<Simulation> &simulation) {
    if (!simulation) return std::make_unique<SystemTimeSource>(signals);
    const TimePoint start = simulation->start ? TimePoint(*simulation->start) : std::chrono::system_clock::now();
    return std::make_unique<SimulatedTimeSource>(signals, start, simulation->speed);
}

// A stop signal taken while the face is made: the clock ends before the panel is woken.
struct StoppedInSetUp : std::exception {};

void run(const ClockOptions &options, StopSignals &signals) {
    // Between the steps of the set-up and before each size its layout tries, so that a stop need
    // not wait for a slow font.
    const auto checkpoint = [&signals] {
        if (signals.taken()) throw StoppedInSetUp();
    };
    if (const std::optional<std::string> zone = unknownZone())
        std::cerr << "epd-clock: TZ '" << *zone << "' names no time zone known here: the clock shows UTC\n";
    constexpr int kAnySize = 16;
    const auto warn = [](const std::string &message) { std::cerr << "epd-clock: " << message << "\n"; };
    try {
        const epd::Font font = options.font ? epd::Font::named(*options.font, kAnySize, warn)
                                            : epd::Font::dejaVu(kAnySize, "DejaVuSans-Bold.ttf");
        checkpoint();
        const ClockFace face(font, options.face, checkpoint);
        checkpoint();
        const std::u32string missing = epd::missingGlyphs(face.characters(), font);
        if (!missing.empty()) warn(epd::cli::missingGlyphsNote(missing));
        checkpoint();
        const std::unique_ptr<TimeSource> time = timeSource(signals, options.simulation);
        // In simulated time the emulated panel keeps it too, so that a simulated day passes without
        // the refreshes' real waits.
        epd::Panel panel(
            epd::PanelOptions{.simulatedTime = options.simulation.has_value(), .model = options.face.model});
        ClockLoop(face, panel, *time, options.schedule).run();
    } catch (const StoppedInSetUp &) {
        // Stopped as in the loop, with status 0; the panel was never woken.
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Before anything else, so that a stop signal at any moment waits for the loop, and the refresh
    // in progress.
    StopSignals signals(kStopSignals);
    epd::cli::ignoreBrokenPipes();
    return epd::cli::runProgram(epd::usage::clock(), argc, argv, parseOptions,
                                [&signals](const ClockOptions &options) { run(options, signals); });
}

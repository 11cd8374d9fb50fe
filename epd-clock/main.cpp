// epd-clock: the current local time on the panel, refreshed on every minute; see README.
#include "clock_face.h"
#include "clock_loop.h"
#include "options.h"
#include "time_source.h"

#include <epd2in13/panel.hpp>
#include <epd2in13/text.hpp>

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace epd::clock;

// Without a simulation the time comes from the system clock. With one, a missing start means the
// moment of this call, and an empty speed is handed on as it is, standing for "max".
std::unique_ptr<TimeSource> timeSource(StopSignals &signals, const std::optional<Simulation> &simulation) {
    if (!simulation) return std::make_unique<SystemTimeSource>(signals);
    const TimePoint start = simulation->start ? TimePoint(*simulation->start) : std::chrono::system_clock::now();
    return std::make_unique<SimulatedTimeSource>(signals, start, simulation->speed);
}

void run(const ClockOptions &options) {
    // Before anything else, so that a signal at any moment waits for the refresh in progress.
    StopSignals signals;
    constexpr int kAnySize = 16;
    const auto warn = [](const std::string &message) { std::cerr << "epd-clock: " << message << "\n"; };
    const epd::Font font = options.font ? epd::Font::open(*options.font, kAnySize, warn)
                                        : epd::Font::dejaVu(kAnySize, "DejaVuSans-Bold.ttf");
    const ClockFace face(font, options.face);
    // Locals go in reverse order of declaration, so the panel is destroyed before the time source,
    // and the signals last of all, also when an exception leaves run().
    const std::unique_ptr<TimeSource> time = timeSource(signals, options.simulation);
    epd::Panel panel;
    ClockLoop(face, panel, *time, options.schedule).run();
}

}  // namespace

int main(int argc, char **argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    ClockOptions options;
    try {
        options = parseOptions(args);
    } catch (const UsageError &error) {
        std::cerr << "epd-clock: " << error.what() << "\n" << kUsage;
        return 2;
    }
    // Looked at only after the whole line has parsed: a wrong argument beside --help still ends
    // with status 2.
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    // Catching here makes sure that run()'s locals are destroyed, since an uncaught exception may
    // end the program without unwinding. Status 1 marks a failed run, 2 a wrong command line.
    try {
        run(options);
        return 0;
    } catch (const std::exception &error) {
        std::cerr << "epd-clock: " << error.what() << "\n";
        return 1;
    }
}

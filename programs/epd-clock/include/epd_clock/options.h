// The command line of epd-clock.
#pragma once

#include "epd_clock/clock_face.h"
#include "epd_clock/clock_loop.h"

#include "cli/options.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace epd::clock {

// The speeds simulated time may run at: below, a minute waits for weeks and the timer's offsets
// leave its range; above, one refresh of about a second passes more than a day of it.
inline constexpr double kSlowestSpeed = 0.001;
inline constexpr double kFastestSpeed = 100000;

using cli::UsageError;

struct Simulation {
    std::optional<std::chrono::sys_seconds> start{};  // nullopt: from the current time
    std::optional<double> speed = 1.0;                // nullopt: straight from update to update
    bool operator==(const Simulation &) const = default;
};

struct ClockOptions {
    bool help = false;
    std::optional<std::filesystem::path> font{};  // nullopt: DejaVu Sans Bold
    FaceStyle face{};
    Schedule schedule{};
    std::optional<Simulation> simulation{};  // nullopt: the system clock
    bool operator==(const ClockOptions &) const = default;
};

// The arguments after the program's name. Throws UsageError.
ClockOptions parseOptions(std::span<const std::string_view> arguments);

}  // namespace epd::clock

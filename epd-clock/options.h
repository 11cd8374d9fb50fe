// The command line of epd-clock.
#pragma once

#include "clock_face.h"
#include "clock_loop.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace epd::clock {

extern const char *const kUsage;

// A command line that cannot be run: what() says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
ClockOptions parseOptions(std::span<const std::string_view> args);

}  // namespace epd::clock

// The clock's schedule: a full refresh at the start, then on every minute (or second) of the time
// source, aligned to it, a partial refresh of the cells that changed; full refreshes again at
// midnight and every so many minutes. A step of the clock, or of local time (summer time), redraws
// the whole time.
#pragma once

#include "epd_clock/clock_face.h"
#include "epd_clock/time_source.h"

#include <epd2in13/panel.hpp>

#include <chrono>
#include <optional>

namespace epd::clock {

struct Schedule {
    std::chrono::minutes fullEvery{60};
    std::optional<long> updates{};  // stop after this many refreshes
    bool operator==(const Schedule &) const = default;
};

class ClockLoop {
public:
    // All three must outlive the loop.
    ClockLoop(const ClockFace &face, Panel &panel, TimeSource &time, Schedule schedule);

    // Until a stop signal, or the last of the updates; then the panel sleeps. The refresh in
    // progress is always finished. Returns the number of refreshes.
    long run();

private:
    std::chrono::sys_seconds shownAt(TimePoint time) const;
    void showFull(std::chrono::sys_seconds instant);
    // Whether a refresh was needed.
    bool update(std::chrono::sys_seconds instant, bool whole);

    const ClockFace &face_;
    Panel &panel_;
    TimeSource &time_;
    Schedule schedule_;
    std::chrono::seconds step_;
    std::chrono::sys_seconds shownInstant_;
    LocalTime shown_;
    std::chrono::sys_seconds lastFull_;
};

}  // namespace epd::clock

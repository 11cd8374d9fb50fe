#include "epd_clock/clock_loop.h"

#include <algorithm>

namespace epd::clock {

ClockLoop::ClockLoop(const ClockFace &face, Panel &panel, TimeSource &time, Schedule schedule)
    : face_(face), panel_(panel), time_(time), schedule_(schedule),
      step_(face.style().seconds ? std::chrono::seconds(1) : std::chrono::minutes(1)) {}

long ClockLoop::run() {
    showFull(shownAt(time_.now()));
    long refreshes = 1;
    while (!schedule_.updates || refreshes < *schedule_.updates) {
        // The boundary after the time shown, at once when a long refresh has passed it, or after the
        // clock's own time when it went back; from the clock each time, so that nothing adds up to drift.
        const std::chrono::sys_seconds next = std::min(shownInstant_, shownAt(time_.now())) + step_;
        const Wake wake = time_.waitUntil(next);
        if (wake == Wake::Stop) break;
        // Simulated time may read a hair before the time waited for.
        const std::chrono::sys_seconds now = shownAt(time_.now());
        if (update(wake == Wake::Reached ? std::max(now, next) : now, wake == Wake::ClockSet)) ++refreshes;
    }
    panel_.sleep();
    return refreshes;
}

std::chrono::sys_seconds ClockLoop::shownAt(TimePoint time) const {
    // Floored in local time: a zone's offset may have seconds (local mean times do), and then its
    // minutes do not begin with those of UTC.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch());
    const std::chrono::seconds offset(localTime(std::chrono::sys_seconds(seconds)).utcOffset);
    const std::chrono::seconds local = seconds + offset;
    std::chrono::seconds into = local % step_;
    if (into < std::chrono::seconds(0)) into += step_;  // before 1970
    return std::chrono::sys_seconds(local - into - offset);
}

void ClockLoop::showFull(std::chrono::sys_seconds instant) {
    shown_ = localTime(instant);
    shownInstant_ = instant;
    lastFull_ = instant;
    panel_.show(face_.render(shown_), Refresh::Full);
}

bool ClockLoop::update(std::chrono::sys_seconds instant, bool whole) {
    const LocalTime next = localTime(instant);
    const auto minutes = [](std::chrono::sys_seconds at) { return std::chrono::floor<std::chrono::minutes>(at); };
    if (!next.sameDay(shown_) || instant < lastFull_ || minutes(instant) - minutes(lastFull_) >= schedule_.fullEvery) {
        showFull(instant);
        return true;
    }
    // Summer time moves local time by an hour without a step of the clock.
    whole = whole || next.utcOffset != shown_.utcOffset || instant < shownInstant_;
    const Rect area = whole ? face_.timeArea() : face_.changedArea(shown_, next);
    shown_ = next;
    shownInstant_ = instant;
    if (area.empty()) return false;
    panel_.showPartial(face_.render(next), area);
    return true;
}

}  // namespace epd::clock

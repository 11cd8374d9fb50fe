/*
 * Lets the clock sleep until a given moment, in real or simulated time, while a stop signal can
 * still end the sleep. Both sources share one timer that polls its own descriptor together with
 * the signals' one. The real source arms it with the wall-clock time itself; the simulated one
 * first converts simulated time to real time, or at unlimited speed skips the timer and moves its
 * own time forward.
 */
#include "epd_clock/time_source.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace epd::clock {
namespace {

// Reads errno, so no other call may come between the failure and this one; passing -1 reports a
// failure already detected.
int checked(int result, const char *what) {
    if (result < 0) throw std::system_error(errno, std::generic_category(), what);
    return result;
}

}  // namespace

FileDescriptor::FileDescriptor(int fd) : fd_(fd) {}

FileDescriptor::~FileDescriptor() { ::close(fd_); }

Timer::Timer(clockid_t clock) : fd_(checked(timerfd_create(clock, TFD_NONBLOCK | TFD_CLOEXEC), "timerfd_create")) {}

// Splits the time as itimerspec wants it: 1.25 s becomes tv_sec 1 and tv_nsec 250000000.
void Timer::setAt(std::chrono::nanoseconds sinceEpoch, int flags) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    itimerspec setting{};
    setting.it_value.tv_sec = static_cast<time_t>(seconds.count());
    setting.it_value.tv_nsec = static_cast<long>((sinceEpoch - seconds).count());
    // A zero value would disarm the timer instead of expiring at once.
    if (setting.it_value.tv_sec <= 0 && setting.it_value.tv_nsec <= 0) setting.it_value = {0, 1};
    checked(timerfd_settime(fd_.get(), TFD_TIMER_ABSTIME | flags, &setting, nullptr), "timerfd_settime");
}

Wake Timer::wait(StopSignals &signals) {
    for (;;) {
        std::array<pollfd, 2> fds{{{signals.fd(), POLLIN, 0}, {fd_.get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            checked(-1, "poll");
        }
        // Looked at before the timer, so that a stop wins when both are ready.
        if ((fds[0].revents & POLLIN) != 0 && signals.taken()) return Wake::Stop;
        if ((fds[1].revents & POLLIN) == 0) continue;
        uint64_t expirations = 0;
        if (::read(fd_.get(), &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations)) {
            return Wake::Reached;
        }
        // The wall clock was set while the timer was armed with TFD_TIMER_CANCEL_ON_SET, so the
        // caller must work out its target anew.
        if (errno == ECANCELED) return Wake::ClockSet;
        // Nothing to read yet, or an interrupted read: poll again.
        if (errno != EAGAIN && errno != EINTR) checked(-1, "read of the timer");
    }
}

SystemTimeSource::SystemTimeSource(StopSignals &signals) : signals_(signals), timer_(CLOCK_REALTIME) {}

Wake SystemTimeSource::waitUntil(TimePoint when) {
    timer_.setAt(when.time_since_epoch(), TFD_TIMER_CANCEL_ON_SET);
    return timer_.wait(signals_);
}

SimulatedTimeSource::SimulatedTimeSource(StopSignals &signals, TimePoint start, std::optional<double> speed)
    : signals_(signals), start_(start), speed_(speed), realStart_(std::chrono::steady_clock::now()), current_(start),
      timer_(CLOCK_MONOTONIC) {}

TimePoint SimulatedTimeSource::now() {
    if (!speed_) return current_;
    const std::chrono::duration<double> real = std::chrono::steady_clock::now() - realStart_;
    return start_ + std::chrono::duration_cast<TimePoint::duration>(real * *speed_);
}

// The inverse of now(): at speed 60, a target 120 s after the start falls 2 s after realStart_.
// Counting from the start each time keeps rounding from adding up.
Wake SimulatedTimeSource::waitUntil(TimePoint when) {
    if (!speed_) {
        // No poll happens at unlimited speed, so this is where a stop is noticed.
        if (signals_.taken()) return Wake::Stop;
        // A target already past leaves the time where it is, so it never runs backwards.
        current_ = std::max(current_, when);
        return Wake::Reached;
    }
    const std::chrono::duration<double> simulated = when - start_;
    const auto real = realStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(simulated / *speed_);
    // steady_clock counts CLOCK_MONOTONIC, the timer's clock.
    timer_.setAt(real.time_since_epoch());
    return timer_.wait(signals_);
}

}  // namespace epd::clock

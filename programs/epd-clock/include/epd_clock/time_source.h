// Where the clock's time comes from, and how it waits for the next moment to show: the system clock
// (woken also when the clock is set), or simulated time from a given start at a given speed.
// Both are woken by the stop signals, which are taken as a request to stop.
#pragma once

#include <epd2in13/stop.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

namespace epd::clock {

using TimePoint = std::chrono::system_clock::time_point;

// A file descriptor, closed with its owner.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd);
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The signals that ask the clock to stop: Ctrl-C and Ctrl-\ (quit), a service manager's stop, a closed
// terminal, and SIGUSR1, which would otherwise end the program with the panel awake. Blocked and
// taken from a descriptor, so that they never cut a refresh short.
inline constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1};
using StopSignals = epd::StopSignals;

enum class Wake : uint8_t {
    Reached,   // the time waited for has come
    ClockSet,  // the clock was set: what is shown may be wrong by any amount
    Stop,      // a stop signal
};

class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual TimePoint now() = 0;
    virtual Wake waitUntil(TimePoint when) = 0;
};

// A timerfd set to absolute times of one clock.
class Timer {
public:
    explicit Timer(clockid_t clock);
    void setAt(std::chrono::nanoseconds sinceEpoch, int flags = 0);
    // Until the timer expires or a stop signal comes.
    Wake wait(StopSignals &signals);

private:
    FileDescriptor fd_;
};

// The system clock; a step of it (NTP at boot, a hand setting) ends the wait at once.
class SystemTimeSource final : public TimeSource {
public:
    explicit SystemTimeSource(StopSignals &signals);
    TimePoint now() override { return std::chrono::system_clock::now(); }
    Wake waitUntil(TimePoint when) override;

private:
    StopSignals &signals_;
    Timer timer_;
};

// Time from `start`, running `speed` times faster than the real one; without a speed it jumps
// straight to each time waited for.
class SimulatedTimeSource final : public TimeSource {
public:
    SimulatedTimeSource(StopSignals &signals, TimePoint start, std::optional<double> speed);
    TimePoint now() override;
    Wake waitUntil(TimePoint when) override;

private:
    StopSignals &signals_;
    TimePoint start_;
    std::optional<double> speed_;
    std::chrono::steady_clock::time_point realStart_;
    TimePoint current_;
    Timer timer_;
};

}  // namespace epd::clock

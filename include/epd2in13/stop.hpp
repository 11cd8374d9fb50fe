// Stopping cleanly on SIGINT (Ctrl-C) and SIGTERM (a service manager's stop). The library never
// touches signals by itself; a program opts in by making a StopSignals, first thing in main and
// before any other thread (threads inherit the blocked signals):
//
//     epd::StopSignals stop;
//     epd::Panel panel;
//     panel.show(canvas);                         // a signal now waits for the refresh to finish
//     if (stop.taken()) return stop.exitStatus(); // the Panel sleeps and leaves the lines idle
//
// A program built on the show's procedural driver (EPD_* functions) makes a DriverStop as well: the
// driver then stops by itself at its next byte, at the end of a busy wait or in a pause.
#pragma once

#include <signal.h>

#include <span>

namespace epd {

// While alive, SIGINT and SIGTERM are blocked in this thread and wait on a signal descriptor
// instead, so that they never cut a byte or a refresh short.
class StopSignals {
public:
    StopSignals();
    // Other signals to take as a request to stop, such as SIGHUP for a program that outlives its terminal.
    explicit StopSignals(std::span<const int> signals);
    // Those that came and were not taken are dropped, then the earlier signal mask is restored.
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Readable while a signal waits to be taken, for poll().
    int fd() const { return fd_; }
    // Whether one came since the last call, without waiting.
    bool taken();
    // The signal last taken; 0 before any.
    int last() const { return last_; }
    // The status a program stopped by that signal exits with, as a shell reports one the signal
    // ended: 130 for SIGINT, 143 for SIGTERM; 0 before any.
    int exitStatus() const { return last_ != 0 ? 128 + last_ : 0; }

private:
    sigset_t previous_;
    int fd_;
    int last_ = 0;
};

// While alive, the show's driver checks the signals before each byte, once each busy wait has
// ended and in its pauses. When one has come it puts the panel into deep sleep if a set-up woke it,
// leaves the lines idle (chip select high, reset released, command level) and exits with the
// signal's exitStatus(). One at a time.
class DriverStop {
public:
    explicit DriverStop(StopSignals &signals);
    ~DriverStop();
    DriverStop(const DriverStop &) = delete;
    DriverStop &operator=(const DriverStop &) = delete;
};

}  // namespace epd

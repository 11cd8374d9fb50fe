// Where the show's controller sequences let a program stop: before each byte, once a busy wait has ended (so
// that a refresh in progress finishes), and in its pauses, but never inside a reset pulse. A program
// opts in by giving a probe, which epd::StopSignals does while it lives; without one the driver never
// stops by itself.
//
// On a stop request the driver puts the panel into deep sleep if it is awake (reset, or any command
// other than deep sleep sent, since the last one), leaves the lines idle (chip select high, reset
// released, command level) and exits with 128 plus the signal's number, as a shell reports a program
// the signal ended. A stop asked for during a busy wait waits for the busy line to fall, but no longer
// than EPD_LONGEST_BUSY: then it says so, resets the panel, puts it to sleep if it answers, and exits.
#pragma once

#include <cstdint>

namespace epd::stop_point {

// The signal asking the program to stop, or 0; taken from wherever the program collects them.
using Probe = int (*)();

// nullptr withdraws the probe.
void watch(Probe probe);

// Called by the byte framing before it sends a byte at the given data/command level.
void beforeByte(uint8_t byte, int dcLevel);

// Called where the show may stop between bytes: after a busy wait, in a pause.
void check();

// Called by the endless busy wait each time it read the line high: a stop asked for is noted, and
// taken here once the longest refresh has passed since.
void whileBusy();

// Called once a reset pulse is over: the controller is awake and starting.
void afterReset();

// While alive, no stop is taken; one asked for meanwhile waits for the next place that may stop.
class Held {
public:
    Held();
    ~Held();
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

// Chip select high, reset released, command level: how the panel's lines are left, whatever ends.
void leaveLinesIdle();

}  // namespace epd::stop_point

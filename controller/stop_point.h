// Where the show's controller sequences let a program stop: before each byte, once a busy wait has ended (so
// that a refresh in progress finishes), and in its pauses. A program opts in by giving a probe,
// which epd::StopSignals does while it lives; without one the driver never stops by itself.
//
// On a stop request the driver puts the panel into deep sleep if it is awake (any command other
// than deep sleep sent since the last one), leaves the lines idle (chip select high, reset released,
// command level) and exits with 128 plus the signal's number, as a shell reports a program the
// signal ended.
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

// Chip select high, reset released, command level: how the panel's lines are left, whatever ends.
void leaveLinesIdle();

}  // namespace epd::stop_point

// Where the show's controller sequences let a program stop: before each byte, once a busy wait has ended (so
// that a refresh in progress finishes), and in its pauses, but never inside a reset pulse. A program
// opts in by giving a probe, which epd::StopSignals does while it lives; without one the driver never
// stops by itself.
//
// On a stop request the driver puts the panel whose controller takes it into deep sleep if it is
// awake (reset, or any command other than deep sleep sent, since the last one), leaves its lines idle
// (chip select high, reset released, command level) and exits with 128 plus the signal's number, as
// a shell reports a program the signal ended. A stop asked for during a busy wait waits for the busy
// line to fall, but no longer than the model's longest busy time: then it says so, resets the panel,
// puts it to sleep if it answers, and exits.
#pragma once

#include <cstdint>

namespace epd {

class Controller;

namespace stop_point {

// The signal asking the program to stop, or 0; taken from wherever the program collects them.
using Probe = int (*)();

// nullptr withdraws the probe.
void watch(Probe probe);

// What a stop must know of one panel, kept by its controller.
struct PanelState {
    bool awake = false;
    bool starting = false;      // reset, and no command since: the controller may still be busy starting
    bool sleepCommand = false;  // the last command was deep sleep; its data byte puts the panel to sleep
};

// Called by the byte framing before it sends a byte at the given data/command level.
void beforeByte(Controller &controller, PanelState &state, uint8_t byte, int dcLevel);

// Called where the show may stop between bytes: after a busy wait, in a pause.
void check(Controller &controller, const PanelState &state);

// Called by the endless busy wait each time it read the line high: a stop asked for is noted, and
// taken here once the longest refresh has passed since.
void whileBusy(Controller &controller, const PanelState &state);

// Called once a reset pulse is over: the controller is awake and starting.
void afterReset(PanelState &state);

// While alive, no stop is taken; one asked for meanwhile waits for the next place that may stop.
class Held {
public:
    Held();
    ~Held();
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

}  // namespace stop_point
}  // namespace epd

// The host link: stands in for the GPIO library on machines without a panel. It answers the link's
// operations itself, writes every call to an optional trace, and hands the line levels and SPI
// bytes to a PanelSide (panel_side.h), which plays the panel (the emulator, a test double, or by
// default the link's own: nothing at all for the trace link, whose busy line reads 0 as if pulled
// down, and the emulated panel for the emulated link). Both links share the one configuration below.
//
// Trace format, one line per call in call order, named after the GPIO library's calls, decimal
// numbers, bytes as two lowercase hex digits:
//   wiringPiSetup -> 0
//   pinMode 10 1
//   pullUpDnControl 5 1
//   wiringPiSPISetup 0 8000000 -> 0
//   digitalWrite 10 1
//   digitalRead 5 -> 0
//   wiringPiSPIDataRW 0 12 -> 1
//   delay 10
#pragma once

#include "epd2in13/link.hpp"
#include "panel_side.h"

#include <ostream>

namespace epd::host {

struct LinkConfig {
    int setupResult = 0;            // returned by wiringPiSetup; negative means the library failed to start
    int spiSetupResult = 0;         // returned by wiringPiSPISetup; negative means no SPI device
    std::ostream *trace = nullptr;  // where the trace goes, if anywhere
    PanelSide *panel = nullptr;     // who answers the lines; nullptr: the provider's default panel
};

// Replaces the provider's configuration, and ends the host links' simulated time (the panel that
// kept it may be gone). The objects it points to must outlive the calls that use them.
void configure(const LinkConfig &config);

// Restores the defaults (no trace, the default panel, both set-ups succeed, no set-up error, real time).
void reset();

// The host link with the idle panel as its default ("trace"), and with the emulated panel ("emulated").
Link &traceLink();
Link &emulatedLink();

}  // namespace epd::host

#include "demo.h"

#include <epd2in13/stop.hpp>

// SIGINT and SIGTERM stop the show at its next byte, busy wait's end or pause, with an awake panel
// put to sleep and the lines idle; the status is then 130 or 143.
int main(void) {
    epd::StopSignals signals;
    const epd::DriverStop stop(signals);
    return Demo_Run();
}

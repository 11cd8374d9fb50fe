// With the real wiringPi library the seven link operations are the library's own; the driver's
// pause needs no observer on the panel.
#include "epd_link.h"

#include <cstdlib>

namespace {

// wiringPi ends the process itself when its set-up fails, unless WIRINGPI_CODES is set; then it
// returns -1 and the show can report the failure and exit with status 1. Set before main runs,
// and only where the user has not set it already.
[[maybe_unused]] const bool g_returnCodes = setenv("WIRINGPI_CODES", "1", 0) == 0;

}  // namespace

void EPD_Link_Observe_Delay(uint32_t /*count*/) {}

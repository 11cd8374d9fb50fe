// With the real wiringPi library the seven link operations are the library's own; the driver's
// pause needs no observer on the panel.
#include "epd_link.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// wiringPi ends the process itself when its set-up fails, unless WIRINGPI_CODES is set; then it
// returns -1 and the show can report the failure and exit with status 1. Set before main runs,
// and only where the user has not set it already.
[[maybe_unused]] const bool g_returnCodes = setenv("WIRINGPI_CODES", "1", 0) == 0;

}  // namespace

void EPD_Link_Observe_Delay(uint32_t /*count*/) {}

// The library keeps its reasons to itself; what it leaves behind is errno, which is why this must
// be read straight after the failed call.
const char *EPD_Link_Error(void) {
    static std::string message;
    const int error = errno;
    message = "the wiringPi library could not start";
    if (error != 0) message += std::string(": ") + std::strerror(error);
    return message.c_str();
}

// With the real wiringPi library the seven link operations are the library's own; the driver's
// pause needs no observer on the panel.
#include "epd_link.h"

void EPD_Link_Observe_Delay(uint32_t /*count*/) {}

// The linux link's one epd::Link, and the entry points beside its GPIO-library ones that it
// forwards to (all defined in linux_link.cpp).
#pragma once

#include "epd2in13/link.hpp"

#include <cstdint>

namespace epd::linux_link {

Link &link();

// Before each of the driver's counted pauses: sends what is queued.
void observeDelay(uint32_t count);
// Sends what is queued and releases the lines and the SPI device.
void shutDown(void);

}  // namespace epd::linux_link

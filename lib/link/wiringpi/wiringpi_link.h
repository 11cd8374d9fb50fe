// The wiringPi link's one epd::Link.
#pragma once

#include "epd2in13/link.hpp"

namespace epd::wiringpi {

Link &link();

}  // namespace epd::wiringpi

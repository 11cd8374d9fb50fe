// The linux link's one epd::Link.
#pragma once

#include "epd2in13/link.hpp"

namespace epd::linux_link {

Link &link();

}  // namespace epd::linux_link

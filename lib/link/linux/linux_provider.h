// The linux link's one epd::Link (defined beside its entry points in linux_link.cpp).
#pragma once

#include "epd2in13/link.hpp"

namespace epd::linux_link {

Link &link();

}  // namespace epd::linux_link

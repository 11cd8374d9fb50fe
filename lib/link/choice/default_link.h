// The build's default link, the one taken when EPD_LINK is not set. Each program links exactly one
// definition: the package's (the hardware link on a build for a Pi, the emulated panel elsewhere),
// the emulated panel's (epd2in13::sim) or the trace link's (the tests).
#pragma once

#include <string_view>

namespace epd {

std::string_view builtDefaultLinkName();

}  // namespace epd

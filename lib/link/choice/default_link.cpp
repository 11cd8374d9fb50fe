// One default, named by EPD_DEFAULT_LINK when this file is compiled.
#include "default_link.h"

namespace epd {

std::string_view builtDefaultLinkName() { return EPD_DEFAULT_LINK; }

}  // namespace epd

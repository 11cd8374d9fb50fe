// The one place that knows which link a Panel drives: the emulated panel when asked for, the real
// link when asked for, and otherwise EPD_LINK's or the build's default.
#pragma once

#include "epd2in13/link.hpp"

#include <optional>

namespace epd::python {

// Whether a Panel made without a choice drives the emulated panel.
bool emulatedLink();
// Whether the link is the emulated panel (or the tests' trace link, which plays one).
bool emulatedLink(const Link &link);

// The link for Panel(emulated=...): nullptr (EPD_LINK's or the build's) for nullopt; PanelError when
// the real panel is asked for where the build has none.
Link *linkFor(std::optional<bool> emulated);

}  // namespace epd::python

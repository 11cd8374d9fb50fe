// The one place that knows which panel a Panel drives: the emulated panel where this build's link
// is the host one, the real link otherwise. With links chosen at run time, this is where the
// `emulated` choice becomes the link to start.
#pragma once

#include <optional>

namespace epd::python {

// Whether this build's Panel drives the emulated panel.
bool emulatedLink();

// PanelError when the build cannot give the panel asked for (nullopt: the build's own).
void checkLinkChoice(std::optional<bool> emulated);

}  // namespace epd::python

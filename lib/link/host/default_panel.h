// Who answers the host link's lines while no panel is configured: the idle panel for the trace
// link, the emulated panel for the emulated link.
#pragma once

#include "host_link.h"

namespace epd::host {

PanelSide &idlePanel();
PanelSide &emulatedPanel();

}  // namespace epd::host

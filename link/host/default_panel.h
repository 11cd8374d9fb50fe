// Who answers the host link's lines while no panel is configured. Each program that links the host
// link's code links exactly one definition: the idle panel of the host provider, or the emulated
// panel of the sim provider.
#pragma once

#include "host_link.h"

namespace epd::host {

PanelSide &defaultPanel();

}  // namespace epd::host

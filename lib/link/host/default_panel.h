// Who answers the host link's lines while no panel is configured: the idle panel for the trace
// link, the emulated panel for the emulated link. Each is asked with the model the link was told
// (nullptr: the default one): the emulated panel plays it, the idle panel has no use for it.
#pragma once

#include "host_link.h"

namespace epd::host {

PanelSide &idlePanel(const PanelModel *model);
PanelSide &emulatedPanel(const PanelModel *model);

}  // namespace epd::host

// The trace link's default: nothing attached, every input pulled down.
#include "default_panel.h"

namespace epd::host {

PanelSide &idlePanel(const PanelModel * /*model*/) {
    static PanelSide idle;
    return idle;
}

}  // namespace epd::host

/*
 * Answers from a build-time macro which panel is driven, and turns a request for the other one
 * into a PanelError telling how to get it; no preference always passes.
 */
#include "link_choice.h"

#include "epd2in13/panel.hpp"

namespace epd::python {

bool emulatedLink() { return EPD_PYTHON_EMULATED_LINK != 0; }

void checkLinkChoice(std::optional<bool> emulated) {
    if (!emulated || *emulated == emulatedLink()) return;
    if (*emulated)
        throw PanelError("this build drives the real panel only: its link was chosen when it was built "
                         "(build with -DEPD_LINK=host for the emulated panel)");
    throw PanelError("this build has no real panel: its link is the emulated panel (a build on a Raspberry Pi "
                     "drives the real one)");
}

}  // namespace epd::python

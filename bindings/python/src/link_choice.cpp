/*
 * Decides by link name alone whether a panel is emulated, and turns a caller's optional choice
 * into a link.
 */
#include "link_choice.h"

#include <cstdlib>
#include <string_view>

namespace epd::python {
namespace {

bool emulatedName(std::string_view name) { return name == "emulated" || name == "trace"; }

}  // namespace

bool emulatedLink() {
    const char *chosen = std::getenv("EPD_LINK");
    // An empty EPD_LINK counts as unset, so the build's default name decides.
    return emulatedName(chosen != nullptr && chosen[0] != '\0' ? std::string_view(chosen) : defaultLinkName());
}

bool emulatedLink(const Link &link) { return emulatedName(link.name()); }

Link *linkFor(std::optional<bool> emulated) {
    if (!emulated) return nullptr;
    if (*emulated) return &linkNamed("emulated");
    // Tests the build's default, not EPD_LINK: with EPD_LINK=emulated, false still gets the real
    // link if the build has one.
    if (emulatedName(defaultLinkName()))
        throw PanelError("this build has no real panel: its link is the emulated panel (a build on a "
                         "Raspberry Pi drives the real one)");
    return &linkNamed(defaultLinkName());
}

}  // namespace epd::python

// Choosing a link by name, from the environment, or the build's default.
#include "default_link.h"
#include "epd2in13/link.hpp"
#include "host_link.h"
#include "wiringpi_link.h"
#if EPD_HAS_LINUX_LINK
#include "linux_provider.h"
#endif

#include <array>
#include <cstdlib>
#include <string>

namespace epd {
namespace {

constexpr const char *kChoiceVariable = "EPD_LINK";
// Each name needs its own branch in linkNamed, since this list only feeds the error texts and
// linkNames.
constexpr std::array<std::string_view, 4> kNames{"linux", "wiringpi", "emulated", "trace"};

std::string choices() {
    std::string list;
    for (const std::string_view name : kNames) list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

}  // namespace

// Names are matched exactly, case included, and only the matching link's accessor is called, so
// links not chosen are not created here.
Link &linkNamed(std::string_view name) {
    if (name == "linux") {
#if EPD_HAS_LINUX_LINK
        return linux_link::link();
#else
        throw PanelError("the linux link is not in this build (it was built without the kernel's GPIO headers); "
                         "choose one of: " +
                         choices());
#endif
    }
    if (name == "wiringpi") return wiringpi::link();
    if (name == "emulated") return host::emulatedLink();
    if (name == "trace") return host::traceLink();
    throw PanelError("unknown link '" + std::string(name) + "'; choose one of: " + choices());
}

Link &chosenLink() {
    const char *named = std::getenv(kChoiceVariable);
    // An empty EPD_LINK counts as unset. This call stays outside the try, so an error about the
    // default link does not blame the variable.
    if (named == nullptr || named[0] == '\0') return linkNamed(defaultLinkName());
    try {
        return linkNamed(named);
    } catch (const PanelError &error) {
        // Puts the setting before the reason, as in "EPD_LINK=foo: unknown link 'foo'; choose one
        // of: linux, wiringpi, emulated, trace".
        throw PanelError(std::string(kChoiceVariable) + "=" + named + ": " + error.what());
    }
}

// The span views a constant of static storage, so callers may keep it.
std::span<const std::string_view> linkNames() { return kNames; }

std::string_view defaultLinkName() { return builtDefaultLinkName(); }

}  // namespace epd

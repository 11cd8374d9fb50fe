// Material Design Icons, from Debian's fonts-materialdesignicons-webfont: the font file, and the
// names of its icons as the package's own style sheet lists them, read once when first needed.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace epd::screen::detail {

struct IconSet {
    std::filesystem::path font;
    std::map<std::string, char32_t, std::less<>> codes;
    std::string problem;  // why there are none, when the package is missing or its list unreadable
};

const IconSet &iconSet();

// The set read from a package installed under `share` (normally /usr/share).
IconSet readIconSet(const std::filesystem::path &share);

}  // namespace epd::screen::detail

/*
 * Builds a map from icon names to code points by scanning an installed style sheet line by line.
 * Nothing is thrown for a missing font or list: readIconSet returns a set whose problem says why
 * and whose codes are empty. iconSet() makes that reading once for the process and hands out the
 * same set afterwards, so a package installed later is not noticed until a restart.
 */
#include "icons.h"

#include <cstdlib>
#include <fstream>

namespace epd::screen::detail {

namespace {

// The package's list: lines `    "name": F1A2,` between `$mdi-icons: (` and `);`.
constexpr std::string_view kNames = "fonts-materialdesignicons-webfont/scss/_variables.scss";
constexpr std::string_view kFont = "fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf";
// Far more than the list's 60 KiB, so that a damaged file is refused rather than read for ever.
constexpr std::streamsize kMostListBytes = std::streamsize{4} << 20;

bool isNameCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

IconSet readIconSet(const std::filesystem::path &share) {
    IconSet set;
    set.font = share / kFont;
    const std::filesystem::path list = share / kNames;
    const std::string missing = "the icons need Debian's package fonts-materialdesignicons-webfont (";
    // With an error_code the check does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code code;
    if (!std::filesystem::is_regular_file(set.font, code)) {
        set.problem = missing + set.font.string() + " is missing)";
        return set;
    }
    std::ifstream in(list);
    if (!in) {
        set.problem = missing + "its list " + list.string() + " cannot be read)";
        return set;
    }
    std::string line;
    bool inside = false;
    std::streamsize read = 0;
    while (std::getline(in, line)) {
        // The added 1 counts the newline that getline takes off, so empty lines use up the bound
        // too.
        read += static_cast<std::streamsize>(line.size()) + 1;
        if (read > kMostListBytes) break;
        if (!inside) {
            inside = line.starts_with("$mdi-icons:");
            continue;
        }
        if (line.starts_with(");")) break;
        const std::size_t open = line.find('"');
        // A line with no quote leaves close at npos as well, so the one test below skips both
        // cases.
        const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos || line.compare(close + 1, 1, ":") != 0) continue;
        const std::string name = line.substr(open + 1, close - open - 1);
        bool plain = !name.empty();
        for (const char c : name) plain = plain && isNameCharacter(c);
        char *end = nullptr;
        // Base 16 without a prefix: "F1A2," stops at the comma and gives 61858. When end has not
        // moved, there were no digits.
        const unsigned long value = std::strtoul(line.c_str() + close + 2, &end, 16);
        if (!plain || end == line.c_str() + close + 2 || value < 0xE000 || value > 0x10FFFF) continue;
        set.codes.emplace(name, static_cast<char32_t>(value));
    }
    if (set.codes.empty()) set.problem = missing + "its list " + list.string() + " names no icon)";
    return set;
}

const IconSet &iconSet() {
    static const IconSet set = readIconSet("/usr/share");
    return set;
}

}  // namespace epd::screen::detail

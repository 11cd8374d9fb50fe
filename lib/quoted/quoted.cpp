#include "quoted.h"

#include <array>
#include <cstdio>

namespace epd {

namespace {

constexpr unsigned char kDelete = 0x7F;

// The length of the UTF-8 sequence that starts the text, when it is one and stands for a
// character that is not a control (C1 controls such as U+009B would command a terminal as
// ESC [ does); 1 for any other byte, 0 when that byte is no character of its own.
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    const unsigned second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    if (lead == 0xC2 && second < 0xA0) return 0;
    return length;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string shown = "'";
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8Length(text.substr(at));
        if (length > 1) {
            shown += text.substr(at, length);
            at += length;
            continue;
        }
        ++at;
        if (length == 1 && byte >= ' ' && byte != kDelete) {
            shown += static_cast<char>(byte);
            continue;
        }
        const char *named = nullptr;
        switch (byte) {
        case '\a': named = "\\a"; break;
        case '\b': named = "\\b"; break;
        case '\t': named = "\\t"; break;
        case '\n': named = "\\n"; break;
        case '\v': named = "\\v"; break;
        case '\f': named = "\\f"; break;
        case '\r': named = "\\r"; break;
        default: break;
        }
        if (named != nullptr) {
            shown += named;
        } else {
            std::array<char, 5> code{};
            std::snprintf(code.data(), code.size(), "\\x%02x", byte);
            shown += code.data();
        }
    }
    return shown + "'";
}

std::string quoted(const std::filesystem::path &file) { return quoted(std::string_view(file.native())); }

}  // namespace epd

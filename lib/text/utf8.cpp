#include "utf8.h"

#include <cstdint>

namespace epd::detail {

namespace {

// The lead byte's payload, how many continuation bytes follow it and the range allowed for the
// first of them, which rules out overlong forms, surrogates and code points above U+10FFFF.
struct Lead {
    char32_t bits;
    int continuations;
    uint8_t low;
    uint8_t high;
};

constexpr bool readLead(uint8_t byte, Lead &lead) {
    if (byte >= 0xC2 && byte <= 0xDF) {
        lead = {byte & 0x1Fu, 1, 0x80, 0xBF};
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        lead = {byte & 0x0Fu, 2, uint8_t(byte == 0xE0 ? 0xA0 : 0x80), uint8_t(byte == 0xED ? 0x9F : 0xBF)};
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        lead = {byte & 0x07u, 3, uint8_t(byte == 0xF0 ? 0x90 : 0x80), uint8_t(byte == 0xF4 ? 0x8F : 0xBF)};
    } else {
        return false;
    }
    return true;
}

}  // namespace

char32_t decodeUtf8(std::string_view text, std::size_t &pos) {
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t first = byte(pos++);
    if (first < 0x80) {
        return first;
    }
    Lead lead{};
    if (!readLead(first, lead)) {
        return kReplacementCharacter;
    }
    char32_t codePoint = lead.bits;
    for (int i = 0; i < lead.continuations; ++i) {
        const uint8_t low = i == 0 ? lead.low : 0x80;
        const uint8_t high = i == 0 ? lead.high : 0xBF;
        if (pos == text.size() || byte(pos) < low || byte(pos) > high) {
            return kReplacementCharacter;
        }
        codePoint = codePoint << 6 | (byte(pos++) & 0x3Fu);
    }
    return codePoint;
}

}  // namespace epd::detail

// UTF-8 decoding for the text functions (not installed).
#pragma once

#include <cstddef>
#include <string_view>

namespace epd::detail {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes the code point starting at text[pos] (pos < text.size()) and moves pos past it. An
// invalid sequence gives U+FFFD and pos moves past its longest valid start only (at least one
// byte), so decoding resumes at the first byte that cannot belong to it.
char32_t decodeUtf8(std::string_view text, std::size_t &pos);

}  // namespace epd::detail

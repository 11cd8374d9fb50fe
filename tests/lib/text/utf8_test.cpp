/*
 * Feeds byte strings to epd::detail::decodeUtf8 and compares the code points it returns with a
 * table of expected ones. decodeAll starts at position 0 and takes one code point a call, while
 * the decoder itself moves the position on. The rows cover well-formed and malformed text, and a
 * last test ends a view in the middle of a sequence.
 */
#include "utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::u32string decodeAll(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t before = pos;
        out += epd::detail::decodeUtf8(text, pos);
        // The loop ends only because each call consumes at least one byte, even of malformed
        // input.
        EXPECT_GT(pos, before);
        EXPECT_LE(pos, text.size());
    }
    return out;
}

struct Case {
    const char *name;
    std::string bytes;
    std::u32string expected;
};

constexpr char32_t R = U'\uFFFD';

// A truncated but so far valid prefix gives one R: E2 82 before "A" is R, "A". Bytes that cannot
// start or continue a sequence give one R each: 80 may not follow E0, so E0 80 AF is three.
const std::vector<Case> kCases = {
    {"Empty", "", U""},
    {"Ascii", "Az~", U"Az~"},
    {"Nul", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    {"TwoBytes", "\xC2\xA0\xDF\xBF", U"\u00A0\u07FF"},
    {"ThreeBytes", "\xE0\xA0\x80\xE2\x80\xA6\xEF\xBF\xBD", U"\u0800\u2026\uFFFD"},
    {"FourBytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", U"\U00010000\U0010FFFF"},
    {"LoneContinuation",
     "a\x80"
     "b",
     {U'a', R, U'b'}},
    {"BadLeadBytes", "\xC0\xC1\xF5\xFF", {R, R, R, R}},
    {"OverlongTwoBytes", "\xC0\xAF", {R, R}},
    {"OverlongThreeBytes", "\xE0\x80\xAF", {R, R, R}},
    {"OverlongFourBytes", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
    {"Surrogate", "\xED\xA0\x80", {R, R, R}},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", U"\uD7FF"},
    {"AboveUnicode", "\xF4\x90\x80\x80", {R, R, R, R}},
    {"TruncatedAtEnd", "a\xE2\x82", {U'a', R}},
    {"TruncatedFourAtEnd", "\xF0\x9F\x98", {R}},
    {"TruncatedBeforeAscii",
     "\xE2\x82"
     "A",
     {R, U'A'}},
    {"TruncatedBeforeLead", "\xF0\x9F\xE2\x80\xA6", {R, U'\u2026'}},
    {"TwoTruncated", "\xC3\xC3", {R, R}},
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class Utf8Decode : public testing::TestWithParam<Case> {};

TEST_P(Utf8Decode, GivesTheCodePoints) { EXPECT_EQ(decodeAll(GetParam().bytes), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, Utf8Decode, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

TEST(Utf8Decode, ReadsNothingPastTheView) {
    // The byte after the view would complete the sequence; it must not be looked at.
    const std::string storage = "\xE2\x82\xAC";
    EXPECT_EQ(decodeAll(std::string_view(storage).substr(0, 2)), std::u32string(1, R));
}

}  // namespace

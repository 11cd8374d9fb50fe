#include "font_face.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace epd {

TextExtent measure(std::string_view utf8, const Font &font) {
    return detail::runText(utf8, detail::FontAccess::face(font), [](const detail::GlyphImage &, int64_t) {});
}

std::u32string missingGlyphs(std::string_view utf8, const Font &font) {
    const detail::FontFace &face = detail::FontAccess::face(font);
    std::u32string missing;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t codePoint = detail::decodeUtf8(utf8, pos);
        if (codePoint == U'\n' || missing.find(codePoint) != std::u32string::npos) continue;
        if (!face.hasGlyph(codePoint)) missing.push_back(codePoint);
    }
    return missing;
}

namespace {

class LineBreaker {
public:
    LineBreaker(const Font &font, int width) : font_(font), width_(width) {}

    // The lines of one paragraph (text without newlines), appended to `lines`. Spaces within a
    // line stay as typed, those at a break go; a paragraph's indent stays if its first word fits.
    void breakParagraph(std::string_view paragraph, std::vector<std::string> &lines) const {
        std::string line;
        for (std::size_t pos = 0;;) {
            const std::size_t wordStart = paragraph.find_first_not_of(' ', pos);
            if (wordStart == std::string_view::npos) {
                break;
            }
            const std::string_view spaces = paragraph.substr(pos, wordStart - pos);
            pos = std::min(paragraph.find(' ', wordStart), paragraph.size());
            std::string_view word = paragraph.substr(wordStart, pos - wordStart);
            std::string candidate = line;
            candidate.append(spaces).append(word);
            if (fits(candidate)) {
                line = std::move(candidate);
                continue;
            }
            if (!line.empty()) {
                lines.push_back(std::exchange(line, {}));
            }
            // The word starts a line, and is broken only where it alone is wider than one.
            for (std::size_t cut = fittingPrefix(word); cut < word.size(); cut = fittingPrefix(word)) {
                lines.emplace_back(word.substr(0, cut));
                word.remove_prefix(cut);
            }
            line = word;
        }
        lines.push_back(std::move(line));
    }

    // The line cut back, at code points and then its trailing spaces, until the ellipsis fits
    // after it; empty when not even the ellipsis fits.
    std::string withEllipsis(std::string_view line, std::string_view ellipsis) const {
        std::vector<std::size_t> ends{0};
        for (std::size_t pos = 0; pos < line.size();) {
            detail::decodeUtf8(line, pos);
            ends.push_back(pos);
        }
        for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
            const std::string_view kept = line.substr(0, *end);
            std::string candidate(kept.substr(0, kept.find_last_not_of(' ') + 1));
            candidate += ellipsis;
            if (fits(candidate)) {
                return candidate;
            }
        }
        return {};
    }

private:
    bool fits(std::string_view text) const { return measure(text, font_).advance <= width_; }

    // Bytes of the longest start of the word that fits, at least one code point so that breaking
    // always moves on.
    std::size_t fittingPrefix(std::string_view word) const {
        std::size_t end = 0;
        detail::decodeUtf8(word, end);
        while (end < word.size()) {
            std::size_t next = end;
            detail::decodeUtf8(word, next);
            if (!fits(word.substr(0, next))) {
                break;
            }
            end = next;
        }
        return end;
    }

    const Font &font_;
    int width_;
};

// Where a run of `used` pixels starts in `room`: at the start, centred (the odd pixel after it) or
// at the end; both alignments list their places in that order.
template <class Place>
int64_t placed(Place place, int64_t room, int64_t used) {
    static_assert(static_cast<int>(Align::Center) == 1 && static_cast<int>(VerticalAlign::Middle) == 1);
    switch (static_cast<int>(place)) {
    case 1: return (room - used) / 2;
    case 2: return room - used;
    default: return 0;
    }
}

}  // namespace

TextLayout layoutText(std::string_view utf8, const Font &font, int width, int height, const TextBoxOptions &options) {
    TextLayout layout;
    if (utf8.empty()) {
        return layout;
    }
    if (width <= 0 || height <= 0) {
        layout.complete = false;
        return layout;
    }
    const LineBreaker breaker(font, width);
    std::vector<std::string> lines;
    for (std::size_t pos = 0;;) {
        const std::size_t end = utf8.find('\n', pos);
        breaker.breakParagraph(utf8.substr(pos, end - pos), lines);
        if (end == std::string_view::npos) {
            break;
        }
        pos = end + 1;
    }

    // Lines at least a pixel apart, so that each one set is below the one before and within the box.
    const int64_t step = std::max<int64_t>(int64_t{font.lineHeight()} + options.lineSpacing, 1);
    std::size_t fitting = 0;
    while (fitting < lines.size() && static_cast<int64_t>(fitting) * step + font.lineHeight() <= height) {
        ++fitting;
    }
    // Empty lines left out (trailing newlines) lose nothing.
    layout.complete = std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(fitting), lines.end(),
                                  [](const std::string &line) { return line.empty(); });
    lines.resize(fitting);
    if (!layout.complete && options.ellipsis && !lines.empty()) {
        const bool hasEllipsis = detail::FontAccess::face(font).hasGlyph(U'\u2026');
        lines.back() = breaker.withEllipsis(lines.back(), hasEllipsis ? "\xE2\x80\xA6" : "...");
    }

    const int64_t used = lines.empty() ? 0 : static_cast<int64_t>(lines.size() - 1) * step + font.lineHeight();
    const int64_t top = placed(options.verticalAlign, height, used);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int advance = measure(lines[i], font).advance;
        layout.lines.push_back({.text = std::move(lines[i]),
                                .x = static_cast<int>(placed(options.align, width, advance)),
                                .y = detail::saturate(top + static_cast<int64_t>(i) * step),
                                .advance = advance});
    }
    return layout;
}

}  // namespace epd

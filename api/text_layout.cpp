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

// A line as the breaker sets it, with its advance.
struct SetLine {
    std::string text;
    int advance = 0;
};

class LineBreaker {
public:
    LineBreaker(const Font &font, int width) : font_(font), face_(detail::FontAccess::face(font)), width_(width) {}

    // The lines of one paragraph (text without newlines), appended to `lines`. Spaces within a
    // line stay as typed, those at a break go; a paragraph's indent stays if its first word fits.
    // The line is measured as it grows, each word once (its pieces join at spaces and code points,
    // where measuring in pieces gives the whole's advance).
    void breakParagraph(std::string_view paragraph, std::vector<SetLine> &lines) const {
        std::string line;
        detail::Pen linePen(face_);
        for (std::size_t pos = 0;;) {
            const std::size_t wordStart = paragraph.find_first_not_of(' ', pos);
            if (wordStart == std::string_view::npos) {
                break;
            }
            const std::string_view spaces = paragraph.substr(pos, wordStart - pos);
            pos = std::min(paragraph.find(' ', wordStart), paragraph.size());
            std::string_view word = paragraph.substr(wordStart, pos - wordStart);
            detail::Pen candidate = linePen;
            candidate.add(spaces);
            candidate.add(word);
            if (candidate.advance() <= width_) {
                line.append(spaces).append(word);
                linePen = candidate;
                continue;
            }
            if (!line.empty()) {
                lines.push_back({std::exchange(line, {}), linePen.advance()});
            }
            // The word starts a line, and is broken only where it alone is wider than one.
            for (;;) {
                const Prefix prefix = fittingPrefix(word);
                if (prefix.bytes == word.size()) {
                    line = word;
                    linePen = prefix.pen;
                    break;
                }
                lines.push_back({std::string(word.substr(0, prefix.bytes)), prefix.pen.advance()});
                word.remove_prefix(prefix.bytes);
            }
        }
        lines.push_back({std::move(line), linePen.advance()});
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
            if (measure(candidate, font_).advance <= width_) {
                return candidate;
            }
        }
        return {};
    }

private:
    struct Prefix {
        std::size_t bytes;
        detail::Pen pen;
    };

    // The longest start of the word that fits, at least one code point so that breaking always
    // moves on: its bytes and its pen.
    Prefix fittingPrefix(std::string_view word) const {
        detail::Pen pen(face_);
        std::size_t end = 0;
        detail::decodeUtf8(word, end);
        pen.add(word.substr(0, end));
        while (end < word.size()) {
            std::size_t next = end;
            detail::decodeUtf8(word, next);
            detail::Pen longer = pen;
            longer.add(word.substr(end, next - end));
            if (longer.advance() > width_) {
                break;
            }
            pen = longer;
            end = next;
        }
        return {end, pen};
    }

    const Font &font_;
    const detail::FontFace &face_;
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
    std::vector<SetLine> lines;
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
                                  [](const SetLine &line) { return line.text.empty(); });
    lines.resize(fitting);
    if (!layout.complete && options.ellipsis && !lines.empty()) {
        const bool hasEllipsis = detail::FontAccess::face(font).hasGlyph(U'\u2026');
        std::string ended = breaker.withEllipsis(lines.back().text, hasEllipsis ? "\xE2\x80\xA6" : "...");
        const int advance = measure(ended, font).advance;
        lines.back() = {std::move(ended), advance};
    }

    const int64_t used = lines.empty() ? 0 : static_cast<int64_t>(lines.size() - 1) * step + font.lineHeight();
    const int64_t top = placed(options.verticalAlign, height, used);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int advance = lines[i].advance;
        layout.lines.push_back({.text = std::move(lines[i].text),
                                .x = static_cast<int>(placed(options.align, width, advance)),
                                .y = detail::saturate(top + static_cast<int64_t>(i) * step),
                                .advance = advance});
    }
    return layout;
}

}  // namespace epd

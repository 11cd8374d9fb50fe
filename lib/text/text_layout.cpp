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

bool writtenRightToLeft(std::string_view utf8) {
    static constexpr std::pair<char32_t, char32_t> kBlocks[] = {
        {0x0590, 0x08FF}, {0xFB1D, 0xFDFF}, {0xFE70, 0xFEFF}, {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF}};
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t codePoint = detail::decodeUtf8(utf8, pos);
        for (const auto &[first, last] : kBlocks) {
            if (codePoint >= first && codePoint <= last) return true;
        }
    }
    return false;
}

namespace {

// A line as the breaker sets it, with its advance.
struct SetLine {
    std::string text;
    int advance = 0;
};

constexpr std::string_view kHyphen = "-";

// Whether a line may break after the character that ends at `end` of a word: after a hyphen or a
// slash that stands between two other characters of it ("well-|known", "and/|or"), as a reader
// expects. Spaces are the other break, between words.
bool breaksAfter(std::string_view word, std::size_t end) {
    if (end < 2 || end >= word.size()) return false;
    const char mark = word[end - 1];
    return (mark == '-' || mark == '/') && word[end - 2] != '-' && word[end - 2] != '/';
}

class LineBreaker {
public:
    LineBreaker(const Font &font, int width, WordBreak wordBreak, std::size_t lineLimit)
        : face_(detail::FontAccess::face(font)), width_(width), wordBreak_(wordBreak), lineLimit_(lineLimit) {}

    // Whether a line with text was set beyond the limit: the text does not fit, and nothing more
    // is set, since the caller only needs to know that.
    bool full() const { return overflowed_; }

    // Words wider than a line, broken across lines.
    int brokenWords() const { return brokenWords_; }

    // The lines of one paragraph (text without newlines), appended to `lines`. Spaces within a
    // line stay as typed, those at a break go; a paragraph's indent stays if its first word fits.
    // The line is measured as it grows, each piece once (its pieces join at spaces and code points,
    // where measuring in pieces gives the whole's advance); nothing is drawn.
    void breakParagraph(std::string_view paragraph, std::vector<SetLine> &lines) {
        std::string line;
        detail::Pen linePen(face_);
        for (std::size_t pos = 0; !full();) {
            const std::size_t wordStart = paragraph.find_first_not_of(' ', pos);
            if (wordStart == std::string_view::npos) break;
            const std::string_view spaces = paragraph.substr(pos, wordStart - pos);
            pos = std::min(paragraph.find(' ', wordStart), paragraph.size());
            std::string_view word = paragraph.substr(wordStart, pos - wordStart);
            // The word's pieces between its hyphens and slashes go on the line while they fit.
            std::string_view gap = spaces;
            while (!word.empty() && !full()) {
                const std::size_t piece = pieceEnd(word);
                detail::Pen candidate = linePen;
                candidate.add(gap);
                candidate.add(word.substr(0, piece));
                if (candidate.advance() <= width_) {
                    line.append(gap).append(word.substr(0, piece));
                    linePen = candidate;
                } else {
                    if (!line.empty()) add(lines, {std::exchange(line, {}), linePen.advance()});
                    linePen = detail::Pen(face_);
                    setPiece(word.substr(0, piece), lines, line, linePen);
                }
                word.remove_prefix(piece);
                gap = {};
            }
        }
        if (!full()) add(lines, {std::move(line), linePen.advance()});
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
            if (advanceOf(candidate) <= width_) return candidate;
        }
        return {};
    }

    int advanceOf(std::string_view text) const {
        detail::Pen pen(face_);
        pen.add(text);
        return pen.advance();
    }

private:
    struct Prefix {
        std::size_t bytes;
        detail::Pen pen;
    };

    void add(std::vector<SetLine> &lines, SetLine line) {
        if (lines.size() >= lineLimit_ && !line.text.empty()) overflowed_ = true;
        lines.push_back(std::move(line));
    }

    // Where the word's first piece ends: after its first hyphen or slash that may break, or at its end.
    static std::size_t pieceEnd(std::string_view word) {
        for (std::size_t end = 1; end < word.size(); ++end) {
            if (breaksAfter(word, end)) return end;
        }
        return word.size();
    }

    // A piece that starts a line: whole where it fits, else broken where the line is full, each
    // part but the last ending in a hyphen if asked for.
    void setPiece(std::string_view piece, std::vector<SetLine> &lines, std::string &line, detail::Pen &linePen) {
        bool broken = false;
        while (!full()) {
            const Prefix whole = fittingPrefix(piece, {});
            if (whole.bytes == piece.size()) {
                line = piece;
                linePen = whole.pen;
                break;
            }
            broken = true;
            const std::string_view mark = wordBreak_ == WordBreak::Hyphen ? kHyphen : std::string_view{};
            const Prefix part = fittingPrefix(piece, mark);
            std::string text(piece.substr(0, part.bytes));
            detail::Pen pen = part.pen;
            text += mark;
            pen.add(mark);
            add(lines, {std::move(text), pen.advance()});
            piece.remove_prefix(part.bytes);
        }
        if (broken) ++brokenWords_;
    }

    // The longest start of the word that fits with the mark after it, at least one code point so
    // that breaking always moves on: its bytes and its pen (without the mark).
    Prefix fittingPrefix(std::string_view word, std::string_view mark) const {
        const auto fits = [&](const detail::Pen &pen) {
            if (mark.empty()) return pen.advance() <= width_;
            detail::Pen marked = pen;
            marked.add(mark);
            return marked.advance() <= width_;
        };
        detail::Pen pen(face_);
        std::size_t end = 0;
        detail::decodeUtf8(word, end);
        pen.add(word.substr(0, end));
        while (end < word.size()) {
            std::size_t next = end;
            detail::decodeUtf8(word, next);
            detail::Pen longer = pen;
            longer.add(word.substr(end, next - end));
            if (!fits(longer)) break;
            pen = longer;
            end = next;
        }
        return {end, pen};
    }

    const detail::FontFace &face_;
    int width_;
    WordBreak wordBreak_;
    std::size_t lineLimit_;
    bool overflowed_ = false;
    int brokenWords_ = 0;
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
    // Lines at least a pixel apart, so that each one set is below the one before and within the box.
    const int64_t step = std::max<int64_t>(int64_t{font.lineHeight()} + options.lineSpacing, 1);
    std::size_t fitting = 0;
    if (font.lineHeight() <= height) fitting = static_cast<std::size_t>((height - font.lineHeight()) / step) + 1;
    // Lines are set up to one past those that fit, and no further: the rest of the text is only looked at.
    LineBreaker breaker(font, width, options.wordBreak, fitting);
    std::vector<SetLine> lines;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = utf8.find('\n', pos);
        breaker.breakParagraph(utf8.substr(pos, end - pos), lines);
        if (end == std::string_view::npos || breaker.full()) break;
        pos = end + 1;
    }
    // Empty lines left out (trailing newlines) lose nothing.
    layout.complete = !breaker.full();
    layout.brokenWords = breaker.brokenWords();
    lines.resize(std::min(fitting, lines.size()));
    if (!layout.complete && options.ellipsis && !lines.empty()) {
        const bool hasEllipsis = detail::FontAccess::face(font).hasGlyph(U'\u2026');
        std::string ended = breaker.withEllipsis(lines.back().text, hasEllipsis ? "\xE2\x80\xA6" : "...");
        const int advance = breaker.advanceOf(ended);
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

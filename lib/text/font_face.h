// The inside of a Font: a face at one size with its glyph cache (not installed).
#pragma once

#include "epd2in13/text.hpp"
#include "plane_mask.h"
#include "utf8.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace epd::detail {

// One glyph as the canvas draws it.
struct GlyphImage {
    int left = 0;         // ink's left edge from the pen
    int top = 0;          // ink's top edge from the top of the line box
    int advance64 = 0;    // pen advance in 1/64 pixel
    PlaneMask landscape;  // the ink, in plane order for each orientation
    PlaneMask portrait;

    const PlaneMask &mask(Orientation orientation) const {
        return orientation == Orientation::Landscape ? landscape : portrait;
    }
};

// The memory a glyph image takes.
inline std::size_t imageBytes(const GlyphImage &image) {
    return sizeof image + image.landscape.data.size() + image.portrait.data.size();
}

// A glyph from a view mask of its cell, trimmed to its ink; `left` and `top` place the cell.
GlyphImage makeGlyphImage(const Bitmap &cell, int left, int top, int advance64);

// A font's warning, said once for all the faces made from one file with withSize().
class WarningOnce {
public:
    explicit WarningOnce(FontWarning warning) : warning_(std::move(warning)) {}
    void say(const std::string &message) {
        if (!said_.exchange(true) && warning_) warning_(message);
    }

private:
    FontWarning warning_;
    std::atomic<bool> said_{false};
};

// The largest glyph image a face draws at a pixel size, in pixels on either side: at most 500,
// which is larger than any panel a glyph is drawn on, and keeps a hostile font's images small.
constexpr int kLargestGlyph = 500;
constexpr int glyphBound(int pixelSize) { return std::min(4 * pixelSize + 16, kLargestGlyph); }

class FontFace {
public:
    virtual ~FontFace() = default;
    virtual int pixelSize() const = 0;
    virtual int ascent() const = 0;
    virtual int descent() const = 0;
    virtual int lineHeight() const = 0;
    virtual bool isBuiltin() const = 0;
    // The font file, empty for a built-in face.
    virtual std::filesystem::path file() const = 0;
    // Whether the face has its own glyph for a code point.
    virtual bool hasGlyph(char32_t codePoint) const = 0;
    // The glyph of a code point (the missing-glyph box when the face has none).
    virtual std::shared_ptr<const GlyphImage> glyph(char32_t codePoint) const = 0;
    // Its glyph's advance in 1/64 pixel, as glyph() gives it, without drawing the glyph.
    virtual int advance64(char32_t codePoint) const = 0;
    // Kerning between two code points, in 1/64 pixel.
    virtual int kerning64(char32_t left, char32_t right) const = 0;
    // The warning of the file, shared with the faces made from it; none for a built-in face.
    virtual std::shared_ptr<WarningOnce> warning() const = 0;
    // What the glyph cache holds: glyphs and bytes.
    virtual std::size_t cachedGlyphs() const = 0;
    virtual std::size_t cachedBytes() const = 0;
};

std::shared_ptr<const FontFace> builtinFace(BuiltinFont font);
// Throws FontError.
std::shared_ptr<const FontFace> openFace(const std::filesystem::path &file, int pixelSize,
                                         std::shared_ptr<WarningOnce> warning);

struct FontAccess {
    static const FontFace &face(const Font &font) { return *font.face_; }
};

// The int nearest to a 64-bit position, for positions past the int range.
constexpr int saturate(int64_t value) {
    using Limits = std::numeric_limits<int>;
    return static_cast<int>(std::clamp<int64_t>(value, Limits::min(), Limits::max()));
}

// Whole pixels of a pen kept in 1/64 pixel, rounded to the nearest (>> floors).
constexpr int64_t penPixels(int64_t pen64) { return (pen64 + 32) >> 6; }

// A pen stepping through a line of text with kerning (newlines taken as spaces). Text may be
// added in pieces that end where a code point ends: a line measured as it grows costs only what
// is added, and gives the advance measuring all of it at once would.
class Pen {
public:
    explicit Pen(const FontFace &face) : face_(&face) {}

    // Steps past the text, calling visit(glyph, penX) for each glyph with its pen's whole-pixel position.
    template <class Visit>
    void add(std::string_view utf8, Visit &&visit) {
        step(utf8, [&](char32_t codePoint) {
            const std::shared_ptr<const GlyphImage> image = face_->glyph(codePoint);
            visit(*image, penPixels(pen64_));
            return image->advance64;
        });
    }
    // Steps past the text by the glyphs' advances alone, drawing none.
    void add(std::string_view utf8) {
        step(utf8, [this](char32_t codePoint) { return face_->advance64(codePoint); });
    }

    // Where a next character would go, in whole pixels.
    int advance() const { return saturate(penPixels(pen64_)); }

private:
    template <class Advance>
    void step(std::string_view utf8, Advance &&advance) {
        for (std::size_t pos = 0; pos < utf8.size();) {
            char32_t codePoint = decodeUtf8(utf8, pos);
            if (codePoint == U'\n') {
                codePoint = U' ';
            }
            if (started_) {
                pen64_ += face_->kerning64(previous_, codePoint);
            }
            pen64_ += advance(codePoint);
            previous_ = codePoint;
            started_ = true;
        }
    }

    const FontFace *face_;
    int64_t pen64_ = 0;
    char32_t previous_ = 0;
    bool started_ = false;
};

// Steps a pen through one line of text (newlines taken as spaces) with kerning, calling
// visit(glyph, penX) for each glyph with its pen's whole-pixel position; returns the line's extent.
template <class Visit>
TextExtent runText(std::string_view utf8, const FontFace &face, Visit &&visit) {
    int64_t left = std::numeric_limits<int64_t>::max();
    int64_t right = std::numeric_limits<int64_t>::min();
    int top = std::numeric_limits<int>::max();
    int bottom = std::numeric_limits<int>::min();
    Pen pen(face);
    pen.add(utf8, [&](const GlyphImage &glyph, int64_t penX) {
        if (glyph.landscape.width > 0) {
            left = std::min(left, penX + glyph.left);
            right = std::max(right, penX + glyph.left + glyph.landscape.width);
            top = std::min(top, glyph.top);
            bottom = std::max(bottom, glyph.top + glyph.landscape.height);
        }
        visit(glyph, penX);
    });
    TextExtent extent{.ink = {}, .advance = pen.advance()};
    if (left < right) {
        extent.ink = {saturate(left), top, saturate(right - left), bottom - top};
    }
    return extent;
}

}  // namespace epd::detail

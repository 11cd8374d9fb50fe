// The inside of a Font: a face at one size with its glyph cache (not installed).
#pragma once

#include "epd2in13/text.hpp"
#include "plane_mask.h"

#include <cstdint>

namespace epd::detail {

// One glyph as the canvas draws it.
struct GlyphImage {
    int left = 0;   // ink's left edge from the pen
    int top = 0;    // ink's top edge from the top of the line box
    int advance64 = 0;  // pen advance in 1/64 pixel
    PlaneMask landscape;  // the ink, in plane order for each orientation
    PlaneMask portrait;
};

class FontFace {
public:
    virtual ~FontFace() = default;
    virtual int pixelSize() const = 0;
    virtual int ascent() const = 0;
    virtual int descent() const = 0;
    virtual int lineHeight() const = 0;
    virtual bool isBuiltin() const = 0;
    // The glyph of a code point (the missing-glyph box when the face has none); stays valid as
    // long as the face.
    virtual const GlyphImage &glyph(char32_t codePoint) const = 0;
    // Kerning between two code points, in 1/64 pixel.
    virtual int kerning64(char32_t left, char32_t right) const = 0;
};

struct FontAccess {
    static const FontFace &face(const Font &font) { return *font.face_; }
};

}  // namespace epd::detail

/*
 * Draws UTF-8 text on a canvas, as one line or laid out in a box. The other forms end in the
 * single-line text() without a background, where runText() steps a pen along the string and each
 * glyph's mask is drawn at the pen's place.
 */
#include "font_face.h"

#include <cstdint>

namespace epd {

// y is the top of the line box, not the baseline, as glyph.top counts from there.
TextExtent Canvas::text(int x, int y, std::string_view utf8, const Font &font, Color color) {
    const int64_t viewWidth = width();
    const int64_t viewHeight = height();
    // A flipped view draws its unturned view's glyph masks half a turn round.
    const Orientation view = isLandscape(orientation()) ? Orientation::Landscape : Orientation::Portrait;
    TextExtent extent =
        detail::runText(utf8, detail::FontAccess::face(font), [&](const detail::GlyphImage &glyph, int64_t penX) {
            const detail::PlaneMask &mask = glyph.mask(view);
            // In 64 bits, and only glyphs reaching into the view, so that no position can overflow.
            const int64_t left = int64_t{x} + penX + glyph.left;
            const int64_t top = int64_t{y} + glyph.top;
            if (mask.width > 0 && left < viewWidth && left + mask.width > 0 && top < viewHeight &&
                top + mask.height > 0) {
                detail::CanvasAccess::drawMask(*this, static_cast<int>(left), static_cast<int>(top), mask, color);
            }
        });
    // runText() measures from a pen at 0, so the ink box is moved to where the text was drawn; the
    // advance stays a plain width.
    if (!extent.ink.empty()) {
        extent.ink.x = detail::saturate(int64_t{extent.ink.x} + x);
        extent.ink.y = detail::saturate(int64_t{extent.ink.y} + y);
    }
    return extent;
}

// The fill comes first, or it would cover the glyphs. It spans the advance by the line height, not
// the ink box.
TextExtent Canvas::text(int x, int y, std::string_view utf8, const Font &font, Color color, Color background) {
    const TextExtent extent = measure(utf8, font);
    fillRect({x, y, extent.advance, font.lineHeight()}, background);
    return text(x, y, utf8, font, color);
}

// Draws just the lines layoutText() kept; the returned layout's `complete` tells whether text was
// left out.
TextLayout Canvas::textBox(const Rect &box, std::string_view utf8, const Font &font, Color color,
                           const TextBoxOptions &options) {
    TextLayout layout = layoutText(utf8, font, box.width, box.height, options);
    for (const TextLine &line : layout.lines) {
        text(detail::saturate(int64_t{box.x} + line.x), detail::saturate(int64_t{box.y} + line.y), line.text, font,
             color);
    }
    return layout;
}

TextLayout Canvas::textBox(const Rect &box, std::string_view utf8, const Font &font, Color color) {
    return textBox(box, utf8, font, color, {});
}

}  // namespace epd

#include "font_face.h"

#include "fonts.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace epd::detail {

namespace {

// Its glyphs are handed out as shares of the face, which lives as long as any of them.
class BuiltinFace final : public FontFace, public std::enable_shared_from_this<BuiltinFace> {
public:
    // ascent: the rows from the cell's top down to its baseline.
    BuiltinFace(const GuiFont &font, int ascent)
        : width_(font.width), height_(font.height), ascent_(ascent), missing_(missingBox()) {
        const std::size_t glyphBytes = Gui_Font_Glyph_Bytes(font.width, font.height);
        const std::span<const uint8_t> table(font.table, glyphBytes * GUI_FONT_GLYPHS);
        for (std::size_t i = 0; i < glyphs_.size(); ++i) {
            const Bitmap cell{.width = width_,
                              .height = height_,
                              .bits = table.subspan(i * glyphBytes, glyphBytes),
                              .stride = Gui_Font_Row_Bytes(font.width)};
            glyphs_[i] = makeGlyphImage(cell, 0, 0, width_ * 64);
        }
    }

    int pixelSize() const override { return height_; }
    int ascent() const override { return ascent_; }
    int descent() const override { return height_ - ascent_; }
    int lineHeight() const override { return height_; }
    bool isBuiltin() const override { return true; }
    std::filesystem::path file() const override { return {}; }
    bool hasGlyph(char32_t codePoint) const override {
        return codePoint >= GUI_FONT_FIRST_CHAR && codePoint <= GUI_FONT_LAST_CHAR;
    }
    std::shared_ptr<const GlyphImage> glyph(char32_t codePoint) const override {
        const GlyphImage &image = hasGlyph(codePoint) ? glyphs_[codePoint - GUI_FONT_FIRST_CHAR] : missing_;
        return {shared_from_this(), &image};
    }
    // Every glyph, the missing-glyph box too, is one cell wide.
    int advance64(char32_t) const override { return width_ * 64; }
    int kerning64(char32_t, char32_t) const override { return 0; }
    std::shared_ptr<WarningOnce> warning() const override { return nullptr; }
    // Every glyph is made with the face, the missing-glyph box too.
    std::size_t cachedGlyphs() const override { return glyphs_.size() + 1; }
    std::size_t cachedBytes() const override {
        std::size_t bytes = imageBytes(missing_);
        for (const GlyphImage &image : glyphs_) bytes += imageBytes(image);
        return bytes;
    }

private:
    // A box outline inside the cell, an eighth of the cell (at least a pixel) in from each side.
    GlyphImage missingBox() const {
        const int marginX = std::max(1, width_ / 8);
        const int marginY = std::max(1, height_ / 8);
        const int rowBytes = (width_ + 7) / 8;
        std::vector<uint8_t> bits(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height_));
        const auto set = [&](int x, int y) {
            bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes) + static_cast<std::size_t>(x / 8)] |=
                static_cast<uint8_t>(0x80 >> x % 8);
        };
        const int right = width_ - 1 - marginX;
        const int bottom = height_ - 1 - marginY;
        for (int x = marginX; x <= right; ++x) {
            set(x, marginY);
            set(x, bottom);
        }
        for (int y = marginY; y <= bottom; ++y) {
            set(marginX, y);
            set(right, y);
        }
        return makeGlyphImage({.width = width_, .height = height_, .bits = bits, .stride = 0}, 0, 0, width_ * 64);
    }

    int width_;
    int height_;
    int ascent_;
    std::array<GlyphImage, GUI_FONT_GLYPHS> glyphs_;
    GlyphImage missing_;
};

template <const GuiFont &font, int ascent>
std::shared_ptr<const FontFace> face() {
    // Built on first use, then shared by every Font of it for the rest of the run.
    static const auto instance = std::make_shared<const BuiltinFace>(font, ascent);
    return instance;
}

}  // namespace

// The ascents are the fonts' baselines: the rows above it hold the capitals, the rest the descenders.
std::shared_ptr<const FontFace> builtinFace(BuiltinFont font) {
    switch (font) {
    case BuiltinFont::Font8: return face<Font8, 7>();
    case BuiltinFont::Font12: return face<Font12, 9>();
    case BuiltinFont::Font16: return face<Font16, 12>();
    case BuiltinFont::Font20: return face<Font20, 14>();
    case BuiltinFont::Font24: return face<Font24, 18>();
    }
    throw std::invalid_argument("unknown built-in font");
}

}  // namespace epd::detail

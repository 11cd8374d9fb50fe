#include "font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>
#include <system_error>
#include <type_traits>
#include <unordered_map>

namespace epd::detail {

namespace {

namespace fs = std::filesystem;

// Sizes above this make glyph images of megabytes for no screen this library draws on.
constexpr int kMaxPixelSize = 1000;

// FreeType's own messages, built from its error list as its documentation describes (the
// library is usually built without FT_Error_String).
struct FreeTypeMessage {
    FT_Error code;
    const char *text;
};
#undef FTERRORS_H_
// The list's braces open and close in different macros, which the formatter cannot follow.
// clang-format off
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST constexpr FreeTypeMessage kFreeTypeMessages[] = {
#define FT_ERROR_END_LIST };
// clang-format on
#include FT_ERRORS_H

std::string describe(FT_Error error) {
    for (const FreeTypeMessage &message : kFreeTypeMessages) {
        if (message.code == error) {
            return message.text;
        }
    }
    return "FreeType error " + std::to_string(error);
}

// Why FT_New_Face failed: FreeType says only that it cannot open a file that is not there.
std::string openFailure(FT_Error error, const fs::path &file) {
    std::error_code ignored;
    if (error == FT_Err_Cannot_Open_Resource && !fs::exists(file, ignored)) {
        return "no such file";
    }
    if (fs::is_directory(file, ignored)) {
        return "is a folder";
    }
    return describe(error);
}

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

constexpr int roundedPixels(FT_Pos value64) { return static_cast<int>(penPixels(value64)); }

// One face at one size with its own FreeType library, so that no FreeType object is shared with
// another face; the mutex serialises the FreeType calls and the cache for the Fonts sharing it.
class TrueTypeFace final : public FontFace {
public:
    TrueTypeFace(const fs::path &file, int pixelSize) : file_(file), pixelSize_(pixelSize) {
        if (pixelSize < 1 || pixelSize > kMaxPixelSize) {
            throw FontError(file, "pixel size " + std::to_string(pixelSize) + " is not within 1 to " +
                                      std::to_string(kMaxPixelSize));
        }
        FT_Library library = nullptr;
        if (const FT_Error error = FT_Init_FreeType(&library)) {
            throw FontError(file, describe(error));
        }
        library_.reset(library);
        FT_Face face = nullptr;
        if (const FT_Error error = FT_New_Face(library, file.c_str(), 0, &face)) {
            throw FontError(file, openFailure(error, file));
        }
        face_.reset(face);
        if (const FT_Error error = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize))) {
            throw FontError(file, describe(error));
        }
        const FT_Size_Metrics &metrics = face->size->metrics;
        ascent_ = roundedPixels(metrics.ascender);
        descent_ = -roundedPixels(metrics.descender);
        lineHeight_ = roundedPixels(metrics.height);
        kerning_ = FT_HAS_KERNING(face) && face->units_per_EM > 0;
    }

    int pixelSize() const override { return pixelSize_; }
    int ascent() const override { return ascent_; }
    int descent() const override { return descent_; }
    int lineHeight() const override { return lineHeight_; }
    bool isBuiltin() const override { return false; }
    fs::path file() const override { return file_; }

    bool hasGlyph(char32_t codePoint) const override {
        const std::scoped_lock lock(mutex_);
        return FT_Get_Char_Index(face_.get(), codePoint) != 0;
    }

    const GlyphImage &glyph(char32_t codePoint) const override {
        const std::scoped_lock lock(mutex_);
        auto found = glyphs_.find(codePoint);
        if (found == glyphs_.end()) {
            found = glyphs_.emplace(codePoint, render(codePoint)).first;
        }
        return found->second;
    }

    int kerning64(char32_t left, char32_t right) const override {
        if (!kerning_) {
            return 0;
        }
        const std::scoped_lock lock(mutex_);
        FT_Face face = face_.get();
        FT_Vector kern{};
        if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_UNSCALED,
                           &kern) != 0) {
            return 0;
        }
        // Scaled from font units here, unhinted, like the advances.
        const int64_t scaled = int64_t{kern.x} * pixelSize_ * 64;
        const int64_t half = face->units_per_EM / 2;
        return static_cast<int>((scaled + (scaled < 0 ? -half : half)) / face->units_per_EM);
    }

private:
    // A code point the face lacks gets glyph 0, the face's own missing-glyph box. Only one-bit
    // images are kept: a grey or colour strike in the font shows no ink.
    GlyphImage render(char32_t codePoint) const {
        FT_Face face = face_.get();
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, codePoint), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
            return {};
        }
        const FT_GlyphSlot slot = face->glyph;
        // The unhinted advance, from 16.16 to 26.6, so that text widths follow the font's design.
        // A bitmap-only face has no such advance (FreeType leaves it 0): its strike's is the design.
        const int advance64 = FT_IS_SCALABLE(face) ? static_cast<int>((slot->linearHoriAdvance + 512) >> 10)
                                                   : static_cast<int>(slot->advance.x);
        const FT_Bitmap &image = slot->bitmap;
        if (image.pixel_mode != FT_PIXEL_MODE_MONO || image.pitch <= 0 || image.buffer == nullptr) {
            GlyphImage blank;
            blank.advance64 = advance64;
            return blank;
        }
        const Bitmap cell{.width = static_cast<int>(image.width),
                          .height = static_cast<int>(image.rows),
                          .bits = {image.buffer, static_cast<std::size_t>(image.pitch) * image.rows},
                          .stride = static_cast<std::size_t>(image.pitch)};
        return makeGlyphImage(cell, slot->bitmap_left, ascent_ - slot->bitmap_top, advance64);
    }

    fs::path file_;
    int pixelSize_;
    int ascent_ = 0;
    int descent_ = 0;
    int lineHeight_ = 0;
    bool kerning_ = false;
    LibraryPtr library_;
    FacePtr face_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<char32_t, GlyphImage> glyphs_;
};

}  // namespace

std::shared_ptr<const FontFace> openFace(const fs::path &file, int pixelSize) {
    return std::make_shared<const TrueTypeFace>(file, pixelSize);
}

}  // namespace epd::detail

#include "font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace epd::detail {

namespace {

namespace fs = std::filesystem;

// Sizes above this make glyph images of megabytes for no screen this library draws on.
constexpr int kMaxPixelSize = 1000;
// What a face's glyph cache holds at most; a hundred glyphs at the size bound take 6.3 MB.
constexpr std::size_t kCacheBytes = std::size_t{8} << 20;
// The code points and kerning pairs a face remembers at most (a few hundred KiB each), so that
// text of every code point cannot grow them without end.
constexpr std::size_t kMaxCodePoints = 4096;
constexpr std::size_t kMaxKerningPairs = 8192;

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
// FreeType says only that it could not open the file; the file system says why.
FontError openFailure(FT_Error error, const fs::path &file) {
    std::error_code ignored;
    if (error == FT_Err_Cannot_Open_Resource && !fs::exists(file, ignored)) {
        return {file, "no such file", ENOENT};
    }
    if (fs::is_directory(file, ignored)) {
        return {file, "is a folder", EISDIR};
    }
    if (error == FT_Err_Cannot_Open_Resource && ::access(file.c_str(), R_OK) != 0) {
        const int code = errno;
        return {file, std::strerror(code), code};
    }
    return {file, describe(error)};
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

// The whole pixels an outline covers on one axis, from its box in 1/64 pixel rounded out.
constexpr int64_t pixelSpan(FT_Pos low64, FT_Pos high64) {
    const auto floor = static_cast<int64_t>(low64) & ~int64_t{63};
    const auto ceiling = (static_cast<int64_t>(high64) + 63) & ~int64_t{63};
    return (ceiling - floor) / 64;
}

// One face at one size with its own FreeType library, so that no FreeType object is shared with
// another face; the mutex serialises the FreeType calls and the cache for the Fonts sharing it.
class TrueTypeFace final : public FontFace {
public:
    TrueTypeFace(const fs::path &file, int pixelSize, std::shared_ptr<WarningOnce> warning)
        : file_(file), pixelSize_(pixelSize), warning_(std::move(warning)) {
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
            throw openFailure(error, file);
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
        box_ = std::make_shared<const GlyphImage>(oversizedBox());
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

    std::shared_ptr<const GlyphImage> glyph(char32_t codePoint) const override {
        std::string oversized;
        std::shared_ptr<const GlyphImage> image;
        {
            const std::scoped_lock lock(mutex_);
            // Text asks for the same few code points again and again: each is looked up in the
            // font's character map once.
            if (const auto known = byCodePoint_.find(codePoint); known != byCodePoint_.end()) return known->second;
            const FT_UInt index = FT_Get_Char_Index(face_.get(), codePoint);
            if (const auto found = glyphs_.find(index); found != glyphs_.end()) {
                image = found->second;
            } else {
                image = render(index, oversized);
                // Sizes here are bounded by the size bound, so that one glyph never fills the cache.
                const std::size_t bytes = image == box_ ? sizeof(GlyphImage) : imageBytes(*image);
                if (cachedBytes_ + bytes > kCacheBytes) {
                    glyphs_.clear();
                    byCodePoint_.clear();
                    cachedBytes_ = 0;
                }
                glyphs_.emplace(index, image);
                cachedBytes_ += bytes;
            }
            if (byCodePoint_.size() >= kMaxCodePoints) byCodePoint_.clear();
            byCodePoint_.emplace(codePoint, image);
        }
        // Outside the lock, so that the warning may use the font.
        if (!oversized.empty() && warning_) warning_->say(oversized);
        return image;
    }

    int advance64(char32_t codePoint) const override {
        std::string oversized;
        int advance = 0;
        {
            const std::scoped_lock lock(mutex_);
            if (const auto known = byCodePoint_.find(codePoint); known != byCodePoint_.end()) {
                return known->second->advance64;
            }
            if (const auto known = advances_.find(codePoint); known != advances_.end()) return known->second;
            const Loaded loaded = load(FT_Get_Char_Index(face_.get(), codePoint), oversized);
            advance = loaded.oversized ? box_->advance64 : loaded.advance64;
            if (advances_.size() >= kMaxCodePoints) advances_.clear();
            advances_.emplace(codePoint, advance);
        }
        if (!oversized.empty() && warning_) warning_->say(oversized);
        return advance;
    }

    int kerning64(char32_t left, char32_t right) const override {
        if (!kerning_) {
            return 0;
        }
        const uint64_t pair = uint64_t{left} << 32 | right;
        const std::scoped_lock lock(mutex_);
        if (const auto known = kerningPairs_.find(pair); known != kerningPairs_.end()) return known->second;
        if (kerningPairs_.size() >= kMaxKerningPairs) kerningPairs_.clear();
        const int kerning = lookUpKerning(left, right);
        kerningPairs_.emplace(pair, kerning);
        return kerning;
    }

    std::shared_ptr<WarningOnce> warning() const override { return warning_; }

    std::size_t cachedGlyphs() const override {
        const std::scoped_lock lock(mutex_);
        return glyphs_.size();
    }

    std::size_t cachedBytes() const override {
        const std::scoped_lock lock(mutex_);
        return cachedBytes_;
    }

private:
    // FreeType's kerning of two code points, grid-fitted to whole pixels as the hinted advances are.
    int lookUpKerning(char32_t left, char32_t right) const {
        FT_Face face = face_.get();
        FT_Vector kern{};
        if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT,
                           &kern) != 0) {
            return 0;
        }
        return static_cast<int>(kern.x);
    }

    struct Loaded {
        bool ok = false;
        bool oversized = false;
        int advance64 = 0;
    };

    // The glyph loaded into the face's slot, hinted for one-bit rendering, with its hinted advance:
    // the shapes are fitted to the pixel grid, so the pen must step on it too, or hinted letters
    // land on unhinted places and merge ("rn" as "m"). A glyph over the size bound is the box,
    // its outline never rendered; `oversized` then says so.
    //
    // FreeType's auto-hinter fits the outlines, never the font's own hinting programs: those are
    // code of the file's, whose cost a few kilobytes can make seconds a glyph, and the auto-hinter
    // keeps DejaVu Sans's letters as far apart at 10 to 16 px as its own programs do.
    Loaded load(FT_UInt index, std::string &oversized) const {
        FT_Face face = face_.get();
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_FORCE_AUTOHINT) != 0) return {};
        const FT_GlyphSlot slot = face->glyph;
        int64_t width = 0;
        int64_t height = 0;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_BBox box{};
            FT_Outline_Get_CBox(&slot->outline, &box);
            width = pixelSpan(box.xMin, box.xMax);
            height = pixelSpan(box.yMin, box.yMax);
        } else if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
            width = slot->bitmap.width;
            height = slot->bitmap.rows;
        }
        const int bound = glyphBound(pixelSize_);
        const bool tooLarge = width > bound || height > bound;
        if (tooLarge) {
            oversized = file_.string() + ": glyph " + std::to_string(index) + " is " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels at " + std::to_string(pixelSize_) + " px, more than the " +
                        std::to_string(bound) + " allowed; such glyphs are drawn as a box";
        }
        return {true, tooLarge, static_cast<int>(slot->advance.x)};
    }

    // A code point the face lacks gets glyph 0, the face's own missing-glyph box. Only one-bit
    // images are kept: a grey or colour strike in the font shows no ink.
    std::shared_ptr<const GlyphImage> render(FT_UInt index, std::string &oversized) const {
        FT_Face face = face_.get();
        const auto blank = [](int advance64) {
            auto image = std::make_shared<GlyphImage>();
            image->advance64 = advance64;
            return image;
        };
        const Loaded loaded = load(index, oversized);
        if (!loaded.ok) return blank(0);
        if (loaded.oversized) return box_;
        const FT_GlyphSlot slot = face->glyph;
        const int advance64 = loaded.advance64;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
            return blank(advance64);
        }
        const FT_Bitmap &image = slot->bitmap;
        if (image.pixel_mode != FT_PIXEL_MODE_MONO || image.pitch <= 0 || image.buffer == nullptr) {
            return blank(advance64);
        }
        const Bitmap cell{.width = static_cast<int>(image.width),
                          .height = static_cast<int>(image.rows),
                          .bits = {image.buffer, static_cast<std::size_t>(image.pitch) * image.rows},
                          .stride = static_cast<std::size_t>(image.pitch)};
        return std::make_shared<const GlyphImage>(
            makeGlyphImage(cell, slot->bitmap_left, ascent_ - slot->bitmap_top, advance64));
    }

    // The box drawn for a glyph over the size bound: a one-pixel outline (pixel size + 1) / 2
    // wide and (3 x pixel size + 3) / 4 tall on the baseline, a pixel after the pen and before
    // the next.
    GlyphImage oversizedBox() const {
        const int width = (pixelSize_ + 1) / 2;
        const int height = (3 * pixelSize_ + 3) / 4;
        const auto stride = static_cast<std::size_t>(width + 7) / 8;
        std::vector<uint8_t> bits(stride * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (y == 0 || y == height - 1 || x == 0 || x == width - 1) {
                    bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] |=
                        static_cast<uint8_t>(0x80 >> x % 8);
                }
            }
        }
        const Bitmap cell{.width = width, .height = height, .bits = bits, .stride = stride};
        return makeGlyphImage(cell, 1, saturate(int64_t{ascent_} - height), (width + 2) * 64);
    }

    fs::path file_;
    int pixelSize_;
    int ascent_ = 0;
    int descent_ = 0;
    int lineHeight_ = 0;
    bool kerning_ = false;
    std::shared_ptr<WarningOnce> warning_;
    LibraryPtr library_;
    FacePtr face_;
    std::shared_ptr<const GlyphImage> box_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<FT_UInt, std::shared_ptr<const GlyphImage>> glyphs_;
    // Shares of glyphs_'s images, and kerning in 1/64 pixel, by code point and pair of them.
    mutable std::unordered_map<char32_t, std::shared_ptr<const GlyphImage>> byCodePoint_;
    mutable std::unordered_map<uint64_t, int> kerningPairs_;
    // Advances of code points measured but not drawn.
    mutable std::unordered_map<char32_t, int> advances_;
    mutable std::size_t cachedBytes_ = 0;
};

}  // namespace

std::shared_ptr<const FontFace> openFace(const fs::path &file, int pixelSize, std::shared_ptr<WarningOnce> warning) {
    return std::make_shared<const TrueTypeFace>(file, pixelSize, std::move(warning));
}

}  // namespace epd::detail

/*
 * Turns a line of text into a 1-bit mask with FreeType. The library and face are opened in the
 * constructor and stay open until the destructor. Rendering runs in two passes: the first collects
 * each glyph's grey bitmap and its place relative to the pen, the second measures the box around
 * the pixels that reach the threshold and marks them in a mask of that size. Rendering changes the
 * face's size and transform although it is const, so one Font must not render from two threads at
 * once.
 */
#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

namespace picgen {

namespace {

// Coverage from which a pixel counts as ink.
constexpr unsigned char kThreshold = 128;

struct Glyph {
    int left;  // column of the bitmap's left edge, pen origin 0
    int top;   // rows above the baseline
    int width;
    int height;
    std::vector<unsigned char> coverage;
};

// FreeType reports failure as a nonzero code; this turns it into an exception that carries the
// code.
void check(FT_Error error, const char *what) {
    if (error != 0)
        throw std::runtime_error(std::string("FreeType: ") + what + " failed (" + std::to_string(error) + ")");
}

}  // namespace

Font::Font(const std::filesystem::path &file) {
    check(FT_Init_FreeType(&library_), "initialisation");
    // A constructor that throws never gets its destructor run, so the library has to be released
    // here by hand.
    if (FT_New_Face(library_, file.c_str(), 0, &face_) != 0) {
        FT_Done_FreeType(library_);
        throw std::runtime_error("cannot open the font " + file.string());
    }
}

Font::~Font() {
    // The face goes first: closing the library also destroys its faces, and the handle would then
    // dangle.
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
}

std::string Font::rasterizer() const {
    FT_Int major = 0;
    FT_Int minor = 0;
    FT_Int patch = 0;
    FT_Library_Version(library_, &major, &minor, &patch);
    return "FreeType " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

Mask Font::render(std::string_view text, unsigned pixelSize, double xScale) const {
    // A width of 0 means the same as the height.
    check(FT_Set_Pixel_Sizes(face_, 0, pixelSize), "setting the size");
    // The matrix is 16.16 fixed point, where 0x10000 is 1.0. An xScale of 0.5 gives 0x8000 and
    // halves the widths, while heights stay unchanged.
    FT_Matrix matrix{static_cast<FT_Fixed>(std::lround(xScale * 0x10000)), 0, 0, 0x10000};
    FT_Set_Transform(face_, &matrix, nullptr);

    std::vector<Glyph> glyphs;
    long pen = 0;  // 26.6 fixed point
    for (const char c : text) {
        // The cast keeps a char above 127 from turning negative and then into a huge character
        // code.
        check(FT_Load_Char(face_, static_cast<unsigned char>(c), FT_LOAD_RENDER | FT_LOAD_NO_HINTING),
              "loading a glyph");
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap &bitmap = slot->bitmap;
        // The shift drops the pen's fraction for placing only: a pen of 100 (1.56 pixels) places
        // the glyph from column 1, but the fraction stays in pen, so rounding errors don't add up
        // along the text.
        Glyph glyph{static_cast<int>(pen >> 6) + slot->bitmap_left,
                    slot->bitmap_top,
                    static_cast<int>(bitmap.width),
                    static_cast<int>(bitmap.rows),
                    {}};
        // The next load overwrites the face's single glyph slot, so the bitmap is copied. Going
        // row by row by pitch leaves out any padding between rows.
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char *line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            glyph.coverage.insert(glyph.coverage.end(), line, line + bitmap.width);
        }
        glyphs.push_back(std::move(glyph));
        // The advance has already been through the matrix, so narrowed glyphs also move closer
        // together.
        pen += slot->advance.x;
    }
    FT_Set_Transform(face_, nullptr, nullptr);

    // The tight box of the ink over all glyphs.
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;  // y counts down from the baseline
    for (const Glyph &g : glyphs) {
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                if (g.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) +
                               static_cast<std::size_t>(x)] < kThreshold)
                    continue;
                minX = std::min(minX, g.left + x);
                maxX = std::max(maxX, g.left + x);
                minY = std::min(minY, y - g.top);
                maxY = std::max(maxY, y - g.top);
            }
        }
    }
    Mask mask;
    // Empty text or text of spaces leaves the limits at their starting values, and the result is a
    // 0 by 0 mask.
    if (minX > maxX) return mask;
    mask.width = maxX - minX + 1;
    mask.height = maxY - minY + 1;
    mask.left = minX;
    // The sign flips because minY counts downwards: a highest ink row of -12 gives a top of 12.
    mask.top = -minY;
    mask.ink.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), false);
    for (const Glyph &g : glyphs) {
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                if (g.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) +
                               static_cast<std::size_t>(x)] < kThreshold)
                    continue;
                // Subtracting the box's corner makes both indices start at 0. Pixels are only ever
                // turned on, so overlapping glyphs merge.
                const int mx = g.left + x - minX;
                const int my = y - g.top - minY;
                mask.ink[static_cast<std::size_t>(my) * static_cast<std::size_t>(mask.width) +
                         static_cast<std::size_t>(mx)] = true;
            }
        }
    }
    return mask;
}

}  // namespace picgen

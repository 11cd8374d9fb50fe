// Text rendered from a scalable font into 1-bit masks, with a fixed threshold so that the same
// font file always gives the same pixels.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace picgen {

// Color pixels of a rendered text, in a tight box. left and top place the box relative to the pen's
// starting point on the baseline (top counts rows above the baseline).
struct Mask {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    std::vector<bool> ink;
    bool at(int x, int y) const {
        return ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

class Font {
public:
    explicit Font(const std::filesystem::path &file);
    ~Font();
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;

    // Renders text (ASCII) at a pixel size; xScale < 1 narrows the glyphs.
    Mask render(std::string_view text, unsigned pixelSize, double xScale = 1.0) const;

    // "FreeType 2.12.1": other releases may rasterise the same outlines a pixel differently.
    std::string rasterizer() const;

private:
    FT_LibraryRec_ *library_ = nullptr;
    FT_FaceRec_ *face_ = nullptr;
};

}  // namespace picgen

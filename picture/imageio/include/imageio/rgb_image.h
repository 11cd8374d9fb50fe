// An RGB raster held whole, as the PNG writer and reader take and give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace epd::imageio {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};

// Row by row from the top.
class RgbImage {
public:
    RgbImage(int width, int height, Rgb fill);
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const { return pixels_[index(x, y)]; }
    std::span<const Rgb> row(int y) const {
        return std::span(pixels_).subspan(index(0, y), static_cast<std::size_t>(width_));
    }
    std::span<Rgb> row(int y) { return std::span(pixels_).subspan(index(0, y), static_cast<std::size_t>(width_)); }
    void set(int x, int y, Rgb rgb) { pixels_[index(x, y)] = rgb; }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

}  // namespace epd::imageio

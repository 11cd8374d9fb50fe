// What the emulated panel shows, and the PNG files it is written to and read back from.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace epd::emulator {

enum class Colour : uint8_t { White, Black, Red };

// The panel as the demo's canvas is viewed: landscape, column = gate line, row = 121 - source.
class Picture {
public:
    static constexpr int kWidth = 250;   // gate lines 0..249
    static constexpr int kHeight = 122;  // sources 121..0, top to bottom

    Colour at(int column, int row) const { return pixels_[index(column, row)]; }
    std::span<const Colour> row(int row) const { return std::span(pixels_).subspan(index(0, row), kWidth); }
    void set(int column, int row, Colour colour) { pixels_[index(column, row)] = colour; }
    bool operator==(const Picture &) const = default;

private:
    static std::size_t index(int column, int row) {
        return static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(column);
    }
    std::array<Colour, std::size_t{kWidth} * kHeight> pixels_{};
};

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};

// Paper white, ink black and red as a real panel shows them.
constexpr Rgb kPaper{0xEC, 0xE9, 0xDF};
constexpr Rgb kInk{0x22, 0x21, 0x26};
constexpr Rgb kRed{0xB8, 0x1E, 0x2A};

Rgb rgbOf(Colour colour);
// The colour whose RGB value is exactly this one, if any.
std::optional<Colour> colourOf(Rgb rgb);

// An RGB raster, row by row from the top.
class RgbImage {
public:
    RgbImage(int width, int height, Rgb fill);
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const { return pixels_[index(x, y)]; }
    std::span<const Rgb> row(int y) const {
        return std::span(pixels_).subspan(index(0, y), static_cast<std::size_t>(width_));
    }
    void set(int x, int y, Rgb rgb) { pixels_[index(x, y)] = rgb; }
    // Copies the picture in at (x, y).
    void draw(const Picture &picture, int x, int y);

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

RgbImage render(const Picture &picture);

// Writes a PNG of the image, each pixel enlarged to a scale x scale square; returns an error text,
// empty on success. An image of at most 256 colours is written with a palette (the panel's three
// colours first) of as few bits a pixel as hold it, any other as 8-bit RGB. The enlarged rows are
// made one at a time as they are written, so the cost is in proportion to the pixels written and
// the memory to one row besides a byte per image pixel. The file is written under a temporary
// name beside path and renamed to path when complete: on failure path is left as it was.
std::string writePng(const std::filesystem::path &path, const RgbImage &image, int scale = 1);
// The same PNG of the picture as of render(picture), made from the picture without the RGB image.
std::string writePng(const std::filesystem::path &path, const Picture &picture, int scale = 1);
// Reads an 8-bit RGB or a palette PNG, such as writePng writes; nullopt (and an error text) when it
// cannot. A PNG of more than 2^28 pixels (256 megapixels) is refused from its header, before
// anything is read.
std::optional<RgbImage> readPng(const std::filesystem::path &path, std::string &error);
// The picture an unscaled PNG shows; nullopt (and an error text) when the file is not one. A PNG
// of any other size is refused from its header.
std::optional<Picture> readPicture(const std::filesystem::path &path, std::string &error);

}  // namespace epd::emulator

// What the emulated panel shows, and the PNG files it is written to and read back from.
#pragma once

#include "epd2in13/geometry.hpp"
#include "epd2in13/model.hpp"
#include "imageio/png.h"
#include "imageio/rgb_image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace epd::emulated {

// The panel's three colours, as the canvas names them.
using epd::Color;

// A panel as the demo's canvas is viewed: landscape, column = gate line, row = the last source
// minus the source. White at first.
class Picture {
public:
    // The default model's panel.
    Picture() : Picture(defaultModel()) {}
    // A panel of that model: one column a gate line, one row a source.
    explicit Picture(const PanelModel &model) : Picture(model.gates, model.sources) {}
    Picture(int width, int height)
        : width_(width), height_(height),
          pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color::White) {}

    int width() const { return width_; }
    int height() const { return height_; }
    Color at(int column, int row) const { return pixels_[index(column, row)]; }
    std::span<const Color> row(int row) const {
        return std::span(pixels_).subspan(index(0, row), static_cast<std::size_t>(width_));
    }
    void set(int column, int row, Color color) { pixels_[index(column, row)] = color; }
    bool operator==(const Picture &) const = default;

private:
    std::size_t index(int column, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(column);
    }
    int width_;
    int height_;
    std::vector<Color> pixels_;
};

// The PNG files' pixels and images, as every picture tool has them.
using imageio::readPng;
using imageio::Rgb;
using imageio::RgbImage;

// Paper white, ink black and red as a real panel shows them.
constexpr Rgb kPaper{0xEC, 0xE9, 0xDF};
constexpr Rgb kInk{0x22, 0x21, 0x26};
constexpr Rgb kRed{0xB8, 0x1E, 0x2A};
// In the order of Colour, which is their order in every palette written of the panel's pictures.
inline constexpr std::array kPanelColors{kPaper, kInk, kRed};

Rgb rgbOf(Color color);
// The colour whose RGB value is exactly this one, if any.
std::optional<Color> colorOf(Rgb rgb);

// Copies the picture into the image at (x, y).
void draw(RgbImage &image, const Picture &picture, int x, int y);
RgbImage render(const Picture &picture);

// imageio::writePng with the panel's colours leading the palette, so that every picture of the
// panel holds them at the same indices.
std::string writePng(const std::filesystem::path &path, const RgbImage &image, int scale = 1);
// The same PNG of the picture as of render(picture), made from the picture without the RGB image.
std::string writePng(const std::filesystem::path &path, const Picture &picture, int scale = 1);
// The picture an unscaled PNG shows of a panel of that model; nullopt (and an error text) when the
// file is not one. A PNG of any other size is refused from its header.
std::optional<Picture> readPicture(const std::filesystem::path &path, std::string &error,
                                   const PanelModel &model = defaultModel());

}  // namespace epd::emulated

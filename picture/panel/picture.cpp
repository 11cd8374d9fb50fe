/*
 * Converts between the panel's colours, RGB images and PNG files. Writing goes from Color to RGB
 * through rgbOf(), or straight to palette indices, and both ways rest on kPanelColors keeping the
 * order of Color's values. Reading runs the other way through colorOf(), which takes exact matches
 * only, so a file with blended or slightly different colours is refused rather than rounded.
 */
#include "picture.h"

#include <algorithm>
#include <utility>

namespace epd::emulated {
namespace {

// A Colour's place in kPanelColours; paper for a value that is none of them.
uint8_t paletteIndex(Color color) {
    const auto index = static_cast<uint8_t>(color);
    return index < kPanelColors.size() ? index : 0;
}

}  // namespace

Rgb rgbOf(Color color) { return kPanelColors[paletteIndex(color)]; }

std::optional<Color> colorOf(Rgb rgb) {
    for (const Color color : {Color::White, Color::Black, Color::Red}) {
        if (rgbOf(color) == rgb) return color;
    }
    return std::nullopt;
}

// Nothing is clipped: the picture must fit in the image at (x, y), and neither offset may be
// negative.
void draw(RgbImage &image, const Picture &picture, int x, int y) {
    for (int row = 0; row < picture.height(); ++row) {
        std::ranges::transform(picture.row(row), image.row(y + row).subspan(static_cast<std::size_t>(x)).begin(),
                               [](Color color) { return rgbOf(color); });
    }
}

RgbImage render(const Picture &picture) {
    RgbImage image(picture.width(), picture.height(), kPaper);
    draw(image, picture, 0, 0);
    return image;
}

std::string writePng(const std::filesystem::path &path, const RgbImage &image, int scale) {
    return imageio::writePng(path, image, kPanelColors, scale);
}

std::string writePng(const std::filesystem::path &path, const Picture &picture, int scale) {
    return imageio::writePalettePng(
        path, picture.width(), picture.height(), kPanelColors,
        [&picture](int y, std::span<uint8_t> indices) {
            std::ranges::transform(picture.row(y), indices.begin(), paletteIndex);
        },
        scale);
}

std::optional<Picture> readPicture(const std::filesystem::path &path, std::string &error, const PanelModel &model) {
    Picture picture(model);
    // The callback accepts a size by returning an empty text and refuses it with the reason. The
    // loops below run over the picture's size, so they need the two sizes to be equal.
    const std::optional<RgbImage> image = readPng(path, error, [&path, &picture](uint32_t width, uint32_t height) {
        // cmp_equal compares the unsigned and signed sizes by value, without a conversion that
        // could make unequal ones match.
        if (std::cmp_equal(width, picture.width()) && std::cmp_equal(height, picture.height())) return std::string();
        return "'" + path.string() + "' is not " + std::to_string(picture.width()) + " x " +
               std::to_string(picture.height()) + " pixels";
    });
    if (!image) return std::nullopt;
    for (int row = 0; row < picture.height(); ++row) {
        for (int column = 0; column < picture.width(); ++column) {
            const std::optional<Color> color = colorOf(image->at(column, row));
            if (!color) {
                error = std::string("'") + path.string() + "' has a colour that is not the panel's at (" +
                        std::to_string(column) + ", " + std::to_string(row) + ")";
                return std::nullopt;
            }
            picture.set(column, row, *color);
        }
    }
    return picture;
}

}  // namespace epd::emulated

// The stages of convert(): a picture in linear light, fitted and oriented, sharpened, then quantised.
#pragma once

#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"
#include "imageconv/imageconv.h"

#include <cstdint>
#include <span>
#include <vector>

namespace epd::image::detail {

// Linear-light sRGB, 0..1.
struct Linear {
    float r = 0;
    float g = 0;
    float b = 0;
};

struct LinearImage {
    int width = 0;
    int height = 0;
    std::vector<Linear> pixels;

    LinearImage(int w, int h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}
    Linear &at(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    const Linear &at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

Linear linearOf(Color color);

// The share of light (CIE Y) that the panel's paper, ink and red reflect, from the emulated
// panel's colours of them.
struct Reflectances {
    float paper = 0;
    float ink = 0;
    float red = 0;
};
Reflectances panelReflectances();

// What a grey of the given linear light is shown as, in reflectance: after the options' gamma,
// contrast and brightness, its lightness brought into the panel's range from ink to paper with
// soft knees at both ends, mid-tones unchanged.
float mappedReflectance(float luminance, const Options &options);

// An unsharp mask in linear light, `strength` percent; 0 leaves the picture untouched.
void sharpen(LinearImage &picture, int strength);

// Lightness differences (CIE L*) from which a pixel darker or lighter than both its neighbours
// across counts as on a line.
inline constexpr float kLineContrast = 8;

enum class Ridge : uint8_t { None, Dark, Light };

// CIE L* (0..100) of a reflectance.
double lightness(double y);

// The pixels of a picture (its reflectances, rows of `width`) on lines one pixel wide, each line a
// run of at least three pixels darker (Dark) or lighter (Light) than their neighbours on either
// side of it: by kLineContrast in lightness, and where drawing them in ink (or paper) takes away
// (or adds) no more light than the neighbours can make up for, between the reflectances of the
// ink and the paper.
std::vector<Ridge> thinLines(std::span<const float> light, int width, int height, float ink, float paper);

// Whether thin lines are drawn whole (by the diffusing dithers and the search) or left to the
// dithering as any other pixels, as the docs show them before and after.
enum class ThinLines : uint8_t { Kept, Dithered };

// The canvas: the background colour, with the picture quantised into `where`.
Canvas quantise(const LinearImage &picture, const Rect &where, const Options &options,
                ThinLines thinLines = ThinLines::Kept);

}  // namespace epd::image::detail

// The pictures of the conversion in docs/, each a made-up picture above what the panel shows of it
// (each pixel 2 x 2):
//   convpics DIR   writes DIR/ramp-none.png: a 0..255 grey ramp stretched onto the panel with
//                  --dither none --sharpen 0, and with the default dither; and DIR/thin-lines.png: masts, a tower, a
//                  tripod and a fan of lines a third to 0.6 of a pixel wide, converted as by default with thin lines
//                  left to the dithering (before) and kept (after).
#include "imageconv/imageconv.h"
#include "picture.h"
#include "pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using epd::image::detail::Linear;
using epd::image::detail::LinearImage;

double linear(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

uint8_t encoded(double light) {
    const double l = std::clamp(light, 0.0, 1.0);
    const double e = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(255 * e));
}

constexpr int kWidth = 250;
constexpr int kHeight = 122;
constexpr int kScale = 2;

// The picture in sRGB over the panel's picture of it.
epd::imageio::RgbImage shown(const LinearImage &picture, const std::vector<epd::Canvas> &canvases) {
    epd::imageio::RgbImage image(kWidth, kHeight * static_cast<int>(1 + canvases.size()), epd::emulated::kPaper);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Linear &c = picture.at(x, y);
            image.set(x, y, {encoded(c.r), encoded(c.g), encoded(c.b)});
        }
    }
    for (std::size_t k = 0; k < canvases.size(); ++k) {
        epd::emulated::draw(image, epd::image::pictureOf(canvases[k]), 0, kHeight * static_cast<int>(k + 1));
    }
    return image;
}

void write(const std::filesystem::path &file, const epd::imageio::RgbImage &image) {
    const std::string error = epd::emulated::writePng(file, image, kScale);
    if (!error.empty()) throw std::runtime_error(error);
}

// Grey g on each column, the greys of 256 columns stretched onto 250 by area in linear light.
LinearImage ramp() {
    LinearImage picture(kWidth, kHeight);
    for (int x = 0; x < kWidth; ++x) {
        const double lo = 256.0 * x / kWidth;
        const double hi = 256.0 * (x + 1) / kWidth;
        double light = 0;
        for (int v = static_cast<int>(lo); v < hi; ++v)
            light += (std::min(hi, v + 1.0) - std::max(lo, double(v))) * linear(v / 255.0);
        const auto l = static_cast<float>(light / (hi - lo));
        for (int y = 0; y < kHeight; ++y) picture.at(x, y) = {l, l, l};
    }
    return picture;
}

struct Segment {
    double x0, y0, x1, y1, width, light;
};

// How much of the pixel at (x, y) lies within half the width of the segment, by 8 x 8 samples.
double coverage(const Segment &s, int x, int y) {
    constexpr int kSamples = 8;
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    const double length2 = dx * dx + dy * dy;
    int inside = 0;
    for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i) {
            const double px = x + (i + 0.5) / kSamples;
            const double py = y + (j + 0.5) / kSamples;
            const double t = std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / length2, 0.0, 1.0);
            if (std::hypot(px - s.x0 - t * dx, py - s.y0 - t * dy) <= s.width / 2) ++inside;
        }
    }
    return double(inside) / (kSamples * kSamples);
}

// Three scenes side by side: on a dusk sky (L* 45 to 35), two masts lit white and a lattice
// tower; on grass of light grey (L* 71), a tripod's dark legs; on a light ground (L* 85), a fan of
// dark lines.
LinearImage thinLines() {
    LinearImage picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double sky = linear((110 - 30.0 * y / kHeight) / 255);
            const double ground = x < 84 ? sky : x < 167 ? linear(175 / 255.0) : linear(215 / 255.0);
            picture.at(x, y) = {static_cast<float>(ground), static_cast<float>(ground), static_cast<float>(ground)};
        }
    }
    std::vector<Segment> segments{{20, 10, 20, 121, 0.5, 1}, {62, 25, 62, 121, 0.4, 1}};
    for (int k = 0; k < 8; ++k) {  // the tower's lattice
        segments.push_back({34, 12.0 + 13 * k, 46, 25.0 + 13 * k, 0.4, 0.02});
        segments.push_back({46, 12.0 + 13 * k, 34, 25.0 + 13 * k, 0.4, 0.02});
    }
    segments.push_back({34, 12, 34, 121, 0.5, 0.02});
    segments.push_back({46, 12, 46, 121, 0.5, 0.02});
    for (const double foot : {92.0, 125.0, 158.0}) segments.push_back({125, 30, foot, 118, 0.6, 0.01});
    for (int k = 0; k <= 8; ++k) {
        const double angle = k * 3.14159265358979 / 16;
        segments.push_back({172, 116, 172 + 74 * std::cos(angle), 116 - 104 * std::sin(angle), 0.35, 0.01});
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Linear &c = picture.at(x, y);
            for (const Segment &s : segments) {
                const auto part = static_cast<float>(coverage(s, x, y));
                const auto light = static_cast<float>(s.light);
                c = {c.r + part * (light - c.r), c.g + part * (light - c.g), c.b + part * (light - c.b)};
            }
        }
    }
    return picture;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: convpics DIR\n");
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        namespace detail = epd::image::detail;
        const epd::Rect whole{0, 0, kWidth, kHeight};
        epd::image::Options none;
        none.dither = epd::image::Dither::None;
        const LinearImage grey = ramp();
        const epd::image::Options search;
        write(dir / "ramp-none.png",
              shown(grey, {detail::quantise(grey, whole, none), detail::quantise(grey, whole, search)}));
        LinearImage lines = thinLines();
        const LinearImage drawn = lines;
        detail::sharpen(lines, epd::image::kDefaultSharpen);
        const epd::image::Options defaults;
        write(dir / "thin-lines.png",
              shown(drawn, {detail::quantise(lines, whole, defaults, detail::ThinLines::Dithered),
                            detail::quantise(lines, whole, defaults)}));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "convpics: %s\n", error.what());
        return 1;
    }
    return 0;
}

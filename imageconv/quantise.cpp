// Three colours from a photograph. Each pixel is taken to OKLab and brought into what the palette
// can mix: its lightness (after contrast and brightness), and of its colour only how red it is,
// less a little, so that faintly warm colours such as skin stay neutral instead of turning
// red. White, black and red all lie in that plane of lightness and redness, and dithering runs in
// it: a dithered area keeps the lightness the eye sees in the original, not its light, which keeps
// shadows apart on paper.
#include "pipeline.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace epd::image::detail {
namespace {

struct Lab {
    float l, a, b;
};

Lab oklab(const Linear &c) {
    const float l = std::cbrt(0.4122214708F * c.r + 0.5363325363F * c.g + 0.0514459929F * c.b);
    const float m = std::cbrt(0.2119034982F * c.r + 0.6806995451F * c.g + 0.1073969566F * c.b);
    const float s = std::cbrt(0.0883024619F * c.r + 0.2817188376F * c.g + 0.6299787005F * c.b);
    return {0.2104542553F * l + 0.7936177850F * m - 0.0040720468F * s,
            1.9779984951F * l - 2.4285922050F * m + 0.4505937099F * s,
            0.0259040371F * l + 0.7827717662F * m - 0.8086757660F * s};
}

constexpr std::array<Color, 3> kColours{Color::White, Color::Black, Color::Red};

// A colour as lightness and redness (its OKLab chroma towards the palette's red).
struct Tone {
    float lightness = 0;
    float redness = 0;
};

// Redness counts twice as much as lightness in telling colours apart, so that no grey is nearer
// to red than to white or black.
constexpr float kRednessWeight = 2.0F;
// The redness below which a colour is taken as neutral.
constexpr float kNeutralRedness = 0.06F;

class ToneSpace {
public:
    explicit ToneSpace(bool red) : count_(red ? 3 : 2) {
        const Lab pure = oklab(linearOf(Color::Red));
        redness_ = std::hypot(pure.a, pure.b);
        towards_ = {pure.a / redness_, pure.b / redness_};
        tones_ = {Tone{1, 0}, Tone{0, 0}, Tone{pure.l, redness_}};
    }

    const Tone &tone(std::size_t k) const { return tones_[k]; }
    float redness() const { return redness_; }

    // The colour as a mix of the palette: within the triangle of white, black and red.
    Tone prepare(const Linear &c, float contrast, float brightness) const {
        const Lab lab = oklab(c);
        const float l = std::clamp((lab.l - 0.5F) * contrast + 0.5F + brightness, 0.0F, 1.0F);
        if (count_ == 2) return {l, 0};
        const float gain = redness_ / (redness_ - kNeutralRedness);
        // Chroma weighed by the square of the cosine of the hue's angle from red's: orange counts, yellow hardly.
        const float chroma = std::hypot(lab.a, lab.b);
        const float along = lab.a * towards_[0] + lab.b * towards_[1];
        const float hued = along > 0 ? along * along / chroma : 0.0F;
        const float toward = std::max(0.0F, hued - kNeutralRedness) * gain;
        const Tone &red = tones_[2];
        const float most = l <= red.lightness ? redness_ * l / red.lightness : redness_ * (1 - l) / (1 - red.lightness);
        return {l, std::min(toward, most)};
    }

    std::size_t nearest(const Tone &t) const {
        std::size_t best = 0;
        float bestDistance = INFINITY;
        for (std::size_t k = 0; k < count_; ++k) {
            const float dl = t.lightness - tones_[k].lightness;
            const float dr = kRednessWeight * (t.redness - tones_[k].redness);
            const float distance = dl * dl + dr * dr;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = k;
            }
        }
        return best;
    }

private:
    std::size_t count_;
    float redness_ = 0;
    std::array<float, 2> towards_{};
    std::array<Tone, 3> tones_{};
};

struct Tones {
    int width;
    int height;
    std::vector<Tone> tones;

    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
    Tone &at(int x, int y) { return tones[index(x, y)]; }
    const Tone &at(int x, int y) const { return tones[index(x, y)]; }
};

struct Share {
    int dx, dy;
    float part;
};
constexpr std::array<Share, 4> kFloydSteinberg{
    {{1, 0, 7 / 16.0F}, {-1, 1, 3 / 16.0F}, {0, 1, 5 / 16.0F}, {1, 1, 1 / 16.0F}}};
// Three quarters of the error are passed on, which keeps highlights and shadows clean.
constexpr std::array<Share, 6> kAtkinson{
    {{1, 0, 1 / 8.0F}, {2, 0, 1 / 8.0F}, {-1, 1, 1 / 8.0F}, {0, 1, 1 / 8.0F}, {1, 1, 1 / 8.0F}, {0, 2, 1 / 8.0F}}};

// Serpentine: every other row runs right to left, with the shares mirrored.
template <std::size_t N>
std::vector<std::size_t> diffuse(Tones image, const ToneSpace &space, const std::array<Share, N> &shares) {
    std::vector<std::size_t> chosen(image.tones.size());
    for (int y = 0; y < image.height; ++y) {
        const bool forward = y % 2 == 0;
        for (int step = 0; step < image.width; ++step) {
            const int x = forward ? step : image.width - 1 - step;
            const Tone t = image.at(x, y);
            const std::size_t k = space.nearest(t);
            chosen[image.index(x, y)] = k;
            const Tone error{t.lightness - space.tone(k).lightness, t.redness - space.tone(k).redness};
            for (const Share &share : shares) {
                const int nx = x + (forward ? share.dx : -share.dx);
                const int ny = y + share.dy;
                if (nx < 0 || nx >= image.width || ny >= image.height) continue;
                Tone &n = image.at(nx, ny);
                n = {n.lightness + share.part * error.lightness, n.redness + share.part * error.redness};
            }
        }
    }
    return chosen;
}

// The 8 x 8 Bayer matrix: thresholds spread evenly in every part of the screen.
constexpr std::array<std::array<uint8_t, 8>, 8> kBayer{{{0, 32, 8, 40, 2, 34, 10, 42},
                                                        {48, 16, 56, 24, 50, 18, 58, 26},
                                                        {12, 44, 4, 36, 14, 46, 6, 38},
                                                        {60, 28, 52, 20, 62, 30, 54, 22},
                                                        {3, 35, 11, 43, 1, 33, 9, 41},
                                                        {51, 19, 59, 27, 49, 17, 57, 25},
                                                        {15, 47, 7, 39, 13, 45, 5, 37},
                                                        {63, 31, 55, 23, 61, 29, 53, 21}}};

// A prepared tone is a mix of the palette: red in proportion to its redness, and white and black
// making up the rest of its lightness. The threshold picks among them in those proportions.
std::vector<std::size_t> ordered(const Tones &image, const ToneSpace &space) {
    std::vector<std::size_t> chosen(image.tones.size());
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Tone &c = image.at(x, y);
            const float t =
                (static_cast<float>(kBayer[static_cast<std::size_t>(y % 8)][static_cast<std::size_t>(x % 8)]) + 0.5F) /
                64.0F;
            const float red = c.redness / space.redness();
            const float black = 1.0F - red - (c.lightness - red * space.tone(2).lightness);
            chosen[image.index(x, y)] = t < red ? 2 : t < red + black ? 1 : 0;
        }
    }
    return chosen;
}

}  // namespace

Linear linearOf(Color color) {
    switch (color) {
    case Color::White: return {1, 1, 1};
    case Color::Black: return {0, 0, 0};
    case Color::Red: return {1, 0, 0};
    }
    return {1, 1, 1};
}

Canvas quantise(const LinearImage &picture, const Rect &where, const Options &options) {
    const ToneSpace space(options.palette == Palette::BlackWhiteRed);
    const float contrast = 1.0F + static_cast<float>(options.contrast) / 100.0F;
    const float brightness = static_cast<float>(options.brightness) / 100.0F;
    Tones tones{picture.width, picture.height, std::vector<Tone>(picture.pixels.size())};
    std::transform(picture.pixels.begin(), picture.pixels.end(), tones.tones.begin(),
                   [&](const Linear &c) { return space.prepare(c, contrast, brightness); });
    std::vector<std::size_t> chosen;
    switch (options.dither) {
    case Dither::FloydSteinberg: chosen = diffuse(tones, space, kFloydSteinberg); break;
    case Dither::Atkinson: chosen = diffuse(tones, space, kAtkinson); break;
    case Dither::Ordered: chosen = ordered(tones, space); break;
    case Dither::None:
        chosen.resize(tones.tones.size());
        std::transform(tones.tones.begin(), tones.tones.end(), chosen.begin(),
                       [&](const Tone &t) { return space.nearest(t); });
        break;
    }
    Canvas canvas(options.orientation);
    canvas.clear(options.background);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            canvas.pixel(where.x + x, where.y + y, kColours[chosen[tones.index(x, y)]]);
        }
    }
    return canvas;
}

}  // namespace epd::image::detail

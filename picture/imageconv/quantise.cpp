// Three colours from a photograph, true in tone. Each pixel is split into how much of it is red,
// judged in OKLab by hue and chroma (less a little, so that faintly warm colours such as skin and
// wood stay neutral), and a neutral rest. The rest's lightness is brought into what the panel's
// paper and ink can show, with soft knees at the ends instead of a clip, so that shadows and
// highlights keep their order. The pixel so becomes a mix of paper, ink and red, held as its
// reflectance and its share of red, and dithering runs in that plane: reflectance adds up, so a
// dithered area's mean light, which is what the eye averages, is that of the mix.
#include "picture.h"
#include "pipeline.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace epd::image::detail {
namespace {

// OKLab's colour axes; lightness is judged as reflectance instead.
struct Hue {
    float a, b;
};

Hue oklab(const Linear &c) {
    const float l = std::cbrt(0.4122214708F * c.r + 0.5363325363F * c.g + 0.0514459929F * c.b);
    const float m = std::cbrt(0.2119034982F * c.r + 0.6806995451F * c.g + 0.1073969566F * c.b);
    const float s = std::cbrt(0.0883024619F * c.r + 0.2817188376F * c.g + 0.6299787005F * c.b);
    return {1.9779984951F * l - 2.4285922050F * m + 0.4505937099F * s,
            0.0259040371F * l + 0.7827717662F * m - 0.8086757660F * s};
}

float luminance(const Linear &c) { return 0.2126F * c.r + 0.7152F * c.g + 0.0722F * c.b; }

float luminanceOf(const emulator::Rgb &rgb) {
    const auto linear = [](uint8_t v) {
        const double e = v / 255.0;
        return static_cast<float>(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
    };
    return luminance({linear(rgb.r), linear(rgb.g), linear(rgb.b)});
}

// CIE L* (0..100) of a reflectance, and back.
double lightness(double y) { return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389 / 27; }
double reflectance(double l) { return l > 8 ? std::pow((l + 16) / 116, 3) : l * 27 / 24389; }

// A knee's width, in multiples of the lightness it gives up: its slope at the panel's limit is
// then a third, so the darkest and lightest tones stay apart.
constexpr double kKneeSpan = 3;

// Lightness 0..100 brought into lo..hi: unchanged between the knees, and within each a parabola
// that leaves the straight part smoothly and ends at the limit.
double kneed(double l, double lo, double hi) {
    const double a = kKneeSpan * lo;
    const double b = 100 - kKneeSpan * (100 - hi);
    if (l < a) return l + lo / (a * a) * (a - l) * (a - l);
    if (l > b) return l - (100 - hi) / ((100 - b) * (100 - b)) * (l - b) * (l - b);
    return l;
}

constexpr std::array<Color, 3> kColours{Color::White, Color::Black, Color::Red};

// A mix of paper, ink and red: its reflectance and its share of red.
struct Tone {
    float light = 0;
    float red = 0;
};

// The share of red counts half as much as reflectance in telling colours apart: enough that no
// grey is ever nearer to red than to paper or ink.
constexpr float kRedWeight = 0.5F;
// The OKLab chroma towards red below which a colour is taken as neutral.
constexpr float kNeutralChroma = 0.08F;
// The reflectance of pure red, #FF0000, in a picture.
constexpr float kPictureRed = 0.2126F;

class ToneSpace {
public:
    explicit ToneSpace(const Options &options)
        : options_(options), count_(options.palette == Palette::BlackWhiteRed ? 3 : 2) {
        const Hue pure = oklab(linearOf(Color::Red));
        chroma_ = std::hypot(pure.a, pure.b);
        towards_ = {pure.a / chroma_, pure.b / chroma_};
        const Reflectances inks = panelReflectances();
        tones_ = {Tone{inks.paper, 0}, Tone{inks.ink, 0}, Tone{inks.red, 1}};
    }

    const Tone &tone(std::size_t k) const { return tones_[k]; }
    std::size_t count() const { return count_; }

    // The colour as a mix: its red share, and the rest a grey of the light that is left.
    Tone prepare(const Linear &c) const {
        const float red = count_ == 3 ? redShare(c) : 0.0F;
        const float rest = red < 1 ? std::clamp((luminance(c) - red * kPictureRed) / (1 - red), 0.0F, 1.0F) : 0.0F;
        return {red * tones_[2].light + (1 - red) * mappedReflectance(rest, options_), red};
    }

    std::size_t nearest(const Tone &t) const {
        std::size_t best = 0;
        float bestDistance = INFINITY;
        for (std::size_t k = 0; k < count_; ++k) {
            const float dl = t.light - tones_[k].light;
            const float dr = kRedWeight * (t.red - tones_[k].red);
            const float distance = dl * dl + dr * dr;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = k;
            }
        }
        return best;
    }

private:
    // Chroma weighed by the square of the cosine of the hue's angle from red's: orange counts,
    // yellow hardly; pure red is wholly red.
    float redShare(const Linear &c) const {
        const Hue lab = oklab(c);
        const float along = lab.a * towards_[0] + lab.b * towards_[1];
        if (along <= 0) return 0;
        const float hued = along * along / std::hypot(lab.a, lab.b);
        return std::min(1.0F, std::max(0.0F, hued - kNeutralChroma) / (chroma_ - kNeutralChroma));
    }

    const Options &options_;
    std::size_t count_;
    float chroma_ = 0;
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
            const Tone error{t.light - space.tone(k).light, t.red - space.tone(k).red};
            for (const Share &share : shares) {
                const int nx = x + (forward ? share.dx : -share.dx);
                const int ny = y + share.dy;
                if (nx < 0 || nx >= image.width || ny >= image.height) continue;
                Tone &n = image.at(nx, ny);
                n = {n.light + share.part * error.light, n.red + share.part * error.red};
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

// The threshold picks among red, ink and paper in the proportions of the mix: red its share, and
// ink what brings the rest down from paper to the mix's reflectance.
std::vector<std::size_t> ordered(const Tones &image, const ToneSpace &space) {
    const float paper = space.tone(0).light;
    const float ink = space.tone(1).light;
    const float redLight = space.tone(2).light;
    std::vector<std::size_t> chosen(image.tones.size());
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Tone &c = image.at(x, y);
            const float t =
                (static_cast<float>(kBayer[static_cast<std::size_t>(y % 8)][static_cast<std::size_t>(x % 8)]) + 0.5F) /
                64.0F;
            const float black = ((1 - c.red) * paper + c.red * redLight - c.light) / (paper - ink);
            chosen[image.index(x, y)] = t < c.red ? 2 : t < c.red + black ? 1 : 0;
        }
    }
    return chosen;
}

// The search's view of the panel: a Gaussian blur of this many pixels, as a reader at arm's
// length sees it. What one pixel's change does to the blurred error's energy goes by the blur
// applied twice, a Gaussian of sqrt(2) times the width, taken out to kReach pixels.
constexpr double kViewSigma = 1.2;
constexpr int kReach = 6;
constexpr int kSpan = 2 * kReach + 1;
// Each pass visits every pixel once; the search ends after a pass that changes nothing, or this many.
constexpr int kMostPasses = 8;

struct Weighted {
    float light = 0;
    float red = 0;
};

Weighted weighted(const Tone &t) { return {t.light, kRedWeight * t.red}; }

constexpr std::size_t kCells = std::size_t{kSpan} * kSpan;

// The place of an offset within kReach in a table of kSpan x kSpan.
std::size_t cell(int dx, int dy) {
    return static_cast<std::size_t>(dy + kReach) * kSpan + static_cast<std::size_t>(dx + kReach);
}

std::array<float, kCells> twiceBlurred() {
    std::array<float, kCells> table{};
    for (int dy = -kReach; dy <= kReach; ++dy) {
        for (int dx = -kReach; dx <= kReach; ++dx) {
            table[cell(dx, dy)] = static_cast<float>(std::exp(-(dx * dx + dy * dy) / (4 * kViewSigma * kViewSigma)));
        }
    }
    return table;
}

// Starting from Floyd-Steinberg's choice, each pixel takes the colour that lowers the energy of
// the blurred difference between the panel and the mixes the most, if any does.
std::vector<std::size_t> search(const Tones &image, const ToneSpace &space) {
    static const std::array<float, kCells> kTwice = twiceBlurred();
    std::vector<std::size_t> chosen = diffuse(image, space, kFloydSteinberg);
    // The error blurred twice: half the energy's slope at each pixel.
    std::vector<Weighted> slope(image.tones.size());
    const auto spread = [&](int x, int y, const Weighted &e) {
        for (int ny = std::max(0, y - kReach); ny <= std::min(image.height - 1, y + kReach); ++ny) {
            for (int nx = std::max(0, x - kReach); nx <= std::min(image.width - 1, x + kReach); ++nx) {
                const float w = kTwice[cell(nx - x, ny - y)];
                Weighted &s = slope[image.index(nx, ny)];
                s = {s.light + w * e.light, s.red + w * e.red};
            }
        }
    };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Weighted shown = weighted(space.tone(chosen[image.index(x, y)]));
            const Weighted wanted = weighted(image.at(x, y));
            spread(x, y, {shown.light - wanted.light, shown.red - wanted.red});
        }
    }
    const float self = kTwice[cell(0, 0)];
    for (int pass = 0; pass < kMostPasses; ++pass) {
        bool changed = false;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::size_t at = image.index(x, y);
                const Weighted now = weighted(space.tone(chosen[at]));
                const Weighted &s = slope[at];
                std::size_t best = chosen[at];
                Weighted bestChange;
                float bestGain = 0;
                for (std::size_t k = 0; k < space.count(); ++k) {
                    const Weighted next = weighted(space.tone(k));
                    const Weighted d{next.light - now.light, next.red - now.red};
                    const float gain =
                        2 * (d.light * s.light + d.red * s.red) + self * (d.light * d.light + d.red * d.red);
                    if (gain < bestGain) {
                        bestGain = gain;
                        best = k;
                        bestChange = d;
                    }
                }
                if (best == chosen[at]) continue;
                chosen[at] = best;
                spread(x, y, bestChange);
                changed = true;
            }
        }
        if (!changed) break;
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

Reflectances panelReflectances() {
    return {luminanceOf(emulator::kPaper), luminanceOf(emulator::kInk), luminanceOf(emulator::kRed)};
}

float mappedReflectance(float luminance, const Options &options) {
    const Reflectances inks = panelReflectances();
    const double contrast = 1.0 + options.contrast / 100.0;
    const double toned = std::pow(std::clamp(double(luminance), 0.0, 1.0), 1 / options.gamma);
    const double l = std::clamp((lightness(toned) - 50) * contrast + 50 + options.brightness, 0.0, 100.0);
    return static_cast<float>(reflectance(kneed(l, lightness(inks.ink), lightness(inks.paper))));
}

Canvas quantise(const LinearImage &picture, const Rect &where, const Options &options) {
    const ToneSpace space(options);
    Tones tones{picture.width, picture.height, std::vector<Tone>(picture.pixels.size())};
    std::transform(picture.pixels.begin(), picture.pixels.end(), tones.tones.begin(),
                   [&](const Linear &c) { return space.prepare(c); });
    std::vector<std::size_t> chosen;
    switch (options.dither) {
    case Dither::FloydSteinberg: chosen = diffuse(tones, space, kFloydSteinberg); break;
    case Dither::Atkinson: chosen = diffuse(tones, space, kAtkinson); break;
    case Dither::Ordered: chosen = ordered(tones, space); break;
    case Dither::Search: chosen = search(tones, space); break;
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

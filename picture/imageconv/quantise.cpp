// Three colours from a photograph, true in tone and in colour. Each pixel's lightness is first
// brought into what the panel's paper and ink can show, with soft knees at the ends instead of a
// clip, so that shadows and highlights keep their order. Then the pixel becomes a mix of paper, ink
// and red, held as its reflectance and its share of red, and dithering runs in that plane:
// reflectance adds up, so a dithered area's mean light, which is what the eye averages, is that of
// the mix. Where the pixel is red or orange, the mix is the one nearest to it in CIELAB; elsewhere
// it is a grey of its lightness, and between the two a soft weight on chroma and hue blends them,
// so that neutrals, skin and faintly warm colours never take red.
#include "picture.h"
#include "pipeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace epd::image::detail {
namespace {

float luminance(const Linear &c) { return 0.2126F * c.r + 0.7152F * c.g + 0.0722F * c.b; }

Linear inkLinear(const emulated::Rgb &rgb) {
    const auto linear = [](uint8_t v) {
        const double e = v / 255.0;
        return static_cast<float>(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
    };
    return {linear(rgb.r), linear(rgb.g), linear(rgb.b)};
}

// The reflectance of a CIE L*.
double reflectance(double l) { return l > 8 ? std::pow((l + 16) / 116, 3) : l * 27 / 24389; }

struct Lab {
    float l, a, b;
};

// CIELAB of linear sRGB, D65 white.
Lab labOf(const Linear &c) {
    const auto f = [](float t) { return t > 216.0F / 24389 ? std::cbrt(t) : (24389.0F / 27 * t + 16) / 116; };
    const float fx = f((0.4124564F * c.r + 0.3575761F * c.g + 0.1804375F * c.b) / 0.95047F);
    const float fy = f(0.2126729F * c.r + 0.7151522F * c.g + 0.0721750F * c.b);
    const float fz = f((0.0193339F * c.r + 0.1191920F * c.g + 0.9503041F * c.b) / 1.08883F);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

float distance2(const Lab &p, const Lab &q) {
    return (p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b);
}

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

constexpr std::array<Color, 3> kColors{Color::White, Color::Black, Color::Red};

// A mix of paper, ink and red: its reflectance and its share of red.
struct Tone {
    float light = 0;
    float red = 0;
};

// The share of red counts half as much as reflectance in telling colours apart: enough that no
// grey is ever nearer to red than to paper or ink.
constexpr float kRedWeight = 0.5F;

// 0 at or below `from`, 1 at or above `to`, smooth between.
float smoothstep(float from, float to, float v) {
    const float t = std::clamp((v - from) / (to - from), 0.0F, 1.0F);
    return t * t * (3 - 2 * t);
}

// How far a colour counts as red, 0..1, by its CIELAB chroma and hue (in degrees). Reds to oranges,
// hue 15 to 50 degrees, count wholly; the weight fades out towards pink at 0 and towards yellow at
// 75. Below chroma 15 nothing counts, nor below 40 at the hues of skin, wood and sand (from 20
// degrees on); the weight is whole 8 above that.
float redWeight(float chroma, float hue) {
    const float towards = hue > 180 ? hue - 360 : hue;
    const float hued = smoothstep(0, 15, towards) * (1 - smoothstep(50, 75, towards));
    const float least = 15 + 25 * smoothstep(5, 20, towards);
    return hued * smoothstep(least, least + 8, chroma);
}

// In the nearest mix a difference of lightness counts this many times as much as one of colour:
// tone is what the panel shows best, and the red ink is far darker than bright reds and far lighter
// than dark ones.
constexpr float kMixLightness = 2.5F;

// The mixes nearest in CIELAB to colours of the red ink's hue: for a lightness and a chroma along
// that hue, the share of red and the reflectance of the mix, the rest of it paper and ink in the
// proportion that gives the lightness where it can be given. Worked out once, on a grid that is
// read between its points.
class NearestMixes {
public:
    static constexpr int kLightnesses = 33;  // L* 0..100
    static constexpr int kChromas = 17;      // 0..kMostChroma
    static constexpr float kMostChroma = 112;

    NearestMixes(const Linear &paper, const Linear &ink, const Linear &red) {
        const Lab redLab = labOf(red);
        const float redChroma = std::hypot(redLab.a, redLab.b);
        const float ua = redLab.a / redChroma;
        const float ub = redLab.b / redChroma;
        const float paperY = luminance(paper);
        const float inkY = luminance(ink);
        const float redY = luminance(red);
        for (int i = 0; i < kLightnesses; ++i) {
            const float l = 100.0F * static_cast<float>(i) / (kLightnesses - 1);
            const auto y = static_cast<float>(reflectance(l));
            for (int j = 0; j < kChromas; ++j) {
                const float c = kMostChroma * static_cast<float>(j) / (kChromas - 1);
                const Lab wanted{l, c * ua, c * ub};
                // The mix with red share r whose lightness comes nearest to the wanted one.
                const auto mix = [&](float r) {
                    const float paperShare =
                        r < 1 ? std::clamp((y - r * redY - (1 - r) * inkY) / ((1 - r) * (paperY - inkY)), 0.0F, 1.0F)
                              : 0.0F;
                    const float p = (1 - r) * paperShare;
                    const float k = 1 - r - p;
                    const Linear m{p * paper.r + k * ink.r + r * red.r, p * paper.g + k * ink.g + r * red.g,
                                   p * paper.b + k * ink.b + r * red.b};
                    const Lab got = labOf(m);
                    const float dl = got.l - wanted.l;
                    const float da = got.a - wanted.a;
                    const float db = got.b - wanted.b;
                    return std::pair{kMixLightness * dl * dl + da * da + db * db, Tone{luminance(m), r}};
                };
                // The distance falls and then rises with the share of red: a golden-section search,
                // to within a two-thousandth.
                constexpr float kGolden = 0.618034F;
                float lo = 0;
                float hi = 1;
                float a = hi - kGolden * (hi - lo);
                float b = lo + kGolden * (hi - lo);
                float atA = mix(a).first;
                float atB = mix(b).first;
                for (int step = 0; step < 16; ++step) {
                    if (atA <= atB) {
                        hi = b;
                        b = a;
                        atB = atA;
                        a = hi - kGolden * (hi - lo);
                        atA = mix(a).first;
                    } else {
                        lo = a;
                        a = b;
                        atA = atB;
                        b = lo + kGolden * (hi - lo);
                        atB = mix(b).first;
                    }
                }
                mixes_[cell(i, j)] = mix((lo + hi) / 2).second;
            }
        }
    }

    Tone at(float l, float chroma) const {
        const float u = std::clamp(l, 0.0F, 100.0F) / 100.0F * (kLightnesses - 1);
        const float v = std::clamp(chroma, 0.0F, kMostChroma) / kMostChroma * (kChromas - 1);
        const int i = std::min(static_cast<int>(u), kLightnesses - 2);
        const int j = std::min(static_cast<int>(v), kChromas - 2);
        const float fu = u - static_cast<float>(i);
        const float fv = v - static_cast<float>(j);
        const auto lerp = [](const Tone &p, const Tone &q, float t) {
            return Tone{p.light + t * (q.light - p.light), p.red + t * (q.red - p.red)};
        };
        return lerp(lerp(mixes_[cell(i, j)], mixes_[cell(i, j + 1)], fv),
                    lerp(mixes_[cell(i + 1, j)], mixes_[cell(i + 1, j + 1)], fv), fu);
    }

private:
    static std::size_t cell(int i, int j) {
        return static_cast<std::size_t>(i) * kChromas + static_cast<std::size_t>(j);
    }
    std::array<Tone, std::size_t{kLightnesses} * kChromas> mixes_{};
};

class ToneSpace {
public:
    explicit ToneSpace(const Options &options)
        : options_(options), count_(options.palette == Palette::BlackWhiteRed ? 3 : 2) {
        for (std::size_t k = 0; k < inks_.size(); ++k) {
            tones_[k] = {luminance(inks_[k]), k == 2 ? 1.0F : 0.0F};
            labs_[k] = labOf(inks_[k]);
        }
        const Lab red = labs_[2];
        redHue_ = std::atan2(red.b, red.a);
    }

    const Tone &tone(std::size_t k) const { return tones_[k]; }
    std::size_t count() const { return count_; }

    // The colour as a mix: the grey of its lightness, as much of the way towards the nearest mix of
    // the inks as it counts as red.
    Tone prepare(const Linear &c) const {
        const float grey = mappedReflectance(luminance(c), options_);
        if (count_ < 3) return {grey, 0};
        const Lab lab = labOf(c);
        const float chroma = std::hypot(lab.a, lab.b);
        const float angle = std::atan2(lab.b, lab.a);
        float hue = angle * 180 / std::numbers::pi_v<float>;
        if (hue < 0) hue += 360;
        const float weight = redWeight(chroma, hue);
        if (weight <= 0) return {grey, 0};
        static const NearestMixes kMixes(inks_[0], inks_[1], inks_[2]);
        const Tone mix = kMixes.at(static_cast<float>(lightness(grey)), chroma * std::cos(angle - redHue_));
        return {grey + weight * (mix.light - grey), weight * mix.red};
    }

    // The ink nearest to the tone in reflectance, the share of red weighed in.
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

    // The ink nearest to the tone as the eye tells colours apart: by CIELAB distance from the mix.
    std::size_t nearestSeen(const Tone &t) const {
        const float rest = 1 - t.red;
        const float paper = rest > 0 ? std::clamp((t.light - t.red * tones_[2].light - rest * tones_[1].light) /
                                                      (tones_[0].light - tones_[1].light),
                                                  0.0F, rest)
                                     : 0.0F;
        const std::array<float, 3> shares{paper, rest - paper, t.red};
        Linear mix;
        for (std::size_t k = 0; k < inks_.size(); ++k) {
            mix = {mix.r + shares[k] * inks_[k].r, mix.g + shares[k] * inks_[k].g, mix.b + shares[k] * inks_[k].b};
        }
        const Lab seen = labOf(mix);
        std::size_t best = 0;
        for (std::size_t k = 1; k < count_; ++k) {
            if (distance2(seen, labs_[k]) < distance2(seen, labs_[best])) best = k;
        }
        return best;
    }

private:
    const Options &options_;
    std::size_t count_;
    std::array<Linear, 3> inks_{inkLinear(emulated::kPaper), inkLinear(emulated::kInk), inkLinear(emulated::kRed)};
    std::array<Tone, 3> tones_{};
    std::array<Lab, 3> labs_{};
    float redHue_ = 0;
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

// The colour of each pixel on a thin line, kFree elsewhere: ink for a dark line and paper for a
// light one, or red for either where the mix is mostly red.
constexpr uint8_t kFree = 0xFF;

std::vector<uint8_t> pinned(const Tones &image, const ToneSpace &space) {
    std::vector<float> light(image.tones.size());
    std::transform(image.tones.begin(), image.tones.end(), light.begin(), [](const Tone &t) { return t.light; });
    const std::vector<Ridge> lines =
        thinLines(light, image.width, image.height, space.tone(1).light, space.tone(0).light);
    std::vector<uint8_t> pins(lines.size(), kFree);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k] == Ridge::None) continue;
        const bool red = space.count() == 3 && image.tones[k].red >= 0.5F;
        pins[k] = red ? 2 : lines[k] == Ridge::Dark ? 1 : 0;
    }
    return pins;
}

// Serpentine: every other row runs right to left, with the shares mirrored. Pinned pixels take
// their colour, and pass on their error as any other.
template <std::size_t N>
std::vector<std::size_t> diffuse(Tones image, const ToneSpace &space, const std::array<Share, N> &shares,
                                 const std::vector<uint8_t> &pins) {
    std::vector<std::size_t> chosen(image.tones.size());
    for (int y = 0; y < image.height; ++y) {
        const bool forward = y % 2 == 0;
        for (int step = 0; step < image.width; ++step) {
            const int x = forward ? step : image.width - 1 - step;
            const Tone t = image.at(x, y);
            const uint8_t pin = pins[image.index(x, y)];
            const std::size_t k = pin != kFree ? pin : space.nearest(t);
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
// the blurred difference between the panel and the mixes the most, if any does; pinned pixels
// keep their colour.
std::vector<std::size_t> search(const Tones &image, const ToneSpace &space, const std::vector<uint8_t> &pins) {
    static const std::array<float, kCells> kTwice = twiceBlurred();
    std::vector<std::size_t> chosen = diffuse(image, space, kFloydSteinberg, pins);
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
                if (pins[at] != kFree) continue;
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

double lightness(double y) { return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389 / 27; }

Linear linearOf(Color color) {
    switch (color) {
    case Color::White: return {1, 1, 1};
    case Color::Black: return {0, 0, 0};
    case Color::Red: return {1, 0, 0};
    }
    return {1, 1, 1};
}

Reflectances panelReflectances() {
    return {luminance(inkLinear(emulated::kPaper)), luminance(inkLinear(emulated::kInk)),
            luminance(inkLinear(emulated::kRed))};
}

float mappedReflectance(float luminance, const Options &options) {
    const Reflectances inks = panelReflectances();
    const double contrast = 1.0 + options.contrast / 100.0;
    const double toned = std::pow(std::clamp(double(luminance), 0.0, 1.0), 1 / options.gamma);
    const double l = std::clamp((lightness(toned) - 50) * contrast + 50 + options.brightness, 0.0, 100.0);
    return static_cast<float>(reflectance(kneed(l, lightness(inks.ink), lightness(inks.paper))));
}

Canvas quantise(const LinearImage &picture, const Rect &where, const Options &options, ThinLines thinLines) {
    const ToneSpace space(options);
    Tones tones{picture.width, picture.height, std::vector<Tone>(picture.pixels.size())};
    std::transform(picture.pixels.begin(), picture.pixels.end(), tones.tones.begin(),
                   [&](const Linear &c) { return space.prepare(c); });
    const auto pins = [&] {
        return thinLines == ThinLines::Kept ? pinned(tones, space) : std::vector<uint8_t>(tones.tones.size(), kFree);
    };
    std::vector<std::size_t> chosen;
    switch (options.dither) {
    case Dither::FloydSteinberg: chosen = diffuse(tones, space, kFloydSteinberg, pins()); break;
    case Dither::Atkinson: chosen = diffuse(tones, space, kAtkinson, pins()); break;
    case Dither::Ordered: chosen = ordered(tones, space); break;
    case Dither::Search: chosen = search(tones, space, pins()); break;
    case Dither::None:
        chosen.resize(tones.tones.size());
        std::transform(tones.tones.begin(), tones.tones.end(), chosen.begin(),
                       [&](const Tone &t) { return space.nearestSeen(t); });
        break;
    }
    Canvas canvas(modelOf(options), options.orientation);
    canvas.clear(options.background);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            canvas.pixel(where.x + x, where.y + y, kColors[chosen[tones.index(x, y)]]);
        }
    }
    return canvas;
}

}  // namespace epd::image::detail

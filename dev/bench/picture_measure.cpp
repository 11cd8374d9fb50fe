// How near a panel picture comes to its photograph, as a reader at arm's length sees it
// (docs/picture-measure.md):
//   picture_measure PHOTO.ppm PICTURE.ppm
// prints "TONE COLOUR NEUTRAL_RED RED_RED": the mean |ΔL*| and the mean ΔE 1976 between the
// photograph and the picture, both blurred; the share of red pixels where the photograph is neutral
// or skin, and where it is nearly the panel's own red ("-" where it has no such pixel).
// The photograph is fitted into the picture's box (250 x 122 or 122 x 250, margins left out) or,
// for a picture of another size, onto the whole picture. The picture's pixels are pure white,
// black and red or the emulated panel's paper, ink and red; either is shown in the panel's own.
// Both files are binary PPMs (P6, 8 or 16 bits), as ImageMagick writes them; the measure so
// reads nothing through the code it judges.
#include "picture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

Rgb operator+(const Rgb &a, const Rgb &b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(double w, const Rgb &c) { return {w * c.r, w * c.g, w * c.b}; }

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // linear light, or sRGB samples 0..1 as read

    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}
    Rgb &at(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x]; }
    const Rgb &at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
    }
};

double linear(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }
Rgb linear(const Rgb &c) { return {linear(c.r), linear(c.g), linear(c.b)}; }

// A PPM's header field: a number after white space and comments.
int field(std::istream &in) {
    while (true) {
        const int c = in.peek();
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (std::isspace(c) != 0) {
            in.get();
        } else {
            break;
        }
    }
    int value = 0;
    if (!(in >> value) || value <= 0) throw std::runtime_error("not a binary PPM");
    return value;
}

// The samples as read, each 0..1.
Image readPpm(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic(2, ' ');
    if (!in.read(magic.data(), 2) || magic != "P6") throw std::runtime_error(file + ": not a binary PPM");
    const int width = field(in);
    const int height = field(in);
    const int most = field(in);
    in.get();
    const int bytes = most > 255 ? 2 : 1;
    std::vector<unsigned char> data(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 * bytes);
    if (!in.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(data.size())))
        throw std::runtime_error(file + ": cut short");
    Image image(width, height);
    for (std::size_t k = 0; k < image.pixels.size(); ++k) {
        std::array<double, 3> s{};
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t at = (k * 3 + c) * static_cast<std::size_t>(bytes);
            s[c] = (bytes == 2 ? data[at] << 8 | data[at + 1] : data[at]) / double(most);
        }
        image.pixels[k] = {s[0], s[1], s[2]};
    }
    return image;
}

// Which source pixels [start, start + length) each of `count` targets covers, and by how much.
std::vector<std::vector<std::pair<int, double>>> areas(double start, double length, int count) {
    std::vector<std::vector<std::pair<int, double>>> taps(static_cast<std::size_t>(count));
    const double step = length / count;
    for (int i = 0; i < count; ++i) {
        const double lo = start + i * step;
        const double hi = lo + step;
        for (int k = static_cast<int>(std::floor(lo)); k < static_cast<int>(std::ceil(hi)); ++k) {
            const double part = std::min(hi, k + 1.0) - std::max(lo, double(k));
            if (part > 0) taps[static_cast<std::size_t>(i)].emplace_back(k, part / step);
        }
    }
    return taps;
}

// The photograph (linear light) fitted into width x height by area.
Image fitted(const Image &photo, int width, int height) {
    const auto across = areas(0, photo.width, width);
    const auto down = areas(0, photo.height, height);
    Image out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb sum;
            for (const auto &[sy, wy] : down[static_cast<std::size_t>(y)]) {
                for (const auto &[sx, wx] : across[static_cast<std::size_t>(x)])
                    sum = sum + (wx * wy) * photo.at(sx, sy);
            }
            out.at(x, y) = sum;
        }
    }
    return out;
}

// The viewer: a Gaussian of 1.2 panel pixels, out to four, the edge pixels repeated beyond the edges.
Image blurred(const Image &from) {
    constexpr int kReach = 4;
    constexpr double kSigma = 1.2;
    std::array<double, 2 * kReach + 1> taps{};
    double total = 0;
    for (int k = -kReach; k <= kReach; ++k) total += taps[k + kReach] = std::exp(-k * k / (2 * kSigma * kSigma));
    for (double &t : taps) t /= total;
    Image across(from.width, from.height);
    Image out(from.width, from.height);
    for (int y = 0; y < from.height; ++y) {
        for (int x = 0; x < from.width; ++x) {
            Rgb sum;
            for (int k = -kReach; k <= kReach; ++k)
                sum = sum + taps[k + kReach] * from.at(std::clamp(x + k, 0, from.width - 1), y);
            across.at(x, y) = sum;
        }
    }
    for (int y = 0; y < from.height; ++y) {
        for (int x = 0; x < from.width; ++x) {
            Rgb sum;
            for (int k = -kReach; k <= kReach; ++k)
                sum = sum + taps[k + kReach] * across.at(x, std::clamp(y + k, 0, from.height - 1));
            out.at(x, y) = sum;
        }
    }
    return out;
}

struct Lab {
    double l, a, b;
};

// CIELAB, D65 white, from linear sRGB.
Lab lab(const Rgb &c) {
    const double x = (0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b) / 0.95047;
    const double y = 0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b;
    const double z = (0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

Rgb panelLinear(const epd::emulator::Rgb &c) { return linear(Rgb{c.r / 255.0, c.g / 255.0, c.b / 255.0}); }

// A picture's pixel as the panel shows it: the nearest of white, black and red (pure or the
// panel's), in the panel's own colour; and whether it is red.
struct Inked {
    Rgb shown;
    bool red;
};

Inked inked(const Rgb &sample) {
    struct Known {
        Rgb sample;
        const epd::emulator::Rgb *ink;
    };
    const auto rgb = [](const epd::emulator::Rgb &c) { return Rgb{c.r / 255.0, c.g / 255.0, c.b / 255.0}; };
    const std::array<Known, 6> known{{{{1, 1, 1}, &epd::emulator::kPaper},
                                      {{0, 0, 0}, &epd::emulator::kInk},
                                      {{1, 0, 0}, &epd::emulator::kRed},
                                      {rgb(epd::emulator::kPaper), &epd::emulator::kPaper},
                                      {rgb(epd::emulator::kInk), &epd::emulator::kInk},
                                      {rgb(epd::emulator::kRed), &epd::emulator::kRed}}};
    const Known *best = known.data();
    double bestDistance = INFINITY;
    for (const Known &k : known) {
        const double d = std::pow(sample.r - k.sample.r, 2) + std::pow(sample.g - k.sample.g, 2) +
                         std::pow(sample.b - k.sample.b, 2);
        if (d < bestDistance) {
            bestDistance = d;
            best = &k;
        }
    }
    return {panelLinear(*best->ink), best->ink == &epd::emulator::kRed};
}

double chroma(const Lab &c) { return std::hypot(c.a, c.b); }

// The hue angle in degrees, 0..360.
double hue(const Lab &c) {
    const double h = std::atan2(c.b, c.a) * 180 / std::numbers::pi;
    return h < 0 ? h + 360 : h;
}

// Neutral or skin: chroma below 15, or below 40 at the hues of skin, wood and sand (20° to 75°).
bool neutralOrSkin(const Lab &c) {
    const double h = hue(c);
    return chroma(c) < 15 || (chroma(c) < 40 && h >= 20 && h <= 75);
}

// Nearly the panel's own red (L* 40, C* 68, h 30°): saturated, of a red to orange hue, and of about
// its lightness, where a picture true in colour is red throughout. Lighter or darker, paper or ink
// has to join the red to keep the tone.
bool nearlyRed(const Lab &c) {
    const double h = hue(c);
    return chroma(c) >= 55 && h >= 15 && h <= 50 && c.l >= 38 && c.l <= 52;
}

struct Box {
    int x, y, width, height;
};

// Where the photograph lies in the picture: fitted into the panel's box, centred, as
// `epd-img --fit contain` places it; a picture of any other size is the photograph alone.
Box boxOf(const Image &photo, const Image &picture) {
    const bool panel =
        (picture.width == 250 && picture.height == 122) || (picture.width == 122 && picture.height == 250);
    if (!panel) return {0, 0, picture.width, picture.height};
    const double scale = std::min(double(picture.width) / photo.width, double(picture.height) / photo.height);
    const int width = std::clamp(static_cast<int>(std::lround(photo.width * scale)), 1, picture.width);
    const int height = std::clamp(static_cast<int>(std::lround(photo.height * scale)), 1, picture.height);
    return {(picture.width - width) / 2, (picture.height - height) / 2, width, height};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: picture_measure PHOTO.ppm PICTURE.ppm\n";
        return 2;
    }
    try {
        Image photo = readPpm(argv[1]);
        for (Rgb &c : photo.pixels) c = linear(c);
        const Image picture = readPpm(argv[2]);
        const Box box = boxOf(photo, picture);
        const Image source = fitted(photo, box.width, box.height);
        Image panel(box.width, box.height);
        long red = 0;
        long plain = 0;
        long redOnRed = 0;
        long reds = 0;
        for (int y = 0; y < box.height; ++y) {
            for (int x = 0; x < box.width; ++x) {
                const Inked p = inked(picture.at(box.x + x, box.y + y));
                panel.at(x, y) = p.shown;
                const Lab c = lab(source.at(x, y));
                if (neutralOrSkin(c)) {
                    ++plain;
                    red += p.red ? 1 : 0;
                }
                if (nearlyRed(c)) {
                    ++reds;
                    redOnRed += p.red ? 1 : 0;
                }
            }
        }
        const Image seen = blurred(source);
        const Image shown = blurred(panel);
        double tone = 0;
        double colour = 0;
        for (std::size_t k = 0; k < seen.pixels.size(); ++k) {
            const Lab a = lab(seen.pixels[k]);
            const Lab b = lab(shown.pixels[k]);
            tone += std::abs(a.l - b.l);
            colour += std::sqrt((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
        }
        const auto n = static_cast<double>(seen.pixels.size());
        std::printf("%.2f %.2f %.2f ", tone / n, colour / n, plain > 0 ? 100.0 * red / plain : 0.0);
        if (reds > 0) {
            std::printf("%.2f\n", 100.0 * redOnRed / reds);
        } else {
            std::printf("-\n");
        }
    } catch (const std::exception &error) {
        std::cerr << "picture_measure: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

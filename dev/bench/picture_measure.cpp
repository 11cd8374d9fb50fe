// How near a panel picture comes to its photograph, as a reader at arm's length sees it
// (docs/picture-measure.md):
//   picture_measure PHOTO.ppm PICTURE.ppm
// prints "TONE COLOUR NEUTRAL_RED RED_RED": the mean |ΔL*| and the mean ΔE 1976 between the
// photograph and the picture, both blurred; the share of red pixels where the photograph is neutral
// or skin, and where it is nearly the panel's own red ("-" where it has no such pixel).
//   picture_measure --best tone|colour red-hues|not-neutral|anywhere PHOTO.ppm PICTURE.ppm OUT.ppm
// starts from the picture and changes its pixels one at a time, and swaps neighbours, for as long
// as that lowers the measure's tone (or colour), red allowed only where the rule says; it writes
// the picture it ends at and prints its figures. No conversion can beat the measure at its own
// game by much, so this is about the best any picture can be.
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
Rgb operator-(const Rgb &a, const Rgb &b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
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
constexpr int kReach = 4;
constexpr double kSigma = 1.2;

std::array<double, 2 * kReach + 1> viewerTaps() {
    std::array<double, 2 * kReach + 1> taps{};
    double total = 0;
    for (int k = -kReach; k <= kReach; ++k) total += taps[k + kReach] = std::exp(-k * k / (2 * kSigma * kSigma));
    for (double &t : taps) t /= total;
    return taps;
}

Image blurred(const Image &from) {
    static const std::array<double, 2 *kReach + 1> taps = viewerTaps();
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

// How much of pixel p of a line of n the viewer's pixel q takes in, along one axis.
double reach(int p, int q, int n) {
    static const std::array<double, 2 *kReach + 1> taps = viewerTaps();
    double w = 0;
    for (int k = -kReach; k <= kReach; ++k) w += std::clamp(q + k, 0, n - 1) == p ? taps[k + kReach] : 0;
    return w;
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

Rgb panelLinear(const epd::emulated::Rgb &c) { return linear(Rgb{c.r / 255.0, c.g / 255.0, c.b / 255.0}); }

// The panel's paper, ink and red, in that order.
const std::array<const epd::emulated::Rgb *, 3> kInks{&epd::emulated::kPaper, &epd::emulated::kInk,
                                                      &epd::emulated::kRed};
constexpr std::size_t kRed = 2;

// Which of the panel's inks a picture's pixel is: the nearest of white, black and red, pure or
// the panel's own.
std::size_t inkOf(const Rgb &sample) {
    const auto rgb = [](const epd::emulated::Rgb &c) { return Rgb{c.r / 255.0, c.g / 255.0, c.b / 255.0}; };
    const std::array<Rgb, 6> known{{{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, rgb(*kInks[0]), rgb(*kInks[1]), rgb(*kInks[2])}};
    std::size_t best = 0;
    double bestDistance = INFINITY;
    for (std::size_t k = 0; k < known.size(); ++k) {
        const Rgb d = sample - known[k];
        const double distance = d.r * d.r + d.g * d.g + d.b * d.b;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k % kInks.size();
        }
    }
    return best;
}

Rgb shownOf(std::size_t ink) { return panelLinear(*kInks[ink]); }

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

// The picture's inks within the photograph's box, row by row.
struct Inks {
    Box box;
    std::vector<std::size_t> inks;
};

Inks inksOf(const Image &picture, const Box &box) {
    Inks out{box, {}};
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) out.inks.push_back(inkOf(picture.at(box.x + x, box.y + y)));
    }
    return out;
}

Image panelOf(const Inks &inks) {
    Image panel(inks.box.width, inks.box.height);
    std::transform(inks.inks.begin(), inks.inks.end(), panel.pixels.begin(), shownOf);
    return panel;
}

double deltaE(const Lab &a, const Lab &b) {
    return std::sqrt((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
}

// "TONE COLOUR NEUTRAL_RED RED_RED" of the inks against the fitted photograph.
void printFigures(const Image &source, const Inks &inks) {
    long red = 0;
    long plain = 0;
    long redOnRed = 0;
    long reds = 0;
    for (std::size_t k = 0; k < source.pixels.size(); ++k) {
        const Lab c = lab(source.pixels[k]);
        const bool isRed = inks.inks[k] == kRed;
        if (neutralOrSkin(c)) {
            ++plain;
            red += isRed ? 1 : 0;
        }
        if (nearlyRed(c)) {
            ++reds;
            redOnRed += isRed ? 1 : 0;
        }
    }
    const Image seen = blurred(source);
    const Image shown = blurred(panelOf(inks));
    double tone = 0;
    double color = 0;
    for (std::size_t k = 0; k < seen.pixels.size(); ++k) {
        const Lab a = lab(seen.pixels[k]);
        const Lab b = lab(shown.pixels[k]);
        tone += std::abs(a.l - b.l);
        color += deltaE(a, b);
    }
    const auto n = static_cast<double>(seen.pixels.size());
    std::printf("%.2f %.2f %.2f ", tone / n, color / n, plain > 0 ? 100.0 * red / plain : 0.0);
    if (reds > 0) {
        std::printf("%.2f\n", 100.0 * redOnRed / reds);
    } else {
        std::printf("-\n");
    }
}

enum class Goal { Tone, Color };

// Where the best picture may put red: where the photograph is neither neutral nor skin and of a
// red to yellow hue (0° to 75°, where the conversion gives red a weight); anywhere but neutral or
// skin; or anywhere.
enum class RedRule { RedHues, NotNeutral, Anywhere };

bool redAllowed(RedRule rule, const Lab &c) {
    switch (rule) {
    case RedRule::RedHues: return !neutralOrSkin(c) && hue(c) <= 75;
    case RedRule::NotNeutral: return !neutralOrSkin(c);
    case RedRule::Anywhere: break;
    }
    return true;
}

// The search for the best picture: the blurred panel is kept up to date as pixels change, and a
// change is judged by the measure over the viewer pixels it reaches.
class Best {
public:
    Best(const Image &source, Inks inks, Goal goal, RedRule rule)
        : inks_(std::move(inks)), goal_(goal), width_(source.width), height_(source.height),
          shown_(source.width, source.height) {
        const Image seen = blurred(source);
        for (std::size_t k = 0; k < seen.pixels.size(); ++k) {
            seen_.push_back(lab(seen.pixels[k]));
            allowed_.push_back(redAllowed(rule, lab(source.pixels[k])));
            // A start that breaks the rule gives up its red for the nearer of paper and ink.
            if (inks_.inks[k] == kRed && !allowed_.back())
                inks_.inks[k] = lab(source.pixels[k]).l > lab(shownOf(0)).l / 2 + lab(shownOf(1)).l / 2 ? 0 : 1;
        }
        shown_ = blurred(panelOf(inks_));
    }

    Inks run() {
        constexpr int kMostRounds = 20;
        for (int round = 0; round < kMostRounds; ++round) {
            if (!changeSingles() && !swapNeighbours()) break;
        }
        return inks_;
    }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    double cost(const Rgb &shown, std::size_t at) const {
        const Lab b = lab(shown);
        return goal_ == Goal::Tone ? std::abs(seen_[at].l - b.l) : deltaE(seen_[at], b);
    }

    // The measure summed over the viewer pixels that pixels x0..x1, y0..y1 reach.
    double around(int x0, int y0, int x1, int y1) const {
        double sum = 0;
        for (int y = std::max(0, y0 - kReach); y <= std::min(height_ - 1, y1 + kReach); ++y) {
            for (int x = std::max(0, x0 - kReach); x <= std::min(width_ - 1, x1 + kReach); ++x)
                sum += cost(shown_.at(x, y), index(x, y));
        }
        return sum;
    }

    void set(int x, int y, std::size_t ink) {
        const Rgb change = shownOf(ink) - shownOf(inks_.inks[index(x, y)]);
        for (int qy = std::max(0, y - kReach); qy <= std::min(height_ - 1, y + kReach); ++qy) {
            const double down = reach(y, qy, height_);
            for (int qx = std::max(0, x - kReach); qx <= std::min(width_ - 1, x + kReach); ++qx)
                shown_.at(qx, qy) = shown_.at(qx, qy) + (down * reach(x, qx, width_)) * change;
        }
        inks_.inks[index(x, y)] = ink;
    }

    bool may(int x, int y, std::size_t ink) const { return ink != kRed || allowed_[index(x, y)]; }

    bool changeSingles() {
        bool changed = false;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const std::size_t was = inks_.inks[index(x, y)];
                std::size_t best = was;
                double least = around(x, y, x, y);
                for (std::size_t ink = 0; ink < kInks.size(); ++ink) {
                    if (ink == was || !may(x, y, ink)) continue;
                    set(x, y, ink);
                    const double now = around(x, y, x, y);
                    if (now < least - 1e-9) {
                        least = now;
                        best = ink;
                    }
                    set(x, y, was);
                }
                if (best != was) {
                    set(x, y, best);
                    changed = true;
                }
            }
        }
        return changed;
    }

    // A dot moved to a neighbour: what changing one pixel at a time cannot reach.
    bool swapNeighbours() {
        bool changed = false;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                for (const auto &[dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{-1, 1}}) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || nx >= width_ || ny >= height_) continue;
                    const std::size_t a = inks_.inks[index(x, y)];
                    const std::size_t b = inks_.inks[index(nx, ny)];
                    if (a == b || !may(x, y, b) || !may(nx, ny, a)) continue;
                    const double before = around(std::min(x, nx), y, std::max(x, nx), ny);
                    set(x, y, b);
                    set(nx, ny, a);
                    if (around(std::min(x, nx), y, std::max(x, nx), ny) < before - 1e-9) {
                        changed = true;
                    } else {
                        set(x, y, a);
                        set(nx, ny, b);
                    }
                }
            }
        }
        return changed;
    }

    Inks inks_;
    Goal goal_;
    int width_;
    int height_;
    Image shown_;
    std::vector<Lab> seen_;
    std::vector<bool> allowed_;
};

// The picture with the inks in the box, in the panel's colours, as a binary PPM.
void writePicture(const std::string &file, const Image &picture, const Inks &inks) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    const Box &box = inks.box;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            const epd::emulated::Rgb &c =
                *kInks[inside ? inks.inks[static_cast<std::size_t>(y - box.y) * static_cast<std::size_t>(box.width) +
                                          static_cast<std::size_t>(x - box.x)]
                              : inkOf(picture.at(x, y))];
            out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        }
    }
    if (!out.flush()) throw std::runtime_error(file + ": cannot write");
}

template <typename T, std::size_t N>
T named(const std::array<std::pair<const char *, T>, N> &names, const std::string &name) {
    for (const auto &[known, value] : names) {
        if (name == known) return value;
    }
    throw std::runtime_error("unknown " + name);
}

}  // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool best = args.size() == 6 && args[0] == "--best";
    if (args.size() != 2 && !best) {
        std::cerr << "usage: picture_measure PHOTO.ppm PICTURE.ppm\n"
                     "       picture_measure --best tone|colour red-hues|not-neutral|anywhere PHOTO.ppm PICTURE.ppm "
                     "OUT.ppm\n";
        return 2;
    }
    try {
        const std::size_t first = best ? 3 : 0;
        Image photo = readPpm(args[first]);
        for (Rgb &c : photo.pixels) c = linear(c);
        const Image picture = readPpm(args[first + 1]);
        const Box box = boxOf(photo, picture);
        const Image source = fitted(photo, box.width, box.height);
        Inks inks = inksOf(picture, box);
        if (best) {
            const Goal goal = named<Goal, 2>({{{"tone", Goal::Tone}, {"colour", Goal::Color}}}, args[1]);
            const RedRule rule = named<RedRule, 3>({{{"red-hues", RedRule::RedHues},
                                                     {"not-neutral", RedRule::NotNeutral},
                                                     {"anywhere", RedRule::Anywhere}}},
                                                   args[2]);
            inks = Best(source, std::move(inks), goal, rule).run();
            writePicture(args[5], picture, inks);
        }
        printFigures(source, inks);
    } catch (const std::exception &error) {
        std::cerr << "picture_measure: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

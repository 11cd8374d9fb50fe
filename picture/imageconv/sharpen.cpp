// The unsharp mask: detail that the reduction to the panel's size softened, brought back a
// little. It works in linear light, so that it moves light, not lightness: an area's mean stays.
#include "pipeline.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace epd::image::detail {
namespace {

// The neighbourhood: a Gaussian of one panel pixel, out to three.
constexpr int kSharpenReach = 3;
constexpr double kSigma = 1.0;

std::array<float, 2 * kSharpenReach + 1> gaussian() {
    std::array<double, 2 * kSharpenReach + 1> bell{};
    double total = 0;
    for (std::size_t i = 0; i < bell.size(); ++i) {
        const double k = static_cast<double>(i) - kSharpenReach;
        bell[i] = std::exp(-k * k / (2 * kSigma * kSigma));
        total += bell[i];
    }
    std::array<float, 2 * kSharpenReach + 1> taps{};
    for (std::size_t i = 0; i < taps.size(); ++i) taps[i] = static_cast<float>(bell[i] / total);
    return taps;
}

// One pass of the blur along x (or y), the edge pixels repeated beyond the edges.
LinearImage blurred(const LinearImage &from, bool across) {
    static const std::array<float, 2 *kSharpenReach + 1> kTaps = gaussian();
    LinearImage to(from.width, from.height);
    for (int y = 0; y < from.height; ++y) {
        for (int x = 0; x < from.width; ++x) {
            Linear sum;
            for (std::size_t i = 0; i < kTaps.size(); ++i) {
                const int k = static_cast<int>(i) - kSharpenReach;
                const Linear &c = across ? from.at(std::clamp(x + k, 0, from.width - 1), y)
                                         : from.at(x, std::clamp(y + k, 0, from.height - 1));
                sum = {sum.r + kTaps[i] * c.r, sum.g + kTaps[i] * c.g, sum.b + kTaps[i] * c.b};
            }
            to.at(x, y) = sum;
        }
    }
    return to;
}

}  // namespace

void sharpen(LinearImage &picture, int strength) {
    if (strength == 0) return;
    const LinearImage soft = blurred(blurred(picture, true), false);
    const float amount = static_cast<float>(strength) / 100.0F;
    const auto pushed = [amount](float value, float around) {
        return std::clamp(value + amount * (value - around), 0.0F, 1.0F);
    };
    for (std::size_t k = 0; k < picture.pixels.size(); ++k) {
        Linear &c = picture.pixels[k];
        const Linear &s = soft.pixels[k];
        c = {pushed(c.r, s.r), pushed(c.g, s.g), pushed(c.b, s.b)};
    }
}

}  // namespace epd::image::detail

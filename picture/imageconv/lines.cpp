// Thin lines: a mast against the sky or a tripod's leg is a pixel wide once the picture has the
// panel's size, and dithering, which keeps only an area's mean light, scatters it into the pattern
// around it. Such a line is found as a row of pixels each darker (or lighter) than both its
// neighbours across it, and drawn in ink (or paper); the dithering around it makes up the light.
#include "pipeline.h"

#include <algorithm>
#include <array>
#include <utility>

namespace epd::image::detail {
namespace {

struct Step {
    int dx, dy;
};

// Across a line: horizontal, vertical and the two diagonals.
constexpr std::array<Step, 4> kAcross{{{1, 0}, {0, 1}, {1, 1}, {1, -1}}};

}  // namespace

std::vector<Ridge> thinLines(std::span<const float> light, int width, int height, float ink, float paper) {
    const auto index = [&](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    };
    const auto at = [&](int x, int y) { return light[index(x, y)]; };
    const auto inside = [&](int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; };
    // For each pixel and direction across: whether it is darker, or lighter, than the pixels on
    // both sides of it by at least kLineContrast, and the light that ink (or paper) there takes
    // away (or adds) is no more than those two and the next ones out can give back between ink
    // and paper. A line of two pixels is drawn in the darker (or lighter) of them, the sides
    // taken beyond the pair.
    std::vector<float> lightnesses(light.size());
    std::transform(light.begin(), light.end(), lightnesses.begin(),
                   [](float y) { return static_cast<float>(lightness(y)); });
    const auto l = [&](int x, int y) { return lightnesses[index(x, y)]; };
    const auto ridgeOf = [&](int x, int y, Step s, int first, int last, int partner) {
        const auto point = [&](int k) { return std::pair{x + k * s.dx, y + k * s.dy}; };
        const auto [bx, by] = point(first);
        const auto [ax, ay] = point(last);
        if (!inside(bx, by) || !inside(ax, ay)) return Ridge::None;
        float lighter = 0;  // the room to lighten beside it
        float darker = 0;   // and to darken
        for (const int k : {first - 1, first, last, last + 1}) {
            const auto [nx, ny] = point(k);
            if (!inside(nx, ny)) continue;
            lighter += paper - at(nx, ny);
            darker += at(nx, ny) - ink;
        }
        const float here = l(x, y);
        const float side = partner == 0 ? here : l(point(partner).first, point(partner).second);
        // Of a pair, the pixel after its partner must be strictly the darker, so that one is taken.
        const bool darkest = partner > 0 ? here <= side : here < side || partner == 0;
        const bool lightest = partner > 0 ? here >= side : here > side || partner == 0;
        if (darkest && std::min(l(bx, by), l(ax, ay)) - here >= kLineContrast && at(x, y) - ink <= lighter)
            return Ridge::Dark;
        if (lightest && here - std::max(l(bx, by), l(ax, ay)) >= kLineContrast && paper - at(x, y) <= darker)
            return Ridge::Light;
        return Ridge::None;
    };
    std::vector<std::array<Ridge, kAcross.size()>> across(light.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto &ridges = across[index(x, y)];
            for (std::size_t d = 0; d < kAcross.size(); ++d) {
                const Step s = kAcross[d];
                ridges[d] = ridgeOf(x, y, s, -1, 1, 0);
                if (ridges[d] == Ridge::None) ridges[d] = ridgeOf(x, y, s, -1, 2, 1);
                if (ridges[d] == Ridge::None) ridges[d] = ridgeOf(x, y, s, -2, 1, -1);
            }
        }
    }
    // A line runs on at least three pixels: along it, the next pixel on either side (or the one
    // beside that, for a slanting line) is on a line of the same kind and direction. A speck of
    // grain or a small star is none.
    const auto onward = [&](int x, int y, std::size_t d, int side, const auto &holds) {
        const Step s = kAcross[d];
        for (int t = -1; t <= 1; ++t) {
            const int nx = x - side * s.dy + t * s.dx;
            const int ny = y + side * s.dx + t * s.dy;
            if (inside(nx, ny) && holds(nx, ny)) return true;
        }
        return false;
    };
    std::vector<std::array<bool, kAcross.size()>> inner(light.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (std::size_t d = 0; d < kAcross.size(); ++d) {
                const Ridge ridge = across[index(x, y)][d];
                if (ridge == Ridge::None) continue;
                const auto same = [&](int nx, int ny) { return across[index(nx, ny)][d] == ridge; };
                inner[index(x, y)][d] = onward(x, y, d, 1, same) && onward(x, y, d, -1, same);
            }
        }
    }
    std::vector<Ridge> lines(light.size(), Ridge::None);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (std::size_t d = 0; d < kAcross.size(); ++d) {
                const Ridge ridge = across[index(x, y)][d];
                if (ridge == Ridge::None) continue;
                const auto next = [&](int nx, int ny) {
                    return inner[index(nx, ny)][d] && across[index(nx, ny)][d] == ridge;
                };
                if (inner[index(x, y)][d] || onward(x, y, d, 1, next) || onward(x, y, d, -1, next)) {
                    lines[index(x, y)] = ridge;
                    break;
                }
            }
        }
    }
    return lines;
}

}  // namespace epd::image::detail

// Thin lines: a mast against the sky or a tripod's leg is a pixel wide once the picture has the
// panel's size, and dithering, which keeps only an area's mean light, scatters it into the pattern
// around it. Such a line is found as a row of pixels each darker (or lighter) than both its
// neighbours across it, and drawn in ink (or paper); the dithering around it makes up the light.
#include "pipeline.h"

#include <algorithm>
#include <array>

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
    // For each pixel and direction across: whether it is darker, or lighter, than both neighbours
    // by at least kLineContrast, and the light that ink (or paper) there takes away (or adds) is
    // no more than the pixels beside it, two on either side where the picture has them, can give
    // back between ink and paper.
    std::vector<std::array<Ridge, kAcross.size()>> across(light.size());
    std::vector<float> lightnesses(light.size());
    std::transform(light.begin(), light.end(), lightnesses.begin(),
                   [](float y) { return static_cast<float>(lightness(y)); });
    const auto l = [&](int x, int y) { return lightnesses[index(x, y)]; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto &ridges = across[index(x, y)];
            for (std::size_t d = 0; d < kAcross.size(); ++d) {
                const Step s = kAcross[d];
                ridges[d] = Ridge::None;
                if (!inside(x - s.dx, y - s.dy) || !inside(x + s.dx, y + s.dy)) continue;
                const float here = at(x, y);
                const float before = at(x - s.dx, y - s.dy);
                const float after = at(x + s.dx, y + s.dy);
                float lighter = paper - before + paper - after;  // the room to lighten beside it
                float darker = before - ink + after - ink;       // and to darken
                for (const int side : {-2, 2}) {
                    if (!inside(x + side * s.dx, y + side * s.dy)) continue;
                    lighter += paper - at(x + side * s.dx, y + side * s.dy);
                    darker += at(x + side * s.dx, y + side * s.dy) - ink;
                }
                const float lHere = l(x, y);
                const float lBefore = l(x - s.dx, y - s.dy);
                const float lAfter = l(x + s.dx, y + s.dy);
                if (std::min(lBefore, lAfter) - lHere >= kLineContrast && here - ink <= lighter)
                    ridges[d] = Ridge::Dark;
                if (lHere - std::max(lBefore, lAfter) >= kLineContrast && paper - here <= darker)
                    ridges[d] = Ridge::Light;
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

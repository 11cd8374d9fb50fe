/*
 * Rasterises shapes, glyph masks and text onto a grid of colours, with no blending: a pixel is
 * either overwritten or left alone, so later drawing covers earlier. Rectangles and stamps take
 * whole pixel indices, while discs, rings, lines and polygons take real coordinates in which pixel
 * (c, r) has its centre at (c + 0.5, r + 0.5). The latter hand fillWhere a bounding box and an
 * inside test. Drawing ends in set, which drops what falls off the canvas, so shapes may overhang
 * the edges.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace picgen {

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), Color::White) {}

void Canvas::set(int col, int row, Color ink) {
    if (col < 0 || row < 0 || col >= width_ || row >= height_) return;
    pixels_[index(col, row)] = ink;
}

// Both corners are included; a second corner before the first draws nothing.
void Canvas::fillRect(int col0, int row0, int col1, int row1, Color ink) {
    for (int row = row0; row <= row1; ++row)
        for (int col = col0; col <= col1; ++col) set(col, row, ink);
}

// The thickness grows inwards from the given corners: row0 = 2 and thickness 2 fill rows 2 and 3.
void Canvas::frame(int col0, int row0, int col1, int row1, int thickness, Color ink) {
    fillRect(col0, row0, col1, row0 + thickness - 1, ink);
    fillRect(col0, row1 - thickness + 1, col1, row1, ink);
    fillRect(col0, row0, col0 + thickness - 1, row1, ink);
    fillRect(col1 - thickness + 1, row0, col1, row1, ink);
}

// Sets every pixel of the box whose centre passes the test.
template <typename Inside>
void Canvas::fillWhere(double col0, double row0, double col1, double row1, Color ink, Inside inside) {
    // Clipping the box first spares the inside test for pixels off the canvas.
    const int c0 = std::max(0, static_cast<int>(std::floor(col0)));
    const int r0 = std::max(0, static_cast<int>(std::floor(row0)));
    const int c1 = std::min(width_ - 1, static_cast<int>(std::ceil(col1)));
    const int r1 = std::min(height_ - 1, static_cast<int>(std::ceil(row1)));
    for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col)
            if (inside(col + 0.5, row + 0.5)) set(col, row, ink);
}

void Canvas::disc(Point centre, double radius, Color ink) { ring(centre, radius, -1.0, ink); }

void Canvas::ring(Point centre, double outer, double inner, Color ink) {
    fillWhere(centre.col - outer, centre.row - outer, centre.col + outer, centre.row + outer, ink,
              [&](double c, double r) {
                  const double d2 = (c - centre.col) * (c - centre.col) + (r - centre.row) * (r - centre.row);
                  // A negative inner radius means no hole; squared without that test, disc's -1
                  // would leave a hole of radius 1.
                  return d2 <= outer * outer && (inner < 0 || d2 > inner * inner);
              });
}

void Canvas::line(Point from, Point to, double width, Color ink) {
    const double half = width / 2;
    const double dc = to.col - from.col;
    const double dr = to.row - from.row;
    const double length2 = dc * dc + dr * dr;
    fillWhere(std::min(from.col, to.col) - half, std::min(from.row, to.row) - half, std::max(from.col, to.col) + half,
              std::max(from.row, to.row) + half, ink, [&](double c, double r) {
                  // t is the place along the line nearest the pixel, 0 at from and 1 at to.
                  // Clamping it measures pixels beyond an end from that end, which rounds the
                  // caps; a line of no length becomes a dot.
                  double t = length2 > 0 ? ((c - from.col) * dc + (r - from.row) * dr) / length2 : 0;
                  t = std::clamp(t, 0.0, 1.0);
                  const double ec = from.col + t * dc - c;
                  const double er = from.row + t * dr - r;
                  return ec * ec + er * er <= half * half;
              });
}

// Needs at least one corner, since front() is read at once. The outline closes itself, as j starts
// at the last corner.
void Canvas::polygon(const std::vector<Point> &corners, Color ink) {
    double c0 = corners.front().col, c1 = c0, r0 = corners.front().row, r1 = r0;
    for (const Point &p : corners) {
        c0 = std::min(c0, p.col);
        c1 = std::max(c1, p.col);
        r0 = std::min(r0, p.row);
        r1 = std::max(r1, p.row);
    }
    fillWhere(c0, r0, c1, r1, ink, [&](double c, double r) {
        bool inside = false;
        for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
            const Point &a = corners[i];
            const Point &b = corners[j];
            // Each edge crossed to the right of the pixel flips inside, so an odd count means
            // inside. Comparing with > on both ends counts a shared corner once and skips level
            // edges, which would divide by zero.
            if ((a.row > r) != (b.row > r) && c < (b.col - a.col) * (r - a.row) / (b.row - a.row) + a.col)
                inside = !inside;
        }
        return inside;
    });
}

void Canvas::stamp(const Mask &mask, int col, int row, Color ink) {
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.at(x, y)) set(col + x, row + y, ink);
}

// The row is the top of the rendered mask, not the baseline.
void Canvas::text(const Font &font, std::string_view text, unsigned pixelSize, int centreCol, int row, Color ink,
                  double xScale) {
    const Mask mask = font.render(text, pixelSize, xScale);
    stamp(mask, centreCol - mask.width / 2, row, ink);
}

}  // namespace picgen

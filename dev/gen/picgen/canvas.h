// A landscape drawing surface of three inks, with the few shapes the pictures are made of.
#pragma once

#include "epd2in13/geometry.hpp"
#include "font.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace picgen {

// The panel's three colours, as the canvas names them.
using epd::Color;

struct Point {
    double col;
    double row;
};

// Pixel (col, row), col to the right, row downwards. Shapes clip at the edges; a pixel's centre is
// at (col + 0.5, row + 0.5) for the shapes given in real coordinates.
class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    Color at(int col, int row) const { return pixels_[index(col, row)]; }
    void set(int col, int row, Color ink);

    // Inclusive corners.
    void fillRect(int col0, int row0, int col1, int row1, Color ink);
    void frame(int col0, int row0, int col1, int row1, int thickness, Color ink);
    void disc(Point centre, double radius, Color ink);
    void ring(Point centre, double outer, double inner, Color ink);
    // A stroke of the given width with round ends.
    void line(Point from, Point to, double width, Color ink);
    // Even-odd fill of a closed polygon.
    void polygon(const std::vector<Point> &corners, Color ink);
    // The mask's ink with its box's top-left corner at (col, row).
    void stamp(const Mask &mask, int col, int row, Color ink);
    // Text whose ink box is centred on centreCol, its top at row.
    void text(const Font &font, std::string_view text, unsigned pixelSize, int centreCol, int row, Color ink,
              double xScale = 1.0);

private:
    std::size_t index(int col, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(col);
    }
    template <typename Inside>
    void fillWhere(double col0, double row0, double col1, double row1, Color ink, Inside inside);

    int width_;
    int height_;
    std::vector<Color> pixels_;
};

}  // namespace picgen

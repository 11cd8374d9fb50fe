// How many view pixels of each colour a converted picture shows.
#pragma once

#include "epd2in13/canvas.hpp"

namespace epd::test {

struct Counts {
    int white = 0, black = 0, red = 0;
    int total() const { return white + black + red; }
};

// In columns [x0, x1) of the view.
inline Counts colorCounts(const Canvas &canvas, int x0, int x1) {
    Counts counts;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = x0; x < x1; ++x) {
            switch (canvas.at(x, y)) {
            case Color::White: ++counts.white; break;
            case Color::Black: ++counts.black; break;
            case Color::Red: ++counts.red; break;
            }
        }
    }
    return counts;
}

inline Counts colorCounts(const Canvas &canvas) { return colorCounts(canvas, 0, canvas.width()); }

}  // namespace epd::test

// The show's pictures, drawn in landscape as the panel shows them.
#pragma once

#include "canvas.h"
#include "font.h"

#include <array>
#include <vector>

namespace picgen {

// First landscape column of each clock window, in the driver's window order: units of seconds,
// tens of seconds, colon, units of minutes, tens of minutes. Each is the window's y minus one.
constexpr std::array<int, 5> kClockWindowCols = {187, 155, 113, 73, 41};

struct Artwork {
    Canvas fast;                 // fast-refresh picture
    Canvas full;                 // full-refresh picture
    Canvas base;                 // the clock's base picture, white where the windows go
    std::vector<Canvas> digits;  // ten 32 x 64 cells, 0 to 9
    Canvas colon;
};

Artwork drawArtwork(const Font &font);

}  // namespace picgen

// The light of sRGB values and of the emulated panel's colours, by the CIE formulas, for the tests
// that work out what the panel is to show.
#pragma once

#include "picture.h"

#include <cmath>

namespace epd::test {

inline double linear(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// CIE Y of one of the panel's colours.
inline double reflectance(const emulated::Rgb &c) {
    return 0.2126 * linear(c.r / 255.0) + 0.7152 * linear(c.g / 255.0) + 0.0722 * linear(c.b / 255.0);
}

}  // namespace epd::test

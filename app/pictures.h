// The stored pictures of the show. Each plane is a whole picture in the panel's portrait
// orientation: 250 rows of 16 bytes, pixel x of a row at bit 7 - x % 8 of byte x / 8, 122 pixels
// a row, 0 bits ink (black in a black plane, red in a red plane).
#pragma once

#include <cstdint>

extern const uint8_t gImage_0[4000];  // fast stage, black plane
extern const uint8_t gImage_1[4000];  // fast stage, red plane
extern const uint8_t gImage_2[4000];  // full stage, black plane
extern const uint8_t gImage_3[4000];  // full stage, red plane

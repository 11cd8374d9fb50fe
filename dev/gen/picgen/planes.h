// The byte layouts the panel driver sends, and the way the panel shows them in landscape
// (250 columns x 122 rows): stored pictures and clock window images.
#pragma once

#include "canvas.h"
#include "panel_2in13_bwr.h"

#include <array>
#include <cstdint>

namespace picgen {

// A plane row, as the driver sends it, is one landscape column.
constexpr int kLandscapeCols = epd::models::k2in13Bwr.gates;
constexpr int kLandscapeRows = epd::models::k2in13Bwr.sources;
constexpr int kPlaneRowBytes = epd::models::k2in13Bwr.rowBytes;
constexpr int kPlaneBytes = static_cast<int>(epd::models::k2in13Bwr.planeBytes());

// A clock window image is 32 rows of 8 bytes; on the panel each row is one column of a cell
// 32 wide and 64 tall, whose top is at landscape row kWindowTopRow.
constexpr int kCellCols = 32;
constexpr int kCellRows = 64;
constexpr int kWindowRowBytes = kCellRows / 8;
constexpr int kWindowBytes = kCellCols * kWindowRowBytes;
constexpr int kWindowTopRow = 34;

using FramePlane = std::array<uint8_t, kPlaneBytes>;
using WindowImage = std::array<uint8_t, kWindowBytes>;

// Row r of a plane is landscape column r; pixel p of the row is landscape row p. 0 bits are the
// given ink; the bits past the 122 pixels of a row are 1.
FramePlane packPlane(const Canvas &landscape, Color ink);
// Row r of a window is cell column r, pixel k is cell row k; 0 bits are black.
WindowImage packWindow(const Canvas &cell);

// The inverse mappings, for previews: paint a plane's ink, or a window's ink with its first row at
// landscape column firstCol, onto a landscape canvas.
void paintPlane(Canvas &landscape, const FramePlane &plane, Color ink);
void paintWindow(Canvas &landscape, const uint8_t *window, int firstCol);

}  // namespace picgen

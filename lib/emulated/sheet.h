// Pictures of a run on disk: one PNG per refresh and a contact sheet with a caption under each.
#pragma once

#include "history.h"
#include "picture.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace epd::emulated {

// A monospaced bitmap font: glyphs of the characters 32..126 in code order, each height rows of
// ceil(width / 8) bytes, pixel k of a row at bit 7 - k % 8 of byte k / 8, 1 bits foreground.
struct GlyphFont {
    std::span<const uint8_t> table;
    int width;
    int height;
};

// Draws text with its top-left corner at (x, y); characters without a glyph are skipped.
void drawText(RgbImage &image, int x, int y, std::string_view text, const GlyphFont &font, Rgb color);

// "05 partial" for the fifth refresh, a partial one (numbers count from 1).
std::string captionOf(std::size_t number, RefreshKind kind);
// "05-partial.png".
std::string fileNameOf(std::size_t number, RefreshKind kind);
// Whether a file name is one that fileNameOf gives, for any number and kind.
bool isRefreshFileName(std::string_view name);

// "5 earlier refreshes left out": the sheet's first line when the history no longer holds them all.
std::string leftOutNote(std::size_t leftOut);

// The refreshes kept in rows of up to kSheetColumns, each framed, with its caption underneath;
// above them leftOutNote when earlier ones were left out.
constexpr int kSheetColumns = 6;
RgbImage contactSheet(const RefreshHistory &refreshes, const GlyphFont &font);

// The largest enlargement of the pictures a program may ask for.
constexpr int kMaxScale = 16;

// Each writer returns an error text, empty on success; dir must exist. The pictures are written
// scale times enlarged, made row by row as they are written (see writePng), never held enlarged.
// One refresh as dir/fileNameOf(its number, its kind).
std::string writeRefresh(const std::filesystem::path &dir, const Refresh &refresh, int scale);
// The contact sheet as dir/sheet.png.
std::string writeSheet(const std::filesystem::path &dir, const RefreshHistory &refreshes, const GlyphFont &font,
                       int scale);

// Writes every refresh kept as fileNameOf(...) and the sheet as sheet.png into dir (created if needed).
std::string writePictures(const std::filesystem::path &dir, const RefreshHistory &refreshes, const GlyphFont &font,
                          int scale);

}  // namespace epd::emulated

/*
 * Turns the refreshes of a run into PNG files: one per refresh, and one sheet that shows the kept
 * ones together as framed, captioned tiles. contactSheet works out the whole layout from the first
 * refresh and the font, then paints frames, pictures and text into a single canvas. captionOf
 * feeds both the captions and, through fileNameOf, the file names, which isRefreshFileName has to
 * recognise again, so a change to the naming touches all three. Failures while writing travel back
 * as text, and writePictures stops at the first.
 */
#include "sheet.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

namespace epd::emulated {
namespace {

constexpr char kFirstGlyph = 32;
constexpr char kLastGlyph = 126;
constexpr int kGap = 10;          // around and between the tiles
constexpr int kCaptionSpace = 4;  // between a picture and its caption
constexpr Rgb kSheetGround{0xC4, 0xC4, 0xC0};
constexpr Rgb kFrame{0x70, 0x70, 0x70};

}  // namespace

void drawText(RgbImage &image, int x, int y, std::string_view text, const GlyphFont &font, Rgb color) {
    // Rows are padded to whole bytes: a glyph 11 wide takes 2 bytes a row, so at 16 rows it takes
    // 32 bytes.
    const int rowBytes = (font.width + 7) / 8;
    const std::size_t glyphBytes = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(font.height);
    for (const char c : text) {
        // Keeps the subspan within the table's 95 glyphs. Bytes of UTF-8 sequences fail one of the
        // two tests, whether char is signed or not.
        if (c >= kFirstGlyph && c <= kLastGlyph) {
            const std::span<const uint8_t> glyph =
                font.table.subspan(static_cast<std::size_t>(c - kFirstGlyph) * glyphBytes, glyphBytes);
            for (int row = 0; row < font.height; ++row) {
                for (int k = 0; k < font.width; ++k) {
                    const uint8_t byte = glyph[static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes) +
                                               static_cast<std::size_t>(k / 8)];
                    const int px = x + k;
                    const int py = y + row;
                    // Clipped pixel by pixel, so text may start or run outside the image. Only 1
                    // bits are painted, and the ground shows through the rest.
                    const bool inside = px >= 0 && py >= 0 && px < image.width() && py < image.height();
                    if (inside && (byte & (0x80 >> (k % 8))) != 0) image.set(px, py, color);
                }
            }
        }
        // Also done for a character without a glyph, which therefore leaves a blank cell.
        x += font.width;
    }
}

std::string captionOf(std::size_t number, RefreshKind kind) {
    // Room for the 20 digits of the largest 64-bit number, the space and the terminator. Two
    // digits are a minimum: 5 gives "05 ", 123 gives "123 ".
    char digits[24];
    std::snprintf(digits, sizeof digits, "%02zu ", number);
    return digits + std::string(nameOf(kind));
}

std::string fileNameOf(std::size_t number, RefreshKind kind) {
    std::string name = captionOf(number, kind);
    std::replace(name.begin(), name.end(), ' ', '-');
    return name + ".png";
}

bool isRefreshFileName(std::string_view name) {
    constexpr std::string_view kExtension = ".png";
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash < 2 || !name.ends_with(kExtension)) return false;
    const std::string_view digits = name.substr(0, dash);
    // The extension holds no dash, so the first dash lies before it and the length cannot wrap
    // below zero; "05-.png" gives an empty kind.
    const std::string_view kind = name.substr(dash + 1, name.size() - dash - 1 - kExtension.size());
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isKind = [kind](RefreshKind candidate) { return kind == nameOf(candidate); };
    // A new RefreshKind must be added here too, or the emulated link will not clear its pictures
    // from an earlier run.
    constexpr std::array kKinds{RefreshKind::Full, RefreshKind::Fast, RefreshKind::Base, RefreshKind::Partial};
    return std::ranges::all_of(digits, isDigit) && std::ranges::any_of(kKinds, isKind);
}

std::string leftOutNote(std::size_t leftOut) {
    return std::to_string(leftOut) + (leftOut == 1 ? " earlier refresh" : " earlier refreshes") + " left out";
}

RgbImage contactSheet(const RefreshHistory &refreshes, const GlyphFont &font) {
    // Every refresh of a run is of one panel; a sheet of none is the default model's size.
    const Planes panel = refreshes.empty() ? Planes() : refreshes[0].planes;
    const int tileWidth = panel.gates + 2;
    const int framedHeight = panel.sources + 2;
    const int tileHeight = framedHeight + kCaptionSpace + font.height;
    const int noteHeight = refreshes.leftOut() > 0 ? font.height + kGap : 0;
    const int count = static_cast<int>(refreshes.size());
    // With no refreshes this is still 1, as is rows, so the sheet keeps the size of one blank
    // tile.
    const int columns = std::clamp(count, 1, kSheetColumns);
    // Rounds up: 7 refreshes give (7 + 5) / 6 = 2 rows.
    const int rows = std::max(1, (count + kSheetColumns - 1) / kSheetColumns);
    RgbImage sheet(kGap + columns * (tileWidth + kGap), kGap + noteHeight + rows * (tileHeight + kGap), kSheetGround);
    if (noteHeight > 0) drawText(sheet, kGap, kGap, leftOutNote(refreshes.leftOut()), font, kInk);
    int i = 0;
    for (const Refresh &refresh : refreshes) {
        // Tiles fill row by row; i = 7 lands in column 1 of row 1.
        const int x = kGap + (i % kSheetColumns) * (tileWidth + kGap);
        const int y = kGap + noteHeight + (i / kSheetColumns) * (tileHeight + kGap);
        ++i;
        // Only the frame's edge: the picture covers all inside it.
        for (int dx = 0; dx < tileWidth; ++dx) {
            sheet.set(x + dx, y, kFrame);
            sheet.set(x + dx, y + framedHeight - 1, kFrame);
        }
        // Starts at 1 and stops one short because the horizontal edges already painted the
        // corners.
        for (int dy = 1; dy < framedHeight - 1; ++dy) {
            sheet.set(x, y + dy, kFrame);
            sheet.set(x + tileWidth - 1, y + dy, kFrame);
        }
        draw(sheet, refresh.picture(), x + 1, y + 1);
        drawText(sheet, x + 1, y + framedHeight + kCaptionSpace, captionOf(refresh.number, refresh.kind), font, kInk);
    }
    return sheet;
}

std::string writeRefresh(const std::filesystem::path &dir, const Refresh &refresh, int scale) {
    return writePng(dir / fileNameOf(refresh.number, refresh.kind), refresh.picture(), scale);
}

std::string writeSheet(const std::filesystem::path &dir, const RefreshHistory &refreshes, const GlyphFont &font,
                       int scale) {
    return writePng(dir / "sheet.png", contactSheet(refreshes, font), scale);
}

std::string writePictures(const std::filesystem::path &dir, const RefreshHistory &refreshes, const GlyphFont &font,
                          int scale) {
    std::error_code code;
    std::filesystem::create_directories(dir, code);
    // The error_code overload reports by value, so the failure can be returned as text. A folder
    // that already exists is no error.
    if (code) return "cannot create '" + dir.string() + "': " + code.message();
    for (const Refresh &refresh : refreshes) {
        std::string error = writeRefresh(dir, refresh, scale);
        // Pictures already written stay in the folder, and no sheet is made.
        if (!error.empty()) return error;
    }
    return writeSheet(dir, refreshes, font, scale);
}

}  // namespace epd::emulated

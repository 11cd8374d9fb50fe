// Layout of the five font tables.
#include "fonts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace {

// Ties a font record to the table and cell size it should have. The font is held by reference, so
// the checks read the real record, and the span carries the table's length.
struct FontCase {
    std::string name;
    const GuiFont &font;
    std::span<const uint8_t> table;
    uint16_t width, height;
};

const std::array<FontCase, 5> kFonts = {{
    {"Font8", Font8, Font8_Table, 5, 8},
    {"Font12", Font12, Font12_Table, 7, 12},
    {"Font16", Font16, Font16_Table, 11, 16},
    {"Font20", Font20, Font20_Table, 14, 20},
    {"Font24", Font24, Font24_Table, 17, 24},
}};

TEST(Fonts, RecordsPointAtTablesOfTheirCellSize) {
    // Each size is 95 glyphs (codes 32 to 126) times bytes per row times height. Font16 is 11
    // wide, so 2 bytes a row: 95 * 2 * 16 = 3040.
    const std::array<std::size_t, 5> sizes = {760, 1140, 3040, 3800, 6840};
    for (std::size_t i = 0; i < kFonts.size(); ++i) {
        const FontCase &f = kFonts[i];
        EXPECT_EQ(f.font.table, f.table.data()) << f.name;
        EXPECT_EQ(f.font.width, f.width) << f.name;
        EXPECT_EQ(f.font.height, f.height) << f.name;
        EXPECT_EQ(f.table.size(), sizes[i]) << f.name;
    }
}

// The space is blank, every other glyph has ink, and no row has bits past the cell width.
TEST(Fonts, GlyphsStayInsideTheirCells) {
    for (const FontCase &f : kFonts) {
        const std::size_t rowBytes = (f.width + 7) / 8;
        const std::size_t glyphBytes = rowBytes * f.height;
        // Mask of the unused low bits in a row's last byte. Width 11 uses 3 bits of its second
        // byte, giving 0xFF >> 3 = 0x1F; width 17 uses 1 bit of its third, giving 0x7F.
        const uint8_t spare = static_cast<uint8_t>(0xFF >> (f.width - (rowBytes - 1) * 8));
        for (int c = 32; c <= 126; ++c) {
            const auto glyph = f.table.subspan((c - 32) * glyphBytes, glyphBytes);
            bool ink = false;
            for (std::size_t r = 0; r < f.height; ++r) {
                for (std::size_t b = 0; b < rowBytes; ++b) {
                    ink = ink || glyph[r * rowBytes + b] != 0;
                }
                EXPECT_EQ(glyph[r * rowBytes + rowBytes - 1] & spare, 0)
                    << f.name << " '" << static_cast<char>(c) << "' row " << r;
            }
            EXPECT_EQ(ink, c != ' ') << f.name << " '" << static_cast<char>(c) << "'";
        }
    }
}

TEST(Fonts, Font12CapitalA) {
    const std::array<uint8_t, 12> a = {0x00, 0x30, 0x10, 0x28, 0x28, 0x28, 0x7C, 0x44, 0xEE, 0x00, 0x00, 0x00};
    // Glyphs start at the space, so 'A' is number 65 - 32 = 33 and begins at byte 33 * 12 = 396,
    // with one byte for each 7-pixel row.
    const auto glyph = std::span(Font12_Table).subspan(('A' - 32) * 12, 12);
    EXPECT_TRUE(std::ranges::equal(glyph, a));
}

}  // namespace

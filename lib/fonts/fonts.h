// The five built-in monospaced bitmap fonts. Usable from any C++ code: a font is a constant record
// pointing at its constant glyph table. They live in namespace epd, as the C++ API's built-in fonts.
//
// Table layout: 95 glyphs for the codes 32 (space) to 126 (tilde), in code order. A glyph is
// `height` rows, top row first; a row is ceil(width / 8) bytes; pixel k of a row is bit 7 - k % 8
// of byte k / 8, and the bits past the cell width are 0. A 1 bit is foreground.
#pragma once

#include <cstdint>

namespace epd {

struct GuiFont {
    const uint8_t *table;
    uint16_t width;   // cell width in pixels
    uint16_t height;  // cell height in pixels
};

constexpr uint8_t GUI_FONT_FIRST_CHAR = 32;
constexpr uint8_t GUI_FONT_LAST_CHAR = 126;
constexpr uint16_t GUI_FONT_GLYPHS = GUI_FONT_LAST_CHAR - GUI_FONT_FIRST_CHAR + 1;

constexpr uint16_t Gui_Font_Row_Bytes(uint16_t width) { return (width + 7) / 8; }
constexpr uint16_t Gui_Font_Glyph_Bytes(uint16_t width, uint16_t height) { return Gui_Font_Row_Bytes(width) * height; }
constexpr uint16_t Gui_Font_Table_Bytes(uint16_t width, uint16_t height) {
    return Gui_Font_Glyph_Bytes(width, height) * GUI_FONT_GLYPHS;
}

extern const uint8_t Font8_Table[Gui_Font_Table_Bytes(5, 8)];
extern const uint8_t Font12_Table[Gui_Font_Table_Bytes(7, 12)];
extern const uint8_t Font16_Table[Gui_Font_Table_Bytes(11, 16)];
extern const uint8_t Font20_Table[Gui_Font_Table_Bytes(14, 20)];
extern const uint8_t Font24_Table[Gui_Font_Table_Bytes(17, 24)];

extern const GuiFont Font8;   //  5 x  8
extern const GuiFont Font12;  //  7 x 12
extern const GuiFont Font16;  // 11 x 16
extern const GuiFont Font20;  // 14 x 20
extern const GuiFont Font24;  // 17 x 24

}  // namespace epd

// The classic interface's bare names for them; no global symbol is defined by these.
using epd::Font12;
using epd::Font12_Table;
using epd::Font16;
using epd::Font16_Table;
using epd::Font20;
using epd::Font20_Table;
using epd::Font24;
using epd::Font24_Table;
using epd::Font8;
using epd::Font8_Table;
using epd::GUI_FONT_FIRST_CHAR;
using epd::Gui_Font_Glyph_Bytes;
using epd::GUI_FONT_GLYPHS;
using epd::GUI_FONT_LAST_CHAR;
using epd::Gui_Font_Row_Bytes;
using epd::Gui_Font_Table_Bytes;
using epd::GuiFont;

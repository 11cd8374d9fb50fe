// The drawing library: a canvas of two colour planes (black and red) painted through a rotated and
// mirrored view, with dots, lines, rectangles, circles and text. It never touches the panel; the
// planes are handed to the panel driver as they are.
//
// Colour codes: 0 black, 255 red, any other value white. As a text background 255 means
// transparent. View coordinates are 16-bit and wrap; values pushed below zero become large and
// are rejected by the bounds tests. Invalid arguments are ignored silently.
#pragma once

#include "fonts.h"
#include "panel_2in13_bwr.h"

#include <cstdint>

// The planes are the seed panel's, byte for byte.
constexpr uint16_t GUI_PLANE_BYTES = epd::models::k2in13Bwr.planeBytes();

constexpr uint16_t GUI_BLACK = 0;
constexpr uint16_t GUI_RED = 255;
constexpr uint16_t GUI_WHITE = 1;
constexpr uint16_t GUI_TRANSPARENT = 255;  // as a text background

constexpr uint16_t GUI_MIRROR_NONE = 0;
constexpr uint16_t GUI_MIRROR_X = 1;
constexpr uint16_t GUI_MIRROR_Y = 2;
constexpr uint16_t GUI_MIRROR_XY = 3;

struct GuiImage {
    uint8_t *buffer;     // the selected plane; only Gui_DrawBitMap writes through it
    uint16_t width;      // of the rotated view
    uint16_t height;     // of the rotated view
    uint16_t memWidth;   // of the plane, in pixels
    uint16_t memHeight;  // of the plane, in pixels
    uint16_t color;      // as given to Image_Init; kept, not read
    uint16_t rotate;     // 0, 90, 180 or 270
    uint16_t mirror;     // GUI_MIRROR_*, applied to plane coordinates after rotation
    uint16_t rowBytes;   // bytes per plane row
    uint16_t rows;       // plane rows
};

// One time of day for Gui_draw_time. The leading bytes are free for the caller.
struct GuiTime {
    uint8_t reserved[4];
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

extern GuiImage Image;
extern uint8_t BWimage[GUI_PLANE_BYTES];  // 0 bits black
extern uint8_t RWimage[GUI_PLANE_BYTES];  // 0 bits red

// Canvas. Image_Init sets up the record for a plane of w x h pixels with mirror X. A geometry
// whose rows do not fit in GUI_PLANE_BYTES is refused: the record stays as it was, so no
// operation can reach past the planes. image and every plane given to Gui_SelectImage must be
// GUI_PLANE_BYTES long.
void Image_Init(uint8_t *image, uint16_t w, uint16_t h, uint16_t rotate, uint16_t color);
void Gui_SelectImage(uint8_t *image);
void Gui_SetRotate(uint16_t rotate);
void Gui_SetMirror(uint8_t mirror);
void Gui_SetPixel(uint16_t x, uint16_t y, uint16_t color);
// Writes the low 8 bits of fill into the used bytes of both planes.
void Gui_Clear(uint16_t fill);
// Paints x0 <= x < x1, y0 <= y < y1, as far as they lie in the view.
void Gui_ClearWindows(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color);
// Copies the used bytes of source into the selected plane at the same offsets.
void Gui_DrawBitMap(const uint8_t *source);

// Shapes. A dot of size 0, and so a line, rectangle or circle of width 0, draws nothing. Shapes
// are clipped to the view before they are painted, so that a call costs no more than the pixels
// in view, whatever its sizes and coordinates; the pixels are those of the plain loops.
// Style 1 dot: square of side 2 * size - 1 centred on (x - 1, y - 1); other styles: square of side
// size with its top-left pixel at (x - 1, y - 1).
void Gui_Draw_Point(uint16_t x, uint16_t y, uint16_t color, uint32_t size, int32_t style);
// Style 0 solid, 1 dotted (every third position), any other value nothing.
void Gui_Draw_Line(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color, uint32_t width, int32_t style);
// filled 1 fills the rows y0 <= y < y1; any other value draws the outline.
void Gui_Draw_Rectangle(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color, int32_t filled,
                        uint32_t width);
// filled 0 outline, 1 filled, any other value nothing. A centre outside the view prints a message.
void Gui_Draw_Circle(uint16_t cx, uint16_t cy, uint16_t radius, uint16_t color, int32_t filled, uint32_t width);

// Text. Codes outside 32 to 126 have no glyph and draw nothing; in a string they still take
// their cell, so the pen advances over them.
void Gui_Draw_Char(uint16_t x, uint16_t y, uint8_t c, const GuiFont &font, uint16_t background, uint16_t foreground);
// Wraps to the string's own start column x0 when a glyph would cross the right edge, and back to
// its start row y0, one cell further right, when it would cross the bottom.
void Gui_Draw_Str(uint16_t x0, uint16_t y0, const char *text, const GuiFont &font, uint16_t background,
                  uint16_t foreground);
// Decimal; negative numbers get a leading minus sign, and 0 is drawn as "0".
void Gui_Draw_Num(uint16_t x, uint16_t y, int32_t number, const GuiFont &font, uint16_t background,
                  uint16_t foreground);
// hh:mm:ss with the colons set closer than a full cell. A field of 100 or more shows its last two
// decimal digits.
void Gui_draw_time(uint16_t x, uint16_t y, const GuiTime &time, const GuiFont &font, uint16_t background,
                   uint16_t foreground);

// The captions of the contact sheet are set in the drawing library's 11 x 16 font; only code that
// links the drawing library includes this.
#pragma once

#include "fonts.h"
#include "sheet.h"

namespace epd::emulated {

inline GlyphFont captionFont() {
    return {std::span(Font16.table, Gui_Font_Table_Bytes(Font16.width, Font16.height)), Font16.width, Font16.height};
}

}  // namespace epd::emulated

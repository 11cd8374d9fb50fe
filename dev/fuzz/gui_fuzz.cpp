// The show's drawing library under arbitrary call sequences: every canvas, shape and text call with
// arbitrary arguments, on either plane, in any rotation and mirroring, with every font.
#include "epd_gui.h"
#include "fuzz_input.h"

#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>

namespace {

using epd::fuzz::Input;
using epd::fuzz::require;

constexpr std::array<const GuiFont *, 5> kFonts{&Font8, &Font12, &Font16, &Font20, &Font24};
// Enough calls for any state the library has, few enough that an input runs quickly.
constexpr int kMostCalls = 64;
constexpr std::size_t kMostText = 64;

uint8_t bitmapSource[GUI_PLANE_BYTES];
std::string textSource;

// The next argument of a type, from the input.
template <typename T>
T next(Input &in) {
    if constexpr (std::is_same_v<T, uint8_t *>) {
        return (in.byte() & 1) != 0 ? RWimage : BWimage;
    } else if constexpr (std::is_same_v<T, const uint8_t *>) {
        // The input's next bytes repeated over a whole plane.
        const std::span<const uint8_t> pattern = in.bytes(kMostText);
        for (std::size_t i = 0; i < GUI_PLANE_BYTES; ++i)
            bitmapSource[i] = pattern.empty() ? 0 : pattern[i % pattern.size()];
        return bitmapSource;
    } else if constexpr (std::is_same_v<T, const char *>) {
        // Cut at the first zero byte, as a C string is.
        textSource = in.text(kMostText);
        return textSource.c_str();
    } else if constexpr (std::is_same_v<T, GuiFont>) {
        return *kFonts[in.byte() % kFonts.size()];
    } else if constexpr (std::is_same_v<T, GuiTime>) {
        GuiTime time{};
        time.hour = in.byte();
        time.minute = in.byte();
        time.second = in.byte();
        return time;
    } else {
        return in.take<T>();
    }
}

// Calls a library function with arguments read in order from the input.
template <typename... Args>
void invoke(Input &in, void (*function)(Args...)) {
    // A braced list is evaluated from left to right, so the arguments are read in their order.
    const std::tuple<std::remove_cvref_t<Args>...> arguments{next<std::remove_cvref_t<Args>>(in)...};
    std::apply(function, arguments);
}

// The record always describes one of the two planes, with rows that fit in it.
void checkRecord() {
    require(Image.buffer == BWimage || Image.buffer == RWimage, "the record points at a plane");
    require(uint32_t{Image.rowBytes} * Image.rows <= GUI_PLANE_BYTES, "the record's rows fit in a plane");
}

void call(Input &in) {
    switch (in.byte() % 16) {
    case 0: invoke(in, Image_Init); break;
    case 1: invoke(in, Gui_SelectImage); break;
    case 2: invoke(in, Gui_SetRotate); break;
    case 3: invoke(in, Gui_SetMirror); break;
    case 4: invoke(in, Gui_SetPixel); break;
    case 5: invoke(in, Gui_Clear); break;
    case 6: invoke(in, Gui_ClearWindows); break;
    case 7: invoke(in, Gui_DrawBitMap); break;
    case 8: invoke(in, Gui_Draw_Point); break;
    case 9: invoke(in, Gui_Draw_Line); break;
    case 10: invoke(in, Gui_Draw_Rectangle); break;
    case 11: invoke(in, Gui_Draw_Circle); break;
    case 12: invoke(in, Gui_Draw_Char); break;
    case 13: invoke(in, Gui_Draw_Str); break;
    case 14: invoke(in, Gui_Draw_Num); break;
    default: invoke(in, Gui_draw_time); break;
    }
}

void run(std::span<const uint8_t> data) {
    // Every input starts from the show's canvas on white planes.
    std::memset(BWimage, 0xFF, sizeof BWimage);
    std::memset(RWimage, 0xFF, sizeof RWimage);
    Image_Init(BWimage, 122, 250, 270, GUI_WHITE);
    Input in(data);
    for (int calls = 0; calls < kMostCalls && !in.empty(); ++calls) {
        call(in);
        checkRecord();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    run({data, size});
    return 0;
}

// A program of one's own on the installed library: paints a greeting in black and red and shows
// it with one full refresh. Build it against an installed copy with
//   g++ -std=c++20 hello_panel.cpp $(pkg-config --cflags --libs epd2in13) -o hello_panel
#include <2in13_epd.h>
#include <epd_gui.h>

int main() {
    EPD_GPIO_Init();

    Image_Init(BWimage, 122, 250, 270, 255);  // both planes, seen as a 250 x 122 landscape view
    Image_Init(RWimage, 122, 250, 270, 255);
    Gui_Clear(255);
    Gui_Draw_Rectangle(2, 2, 249, 121, GUI_BLACK, 0, 2);
    Gui_Draw_Str(20, 30, "Hello,", Font24, GUI_TRANSPARENT, GUI_BLACK);
    Gui_Draw_Str(20, 60, "e-paper!", Font24, GUI_TRANSPARENT, GUI_RED);

    EPD_HW_Init_GUI();
    EPD_Display(BWimage, RWimage);
    EPD_DeepSleep();
    return EPD_Link_Failed ? 1 : 0;
}

// The drawing stage: a page of shapes and text painted into the canvas planes and sent to the
// panel in one full refresh.
#include "demo.h"

#include "2in13_epd.h"
#include "epd_gui.h"

#include <cstdio>

void Demo_Paint_Drawing_Page(void) {
    Gui_Clear(255);
    Gui_Draw_Point(3, 1, GUI_BLACK, 1, 1);
    Gui_Draw_Point(3, 15, GUI_BLACK, 2, 1);
    Gui_Draw_Point(5, 40, GUI_BLACK, 3, 1);
    Gui_Draw_Point(5, 55, GUI_BLACK, 4, 1);
    Gui_Draw_Line(5, 5, 30, 110, GUI_BLACK, 1, 0);
    Gui_Draw_Line(5, 30, 45, 30, GUI_BLACK, 1, 0);
    Gui_Draw_Rectangle(15, 5, 55, 45, GUI_BLACK, 0, 1);
    Gui_Draw_Rectangle(75, 5, 110, 30, GUI_BLACK, 1, 1);
    Gui_Draw_Circle(150, 25, 18, GUI_BLACK, 0, 1);
    Gui_Draw_Circle(216, 25, 18, GUI_RED, 1, 1);
    Gui_Draw_Str(20, 50, "abcdefg", Font12, GUI_TRANSPARENT, GUI_BLACK);
    Gui_Draw_Str(100, 50, "ABCabc012345", Font16, GUI_TRANSPARENT, GUI_BLACK);
    Gui_Draw_Str(40, 70, "2.13\" E-Paper", Font20, GUI_TRANSPARENT, GUI_RED);
    Gui_Draw_Str(60, 95, "KALDOMIRE", Font24, GUI_TRANSPARENT, GUI_RED);
}

void Demo_Drawing_Stage(void) {
    std::puts("NewImage:BlackImage and RedImage\r");
    // Both planes in the panel's portrait geometry, seen through the landscape view.
    Image_Init(BWimage, EPD_SOURCES, EPD_ROWS, 270, 255);
    Image_Init(RWimage, EPD_SOURCES, EPD_ROWS, 270, 255);
    EPD_HW_Init_GUI();
    Demo_Paint_Drawing_Page();

    EPD_Display(BWimage, RWimage);
    EPD_DeepSleep();
    delay(3000);
}

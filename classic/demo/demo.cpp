/*
 * Runs the demo's stages in a fixed order after one GPIO set-up. Each stage here initializes the
 * panel, shows its pictures or a white screen, and ends in deep sleep, so the next one has to
 * initialize again before it draws.
 */
#include "demo.h"

#include "2in13_epd.h"
#include "pictures.h"

#include <cstdio>

// The stored pictures are whole planes.
static_assert(sizeof gImage_0 == EPD_PLANE_BYTES && sizeof gImage_basemap0 == EPD_PLANE_BYTES);

void Demo_Fast_Stage(void) {
    EPD_HW_Init_Fast();
    EPD_WhiteScreen_White();
    EPD_WhiteScreen_ALL_Fast(gImage_0, gImage_1);
    EPD_DeepSleep();
    delay(2000);
}

void Demo_Full_Stage(void) {
    EPD_HW_Init();
    EPD_WhiteScreen_ALL(gImage_2, gImage_3);
    EPD_DeepSleep();
    delay(2000);
}

void Demo_Closing_Stage(void) {
    EPD_HW_Init();
    EPD_WhiteScreen_White();
    EPD_DeepSleep();
    delay(2000);
}

int Demo_Run(void) {
    std::puts("2.13inch epaper demo\r");
    EPD_GPIO_Init();
    Demo_Fast_Stage();
    Demo_Full_Stage();
    Demo_Clock_Stage();
    Demo_Drawing_Stage();
    Demo_Closing_Stage();
    std::puts("end");
    std::fflush(stdout);
    // Looked at only here: a failed link does not cut the stages short, it makes the result 1.
    return EPD_Link_Failed ? 1 : 0;
}

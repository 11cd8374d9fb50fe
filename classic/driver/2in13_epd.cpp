#include "2in13_epd.h"

#include "epd_classic_link.h"

#include <cstdio>

using namespace epd;  // the controller's commands and the seed panel's tables, by their own names

// The classic interface: each function a face over the controller's sequences on the current link,
// which it runs with the spinning wait and the counted pause.

namespace {

Controller &controller() { return EPD_Controller(); }

}  // namespace

// ---- Link ----------------------------------------------------------------------------------

void EPD_GPIO_Init(void) {
    std::puts("Init gpio for wiringpi\r");
    EPD_Link_Failed = false;
    if (wiringPiSetup() < 0) {
        std::puts("wiringPi lib init failed! \r");
        EPD_Explain_Link_Failure();
        EPD_Link_Failed = true;
    }
    controller().setUpLines();
    if (wiringPiSPISetup(EPD_SPI_CHANNEL, EPD_SPI_SPEED) < 0) {
        std::puts("wiringPi SPI init failed! \r");
        EPD_Explain_Link_Failure();
        EPD_Link_Failed = true;
    }
}

void Epaper_Write_Command(uint8_t command) { controller().command(command); }

void Epaper_Write_Data(uint8_t data) { controller().data(data); }

void Epaper_READBUSY(void) { controller().waitEndless(); }

void delay(uint32_t count) { controller().pauseCounted(count); }

// ---- Set-ups -------------------------------------------------------------------------------

void EPD_HW_Init(void) { controller().run(models::panel2in13bwr::kFullSetUp, kSpinning); }

void EPD_HW_Init_Fast(void) { controller().run(models::panel2in13bwr::kFastSetUp, kSpinning); }

void EPD_HW_Init_GUI(void) { controller().run(models::panel2in13bwr::kDrawingSetUp, kSpinning); }

// ---- Refresh triggers and sleep ------------------------------------------------------------

void EPD_Update(void) { controller().refresh(EPD_SEQ_FULL, kSpinning); }

void EPD_Update_Fast(void) { controller().refresh(EPD_SEQ_FAST, kSpinning); }

void EPD_Update_BaseMap(void) { controller().refresh(EPD_SEQ_BASEMAP, kSpinning); }

void EPD_Part_Update(void) { controller().refresh(EPD_SEQ_PARTIAL, kSpinning); }

void EPD_DeepSleep(void) {
    controller().enterDeepSleep();
    delay(100);
}

// ---- Whole-picture transfers ---------------------------------------------------------------

void EPD_WhiteScreen_White(void) {
    controller().fillMemory(EPD_CMD_WRITE_BLACK, 0xFF, EPD_PLANE_BYTES);
    controller().fillMemory(EPD_CMD_WRITE_RED, 0x00, EPD_PLANE_BYTES);
    EPD_Update();
}

void EPD_Display(const uint8_t *black, const uint8_t *red) {
    controller().writeMemory(EPD_CMD_WRITE_BLACK, black, EPD_PLANE_BYTES, 0x00);
    controller().writeMemory(EPD_CMD_WRITE_RED, red, EPD_PLANE_BYTES, 0xFF);
    EPD_Update();
}

static void EPD_Send_Stored_Picture(const uint8_t *black, const uint8_t *red) {
    controller().writeRealigned(EPD_CMD_WRITE_BLACK, black, 0x00);
    controller().writeRealigned(EPD_CMD_WRITE_RED, red, 0xFF);
}

void EPD_WhiteScreen_ALL(const uint8_t *black, const uint8_t *red) {
    EPD_Send_Stored_Picture(black, red);
    EPD_Update();
}

void EPD_WhiteScreen_ALL_Fast(const uint8_t *black, const uint8_t *red) {
    EPD_Send_Stored_Picture(black, red);
    EPD_Update_Fast();
}

void EPD_SetRAMValue_BaseMap(const uint8_t *image, const uint8_t *red) {
    EPD_Send_Stored_Picture(image, red);
    EPD_Update_BaseMap();
    Epaper_READBUSY();
    // The red memory takes the same picture as the black one: partial refreshes compare against it.
    controller().writeRealigned(EPD_CMD_WRITE_RED, image, 0x00);
}

// ---- Partial windows -----------------------------------------------------------------------

// One window and its content, from start line ys.
static void EPD_Send_Window(uint32_t x, uint32_t y, uint32_t ys, const uint8_t *data, uint32_t rows, uint32_t width) {
    controller().setWindow(controller().mirroredWindow(x, y, ys, rows, width));
    controller().writeMemory(EPD_CMD_WRITE_BLACK, data, rows * width / 8, 0x00);
}

static void EPD_Begin_Partial(void) {
    controller().resetPulse(kSpinning);
    controller().run(models::panel2in13bwr::kPartialBorder, kSpinning);
}

void EPD_Dis_Part(uint32_t x, uint32_t y, const uint8_t *data, uint32_t rows, uint32_t width) {
    EPD_Begin_Partial();
    EPD_Send_Window(x, y, y, data, rows, width);
    EPD_Part_Update();
}

void EPD_Dis_Part_myself(uint32_t x1, uint32_t y1, const uint8_t *data1, uint32_t x2, uint32_t y2, const uint8_t *data2,
                         uint32_t x3, uint32_t y3, const uint8_t *data3, uint32_t x4, uint32_t y4, const uint8_t *data4,
                         uint32_t x5, uint32_t y5, const uint8_t *data5, uint32_t rows, uint32_t width) {
    EPD_Begin_Partial();
    // The start line is one before y, so each window covers one line more than its content.
    EPD_Send_Window(x1, y1, y1 - 1, data1, rows, width);
    EPD_Send_Window(x2, y2, y2 - 1, data2, rows, width);
    EPD_Send_Window(x3, y3, y3 - 1, data3, rows, width);
    EPD_Send_Window(x4, y4, y4 - 1, data4, rows, width);
    EPD_Send_Window(x5, y5, y5 - 1, data5, rows, width);
    EPD_Part_Update();
}

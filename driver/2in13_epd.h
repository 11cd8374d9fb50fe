// Panel driver for the 2.13-inch 122 x 250 black/white/red e-paper panel: the link (four GPIO
// lines and SPI channel 0), the controller's set-ups, refresh triggers, deep sleep and the
// whole-picture transfers. Every byte goes out through Epaper_Write_Command/Epaper_Write_Data.
#pragma once

#include "epd_commands.h"

#include <cstdint>

// Control lines, in wiringPi pin numbering (BCM GPIO 8, 17, 25 and 24).
constexpr int EPD_CS_PIN = 10;
constexpr int EPD_RST_PIN = 0;
constexpr int EPD_DC_PIN = 6;
constexpr int EPD_BUSY_PIN = 5;

constexpr int EPD_SPI_CHANNEL = 0;
constexpr int EPD_SPI_SPEED = 8000000;

// Geometry of a whole picture as the controller receives it.
constexpr uint16_t EPD_ROW_BYTES = 16;
constexpr uint16_t EPD_ROWS = 250;
constexpr uint16_t EPD_PLANE_BYTES = EPD_ROW_BYTES * EPD_ROWS;

// Inner passes of one count of the busy-wait pause.
constexpr uint32_t EPD_DELAY_PASSES = 12000;

// True once EPD_GPIO_Init has found that the GPIO library or the SPI channel failed to start, or
// once a link provider that can tell has found a transfer, line write or read failing mid-run.
// The show still runs (nothing can be done about it mid-run), but the program must not then
// report success.
extern bool EPD_Link_Failed;

// Link.
void EPD_GPIO_Init(void);
void Epaper_Write_Command(uint8_t command);
void Epaper_Write_Data(uint8_t data);
void Epaper_READBUSY(void);
void delay(uint32_t count);

// Set-ups.
void EPD_HW_Init(void);
void EPD_HW_Init_Fast(void);
void EPD_HW_Init_GUI(void);

// Refresh triggers and sleep.
void EPD_Update(void);
void EPD_Update_Fast(void);
void EPD_Update_BaseMap(void);
void EPD_Part_Update(void);
void EPD_DeepSleep(void);

// Whole-picture transfers. Every plane is EPD_PLANE_BYTES long.
void EPD_WhiteScreen_White(void);
void EPD_Display(const uint8_t *black, const uint8_t *red);
void EPD_WhiteScreen_ALL(const uint8_t *black, const uint8_t *red);
void EPD_WhiteScreen_ALL_Fast(const uint8_t *black, const uint8_t *red);
void EPD_SetRAMValue_BaseMap(const uint8_t *image, const uint8_t *red);

// Partial windows, drawn against the base image that EPD_SetRAMValue_BaseMap left in both
// memories. x counts pixels along the 122-pixel side, y lines along the 250-line side; a window's
// content is rows * width / 8 bytes, sent unchanged.
void EPD_Dis_Part(uint32_t x, uint32_t y, const uint8_t *data, uint32_t rows, uint32_t width);
void EPD_Dis_Part_myself(uint32_t x1, uint32_t y1, const uint8_t *data1, uint32_t x2, uint32_t y2, const uint8_t *data2,
                         uint32_t x3, uint32_t y3, const uint8_t *data3, uint32_t x4, uint32_t y4, const uint8_t *data4,
                         uint32_t x5, uint32_t y5, const uint8_t *data5, uint32_t rows, uint32_t width);

// Panel driver for the 2.13-inch 122 x 250 black/white/red e-paper panel: the link (four GPIO
// lines and SPI channel 0), the controller's set-ups, refresh triggers, deep sleep and the
// whole-picture transfers. Every byte goes out through Epaper_Write_Command/Epaper_Write_Data's
// framing; the sequences themselves are the controller's (epd_controller.h), as are the SPI
// channel and speed, and the plane geometry is the seed panel's model's. The link is the classic
// one (epd_classic_link.h).
#pragma once

#include "epd_classic_link.h"
#include "epd_controller.h"
#include "panel_2in13_bwr.h"

#include <cstdint>

// The board's facts and the panel's geometry by their bare names, for the classic interface's users.
using epd::EPD_SPI_CHANNEL;
using epd::EPD_SPI_SPEED;
constexpr uint16_t EPD_SOURCES = epd::models::k2in13Bwr.sources;
constexpr uint16_t EPD_ROWS = epd::models::k2in13Bwr.gates;
constexpr uint16_t EPD_ROW_BYTES = epd::models::k2in13Bwr.rowBytes;
constexpr uint16_t EPD_PLANE_BYTES = epd::models::k2in13Bwr.planeBytes();

// Control lines, in wiringPi pin numbering (BCM GPIO 8, 17, 25 and 24).
constexpr int EPD_CS_PIN = epd::EPD_Pin(epd::EpdRole::ChipSelect).wiringPi;
constexpr int EPD_RST_PIN = epd::EPD_Pin(epd::EpdRole::Reset).wiringPi;
constexpr int EPD_DC_PIN = epd::EPD_Pin(epd::EpdRole::DataCommand).wiringPi;
constexpr int EPD_BUSY_PIN = epd::EPD_Pin(epd::EpdRole::Busy).wiringPi;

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

// Panel driver for the 2.13-inch 122 x 250 black/white/red e-paper panel: the link (four GPIO
// lines and SPI channel 0), the controller's set-ups, refresh triggers, deep sleep and the
// whole-picture transfers. Every byte goes out through Epaper_Write_Command/Epaper_Write_Data.
#pragma once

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

// Controller commands.
constexpr uint8_t EPD_CMD_GATE_LINES = 0x01;
constexpr uint8_t EPD_CMD_DEEP_SLEEP = 0x10;
constexpr uint8_t EPD_CMD_DATA_ENTRY = 0x11;
constexpr uint8_t EPD_CMD_SW_RESET = 0x12;
constexpr uint8_t EPD_CMD_0x18 = 0x18;
constexpr uint8_t EPD_CMD_0x1A = 0x1A;
constexpr uint8_t EPD_CMD_MASTER_ACTIVATION = 0x20;
constexpr uint8_t EPD_CMD_0x21 = 0x21;
constexpr uint8_t EPD_CMD_UPDATE_SEQUENCE = 0x22;
constexpr uint8_t EPD_CMD_WRITE_BLACK = 0x24;
constexpr uint8_t EPD_CMD_WRITE_RED = 0x26;
constexpr uint8_t EPD_CMD_0x3C = 0x3C;
constexpr uint8_t EPD_CMD_X_WINDOW = 0x44;
constexpr uint8_t EPD_CMD_Y_WINDOW = 0x45;
constexpr uint8_t EPD_CMD_X_ADDRESS = 0x4E;
constexpr uint8_t EPD_CMD_Y_ADDRESS = 0x4F;

// Sequence codes sent after EPD_CMD_UPDATE_SEQUENCE.
constexpr uint8_t EPD_SEQ_FULL = 0xF7;
constexpr uint8_t EPD_SEQ_FAST = 0xC7;
constexpr uint8_t EPD_SEQ_BASEMAP = 0xF4;
constexpr uint8_t EPD_SEQ_PARTIAL = 0xFF;
constexpr uint8_t EPD_SEQ_FAST_LOAD = 0xB1;
constexpr uint8_t EPD_SEQ_FAST_TEMPERATURE = 0x91;

// True once EPD_GPIO_Init has found that the GPIO library or the SPI channel failed to start.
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
void EPD_Dis_Part_myself(uint32_t x1, uint32_t y1, const uint8_t *data1, uint32_t x2, uint32_t y2,
                         const uint8_t *data2, uint32_t x3, uint32_t y3, const uint8_t *data3, uint32_t x4,
                         uint32_t y4, const uint8_t *data4, uint32_t x5, uint32_t y5, const uint8_t *data5,
                         uint32_t rows, uint32_t width);

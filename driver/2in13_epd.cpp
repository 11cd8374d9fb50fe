#include "2in13_epd.h"

#include "epd_link.h"
#include "stop_point.h"

#include <cstddef>
#include <cstdio>

bool EPD_Link_Failed = false;

// ---- Link ----------------------------------------------------------------------------------

void EPD_GPIO_Init(void) {
    std::puts("Init gpio for wiringpi\r");
    EPD_Link_Failed = false;
    if (wiringPiSetup() < 0) {
        std::puts("wiringPi lib init failed! \r");
        EPD_Link_Failed = true;
    }
    pinMode(EPD_CS_PIN, OUTPUT);
    pinMode(EPD_RST_PIN, OUTPUT);
    pinMode(EPD_DC_PIN, OUTPUT);
    pinMode(EPD_BUSY_PIN, INPUT);
    pullUpDnControl(EPD_BUSY_PIN, PUD_DOWN);
    if (wiringPiSPISetup(EPD_SPI_CHANNEL, EPD_SPI_SPEED) < 0) {
        std::puts("wiringPi SPI init failed! \r");
        EPD_Link_Failed = true;
    }
}

// Each byte is a chip-select frame of its own; the byte clocked back is of no interest.
static void Epaper_Write_Byte(uint8_t byte, int dcLevel) {
    epd::stop_point::beforeByte(byte, dcLevel);
    unsigned char buffer = byte;
    digitalWrite(EPD_CS_PIN, HIGH);
    digitalWrite(EPD_CS_PIN, LOW);
    digitalWrite(EPD_DC_PIN, dcLevel);
    wiringPiSPIDataRW(EPD_SPI_CHANNEL, &buffer, 1);
    digitalWrite(EPD_CS_PIN, HIGH);
}

void Epaper_Write_Command(uint8_t command) { Epaper_Write_Byte(command, LOW); }

void Epaper_Write_Data(uint8_t data) { Epaper_Write_Byte(data, HIGH); }

void Epaper_READBUSY(void) {
    while (digitalRead(EPD_BUSY_PIN) != 0) {}
    epd::stop_point::check();
}

void delay(uint32_t count) {
    EPD_Link_Observe_Delay(count);
    for (uint32_t outer = 0; outer < count; ++outer) {
        epd::stop_point::check();
        // volatile keeps the compiler from removing the empty loop.
        volatile uint32_t inner = EPD_DELAY_PASSES;
        while (inner != 0) {
            inner = inner - 1;
        }
    }
}

static void EPD_Reset_Pulse(void) {
    digitalWrite(EPD_RST_PIN, LOW);
    delay(10);
    digitalWrite(EPD_RST_PIN, HIGH);
    delay(10);
}

static void EPD_Send(uint8_t command, const uint8_t *data, uint16_t count) {
    Epaper_Write_Command(command);
    for (uint16_t i = 0; i < count; ++i) Epaper_Write_Data(data[i]);
}

template <uint16_t N>
static void EPD_Send(uint8_t command, const uint8_t (&data)[N]) {
    EPD_Send(command, data, N);
}

// The gate-line setting of the full and drawing set-ups, with a pause around each data byte.
static void EPD_Send_Gate_Lines_Slowly(void) {
    Epaper_Write_Command(EPD_CMD_GATE_LINES);
    delay(10);
    Epaper_Write_Data(0xF9);
    delay(10);
    Epaper_Write_Data(0x00);
    delay(10);
    Epaper_Write_Data(0x00);
}

// ---- Set-ups -------------------------------------------------------------------------------

void EPD_HW_Init(void) {
    EPD_Reset_Pulse();
    Epaper_READBUSY();
    Epaper_Write_Command(EPD_CMD_SW_RESET);
    Epaper_READBUSY();
    EPD_Send_Gate_Lines_Slowly();
    EPD_Send(EPD_CMD_DATA_ENTRY, {0x02});
    EPD_Send(EPD_CMD_X_WINDOW, {0x0F, 0x00});
    EPD_Send(EPD_CMD_Y_WINDOW, {0x00, 0x00, 0xF9, 0x00});
    EPD_Send(EPD_CMD_X_ADDRESS, {0x0F});
    EPD_Send(EPD_CMD_Y_ADDRESS, {0x00, 0x00});
    EPD_Send(EPD_CMD_BORDER_WAVEFORM, {0x05});
    EPD_Send(EPD_CMD_DISPLAY_UPDATE_CONTROL, {0x00, 0x80});
    EPD_Send(EPD_CMD_TEMPERATURE_SENSOR, {0x80});
    Epaper_READBUSY();
}

void EPD_HW_Init_Fast(void) {
    EPD_Reset_Pulse();
    Epaper_Write_Command(EPD_CMD_SW_RESET);
    Epaper_READBUSY();
    EPD_Send(EPD_CMD_GATE_LINES, {0x27, 0x01, 0x00});
    EPD_Send(EPD_CMD_DATA_ENTRY, {0x02});
    EPD_Send(EPD_CMD_X_WINDOW, {0x0F, 0x00});
    EPD_Send(EPD_CMD_Y_WINDOW, {0x00, 0x00, 0xF9, 0x00});
    EPD_Send(EPD_CMD_TEMPERATURE_SENSOR, {0x80});
    EPD_Send(EPD_CMD_UPDATE_SEQUENCE, {EPD_SEQ_FAST_LOAD});
    Epaper_Write_Command(EPD_CMD_MASTER_ACTIVATION);
    Epaper_READBUSY();
    EPD_Send(EPD_CMD_X_ADDRESS, {0x0F});
    EPD_Send(EPD_CMD_Y_ADDRESS, {0x00, 0x00});
    EPD_Send(EPD_CMD_TEMPERATURE_REGISTER, {0x64, 0x00});
    EPD_Send(EPD_CMD_UPDATE_SEQUENCE, {EPD_SEQ_FAST_TEMPERATURE});
    Epaper_Write_Command(EPD_CMD_MASTER_ACTIVATION);
    Epaper_READBUSY();
}

void EPD_HW_Init_GUI(void) {
    EPD_Reset_Pulse();
    Epaper_READBUSY();
    Epaper_Write_Command(EPD_CMD_SW_RESET);
    Epaper_READBUSY();
    EPD_Send_Gate_Lines_Slowly();
    EPD_Send(EPD_CMD_DATA_ENTRY, {0x01});
    EPD_Send(EPD_CMD_X_WINDOW, {0x00, 0x0F});
    EPD_Send(EPD_CMD_Y_WINDOW, {0xF9, 0x00, 0x00, 0x00});
    EPD_Send(EPD_CMD_BORDER_WAVEFORM, {0x05});
    EPD_Send(EPD_CMD_TEMPERATURE_SENSOR, {0x80});
    EPD_Send(EPD_CMD_X_ADDRESS, {0x00});
    EPD_Send(EPD_CMD_Y_ADDRESS, {0xF9, 0x00});
    Epaper_READBUSY();
}

// ---- Refresh triggers and sleep ------------------------------------------------------------

static void EPD_Trigger(uint8_t sequence) {
    EPD_Send(EPD_CMD_UPDATE_SEQUENCE, {sequence});
    Epaper_Write_Command(EPD_CMD_MASTER_ACTIVATION);
    Epaper_READBUSY();
}

void EPD_Update(void) { EPD_Trigger(EPD_SEQ_FULL); }

void EPD_Update_Fast(void) { EPD_Trigger(EPD_SEQ_FAST); }

void EPD_Update_BaseMap(void) { EPD_Trigger(EPD_SEQ_BASEMAP); }

void EPD_Part_Update(void) { EPD_Trigger(EPD_SEQ_PARTIAL); }

void EPD_DeepSleep(void) {
    EPD_Send(EPD_CMD_DEEP_SLEEP, {0x01});
    delay(100);
}

// ---- Whole-picture transfers ---------------------------------------------------------------

// Byte j of a stored picture's row moved six pixels towards its end: six white filler pixels
// enter at the start, and the six bits past the picture's 122 pixels fall off.
static uint8_t EPD_Realign_Byte(const uint8_t *row, uint16_t j) {
    if (j == 0) return static_cast<uint8_t>(0xFC | (row[0] >> 6));
    return static_cast<uint8_t>((row[j - 1] << 2) | (row[j] >> 6));
}

static void EPD_Send_Filled(uint8_t command, uint8_t value) {
    Epaper_Write_Command(command);
    for (uint16_t i = 0; i < EPD_PLANE_BYTES; ++i) Epaper_Write_Data(value);
}

// invert is 0x00 or 0xFF: the red memory takes its ink as 1 bits.
static void EPD_Send_Direct(uint8_t command, const uint8_t *plane, uint8_t invert) {
    Epaper_Write_Command(command);
    for (uint16_t i = 0; i < EPD_PLANE_BYTES; ++i) Epaper_Write_Data(plane[i] ^ invert);
}

static void EPD_Send_Realigned(uint8_t command, const uint8_t *plane, uint8_t invert) {
    Epaper_Write_Command(command);
    for (uint16_t row = 0; row < EPD_ROWS; ++row) {
        const uint8_t *source = plane + static_cast<std::size_t>(row) * EPD_ROW_BYTES;
        for (uint16_t j = 0; j < EPD_ROW_BYTES; ++j) Epaper_Write_Data(EPD_Realign_Byte(source, j) ^ invert);
    }
}

void EPD_WhiteScreen_White(void) {
    EPD_Send_Filled(EPD_CMD_WRITE_BLACK, 0xFF);
    EPD_Send_Filled(EPD_CMD_WRITE_RED, 0x00);
    EPD_Update();
}

void EPD_Display(const uint8_t *black, const uint8_t *red) {
    EPD_Send_Direct(EPD_CMD_WRITE_BLACK, black, 0x00);
    EPD_Send_Direct(EPD_CMD_WRITE_RED, red, 0xFF);
    EPD_Update();
}

static void EPD_Send_Stored_Picture(const uint8_t *black, const uint8_t *red) {
    EPD_Send_Realigned(EPD_CMD_WRITE_BLACK, black, 0x00);
    EPD_Send_Realigned(EPD_CMD_WRITE_RED, red, 0xFF);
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
    EPD_Send_Realigned(EPD_CMD_WRITE_RED, image, 0x00);
}

// ---- Partial windows -----------------------------------------------------------------------

// Y window lines go out mirrored, as 249 minus the line.
constexpr uint32_t EPD_LAST_LINE = EPD_ROWS - 1;

// The high byte of a Y value, or 0 while the test value fits in one byte.
static uint32_t EPD_Y_High(uint32_t value, uint32_t test) { return test > 0xFF ? value >> 8 : 0; }

// The low part of a Y value: the whole value while the test value fits in one byte.
static uint32_t EPD_Y_Low(uint32_t value, uint32_t test) { return test > 0xFF ? value & 0xFF : value; }

static uint8_t EPD_Low_Byte(uint32_t value) { return static_cast<uint8_t>(value & 0xFF); }

// One window: its X and Y window, its start address and its content. ys is y itself or the line
// before it; the split of ys into bytes is decided by y.
static void EPD_Send_Window(uint32_t x, uint32_t y, uint32_t ys, const uint8_t *data, uint32_t rows, uint32_t width) {
    const uint32_t xStart = 15 - x / 8;
    const uint32_t xEnd = 16 - x / 8 - width / 8;
    const uint32_t ye = y + rows - 1;
    const uint32_t ysLow = EPD_Y_Low(ys, y);
    const uint32_t ysHigh = EPD_Y_High(ys, y);
    const uint32_t yeLow = EPD_Y_Low(ye, ye);
    const uint32_t yeHigh = EPD_Y_High(ye, ye);
    EPD_Send(EPD_CMD_X_WINDOW, {EPD_Low_Byte(xStart), EPD_Low_Byte(xEnd)});
    EPD_Send(EPD_CMD_Y_WINDOW, {EPD_Low_Byte(EPD_LAST_LINE - ysLow), EPD_Low_Byte(EPD_LAST_LINE - ysHigh),
                                EPD_Low_Byte(EPD_LAST_LINE - yeLow), EPD_Low_Byte(EPD_LAST_LINE - yeHigh)});
    EPD_Send(EPD_CMD_X_ADDRESS, {EPD_Low_Byte(xStart)});
    EPD_Send(EPD_CMD_Y_ADDRESS, {EPD_Low_Byte(ysLow), EPD_Low_Byte(ysHigh)});
    Epaper_Write_Command(EPD_CMD_WRITE_BLACK);
    const uint32_t length = rows * width / 8;
    for (uint32_t i = 0; i < length; ++i) Epaper_Write_Data(data[i]);
}

static void EPD_Begin_Partial(void) {
    EPD_Reset_Pulse();
    EPD_Send(EPD_CMD_BORDER_WAVEFORM, {0x80});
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

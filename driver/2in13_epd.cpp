#include "2in13_epd.h"

#include "epd_link.h"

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
    while (digitalRead(EPD_BUSY_PIN) != 0) {
    }
}

void delay(uint32_t count) {
    EPD_Link_Observe_Delay(count);
    for (uint32_t outer = 0; outer < count; ++outer) {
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
    EPD_Send(EPD_CMD_0x3C, {0x05});
    EPD_Send(EPD_CMD_0x21, {0x00, 0x80});
    EPD_Send(EPD_CMD_0x18, {0x80});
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
    EPD_Send(EPD_CMD_0x18, {0x80});
    EPD_Send(EPD_CMD_UPDATE_SEQUENCE, {EPD_SEQ_FAST_LOAD});
    Epaper_Write_Command(EPD_CMD_MASTER_ACTIVATION);
    Epaper_READBUSY();
    EPD_Send(EPD_CMD_X_ADDRESS, {0x0F});
    EPD_Send(EPD_CMD_Y_ADDRESS, {0x00, 0x00});
    EPD_Send(EPD_CMD_0x1A, {0x64, 0x00});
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
    EPD_Send(EPD_CMD_0x3C, {0x05});
    EPD_Send(EPD_CMD_0x18, {0x80});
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

uint8_t EPD_Realign_Byte(const uint8_t *row, uint16_t j) {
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
        const uint8_t *source = plane + row * EPD_ROW_BYTES;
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

// The controller's command set, shared by every model built on it: each command named once by what
// it does, with the number of data bytes that follow it, the sequence codes taken by
// EPD_CMD_UPDATE_SEQUENCE, and the size of its two picture memories. The models' sequences send
// them; the emulated panel decodes them, with one handler per row of EPD_COMMANDS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

namespace epd {

constexpr uint8_t EPD_CMD_GATE_LINES = 0x01;
constexpr uint8_t EPD_CMD_DEEP_SLEEP = 0x10;
constexpr uint8_t EPD_CMD_DATA_ENTRY = 0x11;
constexpr uint8_t EPD_CMD_SW_RESET = 0x12;
constexpr uint8_t EPD_CMD_TEMPERATURE_SENSOR = 0x18;
constexpr uint8_t EPD_CMD_TEMPERATURE_REGISTER = 0x1A;
constexpr uint8_t EPD_CMD_MASTER_ACTIVATION = 0x20;
constexpr uint8_t EPD_CMD_DISPLAY_UPDATE_CONTROL = 0x21;
constexpr uint8_t EPD_CMD_UPDATE_SEQUENCE = 0x22;
constexpr uint8_t EPD_CMD_WRITE_BLACK = 0x24;
constexpr uint8_t EPD_CMD_WRITE_RED = 0x26;
constexpr uint8_t EPD_CMD_BORDER_WAVEFORM = 0x3C;
constexpr uint8_t EPD_CMD_X_WINDOW = 0x44;
constexpr uint8_t EPD_CMD_Y_WINDOW = 0x45;
constexpr uint8_t EPD_CMD_X_ADDRESS = 0x4E;
constexpr uint8_t EPD_CMD_Y_ADDRESS = 0x4F;

// A memory write takes as many data bytes as are sent.
constexpr int16_t EPD_DATA_ANY = -1;

struct EpdCommand {
    uint8_t code;
    int16_t dataBytes;  // or EPD_DATA_ANY
};

constexpr EpdCommand EPD_COMMANDS[] = {
    {EPD_CMD_GATE_LINES, 3},
    {EPD_CMD_DEEP_SLEEP, 1},
    {EPD_CMD_DATA_ENTRY, 1},
    {EPD_CMD_SW_RESET, 0},
    {EPD_CMD_TEMPERATURE_SENSOR, 1},
    {EPD_CMD_TEMPERATURE_REGISTER, 2},
    {EPD_CMD_MASTER_ACTIVATION, 0},
    {EPD_CMD_DISPLAY_UPDATE_CONTROL, 2},
    {EPD_CMD_UPDATE_SEQUENCE, 1},
    {EPD_CMD_WRITE_BLACK, EPD_DATA_ANY},
    {EPD_CMD_WRITE_RED, EPD_DATA_ANY},
    {EPD_CMD_BORDER_WAVEFORM, 1},
    {EPD_CMD_X_WINDOW, 2},
    {EPD_CMD_Y_WINDOW, 4},
    {EPD_CMD_X_ADDRESS, 1},
    {EPD_CMD_Y_ADDRESS, 2},
};

constexpr std::size_t EPD_COMMAND_COUNT = std::size(EPD_COMMANDS);

// The row of a command in EPD_COMMANDS, or EPD_COMMAND_COUNT for a code that is not a command.
constexpr std::size_t commandIndex(uint8_t code) {
    for (std::size_t i = 0; i < EPD_COMMAND_COUNT; ++i) {
        if (EPD_COMMANDS[i].code == code) return i;
    }
    return EPD_COMMAND_COUNT;
}

// True when a table of handlers covers the commands exactly: one entry per command, in the order of
// the commands, each naming its command's code. A model of the controller that dispatches by row
// checks its table with this, so that a command without a model cannot be built.
template <typename Entry>
constexpr bool handlesEveryCommand(std::span<const Entry> entries,
                                   std::span<const EpdCommand> commands = EPD_COMMANDS) {
    if (entries.size() != commands.size()) return false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].code != commands[i].code) return false;
    }
    return true;
}

// Sequence codes sent after EPD_CMD_UPDATE_SEQUENCE.
constexpr uint8_t EPD_SEQ_FULL = 0xF7;
constexpr uint8_t EPD_SEQ_FAST = 0xC7;
constexpr uint8_t EPD_SEQ_BASEMAP = 0xF4;
constexpr uint8_t EPD_SEQ_PARTIAL = 0xFF;
constexpr uint8_t EPD_SEQ_FAST_LOAD = 0xB1;
constexpr uint8_t EPD_SEQ_FAST_TEMPERATURE = 0x91;

// Each picture memory: lines of bytes, a byte eight sources, its most significant bit the lowest. A
// model's planes fit in them; X addresses take one byte, Y addresses two (9 bits).
constexpr int EPD_MEMORY_ROW_BYTES = 16;
constexpr int EPD_MEMORY_LINES = 296;

}  // namespace epd

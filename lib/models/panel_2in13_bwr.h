// The 2.13-inch black, white and red panel this project was made for: 122 sources by 250 gate
// lines, its set-ups (the classic interface's three and epd::Panel's), its busy times and its name.
// The default model. The classic interface takes its fixed tables and sizes from here.
#pragma once

#include "model_sequences.h"

#include <chrono>
#include <cstdint>

namespace epd::models {

namespace panel2in13bwr {

constexpr int kSources = 122;
constexpr int kGates = 250;
constexpr int kRowBytes = (kSources + 7) / 8;
constexpr int kLastGate = kGates - 1;
constexpr int kLastByte = kRowBytes - 1;

// Set-ups address whole memories by these bytes.
constexpr uint8_t kLastGateLow = lowByte(kLastGate);
constexpr uint8_t kLastGateHigh = highByte(kLastGate);
constexpr auto kLastX = static_cast<uint8_t>(kLastByte);

// The classic full set-up: the stored pictures' orientation, the whole memory as the window.
constexpr EpdStep kFullSetUp[] = {
    EpdStep::resetPulse(EPD_RESET_PAUSE),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_SW_RESET),
    EpdStep::waitBusy(),
    EpdStep::sendPaced(EPD_CMD_GATE_LINES, {kLastGateLow, kLastGateHigh, 0x00}, 10),  // last gate line; scan 0
    EpdStep::send(EPD_CMD_DATA_ENTRY, {0x02}),                                        // X steps down, Y up
    EpdStep::send(EPD_CMD_X_WINDOW, {kLastX, 0x00}),                                  // bytes 15 down to 0
    EpdStep::send(EPD_CMD_Y_WINDOW, {0x00, 0x00, kLastGateLow, kLastGateHigh}),       // lines 0 up to 249
    EpdStep::send(EPD_CMD_X_ADDRESS, {kLastX}),                                       // start at byte 15
    EpdStep::send(EPD_CMD_Y_ADDRESS, {0x00, 0x00}),                                   // and line 0
    EpdStep::send(EPD_CMD_BORDER_WAVEFORM, {0x05}),                                   // border: follow the waveform
    EpdStep::send(EPD_CMD_DISPLAY_UPDATE_CONTROL, {0x00, 0x80}),  // memories as they are; source output 0x80
    EpdStep::send(EPD_CMD_TEMPERATURE_SENSOR, {0x80}),            // the built-in sensor
    EpdStep::waitBusy(),
};

// The classic fast set-up: the quick waveform loaded, and a high temperature so the controller
// keeps choosing it. Its gate lines are the whole memory's, 296, as the show has always sent them.
constexpr EpdStep kFastSetUp[] = {
    EpdStep::resetPulse(EPD_RESET_PAUSE),
    EpdStep::send(EPD_CMD_SW_RESET),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_GATE_LINES,
                  {lowByte(EPD_MEMORY_LINES - 1), highByte(EPD_MEMORY_LINES - 1), 0x00}),  // last gate line 295
    EpdStep::send(EPD_CMD_DATA_ENTRY, {0x02}),                                             // X steps down, Y up
    EpdStep::send(EPD_CMD_X_WINDOW, {kLastX, 0x00}),                                       // bytes 15 down to 0
    EpdStep::send(EPD_CMD_Y_WINDOW, {0x00, 0x00, kLastGateLow, kLastGateHigh}),            // lines 0 up to 249
    EpdStep::send(EPD_CMD_TEMPERATURE_SENSOR, {0x80}),                                     // the built-in sensor
    EpdStep::trigger(EPD_SEQ_FAST_LOAD),
    EpdStep::send(EPD_CMD_X_ADDRESS, {kLastX}),                 // start at byte 15
    EpdStep::send(EPD_CMD_Y_ADDRESS, {0x00, 0x00}),             // and line 0
    EpdStep::send(EPD_CMD_TEMPERATURE_REGISTER, {0x64, 0x00}),  // 100 degrees: the quick waveform
    EpdStep::trigger(EPD_SEQ_FAST_TEMPERATURE),
};

// The classic drawing set-up: the drawing library's planes as they lie, from line 249 down.
constexpr EpdStep kDrawingSetUp[] = {
    EpdStep::resetPulse(EPD_RESET_PAUSE),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_SW_RESET),
    EpdStep::waitBusy(),
    EpdStep::sendPaced(EPD_CMD_GATE_LINES, {kLastGateLow, kLastGateHigh, 0x00}, 10),  // last gate line; scan 0
    EpdStep::send(EPD_CMD_DATA_ENTRY, {0x01}),                                        // X steps up, Y down
    EpdStep::send(EPD_CMD_X_WINDOW, {0x00, kLastX}),                                  // bytes 0 up to 15
    EpdStep::send(EPD_CMD_Y_WINDOW, {kLastGateLow, kLastGateHigh, 0x00, 0x00}),       // lines 249 down to 0
    EpdStep::send(EPD_CMD_BORDER_WAVEFORM, {0x05}),                                   // border: follow the waveform
    EpdStep::send(EPD_CMD_TEMPERATURE_SENSOR, {0x80}),                                // the built-in sensor
    EpdStep::send(EPD_CMD_X_ADDRESS, {0x00}),                                         // start at byte 0
    EpdStep::send(EPD_CMD_Y_ADDRESS, {kLastGateLow, kLastGateHigh}),                  // and line 249
    EpdStep::waitBusy(),
};

// epd::Panel's set-up: the canvas planes as they lie; each transfer sets its own window.
constexpr EpdStep kCanvasSetUp[] = {
    EpdStep::resetPulse(EPD_RESET_PAUSE),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_SW_RESET),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_GATE_LINES, {kLastGateLow, kLastGateHigh, 0x00}),  // last gate line 249; scan 0
    EpdStep::send(EPD_CMD_DATA_ENTRY, {0x01}),                               // X steps up, Y down
    EpdStep::send(EPD_CMD_BORDER_WAVEFORM, {0x05}),                          // border: follow the waveform
    EpdStep::send(EPD_CMD_TEMPERATURE_SENSOR, {0x80}),                       // the built-in sensor
};

// What epd::Panel's fast refresh adds to its set-up: the classic fast set-up's waveform and
// temperature.
constexpr EpdStep kCanvasFastLoad[] = {
    EpdStep::trigger(EPD_SEQ_FAST_LOAD),
    EpdStep::send(EPD_CMD_TEMPERATURE_REGISTER, {0x64, 0x00}),  // 100 degrees: the quick waveform
    EpdStep::trigger(EPD_SEQ_FAST_TEMPERATURE),
};

// Before a partial refresh: a border that keeps what it shows.
constexpr EpdStep kPartialBorder[] = {
    EpdStep::send(EPD_CMD_BORDER_WAVEFORM, {0x80}),  // border: keep its level
};

// Deep sleep mode 1: only a reset pulse wakes the controller, which keeps its memories.
constexpr EpdStep kSleep[] = {
    EpdStep::send(EPD_CMD_DEEP_SLEEP, {0x01}),  // mode 1
};

static_assert(stepsFitCommands(kFullSetUp) && stepsFitCommands(kFastSetUp) && stepsFitCommands(kDrawingSetUp));

constexpr detail::ModelSequences kSequences{kCanvasSetUp, kCanvasFastLoad, kPartialBorder, kSleep};

}  // namespace panel2in13bwr

// A full three-colour refresh takes about 15 s at room temperature, and its waveforms grow longer
// in the cold: no refresh keeps the busy line high for more than 40 s. The other times are the
// model's round figures, of the order a panel of this kind takes.
inline constexpr PanelModel k2in13Bwr{
    .name = "2in13-bwr",
    .description = "2.13-inch black, white and red, 250 x 122",
    .sources = panel2in13bwr::kSources,
    .gates = panel2in13bwr::kGates,
    .rowBytes = panel2in13bwr::kRowBytes,
    .busy = {.softwareReset = std::chrono::milliseconds{10},
             .loadSettings = std::chrono::milliseconds{10},
             .partial = std::chrono::milliseconds{500},
             .fast = std::chrono::seconds{2},
             .full = std::chrono::seconds{15},
             .longest = std::chrono::seconds{40},
             .resetAnswer = std::chrono::seconds{2}},
    .sequences = &panel2in13bwr::kSequences,
};
static_assert(modelFits(k2in13Bwr));

}  // namespace epd::models

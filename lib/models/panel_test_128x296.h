// A second model, for the tests only: a panel of 128 sources by 296 gate lines on the same
// controller, so that every line number past 255 takes its high byte. It shares the seed panel's
// sequences but its set-up, and is in no list of models: a test hands it over itself.
#pragma once

#include "panel_2in13_bwr.h"

#include <chrono>

namespace epd::models {

namespace paneltest128x296 {

constexpr int kSources = 128;
constexpr int kGates = 296;
constexpr int kLastGate = kGates - 1;

// Its set-up leaves the border to the controller and keeps the source output as it is.
constexpr EpdStep kSetUp[] = {
    EpdStep::resetPulse(EPD_RESET_PAUSE),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_SW_RESET),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_DISPLAY_UPDATE_CONTROL, {0x00, 0x00}),                         // memories as they are
    EpdStep::send(EPD_CMD_GATE_LINES, {lowByte(kLastGate), highByte(kLastGate), 0x00}),  // last gate line 295
    EpdStep::send(EPD_CMD_DATA_ENTRY, {0x01}),                                           // X steps up, Y down
    EpdStep::send(EPD_CMD_TEMPERATURE_SENSOR, {0x80}),                                   // the built-in sensor
};

constexpr detail::ModelSequences kSequences{kSetUp, panel2in13bwr::kCanvasFastLoad, panel2in13bwr::kPartialBorder,
                                            panel2in13bwr::kSleep};

}  // namespace paneltest128x296

inline constexpr PanelModel kTest128x296{
    .name = "test-128x296",
    .description = "a panel of the tests, 296 x 128",
    .sources = paneltest128x296::kSources,
    .gates = paneltest128x296::kGates,
    .rowBytes = (paneltest128x296::kSources + 7) / 8,
    .busy = {.softwareReset = std::chrono::milliseconds{20},
             .loadSettings = std::chrono::milliseconds{20},
             .partial = std::chrono::milliseconds{300},
             .fast = std::chrono::seconds{3},
             .full = std::chrono::seconds{20},
             .longest = std::chrono::seconds{50},
             .resetAnswer = std::chrono::seconds{1}},
    .sequences = &paneltest128x296::kSequences,
};
static_assert(modelFits(kTest128x296));

}  // namespace epd::models

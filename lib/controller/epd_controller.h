// The panel's controller, driven over the link: every command sequence of the project, written once.
// The byte framing, the lines' set-up, the set-ups as commented tables of steps, windows, memory
// transfers, refresh triggers and deep sleep. How a sequence waits for the busy line and pauses is
// the caller's policy (EpdTiming): the classic driver spins and counts, epd::Panel sleeps and gives
// up after a time-out. Every byte goes out through EPD_Frame_Byte, to the current epd::Link.
#pragma once

#include "epd2in13/link.hpp"
#include "epd_board.h"
#include "epd_commands.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace epd {

// Inner passes of one count of the counted pause.
constexpr uint32_t EPD_DELAY_PASSES = 12000;

// ---- The link ------------------------------------------------------------------------------

// Every sequence goes through the current link: the one last given here, or else the chosen one
// (EPD_LINK, or the build's default).
void EPD_Use_Link(Link &link);
Link &EPD_Current_Link(void);

// ---- Lines and bytes -----------------------------------------------------------------------

// The program-driven lines of EPD_PINS in their directions, the inputs' pull-downs after them.
void EPD_Set_Up_Lines(void);

// One byte in a chip-select frame of its own, data when dcLevel is high; the byte clocked back is
// of no interest.
void EPD_Frame_Byte(uint8_t byte, int dcLevel);
void EPD_Command(uint8_t command);
void EPD_Data(uint8_t data);

// ---- Waiting -------------------------------------------------------------------------------

// On a link in simulated time (Link::simulatedClock()) none of these sleeps or spins: each passes
// the link's clock by what it would have taken, so the panel's busy line falls in their time.

// The simulated time of one read of the endless wait (coarser than a real read, so that a refresh
// of seconds takes thousands of reads rather than millions), and of one count of the counted pause
// (whose real time depends on the processor: a round figure).
constexpr SimulatedClock::Duration EPD_SIMULATED_READ{1000};
constexpr SimulatedClock::Duration EPD_SIMULATED_COUNT{100};

// The longest a refresh can keep the busy line high: a full three-colour refresh takes about 15 s
// at room temperature, and its waveforms grow longer in the cold. A stop asked for during a busy
// wait lets the refresh finish, but waits no longer than this for it.
constexpr std::chrono::seconds EPD_LONGEST_BUSY{40};
// How long the controller may take to answer a reset pulse before its busy line falls.
constexpr std::chrono::milliseconds EPD_RESET_ANSWER{2000};

// The time by which the waits are measured: the link's simulated clock, else its monotonic one.
std::chrono::nanoseconds EPD_Link_Time(void);

// Reads the busy line until it falls, however long that takes, but for a stop (stop_point.h).
void EPD_Wait_Endless(void);
// Reads the busy line until it falls, asleep for poll between reads; false once it has read high
// for the time-out.
bool EPD_Wait_Bounded(std::chrono::milliseconds timeout, std::chrono::milliseconds poll);
// A pause of count times EPD_DELAY_PASSES empty passes, told to the link first.
void EPD_Pause_Counted(uint32_t count);
// A pause of ms milliseconds, asleep.
void EPD_Pause_Asleep(uint32_t ms);

// How a sequence waits for the busy line and pauses: context is handed to both as it is.
struct EpdTiming {
    void (*waitWhileBusy)(const void *context);
    void (*pause)(const void *context, uint32_t count);
    const void *context;
};

// The classic driver's policy: the endless wait and the counted pause.
extern const EpdTiming EPD_SPINNING;

// ---- Sequences of steps --------------------------------------------------------------------

enum class EpdAction : uint8_t {
    Send,        // the command, then its data bytes
    SendPaced,   // the command, then a pause before each data byte
    WaitBusy,    // until the busy line falls
    ResetPulse,  // reset low, a pause, reset high, a pause; no stop before reset is high again
    Trigger,     // the refresh sequence selected and run, then until the busy line falls
};

// One step of a sequence. The makers below keep the tables readable as a datasheet page.
struct EpdStep {
    EpdAction action;
    uint8_t code;   // the command, or for Trigger the sequence code
    uint8_t pause;  // counts of the pauses of SendPaced and ResetPulse
    uint8_t count;  // data bytes
    uint8_t data[4];

    static constexpr EpdStep send(uint8_t command, std::initializer_list<uint8_t> bytes = {}) {
        return withData({EpdAction::Send, command, 0, 0, {}}, bytes);
    }
    static constexpr EpdStep sendPaced(uint8_t command, std::initializer_list<uint8_t> bytes, uint8_t pause) {
        return withData({EpdAction::SendPaced, command, pause, 0, {}}, bytes);
    }
    static constexpr EpdStep waitBusy() { return {EpdAction::WaitBusy, 0, 0, 0, {}}; }
    static constexpr EpdStep resetPulse(uint8_t pause) { return {EpdAction::ResetPulse, 0, pause, 0, {}}; }
    static constexpr EpdStep trigger(uint8_t sequence) { return {EpdAction::Trigger, sequence, 0, 0, {}}; }

private:
    static constexpr EpdStep withData(EpdStep step, std::initializer_list<uint8_t> bytes) {
        for (const uint8_t byte : bytes) {
            if (step.count < sizeof step.data) step.data[step.count] = byte;
            ++step.count;
        }
        return step;
    }
};

// True when every command of the steps is in EPD_COMMANDS with exactly the data bytes it takes.
constexpr bool EPD_Steps_Fit_Commands(std::span<const EpdStep> steps) {
    for (const EpdStep &step : steps) {
        if (step.action != EpdAction::Send && step.action != EpdAction::SendPaced) continue;
        const std::size_t index = EPD_Command_Index(step.code);
        if (index == EPD_COMMAND_COUNT || EPD_COMMANDS[index].dataBytes != step.count) return false;
    }
    return true;
}

void EPD_Run(std::span<const EpdStep> steps, const EpdTiming &timing);

// The wake-up pulse on the reset line, with pauses of 10 counts; the controller keeps its memories.
constexpr uint8_t EPD_RESET_PAUSE = 10;

// The classic full set-up: the stored pictures' orientation, the whole memory as the window.
constexpr EpdStep EPD_FULL_SET_UP[] = {
    EpdStep::resetPulse(EPD_RESET_PAUSE),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_SW_RESET),
    EpdStep::waitBusy(),
    EpdStep::sendPaced(EPD_CMD_GATE_LINES, {0xF9, 0x00, 0x00}, 10),  // last gate line 249 (low, high); scan 0
    EpdStep::send(EPD_CMD_DATA_ENTRY, {0x02}),                       // X steps down, Y up
    EpdStep::send(EPD_CMD_X_WINDOW, {0x0F, 0x00}),                   // bytes 15 down to 0
    EpdStep::send(EPD_CMD_Y_WINDOW, {0x00, 0x00, 0xF9, 0x00}),       // lines 0 up to 249 (low, high each)
    EpdStep::send(EPD_CMD_X_ADDRESS, {0x0F}),                        // start at byte 15
    EpdStep::send(EPD_CMD_Y_ADDRESS, {0x00, 0x00}),                  // and line 0
    EpdStep::send(EPD_CMD_BORDER_WAVEFORM, {0x05}),                  // border: follow the waveform
    EpdStep::send(EPD_CMD_DISPLAY_UPDATE_CONTROL, {0x00, 0x80}),     // memories as they are; source output 0x80
    EpdStep::send(EPD_CMD_TEMPERATURE_SENSOR, {0x80}),               // the built-in sensor
    EpdStep::waitBusy(),
};
static_assert(EPD_Steps_Fit_Commands(EPD_FULL_SET_UP));

// The classic fast set-up: the quick waveform loaded, and a high temperature so the controller
// keeps choosing it.
constexpr EpdStep EPD_FAST_SET_UP[] = {
    EpdStep::resetPulse(EPD_RESET_PAUSE),
    EpdStep::send(EPD_CMD_SW_RESET),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_GATE_LINES, {0x27, 0x01, 0x00}),      // last gate line 0x127 = 295; scan 0
    EpdStep::send(EPD_CMD_DATA_ENTRY, {0x02}),                  // X steps down, Y up
    EpdStep::send(EPD_CMD_X_WINDOW, {0x0F, 0x00}),              // bytes 15 down to 0
    EpdStep::send(EPD_CMD_Y_WINDOW, {0x00, 0x00, 0xF9, 0x00}),  // lines 0 up to 249
    EpdStep::send(EPD_CMD_TEMPERATURE_SENSOR, {0x80}),          // the built-in sensor
    EpdStep::trigger(EPD_SEQ_FAST_LOAD),
    EpdStep::send(EPD_CMD_X_ADDRESS, {0x0F}),                   // start at byte 15
    EpdStep::send(EPD_CMD_Y_ADDRESS, {0x00, 0x00}),             // and line 0
    EpdStep::send(EPD_CMD_TEMPERATURE_REGISTER, {0x64, 0x00}),  // 100 degrees: the quick waveform
    EpdStep::trigger(EPD_SEQ_FAST_TEMPERATURE),
};
static_assert(EPD_Steps_Fit_Commands(EPD_FAST_SET_UP));

// The classic drawing set-up: the drawing library's planes as they lie, from line 249 down.
constexpr EpdStep EPD_DRAWING_SET_UP[] = {
    EpdStep::resetPulse(EPD_RESET_PAUSE),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_SW_RESET),
    EpdStep::waitBusy(),
    EpdStep::sendPaced(EPD_CMD_GATE_LINES, {0xF9, 0x00, 0x00}, 10),  // last gate line 249; scan 0
    EpdStep::send(EPD_CMD_DATA_ENTRY, {0x01}),                       // X steps up, Y down
    EpdStep::send(EPD_CMD_X_WINDOW, {0x00, 0x0F}),                   // bytes 0 up to 15
    EpdStep::send(EPD_CMD_Y_WINDOW, {0xF9, 0x00, 0x00, 0x00}),       // lines 249 down to 0
    EpdStep::send(EPD_CMD_BORDER_WAVEFORM, {0x05}),                  // border: follow the waveform
    EpdStep::send(EPD_CMD_TEMPERATURE_SENSOR, {0x80}),               // the built-in sensor
    EpdStep::send(EPD_CMD_X_ADDRESS, {0x00}),                        // start at byte 0
    EpdStep::send(EPD_CMD_Y_ADDRESS, {0xF9, 0x00}),                  // and line 249
    EpdStep::waitBusy(),
};
static_assert(EPD_Steps_Fit_Commands(EPD_DRAWING_SET_UP));

// epd::Panel's set-up: the canvas planes as they lie; each transfer sets its own window.
constexpr EpdStep EPD_CANVAS_SET_UP[] = {
    EpdStep::resetPulse(EPD_RESET_PAUSE),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_SW_RESET),
    EpdStep::waitBusy(),
    EpdStep::send(EPD_CMD_GATE_LINES, {0xF9, 0x00, 0x00}),  // last gate line 249; scan 0
    EpdStep::send(EPD_CMD_DATA_ENTRY, {0x01}),              // X steps up, Y down
    EpdStep::send(EPD_CMD_BORDER_WAVEFORM, {0x05}),         // border: follow the waveform
    EpdStep::send(EPD_CMD_TEMPERATURE_SENSOR, {0x80}),      // the built-in sensor
};
static_assert(EPD_Steps_Fit_Commands(EPD_CANVAS_SET_UP));

// What epd::Panel's fast refresh adds to its set-up: the classic fast set-up's waveform and
// temperature.
constexpr EpdStep EPD_CANVAS_FAST_LOAD[] = {
    EpdStep::trigger(EPD_SEQ_FAST_LOAD),
    EpdStep::send(EPD_CMD_TEMPERATURE_REGISTER, {0x64, 0x00}),  // 100 degrees: the quick waveform
    EpdStep::trigger(EPD_SEQ_FAST_TEMPERATURE),
};
static_assert(EPD_Steps_Fit_Commands(EPD_CANVAS_FAST_LOAD));

// Before a partial refresh: a border that keeps what it shows.
constexpr EpdStep EPD_PARTIAL_BORDER[] = {
    EpdStep::send(EPD_CMD_BORDER_WAVEFORM, {0x80}),  // border: keep its level
};
static_assert(EPD_Steps_Fit_Commands(EPD_PARTIAL_BORDER));

// Deep sleep mode 1: only a reset pulse wakes the controller, which keeps its memories.
constexpr EpdStep EPD_SLEEP[] = {
    EpdStep::send(EPD_CMD_DEEP_SLEEP, {0x01}),  // mode 1
};
static_assert(EPD_Steps_Fit_Commands(EPD_SLEEP));

// ---- Windows and transfers -----------------------------------------------------------------

// A window of memory and the address its writes start at, as the bytes the controller takes:
// X in bytes, Y as lines of two bytes each, low byte first.
struct EpdWindow {
    uint8_t xFirst;
    uint8_t xLast;
    uint8_t yFirst[2];
    uint8_t yLast[2];
    uint8_t xAddress;
    uint8_t yAddress[2];
};

void EPD_Set_Window(const EpdWindow &window);

// The classic partial window at x (pixels across the short side) and y (lines): rows lines of width
// pixels from start line ys, its Y window mirrored as 249 minus the line. ys is y or the line before
// it; whether ys splits into two bytes is decided by y.
EpdWindow EPD_Mirrored_Window(uint32_t x, uint32_t y, uint32_t ys, uint32_t rows, uint32_t width);

// A memory (EPD_CMD_WRITE_BLACK or EPD_CMD_WRITE_RED) written from the window's address: count
// bytes, every one value, or the plane's bytes each XORed with invert (0x00 or 0xFF: the red memory
// takes its ink as 1 bits).
void EPD_Fill_Memory(uint8_t memory, uint8_t value, uint32_t count);
void EPD_Write_Memory(uint8_t memory, const uint8_t *bytes, uint32_t count, uint8_t invert);
// A stored picture's plane, each row moved six pixels towards its end: six white pixels enter at
// the start, and the six bits past the picture's 122 pixels fall off.
void EPD_Write_Realigned(uint8_t memory, const uint8_t *plane, uint8_t invert);

// ---- Refresh and sleep ---------------------------------------------------------------------

// The refresh sequence selected and run, and the wait for its end.
void EPD_Refresh(uint8_t sequence, const EpdTiming &timing);
void EPD_Reset_Pulse(const EpdTiming &timing);
void EPD_Enter_Deep_Sleep(void);

}  // namespace epd

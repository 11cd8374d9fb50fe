// The panel's controller, driven over the link: every command sequence of the project, written once.
// The byte framing, the lines' set-up, the set-ups as commented tables of steps, windows, memory
// transfers, refresh triggers and deep sleep. How a sequence waits for the busy line and pauses is
// the caller's policy (EpdTiming): the classic driver spins and counts, epd::Panel sleeps and gives
// up after a time-out. Every byte goes out through EPD_Frame_Byte, to the current epd::Link.
#pragma once

#include "epd2in13/link.hpp"
#include "epd_board.h"
#include "model_sequences.h"

#include <chrono>
#include <cstdint>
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

void EPD_Run(std::span<const EpdStep> steps, const EpdTiming &timing);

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

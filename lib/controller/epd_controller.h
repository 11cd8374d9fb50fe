// The panel's controller, driven over a link its caller gives: every command sequence of the
// project, written once. The byte framing, the lines' set-up, running a model's tables of steps,
// windows, memory transfers, refresh triggers and deep sleep. How a sequence waits for the busy line
// and pauses is the caller's policy (Timing): the classic driver spins and counts, epd::Panel sleeps
// and gives up after a time-out. Every byte goes out through frameByte, to the controller's link.
// One Controller per panel: two panels on two links are two Controllers.
#pragma once

#include "epd2in13/link.hpp"
#include "epd2in13/model.hpp"
#include "epd_board.h"
#include "model_sequences.h"
#include "stop_point.h"

#include <chrono>
#include <cstdint>
#include <span>

namespace epd {

class Controller;

// Inner passes of one count of the counted pause.
constexpr uint32_t kDelayPasses = 12000;

// On a link in simulated time (Link::simulatedClock()) no wait sleeps or spins: each passes the
// link's clock by what it would have taken, so the panel's busy line falls in their time. The
// simulated time of one read of the endless wait (coarser than a real read, so that a refresh of
// seconds takes thousands of reads rather than millions), and of one count of the counted pause
// (whose real time depends on the processor: a round figure).
constexpr SimulatedClock::Duration kSimulatedRead{1000};
constexpr SimulatedClock::Duration kSimulatedCount{100};

// How a sequence waits for the busy line and pauses: context is handed to both as it is.
struct Timing {
    void (*waitWhileBusy)(Controller &controller, const void *context);
    void (*pause)(Controller &controller, const void *context, uint32_t count);
    const void *context;
};

// The classic driver's policy: the endless wait and the counted pause.
extern const Timing kSpinning;

// A window of memory and the address its writes start at, as the bytes the controller takes:
// X in bytes, Y as lines of two bytes each, low byte first.
struct Window {
    uint8_t xFirst;
    uint8_t xLast;
    uint8_t yFirst[2];
    uint8_t yLast[2];
    uint8_t xAddress;
    uint8_t yAddress[2];
};

class Controller {
public:
    // The controller of a panel of that model on the link, which must outlive it.
    explicit Controller(Link &link, const PanelModel &model = defaultModel());
    Controller(const Controller &) = delete;
    Controller &operator=(const Controller &) = delete;

    Link &link() const { return *link_; }
    const PanelModel &model() const { return model_; }
    // From now on the controller drives the panel through this link, which must outlive its use:
    // for a caller whose link stands in for another (the classic interface's watch of failures).
    void useLink(Link &link) { link_ = &link; }

    // ---- Lines and bytes -------------------------------------------------------------------

    // The program-driven lines of EPD_PINS in their directions, the inputs' pull-downs after them.
    void setUpLines();
    // One byte in a chip-select frame of its own, data when dcLevel is high; the byte clocked back
    // is of no interest.
    void frameByte(uint8_t byte, int dcLevel);
    void command(uint8_t command);
    void data(uint8_t data);
    // Chip select high, reset released, command level: how the panel's lines are left, whatever ends.
    void leaveLinesIdle();

    // ---- Waiting ---------------------------------------------------------------------------

    // The time by which the waits are measured: the link's simulated clock, else its monotonic one.
    std::chrono::nanoseconds linkTime();
    // Reads the busy line until it falls, however long that takes, but for a stop (stop_point.h).
    void waitEndless();
    // Reads the busy line until it falls, asleep for poll between reads; false once it has read
    // high for the time-out.
    bool waitBounded(std::chrono::milliseconds timeout, std::chrono::milliseconds poll);
    // A pause of count times kDelayPasses empty passes, told to the link first.
    void pauseCounted(uint32_t count);
    // A pause of ms milliseconds, asleep.
    void pauseAsleep(uint32_t ms);

    // ---- Sequences -------------------------------------------------------------------------

    void run(std::span<const EpdStep> steps, const Timing &timing);
    // The refresh sequence selected and run, and the wait for its end.
    void refresh(uint8_t sequence, const Timing &timing);
    void resetPulse(const Timing &timing);
    // The model's deep sleep; nothing waits or pauses.
    void enterDeepSleep();

    // ---- Windows and transfers -------------------------------------------------------------

    void setWindow(const Window &window);
    // The classic partial window at x (pixels across the short side) and y (lines): rows lines of
    // width pixels from start line ys, its Y window mirrored as the last gate line minus the line.
    // ys is y or the line before it; whether ys splits into two bytes is decided by y.
    Window mirroredWindow(uint32_t x, uint32_t y, uint32_t ys, uint32_t rows, uint32_t width) const;
    // A memory (EPD_CMD_WRITE_BLACK or EPD_CMD_WRITE_RED) written from the window's address: count
    // bytes, every one value, or the plane's bytes each XORed with invert (0x00 or 0xFF: the red
    // memory takes its ink as 1 bits).
    void fillMemory(uint8_t memory, uint8_t value, uint32_t count);
    void writeMemory(uint8_t memory, const uint8_t *bytes, uint32_t count, uint8_t invert);
    // A stored picture's plane, each row moved towards its end by the bits past the sources in its
    // last byte: as many white pixels enter at the start, and the bits past the picture fall off.
    void writeRealigned(uint8_t memory, const uint8_t *plane, uint8_t invert);

private:
    Link *link_;
    const PanelModel &model_;
    stop_point::PanelState stop_;
};

}  // namespace epd

// The emulated panel: a model of the panel's controller attached behind the host link, with a
// checker of the wire protocol, for a panel of one model (lib/models; the default model unless the
// options name another). It sees only what a real controller sees: the levels of chip select,
// data/command and reset (the wiringPi pins of epd_board.h), and the bytes clocked in; it drives the
// busy line.
//
// The controller model this project assumes (the real panel's behaviour is its own):
// - Two picture memories, black (written after command 0x24) and red (after 0x26), 16 bytes x 296
//   lines each (the command set's EPD_MEMORY_ROW_BYTES x EPD_MEMORY_LINES). Byte b of a line holds sources 8b..8b+7,
//   its most significant bit the lowest source. Writes that fall outside are dropped and counted. At power-on both
//   memories are white (black memory all 1, red memory all 0).
// - Pixel addressing: with X stepping upwards a byte's most significant bit lands on the lowest
//   source of its byte; with X stepping downwards on the highest, so the X-downward mode mirrors
//   the picture pixel by pixel.
// - Address stepping (0x11, bit 0 X up, bit 1 Y up): X steps first; after a byte is written at
//   the X window's end, X returns to the window's start and Y steps; after the row at the Y
//   window's end, Y returns to the Y start. The ends are tested for equality, so a counter set
//   outside its window keeps stepping, modulo its width: 8 bits for X, 9 bits for Y (high bytes
//   are masked to the valid bits). Windows come from 0x44/0x45, counters from 0x4E/0x4F.
// - The reset pulse (reset line low, then high) wakes the controller from deep sleep and keeps its
//   registers and memories; a command left unfinished is closed. Software reset (0x12) restores
//   the register defaults (stepping 0x03, windows X 0..15 and Y 0..295, counters 0, no sequence
//   selected) and keeps the memories. Deep sleep (0x10 with a non-zero byte) ignores everything
//   until a reset pulse.
// - Refresh: 0x20 runs the sequence selected by 0x22. Full codes 0xF7 (full), 0xC7 (fast) and
//   0xF4 (base) show both memories: red where the red memory bit is 1, else black where the black
//   memory bit is 0, else white. The partial code 0xFF moves only the black and white particles:
//   a pixel that is not red shows the black memory (black where its bit is 0, else white), and a
//   red pixel stays red unless the black memory puts ink on it. 0xB1 and 0x91 load settings and
//   show nothing. Gate lines (0x01), border (0x3C), update control (0x21), sensor (0x18) and
//   temperature (0x1A) are kept as state and shown in the log.
// - The visible panel is the model's sources of its gate lines (sources 0..121 of lines 0..249 for
//   the default model), kept after each refresh as two planes (history.h) and seen as a Picture
//   (picture.h): column = gate line, row = the last source minus the source. Only the last
//   refreshes are kept (kKeptRefreshes unless the options say otherwise).
// - Busy: after 0x12 and after each 0x20 the busy line reads 1 for a set number of reads, then 0.
//   In simulated time (simulateTime(), asked through the link) it reads 1 instead until the
//   emulator's own clock, which the program's pauses and busy waits pass, has gone on by the
//   command's busy time (the model's BusyTimes, unless the options give others).
//
// Protocol faults, each counted, the first ones described with the number of the byte (counting
// every byte clocked, from 1) at which they were found: a byte while the busy line reads 1, a byte
// while the reset line is held low, any byte during deep sleep, a byte with chip select high, an
// unknown command, a command with the wrong number of data bytes (where the command fixes it),
// data before any command, a write outside the memories, a refresh with no known sequence selected,
// and a busy line that stays high for more reads than the bound, which stops the run by throwing
// RunStopped out of the driver's busy wait instead of letting it spin for ever.
#pragma once

#include "epd_board.h"
#include "epd_commands.h"
#include "history.h"
#include "panel_side.h"
#include "picture.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace epd::emulated {

constexpr int kCsPin = EPD_Pin(EpdRole::ChipSelect).wiringPi;
constexpr int kDcPin = EPD_Pin(EpdRole::DataCommand).wiringPi;
constexpr int kResetPin = EPD_Pin(EpdRole::Reset).wiringPi;
constexpr int kBusyPin = EPD_Pin(EpdRole::Busy).wiringPi;

constexpr int kMemoryRowBytes = EPD_MEMORY_ROW_BYTES;
constexpr int kMemoryLines = EPD_MEMORY_LINES;

enum class FaultKind : uint8_t {
    ByteWhileBusy,
    ByteDuringReset,
    TrafficDuringSleep,
    ChipSelectHigh,
    UnknownCommand,
    WrongDataCount,
    DataBeforeCommand,
    WriteOutsideMemory,
    UnknownSequence,
    BusyNeverReleased,
};

struct Fault {
    FaultKind kind;
    std::size_t byte;  // number of the byte at which it was found (0: before any byte)
    std::string text;
};

// Thrown from the busy line's read when it has stayed high for more reads than the bound.
class RunStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct EmulatedPanelOptions {
    uint32_t busyReads = 3;  // reads of 1 after each 0x12 and 0x20, in real time
    // In simulated time, after a software reset and after each kind of refresh; nullopt: the model's.
    std::optional<BusyTimes> busyTimes{};
    uint32_t busyReadLimit = 100000;  // reads of 1 in a row after which the run is stopped
    std::ostream *log = nullptr;      // decoded protocol and faults, if wanted
    // Called as each refresh is kept, and as each fault is described (the first kDescribedFaults),
    // for those who want them while the run goes on.
    std::function<void(const Refresh &)> onRefresh{};
    std::function<void(const Fault &)> onFault{};
    // How many of the last refreshes refreshes() keeps; onRefresh sees every one.
    std::size_t keptRefreshes = kKeptRefreshes;
    // The panel's model; nullptr: the default one. It must outlive the emulator.
    const PanelModel *model = nullptr;
};

// One picture memory: line after line of kMemoryRowBytes bytes.
using Memory = std::array<uint8_t, std::size_t{kMemoryRowBytes} * kMemoryLines>;

class EmulatedPanel : public epd::host::PanelSide {
public:
    static constexpr std::size_t kDescribedFaults = 16;

    explicit EmulatedPanel(EmulatedPanelOptions options = {});

    void digitalWrite(int pin, int value) override;
    int digitalRead(int pin) override;
    void spiTransfer(int channel, std::span<unsigned char> data) override;
    // From now on the busy line goes by the emulator's own clock, which it gives.
    SimulatedClock *simulateTime() override;

    // Closes the command still open (checking its data count); call when the traffic has ended.
    void finish();

    // The last options.keptRefreshes refreshes, and the count of all of them.
    const RefreshHistory &refreshes() const { return refreshes_; }
    std::size_t faultCount() const { return faultCount_; }
    // The first kDescribedFaults faults.
    const std::vector<Fault> &faults() const { return faults_; }
    Picture shown() const { return pictureOf(shown_); }
    const PanelModel &model() const { return model_; }
    const Memory &black() const { return black_; }
    const Memory &red() const { return red_; }
    bool asleep() const { return asleep_; }
    uint8_t xAddress() const { return x_; }
    uint16_t yAddress() const { return y_; }

private:
    struct Registers {
        uint8_t stepping = 0x03;
        uint8_t xStart = 0;
        uint8_t xEnd = kMemoryRowBytes - 1;
        uint16_t yStart = 0;
        uint16_t yEnd = kMemoryLines - 1;
        uint16_t gateLines = kMemoryLines - 1;
        uint8_t border = 0;
        std::array<uint8_t, 2> updateControl{};
        uint8_t sensor = 0;
        std::array<uint8_t, 2> temperature{};
        std::optional<uint8_t> sequence;
    };

    // The fault texts and the reset line's changes are kept off the hot path of each byte.
    [[gnu::cold, gnu::noinline]] void changeReset(bool high);
    void take(uint8_t byte);
    [[gnu::cold, gnu::noinline]] void refuse(uint8_t byte);
    void startCommand(uint8_t code);
    void takeData(uint8_t byte);
    // A fixed-count command's byte, applied when its last one is in; out of the memory writes' way.
    [[gnu::noinline]] void keepData(uint8_t byte);
    void closeCommand();
    // What each command does, one handler per row of the controller's command table (kHandlers): a
    // fixed-count command's once its data bytes are all in, a memory write's as it starts.
    void onGateLines();
    void onDeepSleep();
    void onDataEntry();
    void onSwReset();
    void onTemperatureSensor();
    void onTemperatureRegister();
    void onMasterActivation();
    void onDisplayUpdateControl();
    void onUpdateSequence();
    void onWriteBlack();
    void onWriteRed();
    void onBorderWaveform();
    void onXWindow();
    void onYWindow();
    void onXAddress();
    void onYAddress();
    void writeMemory(uint8_t byte);
    [[gnu::cold, gnu::noinline]] void writeOutside();
    void step();
    void refresh();
    void softwareReset();
    // The busy line high after a command: for busyReads reads, or in simulated time for the spell.
    void becomeBusy(std::chrono::milliseconds spell);
    // Whether the busy line is high; in simulated time it falls once the clock reaches busyUntil_.
    bool busyNow();
    // Counts a fault found at the given byte (by default the one being taken).
    void fault(FaultKind kind, std::string text, std::optional<std::size_t> byte = std::nullopt);
    void log(const std::string &line);

    using Handler = void (EmulatedPanel::*)();
    struct HandlerEntry {
        uint8_t code;
        Handler handler;
    };
    static const HandlerEntry kHandlers[];

    EmulatedPanelOptions options_;
    const PanelModel &model_;
    BusyTimes busyTimes_;
    std::array<uint8_t, kMemoryRowBytes> visible_;  // the bits of each byte of a line that are sources
    Registers registers_;
    Memory black_;
    Memory red_;
    Planes shown_;
    RefreshHistory refreshes_;
    std::vector<Fault> faults_;
    std::size_t faultCount_ = 0;

    bool csHigh_ = true;
    bool dcHigh_ = false;
    bool resetLow_ = false;
    bool asleep_ = false;
    uint32_t busyLeft_ = 0;  // in simulated time 1 while busyUntil_ is ahead
    uint32_t busyInRow_ = 0;
    bool simulated_ = false;
    SimulatedClock clock_;
    SimulatedClock::Duration busyUntil_{};
    std::size_t bytes_ = 0;

    uint8_t x_ = 0;
    uint16_t y_ = 0;
    std::optional<uint8_t> command_;  // the command now taking data
    std::size_t commandByte_ = 0;     // its byte number
    Handler handler_ = nullptr;       // its handler; nullptr for an unknown command
    int wanted_ = 0;                  // its data count, or EPD_DATA_ANY: found once, not per byte
    std::vector<uint8_t> data_;       // its fixed-count data so far
    std::size_t dataCount_ = 0;       // all its data bytes so far
    Memory *target_ = nullptr;        // memory taking 0x24/0x26 data
};

}  // namespace epd::emulated

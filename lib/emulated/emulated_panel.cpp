/*
 * Plays the panel's side of the wires: it takes pin levels and SPI bytes, keeps the controller's
 * registers and two memories, and works out what a refresh would show. Each byte goes through
 * take(), which refuses it as a fault or hands it to startCommand() or takeData(). A command's
 * handler runs once its data is complete, or at once for memory writes and commands without data.
 * closeCommand() later judges the number of data bytes, when the next command, a reset or finish()
 * ends the command. Busy spells are counted in reads, or timed once simulateTime() has been
 * called.
 */
#include "emulated_panel.h"

#include "epd_commands.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace epd::emulated {
namespace {

constexpr int kSpiChannel = EPD_SPI_CHANNEL;
static_assert(Planes::kRowBytes == kMemoryRowBytes, "the planes are laid out as the memories");
constexpr uint16_t kYMask = 0x1FF;  // the Y counter and windows are 9 bits wide

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string hexBytes(std::span<const uint8_t> bytes) {
    std::string text;
    for (const uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += hex(byte);
    }
    return text;
}

// Of the high byte only the lowest bit counts: 0x2C, 0x01 gives 300, and 0x10, 0xF9 gives 0x110,
// which is 272.
uint16_t wideValue(uint8_t low, uint8_t high) { return static_cast<uint16_t>((low | high << 8) & kYMask); }

// What a 0x22 code makes the next 0x20 do.
struct Sequence {
    std::optional<RefreshKind> kind;  // nullopt: loads settings, shows nothing
    std::string_view name() const { return kind ? nameOf(*kind) : "load settings"; }
};

// Two kinds of nothing must be kept apart: an empty result is a code the emulator does not know,
// while a Sequence with an empty kind is a known code that shows no picture.
std::optional<Sequence> sequenceOf(uint8_t code) {
    switch (code) {
    case EPD_SEQ_FULL: return Sequence{RefreshKind::Full};
    case EPD_SEQ_FAST: return Sequence{RefreshKind::Fast};
    case EPD_SEQ_BASEMAP: return Sequence{RefreshKind::Base};
    case EPD_SEQ_PARTIAL: return Sequence{RefreshKind::Partial};
    case EPD_SEQ_FAST_LOAD:
    case EPD_SEQ_FAST_TEMPERATURE: return Sequence{std::nullopt};
    default: return std::nullopt;
    }
}

// The busy time of a refresh of that kind (nullopt: one that shows nothing).
std::chrono::milliseconds busyTimeOf(const BusyTimes &times, std::optional<RefreshKind> kind) {
    if (!kind) return times.loadSettings;
    switch (*kind) {
    case RefreshKind::Full:
    case RefreshKind::Base: return times.full;
    case RefreshKind::Fast: return times.fast;
    case RefreshKind::Partial: return times.partial;
    }
    // Reached only by a value outside the enumerators; it gives the function a result on every
    // path.
    return times.full;
}

// The row of EPD_COMMANDS of every byte that could be a command (EPD_COMMAND_COUNT: none), so that a
// command is found without a search.
constexpr std::array<uint8_t, 256> commandIndexTable() {
    std::array<uint8_t, 256> table{};
    // Row numbers are stored in one byte, so EPD_COMMAND_COUNT, which marks an unknown command,
    // must stay below 256.
    for (std::size_t code = 0; code < table.size(); ++code)
        table[code] = static_cast<uint8_t>(epd::commandIndex(static_cast<uint8_t>(code)));
    return table;
}

constexpr std::array<uint8_t, 256> kCommandIndex = commandIndexTable();

// Each byte with its bits in the opposite order, for the X-downward mode's mirrored writes.
constexpr std::array<uint8_t, 256> reversedBytes() {
    std::array<uint8_t, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        // Bit 0 goes to bit 7, bit 1 to bit 6 and so on: 0x01 becomes 0x80 and 0x16 becomes 0x68.
        for (int bit = 0; bit < 8; ++bit)
            table[byte] = static_cast<uint8_t>(table[byte] | ((byte >> bit) & 1) << (7 - bit));
    }
    return table;
}

constexpr std::array<uint8_t, 256> kReversed = reversedBytes();

}  // namespace

// The rows must stand in the order of EPD_COMMANDS, because startCommand() uses one index for both
// tables.
constexpr EmulatedPanel::HandlerEntry EmulatedPanel::kHandlers[] = {
    {EPD_CMD_GATE_LINES, &EmulatedPanel::onGateLines},
    {EPD_CMD_DEEP_SLEEP, &EmulatedPanel::onDeepSleep},
    {EPD_CMD_DATA_ENTRY, &EmulatedPanel::onDataEntry},
    {EPD_CMD_SW_RESET, &EmulatedPanel::onSwReset},
    {EPD_CMD_TEMPERATURE_SENSOR, &EmulatedPanel::onTemperatureSensor},
    {EPD_CMD_TEMPERATURE_REGISTER, &EmulatedPanel::onTemperatureRegister},
    {EPD_CMD_MASTER_ACTIVATION, &EmulatedPanel::onMasterActivation},
    {EPD_CMD_DISPLAY_UPDATE_CONTROL, &EmulatedPanel::onDisplayUpdateControl},
    {EPD_CMD_UPDATE_SEQUENCE, &EmulatedPanel::onUpdateSequence},
    {EPD_CMD_WRITE_BLACK, &EmulatedPanel::onWriteBlack},
    {EPD_CMD_WRITE_RED, &EmulatedPanel::onWriteRed},
    {EPD_CMD_BORDER_WAVEFORM, &EmulatedPanel::onBorderWaveform},
    {EPD_CMD_X_WINDOW, &EmulatedPanel::onXWindow},
    {EPD_CMD_Y_WINDOW, &EmulatedPanel::onYWindow},
    {EPD_CMD_X_ADDRESS, &EmulatedPanel::onXAddress},
    {EPD_CMD_Y_ADDRESS, &EmulatedPanel::onYAddress},
};

// The later initialisers read options_ and model_, not the moved-from parameter, so those two
// members must be declared ahead of the ones that use them.
EmulatedPanel::EmulatedPanel(EmulatedPanelOptions options)
    : options_(std::move(options)), model_(options_.model != nullptr ? *options_.model : defaultModel()),
      busyTimes_(options_.busyTimes.value_or(model_.busy)), visible_(visibleBits(model_.sources)), shown_(model_),
      refreshes_(options_.keptRefreshes) {
    // Inside a member, where the table is in reach: a command added to the table without a model
    // here does not build.
    static_assert(handlesEveryCommand<HandlerEntry>(kHandlers), "every command of EPD_COMMANDS needs its handler here");
    // Both memories start without ink: a 1 bit is white in the black memory but red in the red
    // one.
    black_.fill(0xFF);
    red_.fill(0x00);
}

void EmulatedPanel::digitalWrite(int pin, int value) {
    const bool high = value != 0;
    if (pin == kCsPin) {
        csHigh_ = high;
    } else if (pin == kDcPin) {
        dcHigh_ = high;
    } else if (pin == kResetPin && high == resetLow_) {
        // high equals resetLow_ only when the level really changes, so writing the same level
        // again does nothing.
        changeReset(high);
    }
}

void EmulatedPanel::changeReset(bool high) {
    resetLow_ = !high;
    // The falling edge only ends the open command; waking and the log line wait for the rising
    // edge. The registers, memories and address counters keep their values through the pulse.
    if (!high) return closeCommand();
    log(asleep_ ? "reset pulse: wakes from deep sleep" : "reset pulse");
    asleep_ = false;
}

int EmulatedPanel::digitalRead(int pin) {
    if (pin != kBusyPin || !busyNow()) {
        // A read of another pin, or of the idle line, starts the run again, so the limit counts
        // only unbroken busy reads.
        busyInRow_ = 0;
        return 0;
    }
    // Without simulated time the reads themselves use up the spell: busyLeft_ 3 gives 1 three
    // times, then 0.
    if (!simulated_) --busyLeft_;
    if (++busyInRow_ > options_.busyReadLimit) {
        const std::string text =
            "busy line never released: still 1 after " + std::to_string(options_.busyReadLimit) + " reads";
        // Recorded before the throw, so the fault is in the list and the log when the run ends.
        fault(FaultKind::BusyNeverReleased, text);
        throw RunStopped("run stopped: " + text);
    }
    return 1;
}

SimulatedClock *EmulatedPanel::simulateTime() {
    // becomeBusy() sets busyUntil_ only while this is set, so simulated time should be chosen
    // before the first busy spell.
    simulated_ = true;
    return &clock_;
}

void EmulatedPanel::spiTransfer(int channel, std::span<unsigned char> data) {
    if (channel != kSpiChannel) return;
    for (const unsigned char byte : data) {
        // Counted before the byte is judged, so positions start at 1 and refused bytes count too.
        // Bytes on another channel are not counted.
        ++bytes_;
        take(byte);
    }
}

void EmulatedPanel::take(uint8_t byte) {
    // One test of every reason to refuse a byte on the hot path; refuse() tells which it was.
    if (csHigh_ || resetLow_ || asleep_ || busyLeft_ > 0 || (dcHigh_ && !command_)) [[unlikely]]
        return refuse(byte);
    if (dcHigh_) {
        takeData(byte);
    } else {
        startCommand(byte);
    }
}

// busyNow() clears busyLeft_ when the spell has passed, so the byte that goes back to take()
// cannot return here for the same reason. Otherwise the order of the tests decides which single
// fault is reported when several apply.
void EmulatedPanel::refuse(uint8_t byte) {
    // A busy spell that has passed in simulated time ends as the byte comes.
    if (busyLeft_ > 0 && !busyNow()) return take(byte);
    if (csHigh_) return fault(FaultKind::ChipSelectHigh, "byte " + hex(byte) + " with chip select high");
    if (resetLow_) return fault(FaultKind::ByteDuringReset, "byte " + hex(byte) + " while reset is held low");
    if (asleep_) return fault(FaultKind::TrafficDuringSleep, "byte " + hex(byte) + " during deep sleep");
    if (busyLeft_ > 0) return fault(FaultKind::ByteWhileBusy, "byte " + hex(byte) + " while busy");
    fault(FaultKind::DataBeforeCommand, "data " + hex(byte) + " before any command");
}

void EmulatedPanel::startCommand(uint8_t code) {
    // The previous command must be closed while its code, data and counts are still in place; the
    // lines below overwrite them.
    closeCommand();
    command_ = code;
    // Kept so that a wrong data count is reported at the command's own byte and not at the later
    // one that revealed it.
    commandByte_ = bytes_;
    data_.clear();
    dataCount_ = 0;
    const std::size_t index = kCommandIndex[code];
    if (index == EPD_COMMAND_COUNT) {
        // Without a handler the command's data bytes are swallowed and closeCommand() stays quiet,
        // so an unknown command gives one fault and not one for each byte.
        handler_ = nullptr;
        return fault(FaultKind::UnknownCommand, "unknown command " + hex(code));
    }
    handler_ = kHandlers[index].handler;
    wanted_ = EPD_COMMANDS[index].dataBytes;
    // A memory write runs its handler now because target_ must point at the right memory before
    // the first data byte.
    if (wanted_ == EPD_DATA_ANY || wanted_ == 0) (this->*handler_)();
}

void EmulatedPanel::takeData(uint8_t byte) {
    // Counts surplus bytes as well, which data_ does not hold, so that closeCommand() can report
    // them.
    ++dataCount_;
    if (handler_ == nullptr) return;
    if (wanted_ == EPD_DATA_ANY) return writeMemory(byte);
    keepData(byte);
}

void EmulatedPanel::keepData(uint8_t byte) {
    // The handler runs once, on the byte that completes the data: for a Y window, the fourth.
    // Later bytes are dropped.
    if (std::cmp_less(data_.size(), wanted_)) {
        data_.push_back(byte);
        if (std::cmp_equal(data_.size(), wanted_)) (this->*handler_)();
    }
}

void EmulatedPanel::closeCommand() {
    if (!command_ || handler_ == nullptr) {
        command_.reset();
        return;
    }
    const uint8_t code = *command_;
    // Cleared before anything is reported, so closing again, as a reset followed by finish() does,
    // reports nothing twice.
    command_.reset();
    if (wanted_ == EPD_DATA_ANY) {
        log(hex(code) + (code == EPD_CMD_WRITE_BLACK ? " black" : " red") + " memory: " + std::to_string(dataCount_) +
            (dataCount_ == 1 ? " byte" : " bytes"));
        return;
    }
    if (std::cmp_equal(dataCount_, wanted_)) return;
    // With too few bytes the handler never ran and the registers are unchanged; with too many it
    // already ran on the first ones. Both are faults.
    if (std::cmp_less(dataCount_, wanted_)) log(hex(code) + " " + hexBytes(data_) + " (incomplete, not applied)");
    fault(FaultKind::WrongDataCount,
          "command " + hex(code) + " took " + std::to_string(dataCount_) + " data bytes, needs " +
              std::to_string(wanted_),
          commandByte_);
}

void EmulatedPanel::onGateLines() {
    registers_.gateLines = wideValue(data_[0], data_[1]);
    log(hex(EPD_CMD_GATE_LINES) + " gate lines: last " + std::to_string(registers_.gateLines) + ", " + hex(data_[2]));
}

void EmulatedPanel::onDeepSleep() {
    // Once this is set, take() refuses every byte, so a later command cannot clear it; only a
    // reset does.
    asleep_ = data_[0] != 0;
    log(hex(EPD_CMD_DEEP_SLEEP) + (asleep_ ? " deep sleep " + hex(data_[0]) : std::string(" deep sleep off")));
}

void EmulatedPanel::onDataEntry() {
    const uint8_t mode = data_[0];
    registers_.stepping = mode;
    log(hex(EPD_CMD_DATA_ENTRY) + " stepping " + hex(mode) + ": X " + (mode & 0x01 ? "up" : "down") + ", Y " +
        (mode & 0x02 ? "up" : "down"));
}

void EmulatedPanel::onSwReset() {
    log(hex(EPD_CMD_SW_RESET) + " software reset");
    softwareReset();
}

void EmulatedPanel::onTemperatureSensor() {
    registers_.sensor = data_[0];
    log(hex(EPD_CMD_TEMPERATURE_SENSOR) + " sensor " + hex(data_[0]));
}

void EmulatedPanel::onTemperatureRegister() {
    registers_.temperature = {data_[0], data_[1]};
    log(hex(EPD_CMD_TEMPERATURE_REGISTER) + " temperature " + hexBytes(data_));
}

void EmulatedPanel::onMasterActivation() { refresh(); }

void EmulatedPanel::onDisplayUpdateControl() {
    registers_.updateControl = {data_[0], data_[1]};
    log(hex(EPD_CMD_DISPLAY_UPDATE_CONTROL) + " update control " + hexBytes(data_));
}

void EmulatedPanel::onUpdateSequence() {
    // The code is only stored here, known or not; an unknown one becomes a fault when the
    // activation command uses it.
    registers_.sequence = data_[0];
    const std::optional<Sequence> sequence = sequenceOf(data_[0]);
    log(hex(EPD_CMD_UPDATE_SEQUENCE) + " sequence " + hex(data_[0]) + ": " +
        std::string(sequence ? sequence->name() : "unknown"));
}

// The address counters are left alone, so writing goes on from wherever x_ and y_ stand.
void EmulatedPanel::onWriteBlack() { target_ = &black_; }

void EmulatedPanel::onWriteRed() { target_ = &red_; }

void EmulatedPanel::onBorderWaveform() {
    registers_.border = data_[0];
    log(hex(EPD_CMD_BORDER_WAVEFORM) + " border " + hex(data_[0]));
}

void EmulatedPanel::onXWindow() {
    registers_.xStart = data_[0];
    registers_.xEnd = data_[1];
    log(hex(EPD_CMD_X_WINDOW) + " X window " + std::to_string(registers_.xStart) + ".." +
        std::to_string(registers_.xEnd));
}

void EmulatedPanel::onYWindow() {
    registers_.yStart = wideValue(data_[0], data_[1]);
    registers_.yEnd = wideValue(data_[2], data_[3]);
    // Two-byte line numbers are shown as sent too: the high bytes keep only their lowest bit.
    log(hex(EPD_CMD_Y_WINDOW) + " Y window " + std::to_string(registers_.yStart) + ".." +
        std::to_string(registers_.yEnd) + " (" + hexBytes(data_) + ")");
}

void EmulatedPanel::onXAddress() {
    // Not checked against the memory's size here; an address outside becomes a fault when a byte
    // is written to it.
    x_ = data_[0];
    log(hex(EPD_CMD_X_ADDRESS) + " X address " + std::to_string(x_));
}

void EmulatedPanel::onYAddress() {
    y_ = wideValue(data_[0], data_[1]);
    log(hex(EPD_CMD_Y_ADDRESS) + " Y address " + std::to_string(y_) + " (" + hexBytes(data_) + ")");
}

void EmulatedPanel::writeMemory(uint8_t byte) {
    // The counters are unsigned, so stepping down past 0 gives x_ 255 or y_ 511, and testing the
    // upper bounds is enough.
    if (x_ >= kMemoryRowBytes || y_ >= kMemoryLines) [[unlikely]] {
        writeOutside();
    } else {
        const bool xUp = (registers_.stepping & 0x01) != 0;
        (*target_)[std::size_t{y_} * kMemoryRowBytes + x_] = xUp ? byte : kReversed[byte];
    }
    // Steps after a write outside the memories too, so the bytes that follow still land where the
    // controller's counting puts them.
    step();
}

void EmulatedPanel::writeOutside() {
    fault(FaultKind::WriteOutsideMemory, std::string(target_ == &black_ ? "black" : "red") +
                                             " memory write at X byte " + std::to_string(x_) + ", line " +
                                             std::to_string(y_) + " is outside the memories");
}

void EmulatedPanel::step() {
    const Registers &r = registers_;
    // The end is found by equality, so it works in both directions: with xStart 14, xEnd 13 and X
    // stepping down, x_ goes 14, 13, then back to 14 on the next line. A counter set outside the
    // window keeps stepping, and wraps, until it meets xEnd.
    if (x_ != r.xEnd) {
        x_ = static_cast<uint8_t>((r.stepping & 0x01) != 0 ? x_ + 1 : x_ - 1);
        return;
    }
    x_ = r.xStart;
    if (y_ == r.yEnd) {
        // After the window's last byte the counters return to its start, so further data
        // overwrites the window from the beginning.
        y_ = r.yStart;
    } else {
        // The mask keeps Y within 9 bits: stepping down from 0 gives 511, and up from 511 gives 0.
        y_ = static_cast<uint16_t>(((r.stepping & 0x02) != 0 ? y_ + 1 : y_ - 1) & kYMask);
    }
}

void EmulatedPanel::refresh() {
    const std::string command = hex(EPD_CMD_MASTER_ACTIVATION);
    const std::optional<uint8_t> code = registers_.sequence;
    const std::optional<Sequence> sequence = code ? sequenceOf(*code) : std::nullopt;
    // Comes before the code is judged, so an unknown or missing sequence also makes the panel
    // busy, for the time of loading settings.
    becomeBusy(busyTimeOf(busyTimes_, sequence ? sequence->kind : std::nullopt));
    if (!sequence) {
        log(command + " refresh: nothing");
        return fault(FaultKind::UnknownSequence,
                     "refresh with " + (code ? "unknown sequence " + hex(*code) : std::string("no sequence selected")));
    }
    if (!sequence->kind) {
        log(command + " " + std::string(sequence->name()) + " " + hex(*code) + ", nothing shown");
        return;
    }
    // Byte by byte of the visible lines, which the memories and the planes lay out alike. A full
    // refresh shows red over ink from the red memory; a partial one keeps red where the black memory
    // puts no ink and shows the black memory elsewhere.
    const bool partial = *sequence->kind == RefreshKind::Partial;
    const std::size_t shownBytes = static_cast<std::size_t>(model_.gates) * kMemoryRowBytes;
    for (std::size_t at = 0; at < shownBytes; ++at) {
        // The mask depends only on the byte's place in its row; bits outside it are kept white and
        // never red.
        const uint8_t visible = visible_[at % kMemoryRowBytes];
        const auto red = static_cast<uint8_t>((partial ? shown_.red[at] & black_[at] : red_[at]) & visible);
        shown_.red[at] = red;
        // A red pixel is made white in the black plane, so no pixel carries both inks. With black
        // 0xF0, red 0x81 and all bits visible, a full refresh shows red 0x81 and black 0xF1. A
        // partial one over shown red 0x81 keeps red 0x80 and shows black 0xF0.
        shown_.black[at] = static_cast<uint8_t>(black_[at] | red | ~visible);
    }
    const Refresh &kept = refreshes_.add(*sequence->kind, shown_);
    log(command + " refresh: " + std::string(sequence->name()));
    if (options_.onRefresh) options_.onRefresh(kept);
}

void EmulatedPanel::softwareReset() {
    // Only the registers and address counters are reset; the memories and the shown picture stay
    // as they were.
    registers_ = Registers{};
    x_ = 0;
    y_ = 0;
    becomeBusy(busyTimes_.softwareReset);
}

void EmulatedPanel::becomeBusy(std::chrono::milliseconds spell) {
    if (!simulated_) {
        busyLeft_ = options_.busyReads;
        return;
    }
    // Only a flag in simulated time: reads do not lower it, and busyNow() clears it when the clock
    // reaches busyUntil_.
    busyLeft_ = 1;
    busyUntil_ = clock_.now() + spell;
}

bool EmulatedPanel::busyNow() {
    if (simulated_ && busyLeft_ > 0 && clock_.now() >= busyUntil_) busyLeft_ = 0;
    return busyLeft_ > 0;
}

void EmulatedPanel::finish() {
    // The last command has no later one to close it, so its data count would otherwise go
    // unjudged.
    closeCommand();
    log("faults: " + std::to_string(faultCount_));
}

void EmulatedPanel::fault(FaultKind kind, std::string text, std::optional<std::size_t> byte) {
    ++faultCount_;
    // Past this limit a fault is still counted but is not logged, kept or passed to onFault, which
    // bounds the list in a long faulty run.
    if (faults_.size() >= kDescribedFaults) return;
    const std::size_t at = byte.value_or(bytes_);
    // The log line must be written before the text is moved into the list.
    log("fault at byte " + std::to_string(at) + ": " + text);
    faults_.push_back({kind, at, std::move(text)});
    if (options_.onFault) options_.onFault(faults_.back());
}

// Writing the log is one of the emulator's effects, so it is not a const member.
// NOLINTNEXTLINE(readability-make-member-function-const)
void EmulatedPanel::log(const std::string &line) {
    if (options_.log != nullptr) *options_.log << line << '\n';
}

}  // namespace epd::emulated

/*
 * Turns the panel's command sequences into framed bytes on a Link and waits for its busy line. A
 * sequence takes one path: run() reads a table of steps, sendStep() issues a step's command and
 * data, and frameByte() clocks each byte out after giving stop_point the chance to end the
 * program. Waits and pauses within run() go through the caller's Timing, so the same tables serve
 * different policies. On a link with a simulated clock the waits advance that clock instead. Bytes
 * and reset pulses both update stop_, which a stop relies on to know whether the panel is awake.
 */
#include "epd_controller.h"

#include <chrono>
#include <cstddef>
#include <thread>

namespace epd {
namespace {

constexpr int kCs = EPD_Pin(EpdRole::ChipSelect).wiringPi;
constexpr int kDc = EPD_Pin(EpdRole::DataCommand).wiringPi;
constexpr int kRst = EPD_Pin(EpdRole::Reset).wiringPi;
constexpr int kBusy = EPD_Pin(EpdRole::Busy).wiringPi;
constexpr int kLow = 0;
constexpr int kHigh = 1;

void spinWait(Controller &controller, const void * /*context*/) { controller.waitEndless(); }

void countedPause(Controller &controller, const void * /*context*/, uint32_t count) { controller.pauseCounted(count); }

void sendStep(Controller &controller, const EpdStep &step, uint8_t pause, const Timing &timing) {
    controller.command(step.code);
    for (uint8_t i = 0; i < step.count; ++i) {
        // The pause comes before each data byte, the first included, so it also separates the
        // command from its data; none follows the last byte.
        if (pause != 0) timing.pause(controller, timing.context, pause);
        controller.data(step.data[i]);
    }
}

// The high byte of a Y value, or 0 while the test value fits in one byte.
uint32_t yHigh(uint32_t value, uint32_t test) { return test > 0xFF ? value >> 8 : 0; }

// The low part of a Y value: the whole value while the test value fits in one byte.
uint32_t yLow(uint32_t value, uint32_t test) { return test > 0xFF ? value & 0xFF : value; }

uint8_t low8(uint32_t value) { return static_cast<uint8_t>(value & 0xFF); }

// Byte j of a stored picture's row, moved on by the row's padding bits.
uint8_t realignedByte(const uint8_t *row, int j, int padding) {
    // With padding 6, a first byte of 0x00 becomes (0xFF << 2) | 0, cut to 0xFC: six white pixels,
    // then the row's first two. With padding 0 the earlier byte is shifted out by the cast and
    // row[j] comes back unchanged.
    const int before = j == 0 ? 0xFF : row[j - 1];
    return static_cast<uint8_t>((before << (8 - padding)) | (row[j] >> padding));
}

// Reads the busy line until it falls, passing poll on the clock between reads; false once it has
// read high for the time-out by that clock.
template <typename Now, typename Pass>
bool pollBusy(Link &link, std::chrono::milliseconds timeout, std::chrono::milliseconds poll, Now now, Pass pass) {
    const auto start = now();
    // The line is read before the clock is tested, so a line already low succeeds even with a
    // time-out of 0. The wait can overrun by up to one poll: time-out 10 and poll 4 read at 0, 4,
    // 8 and 12, and give up at 12.
    while (link.read(kBusy) != kLow) {
        if (now() - start >= timeout) return false;
        pass(poll);
    }
    return true;
}

}  // namespace

// The context is null because neither function reads it.
const Timing kSpinning = {spinWait, countedPause, nullptr};

Controller::Controller(Link &link, const PanelModel &model) : link_(&link), model_(model) {}

// ---- Lines and bytes -----------------------------------------------------------------------

void Controller::setUpLines() {
    for (const EpdPin &pin : EPD_PINS) {
        if (!pin.bySpi)
            link_->setMode(pin.wiringPi, pin.direction == EpdDirection::Output ? PinMode::Output : PinMode::Input);
    }
    for (const EpdPin &pin : EPD_PINS) {
        if (pin.pullDown) link_->setPull(pin.wiringPi, Pull::Down);
    }
}

void Controller::frameByte(uint8_t byte, int dcLevel) {
    // This comes before any line moves, so a stop taken here sends its deep sleep as whole frames
    // of its own and not in the middle of this one.
    stop_point::beforeByte(*this, stop_, byte, dcLevel);
    uint8_t buffer = byte;
    // Raising chip select first gives the frame a falling edge even if the line was left low.
    link_->write(kCs, kHigh);
    link_->write(kCs, kLow);
    link_->write(kDc, dcLevel);
    link_->transfer(EPD_SPI_CHANNEL, std::span(&buffer, 1));
    link_->write(kCs, kHigh);
}

void Controller::command(uint8_t command) { frameByte(command, kLow); }

void Controller::data(uint8_t data) { frameByte(data, kHigh); }

void Controller::leaveLinesIdle() {
    for (const EpdPin &pin : EPD_PINS) {
        if (pin.direction == EpdDirection::Output && !pin.bySpi) link_->write(pin.wiringPi, pin.idleLevel);
    }
}

// ---- Waiting -------------------------------------------------------------------------------

std::chrono::nanoseconds Controller::linkTime() {
    if (const SimulatedClock *clock = link_->simulatedClock()) return clock->now();
    return link_->monotonicNow();
}

void Controller::waitEndless() {
    SimulatedClock *clock = link_->simulatedClock();
    while (link_->read(kBusy) != kLow) {
        // On an emulated panel only the clock ends a busy spell, so a loop that did not pass time
        // here would never leave.
        if (clock != nullptr) clock->pass(kSimulatedRead);
        stop_point::whileBusy(*this, stop_);
    }
    // whileBusy() normally just notes a stop while the line is high; it is taken here, once the
    // refresh has finished.
    stop_point::check(*this, stop_);
}

// Unlike waitEndless(), this looks for no stop between reads, whichever clock it uses.
bool Controller::waitBounded(std::chrono::milliseconds timeout, std::chrono::milliseconds poll) {
    if (SimulatedClock *clock = link_->simulatedClock()) {
        return pollBusy(
            *link_, timeout, poll, [clock] { return clock->now(); }, [clock](auto time) { clock->pass(time); });
    }
    return pollBusy(
        *link_, timeout, poll, [this] { return link_->monotonicNow(); },
        [](auto time) { std::this_thread::sleep_for(time); });
}

void Controller::pauseCounted(uint32_t count) {
    link_->pause(count);
    if (SimulatedClock *clock = link_->simulatedClock()) {
        clock->pass(count * kSimulatedCount);
        // A count of 0 skips the check, as the counting loop below does when it makes no pass.
        if (count != 0) stop_point::check(*this, stop_);
        return;
    }
    for (uint32_t outer = 0; outer < count; ++outer) {
        stop_point::check(*this, stop_);
        // volatile keeps the compiler from removing the empty loop.
        volatile uint32_t inner = kDelayPasses;
        while (inner != 0) {
            inner = inner - 1;
        }
    }
}

// Nothing here looks for a stop; one asked for during the sleep waits for the next byte or other
// check.
void Controller::pauseAsleep(uint32_t ms) {
    const std::chrono::milliseconds time(ms);
    if (SimulatedClock *clock = link_->simulatedClock()) return clock->pass(time);
    std::this_thread::sleep_for(time);
}

// ---- Sequences -----------------------------------------------------------------------------

void Controller::run(std::span<const EpdStep> steps, const Timing &timing) {
    for (const EpdStep &step : steps) {
        switch (step.action) {
        case EpdAction::Send: sendStep(*this, step, 0, timing); break;
        case EpdAction::SendPaced: sendStep(*this, step, step.pause, timing); break;
        case EpdAction::WaitBusy: timing.waitWhileBusy(*this, timing.context); break;
        case EpdAction::ResetPulse: {
            {
                // A stop in the pulse would send the deep sleep while reset holds the controller, then
                // release it awake.
                const stop_point::Held held;
                link_->write(kRst, kLow);
                timing.pause(*this, timing.context, step.pause);
                link_->write(kRst, kHigh);
            }
            // Recorded after the hold ends and before the second pause, which may take a stop:
            // that stop must already see the panel as awake and still starting, or it would send
            // the deep sleep without waiting for an answer.
            stop_point::afterReset(stop_);
            timing.pause(*this, timing.context, step.pause);
            break;
        }
        case EpdAction::Trigger:
            // The activation command carries no data and runs whatever sequence was selected last,
            // so the selection must go first.
            sendStep(*this, EpdStep::send(EPD_CMD_UPDATE_SEQUENCE, {step.code}), 0, timing);
            command(EPD_CMD_MASTER_ACTIVATION);
            timing.waitWhileBusy(*this, timing.context);
            break;
        }
    }
}

void Controller::refresh(uint8_t sequence, const Timing &timing) {
    const EpdStep steps[] = {EpdStep::trigger(sequence)};
    run(steps, timing);
}

void Controller::resetPulse(const Timing &timing) {
    const EpdStep steps[] = {EpdStep::resetPulse(EPD_RESET_PAUSE)};
    run(steps, timing);
}

// Nothing here waits or pauses, so any policy serves.
void Controller::enterDeepSleep() { run(model_.sequences->sleep, kSpinning); }

// ---- Windows and transfers -----------------------------------------------------------------

void Controller::setWindow(const Window &window) {
    const EpdStep steps[] = {
        EpdStep::send(EPD_CMD_X_WINDOW, {window.xFirst, window.xLast}),
        EpdStep::send(EPD_CMD_Y_WINDOW, {window.yFirst[0], window.yFirst[1], window.yLast[0], window.yLast[1]}),
        EpdStep::send(EPD_CMD_X_ADDRESS, {window.xAddress}),
        EpdStep::send(EPD_CMD_Y_ADDRESS, {window.yAddress[0], window.yAddress[1]}),
    };
    // As for deep sleep: nothing waits or pauses.
    run(steps, kSpinning);
}

Window Controller::mirroredWindow(uint32_t x, uint32_t y, uint32_t ys, uint32_t rows, uint32_t width) const {
    const auto rowBytes = static_cast<uint32_t>(model_.rowBytes);
    const auto lastLine = static_cast<uint32_t>(model_.gates - 1);
    // X counts bytes from the far end of the row: with 16 bytes a row, x 8 and width 16 give
    // xStart 14 and xEnd 13, a window stepped downwards. Both divisions drop remainders, so x and
    // width should be multiples of 8, and together they must stay within the row.
    const uint32_t xStart = rowBytes - 1 - x / 8;
    const uint32_t xEnd = rowBytes - x / 8 - width / 8;
    const uint32_t ye = y + rows - 1;
    const uint32_t ysLow = yLow(ys, y);
    const uint32_t ysHigh = yHigh(ys, y);
    const uint32_t yeLow = yLow(ye, ye);
    const uint32_t yeHigh = yHigh(ye, ye);
    return {low8(xStart),
            low8(xEnd),
            {low8(lastLine - ysLow), low8(lastLine - ysHigh)},
            {low8(lastLine - yeLow), low8(lastLine - yeHigh)},
            low8(xStart),
            {low8(ysLow), low8(ysHigh)}};
}

void Controller::fillMemory(uint8_t memory, uint8_t value, uint32_t count) {
    command(memory);
    for (uint32_t i = 0; i < count; ++i) data(value);
}

void Controller::writeMemory(uint8_t memory, const uint8_t *bytes, uint32_t count, uint8_t invert) {
    command(memory);
    for (uint32_t i = 0; i < count; ++i) data(bytes[i] ^ invert);
}

void Controller::writeRealigned(uint8_t memory, const uint8_t *plane, uint8_t invert) {
    // The unused bits at the end of each row, for example 16 * 8 - 122 = 6. realignedByte() shifts
    // by 8 minus this, so it must lie between 0 and 8.
    const int padding = model_.rowBytes * 8 - model_.sources;
    command(memory);
    for (int row = 0; row < model_.gates; ++row) {
        const uint8_t *source = plane + static_cast<std::size_t>(row) * static_cast<std::size_t>(model_.rowBytes);
        for (int j = 0; j < model_.rowBytes; ++j) data(realignedByte(source, j, padding) ^ invert);
    }
}

}  // namespace epd

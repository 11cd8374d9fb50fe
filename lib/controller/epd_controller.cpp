#include "epd_controller.h"

#include "panel_2in13_bwr.h"
#include "stop_point.h"

#include <chrono>
#include <cstddef>
#include <thread>

namespace epd {
namespace {

Link *g_link = nullptr;

constexpr int EPD_CS = EPD_Pin(EpdRole::ChipSelect).wiringPi;
constexpr int EPD_DC = EPD_Pin(EpdRole::DataCommand).wiringPi;
constexpr int EPD_RST = EPD_Pin(EpdRole::Reset).wiringPi;
constexpr int EPD_BUSY = EPD_Pin(EpdRole::Busy).wiringPi;
constexpr int EPD_LOW = 0;
constexpr int EPD_HIGH = 1;

// The classic partial window's and the stored pictures' panel.
constexpr const PanelModel &EPD_CLASSIC = models::k2in13Bwr;
// Lines go out mirrored in the classic partial window, as 249 minus the line.
constexpr uint32_t EPD_LAST_LINE = EPD_CLASSIC.gates - 1;

void EPD_Spin_Wait(const void * /*context*/) { EPD_Wait_Endless(); }

void EPD_Counted_Pause(const void * /*context*/, uint32_t count) { EPD_Pause_Counted(count); }

void EPD_Send_Step(const EpdStep &step, uint8_t pause, const EpdTiming &timing) {
    EPD_Command(step.code);
    for (uint8_t i = 0; i < step.count; ++i) {
        if (pause != 0) timing.pause(timing.context, pause);
        EPD_Data(step.data[i]);
    }
}

// The high byte of a Y value, or 0 while the test value fits in one byte.
uint32_t EPD_Y_High(uint32_t value, uint32_t test) { return test > 0xFF ? value >> 8 : 0; }

// The low part of a Y value: the whole value while the test value fits in one byte.
uint32_t EPD_Y_Low(uint32_t value, uint32_t test) { return test > 0xFF ? value & 0xFF : value; }

uint8_t EPD_Low_Byte(uint32_t value) { return static_cast<uint8_t>(value & 0xFF); }

// Byte j of a stored picture's row, moved six pixels on.
uint8_t EPD_Realign_Byte(const uint8_t *row, int j) {
    if (j == 0) return static_cast<uint8_t>(0xFC | (row[0] >> 6));
    return static_cast<uint8_t>((row[j - 1] << 2) | (row[j] >> 6));
}

// Reads the busy line until it falls, passing poll on the clock between reads; false once it has
// read high for the time-out by that clock.
template <typename Now, typename Pass>
bool EPD_Poll_Busy(Link &link, std::chrono::milliseconds timeout, std::chrono::milliseconds poll, Now now, Pass pass) {
    const auto start = now();
    while (link.read(EPD_BUSY) != EPD_LOW) {
        if (now() - start >= timeout) return false;
        pass(poll);
    }
    return true;
}

}  // namespace

const EpdTiming EPD_SPINNING = {EPD_Spin_Wait, EPD_Counted_Pause, nullptr};

// ---- The link ------------------------------------------------------------------------------

void EPD_Use_Link(Link &link) { g_link = &link; }

Link &EPD_Current_Link(void) {
    if (g_link == nullptr) g_link = &chosenLink();
    return *g_link;
}

// ---- Lines and bytes -----------------------------------------------------------------------

void EPD_Set_Up_Lines(void) {
    Link &link = EPD_Current_Link();
    for (const EpdPin &pin : EPD_PINS) {
        if (!pin.bySpi)
            link.setMode(pin.wiringPi, pin.direction == EpdDirection::Output ? PinMode::Output : PinMode::Input);
    }
    for (const EpdPin &pin : EPD_PINS) {
        if (pin.pullDown) link.setPull(pin.wiringPi, Pull::Down);
    }
}

void EPD_Frame_Byte(uint8_t byte, int dcLevel) {
    stop_point::beforeByte(byte, dcLevel);
    Link &link = EPD_Current_Link();
    uint8_t buffer = byte;
    link.write(EPD_CS, EPD_HIGH);
    link.write(EPD_CS, EPD_LOW);
    link.write(EPD_DC, dcLevel);
    link.transfer(EPD_SPI_CHANNEL, std::span(&buffer, 1));
    link.write(EPD_CS, EPD_HIGH);
}

void EPD_Command(uint8_t command) { EPD_Frame_Byte(command, EPD_LOW); }

void EPD_Data(uint8_t data) { EPD_Frame_Byte(data, EPD_HIGH); }

// ---- Waiting -------------------------------------------------------------------------------

std::chrono::nanoseconds EPD_Link_Time(void) {
    Link &link = EPD_Current_Link();
    if (const SimulatedClock *clock = link.simulatedClock()) return clock->now();
    return link.monotonicNow();
}

void EPD_Wait_Endless(void) {
    Link &link = EPD_Current_Link();
    SimulatedClock *clock = link.simulatedClock();
    while (link.read(EPD_BUSY) != EPD_LOW) {
        if (clock != nullptr) clock->pass(EPD_SIMULATED_READ);
        stop_point::whileBusy();
    }
    stop_point::check();
}

bool EPD_Wait_Bounded(std::chrono::milliseconds timeout, std::chrono::milliseconds poll) {
    Link &link = EPD_Current_Link();
    if (SimulatedClock *clock = link.simulatedClock()) {
        return EPD_Poll_Busy(
            link, timeout, poll, [clock] { return clock->now(); }, [clock](auto time) { clock->pass(time); });
    }
    return EPD_Poll_Busy(
        link, timeout, poll, [&link] { return link.monotonicNow(); },
        [](auto time) { std::this_thread::sleep_for(time); });
}

void EPD_Pause_Counted(uint32_t count) {
    Link &link = EPD_Current_Link();
    link.pause(count);
    if (SimulatedClock *clock = link.simulatedClock()) {
        clock->pass(count * EPD_SIMULATED_COUNT);
        if (count != 0) stop_point::check();
        return;
    }
    for (uint32_t outer = 0; outer < count; ++outer) {
        stop_point::check();
        // volatile keeps the compiler from removing the empty loop.
        volatile uint32_t inner = EPD_DELAY_PASSES;
        while (inner != 0) {
            inner = inner - 1;
        }
    }
}

void EPD_Pause_Asleep(uint32_t ms) {
    const std::chrono::milliseconds time(ms);
    if (SimulatedClock *clock = EPD_Current_Link().simulatedClock()) return clock->pass(time);
    std::this_thread::sleep_for(time);
}

// ---- Sequences of steps --------------------------------------------------------------------

void EPD_Run(std::span<const EpdStep> steps, const EpdTiming &timing) {
    for (const EpdStep &step : steps) {
        switch (step.action) {
        case EpdAction::Send: EPD_Send_Step(step, 0, timing); break;
        case EpdAction::SendPaced: EPD_Send_Step(step, step.pause, timing); break;
        case EpdAction::WaitBusy: timing.waitWhileBusy(timing.context); break;
        case EpdAction::ResetPulse: {
            {
                // A stop in the pulse would send the deep sleep while reset holds the controller, then
                // release it awake.
                const stop_point::Held held;
                EPD_Current_Link().write(EPD_RST, EPD_LOW);
                timing.pause(timing.context, step.pause);
                EPD_Current_Link().write(EPD_RST, EPD_HIGH);
            }
            stop_point::afterReset();
            timing.pause(timing.context, step.pause);
            break;
        }
        case EpdAction::Trigger:
            EPD_Send_Step(EpdStep::send(EPD_CMD_UPDATE_SEQUENCE, {step.code}), 0, timing);
            EPD_Command(EPD_CMD_MASTER_ACTIVATION);
            timing.waitWhileBusy(timing.context);
            break;
        }
    }
}

// ---- Windows and transfers -----------------------------------------------------------------

void EPD_Set_Window(const EpdWindow &window) {
    const EpdStep steps[] = {
        EpdStep::send(EPD_CMD_X_WINDOW, {window.xFirst, window.xLast}),
        EpdStep::send(EPD_CMD_Y_WINDOW, {window.yFirst[0], window.yFirst[1], window.yLast[0], window.yLast[1]}),
        EpdStep::send(EPD_CMD_X_ADDRESS, {window.xAddress}),
        EpdStep::send(EPD_CMD_Y_ADDRESS, {window.yAddress[0], window.yAddress[1]}),
    };
    // Nothing here waits or pauses, so any policy serves.
    EPD_Run(steps, EPD_SPINNING);
}

EpdWindow EPD_Mirrored_Window(uint32_t x, uint32_t y, uint32_t ys, uint32_t rows, uint32_t width) {
    const uint32_t xStart = EPD_CLASSIC.rowBytes - 1 - x / 8;
    const uint32_t xEnd = EPD_CLASSIC.rowBytes - x / 8 - width / 8;
    const uint32_t ye = y + rows - 1;
    const uint32_t ysLow = EPD_Y_Low(ys, y);
    const uint32_t ysHigh = EPD_Y_High(ys, y);
    const uint32_t yeLow = EPD_Y_Low(ye, ye);
    const uint32_t yeHigh = EPD_Y_High(ye, ye);
    return {EPD_Low_Byte(xStart),
            EPD_Low_Byte(xEnd),
            {EPD_Low_Byte(EPD_LAST_LINE - ysLow), EPD_Low_Byte(EPD_LAST_LINE - ysHigh)},
            {EPD_Low_Byte(EPD_LAST_LINE - yeLow), EPD_Low_Byte(EPD_LAST_LINE - yeHigh)},
            EPD_Low_Byte(xStart),
            {EPD_Low_Byte(ysLow), EPD_Low_Byte(ysHigh)}};
}

void EPD_Fill_Memory(uint8_t memory, uint8_t value, uint32_t count) {
    EPD_Command(memory);
    for (uint32_t i = 0; i < count; ++i) EPD_Data(value);
}

void EPD_Write_Memory(uint8_t memory, const uint8_t *bytes, uint32_t count, uint8_t invert) {
    EPD_Command(memory);
    for (uint32_t i = 0; i < count; ++i) EPD_Data(bytes[i] ^ invert);
}

void EPD_Write_Realigned(uint8_t memory, const uint8_t *plane, uint8_t invert) {
    EPD_Command(memory);
    for (int row = 0; row < EPD_CLASSIC.gates; ++row) {
        const uint8_t *source = plane + static_cast<std::size_t>(row) * EPD_CLASSIC.rowBytes;
        for (int j = 0; j < EPD_CLASSIC.rowBytes; ++j) EPD_Data(EPD_Realign_Byte(source, j) ^ invert);
    }
}

// ---- Refresh and sleep ---------------------------------------------------------------------

void EPD_Refresh(uint8_t sequence, const EpdTiming &timing) {
    const EpdStep steps[] = {EpdStep::trigger(sequence)};
    EPD_Run(steps, timing);
}

void EPD_Reset_Pulse(const EpdTiming &timing) {
    const EpdStep steps[] = {EpdStep::resetPulse(EPD_RESET_PAUSE)};
    EPD_Run(steps, timing);
}

// As for the window: nothing waits or pauses.
void EPD_Enter_Deep_Sleep(void) { EPD_Run(EPD_CLASSIC.sequences->sleep, EPD_SPINNING); }

}  // namespace epd

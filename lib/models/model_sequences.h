// A model's command sequences as tables of steps over the controller's command set, each step
// with its bytes' meaning in a comment, so that a set-up reads as a datasheet page. The
// controller runs them (epd_controller.h); every table is checked against the command table when
// it is compiled.
#pragma once

#include "epd2in13/model.hpp"
#include "epd_commands.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace epd {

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
constexpr bool stepsFitCommands(std::span<const EpdStep> steps) {
    for (const EpdStep &step : steps) {
        if (step.action != EpdAction::Send && step.action != EpdAction::SendPaced) continue;
        const std::size_t index = commandIndex(step.code);
        if (index == EPD_COMMAND_COUNT || EPD_COMMANDS[index].dataBytes != step.count) return false;
    }
    return true;
}

// The bytes of a line number or other value the controller takes in two bytes, low byte first.
constexpr uint8_t lowByte(int value) { return static_cast<uint8_t>(value & 0xFF); }
constexpr uint8_t highByte(int value) { return static_cast<uint8_t>((value >> 8) & 0xFF); }

// The wake-up pulse on the reset line, with pauses of 10 counts; the controller keeps its memories.
constexpr uint8_t EPD_RESET_PAUSE = 10;

namespace detail {

// The sequences epd::Panel runs on a model: its set-up, which takes the canvas planes as they lie
// (each transfer sets its own window), what a fast refresh adds to it, the border before a partial
// refresh, and deep sleep.
struct ModelSequences {
    std::span<const EpdStep> setUp;
    std::span<const EpdStep> fastLoad;
    std::span<const EpdStep> partialBorder;
    std::span<const EpdStep> sleep;
};

}  // namespace detail

// Whether a model's geometry fits its controller's memories and its sequences its command set. A
// plane row holds at least a 64-bit word, which the canvas paints at a time.
constexpr bool modelFits(const PanelModel &model) {
    const detail::ModelSequences &s = *model.sequences;
    return model.rowBytes == (model.sources + 7) / 8 && model.rowBytes >= 8 && model.rowBytes <= EPD_MEMORY_ROW_BYTES &&
           model.gates <= EPD_MEMORY_LINES && stepsFitCommands(s.setUp) && stepsFitCommands(s.fastLoad) &&
           stepsFitCommands(s.partialBorder) && stepsFitCommands(s.sleep);
}

}  // namespace epd

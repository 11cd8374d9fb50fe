// Drives an emulated panel directly through its line and SPI hooks, framing bytes as the driver
// does, so tests can write hand-made byte sequences (including wrongly framed ones).
#pragma once

#include "emulated_panel.h"

#include <cstdint>
#include <initializer_list>
#include <span>

namespace epd::test {

class Wire {
public:
    explicit Wire(emulated::EmulatedPanel &panel) : panel_(panel) {}

    emulated::EmulatedPanel &panel() { return panel_; }

    // One chip-select frame: chip select high, low, data/command level, the byte, chip select high.
    void byte(bool data, uint8_t value) {
        panel_.digitalWrite(emulated::kCsPin, 1);
        panel_.digitalWrite(emulated::kCsPin, 0);
        panel_.digitalWrite(emulated::kDcPin, data ? 1 : 0);
        unclocked(value);
        panel_.digitalWrite(emulated::kCsPin, 1);
    }
    // A byte clocked with whatever line levels are set now.
    void unclocked(uint8_t value) {
        unsigned char buffer = value;
        panel_.spiTransfer(0, std::span(&buffer, 1));
    }
    void data(std::span<const uint8_t> bytes) {
        for (const uint8_t value : bytes) byte(true, value);
    }
    void command(uint8_t code, std::initializer_list<uint8_t> bytes = {}) {
        byte(false, code);
        data(std::span(bytes.begin(), bytes.size()));
    }
    // Stepping mode, X window, Y window, X address and Y address, as raw data bytes.
    void window(uint8_t stepping, std::initializer_list<uint8_t> x, std::initializer_list<uint8_t> y, uint8_t xAddress,
                std::initializer_list<uint8_t> yAddress) {
        command(0x11, {stepping});
        command(0x44, x);
        command(0x45, y);
        command(0x4E, {xAddress});
        command(0x4F, yAddress);
    }
    void resetPulse() {
        panel_.digitalWrite(emulated::kResetPin, 0);
        panel_.digitalWrite(emulated::kResetPin, 1);
    }
    // Reads the busy line until it falls; returns how many reads showed it high.
    int waitBusy() {
        int high = 0;
        while (panel_.digitalRead(emulated::kBusyPin) != 0) ++high;
        return high;
    }
    // A software reset and its busy wait: the register defaults, stepping 0x03, full windows.
    void softwareReset() {
        command(0x12);
        waitBusy();
    }
    void refresh(uint8_t sequence) {
        command(0x22, {sequence});
        command(0x20);
        waitBusy();
    }

private:
    emulated::EmulatedPanel &panel_;
};

}  // namespace epd::test

// Builds the folded event list (see foldFrames) that a piece of driver code is expected to produce,
// written step by step in the controller's own terms.
#pragma once

#include "epd_board.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace epd::test {

class ExpectedEvents {
public:
    ExpectedEvents &command(uint8_t code, std::initializer_list<uint8_t> data = {}) {
        events_.push_back(byteEvent('C', code));
        for (const uint8_t byte : data) this->data(byte);
        return *this;
    }
    ExpectedEvents &data(uint8_t byte) {
        events_.push_back(byteEvent('D', byte));
        return *this;
    }
    ExpectedEvents &dataRun(uint8_t byte, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) data(byte);
        return *this;
    }
    // One read of an idle busy line.
    ExpectedEvents &busyWait() { return line("digitalRead " + pin(EpdRole::Busy) + " -> 0"); }
    ExpectedEvents &pause(uint32_t count) { return line("delay " + std::to_string(count)); }
    ExpectedEvents &resetPulse() {
        const std::string reset = "digitalWrite " + pin(EpdRole::Reset);
        return line(reset + " 0").pause(10).line(reset + " 1").pause(10);
    }
    ExpectedEvents &trigger(uint8_t sequence) { return command(0x22, {sequence}).command(0x20).busyWait(); }
    ExpectedEvents &line(std::string text) {
        events_.push_back(std::move(text));
        return *this;
    }
    ExpectedEvents &append(const ExpectedEvents &other) {
        events_.insert(events_.end(), other.events_.begin(), other.events_.end());
        return *this;
    }
    const std::vector<std::string> &events() const { return events_; }

private:
    static std::string pin(EpdRole role) { return std::to_string(EPD_Pin(role).wiringPi); }
    static std::string byteEvent(char kind, uint8_t value) {
        char text[8];
        std::snprintf(text, sizeof text, "%c %02x", kind, value);
        return text;
    }
    std::vector<std::string> events_;
};

// A stored picture as the full and fast set-ups' memory takes it: each row moved six pixels on,
// the first six pixels white, the last six source bits dropped; every byte XORed with invert.
std::vector<uint8_t> realignedPlane(const uint8_t *plane, uint8_t invert);

// The three set-ups as they must reach the wire, written out from the controller's command list.
ExpectedEvents expectedFullSetUp();
ExpectedEvents expectedFastSetUp();
ExpectedEvents expectedDrawingSetUp();

}  // namespace epd::test

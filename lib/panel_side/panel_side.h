// The far side of the host link's wires: what plays the panel behind it (the emulated panel, a test
// double, or the link's own idle panel). Beneath both the host link, which hands it the line levels
// and SPI bytes, and the emulator, which plays it, so that neither includes the other.
#pragma once

#include "epd2in13/link.hpp"

#include <cstdint>
#include <span>

namespace epd::host {

// Every hook has a neutral default, so a panel overrides only what it needs.
class PanelSide {
public:
    virtual ~PanelSide() = default;
    virtual void pinMode(int /*pin*/, int /*mode*/) {}
    virtual void pullUpDnControl(int /*pin*/, int /*pud*/) {}
    virtual void digitalWrite(int /*pin*/, int /*value*/) {}
    // Level seen on an input line; with nothing attached every input is pulled down.
    virtual int digitalRead(int /*pin*/) { return 0; }
    // Bytes clocked out on a channel; a panel may overwrite them with the bytes it clocks back.
    virtual void spiTransfer(int /*channel*/, std::span<unsigned char> /*data*/) {}
    virtual void delay(uint32_t /*count*/) {}
    // Asked for simulated time (Link::simulateTime()): a panel that keeps a clock of its own goes by
    // it from now on and gives it; nullptr: it keeps real time.
    virtual SimulatedClock *simulateTime() { return nullptr; }
};

}  // namespace epd::host

#include "stop_point.h"

#include "epd_controller.h"
#include "epd_link.h"

#include <cstdlib>

namespace epd::stop_point {
namespace {

Probe g_probe = nullptr;
bool g_awake = false;
bool g_sleepCommand = false;  // the last command was deep sleep; its data byte puts the panel to sleep
bool g_stopping = false;      // the stop's own bytes go out unchecked

}  // namespace

void watch(Probe probe) { g_probe = probe; }

void beforeByte(uint8_t byte, int dcLevel) {
    check();
    if (dcLevel == LOW) {
        g_sleepCommand = byte == EPD_CMD_DEEP_SLEEP;
        g_awake = g_awake || !g_sleepCommand;
    } else if (g_sleepCommand) {
        g_awake = false;
    }
}

void check() {
    if (g_probe == nullptr || g_stopping) return;
    const int signal = g_probe();
    if (signal == 0) return;
    g_stopping = true;
    if (g_awake) EPD_Enter_Deep_Sleep();
    leaveLinesIdle();
    std::exit(128 + signal);
}

void leaveLinesIdle() {
    for (const EpdPin &pin : EPD_PINS) {
        if (pin.direction == EpdDirection::Output && !pin.bySpi) EPD_Current_Link().write(pin.wiringPi, pin.idleLevel);
    }
}

}  // namespace epd::stop_point

#include "stop_point.h"

#include "epd_controller.h"
#include "epd_link.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace epd::stop_point {
namespace {

Probe g_probe = nullptr;
bool g_awake = false;
bool g_starting = false;      // reset, and no command since: the controller may still be busy starting
bool g_sleepCommand = false;  // the last command was deep sleep; its data byte puts the panel to sleep
bool g_stopping = false;      // the stop's own bytes go out unchecked
int g_held = 0;
int g_asked = 0;  // a stop noted during a busy wait, not yet taken
std::chrono::nanoseconds g_askedAt{0};

// Sleeps the panel if it is awake and answering, leaves the lines idle and ends the program.
[[noreturn]] void stop(int signal) {
    g_stopping = true;
    const bool answers = !g_starting || EPD_Wait_Bounded(EPD_RESET_ANSWER, std::chrono::milliseconds(1));
    if (g_awake && answers) EPD_Enter_Deep_Sleep();
    leaveLinesIdle();
    std::exit(128 + signal);
}

int asked() {
    if (g_asked == 0 && g_probe != nullptr) g_asked = g_probe();
    return g_asked;
}

}  // namespace

void watch(Probe probe) {
    g_probe = probe;
    g_asked = 0;
}

void beforeByte(uint8_t byte, int dcLevel) {
    check();
    g_starting = false;
    if (dcLevel == LOW) {
        g_sleepCommand = byte == EPD_CMD_DEEP_SLEEP;
        g_awake = g_awake || !g_sleepCommand;
    } else if (g_sleepCommand) {
        g_awake = false;
    }
}

void check() {
    if (g_probe == nullptr || g_stopping || g_held != 0) return;
    if (const int signal = asked(); signal != 0) stop(signal);
}

void whileBusy() {
    if (g_probe == nullptr || g_stopping) return;
    if (g_asked == 0) {
        if (asked() != 0) g_askedAt = EPD_Link_Time();
        return;
    }
    if (EPD_Link_Time() - g_askedAt < EPD_LONGEST_BUSY) return;
    g_stopping = true;
    const EpdPin &busy = EPD_Pin(EpdRole::Busy);
    std::fflush(stdout);
    std::fprintf(stderr,
                 "%s: stopping: BUSY never fell: it stayed high for %lld s after the stop was asked, longer than any "
                 "refresh takes. Check the %s wire (header pin %d, GPIO %d) and the panel's supply. The panel is "
                 "reset, and put to sleep if it answers.\n",
                 program_invocation_short_name, static_cast<long long>(EPD_LONGEST_BUSY.count()), busy.label,
                 busy.header, busy.gpio);
    EPD_Reset_Pulse(EPD_SPINNING);
    stop(g_asked);
}

void afterReset() {
    g_awake = true;
    g_starting = true;
}

Held::Held() { ++g_held; }

Held::~Held() { --g_held; }

void leaveLinesIdle() {
    for (const EpdPin &pin : EPD_PINS) {
        if (pin.direction == EpdDirection::Output && !pin.bySpi) EPD_Current_Link().write(pin.wiringPi, pin.idleLevel);
    }
}

}  // namespace epd::stop_point

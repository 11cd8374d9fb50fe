#include "host_link.h"

#include "epd_link.h"

#include <cstdio>

namespace epd::host {
namespace {

LinkConfig g_config;
PanelSide g_idlePanel;

PanelSide &panel() { return g_config.panel != nullptr ? *g_config.panel : g_idlePanel; }

// Writes one trace line from its parts; a null trace costs nothing but the test.
template <typename... Parts>
void traceLine(const Parts &...parts) {
    if (g_config.trace == nullptr) return;
    ((*g_config.trace << parts), ...);
    *g_config.trace << '\n';
}

}  // namespace

void configure(const LinkConfig &config) { g_config = config; }

void reset() { g_config = LinkConfig{}; }

}  // namespace epd::host

using epd::host::g_config;
using epd::host::panel;
using epd::host::traceLine;

extern "C" {

int wiringPiSetup(void) {
    traceLine("wiringPiSetup -> ", g_config.setupResult);
    return g_config.setupResult;
}

void pinMode(int pin, int mode) {
    traceLine("pinMode ", pin, ' ', mode);
    panel().pinMode(pin, mode);
}

void pullUpDnControl(int pin, int pud) {
    traceLine("pullUpDnControl ", pin, ' ', pud);
    panel().pullUpDnControl(pin, pud);
}

void digitalWrite(int pin, int value) {
    traceLine("digitalWrite ", pin, ' ', value);
    panel().digitalWrite(pin, value);
}

int digitalRead(int pin) {
    const int level = panel().digitalRead(pin);
    traceLine("digitalRead ", pin, " -> ", level);
    return level;
}

int wiringPiSPISetup(int channel, int speed) {
    traceLine("wiringPiSPISetup ", channel, ' ', speed, " -> ", g_config.spiSetupResult);
    return g_config.spiSetupResult;
}

int wiringPiSPIDataRW(int channel, unsigned char *data, int len) {
    const std::span<unsigned char> bytes(data, static_cast<std::size_t>(len < 0 ? 0 : len));
    if (g_config.trace != nullptr) {
        std::ostream &out = *g_config.trace;
        out << "wiringPiSPIDataRW " << channel;
        for (const unsigned char byte : bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", byte);
            out << hex;
        }
        out << " -> " << len << '\n';
    }
    panel().spiTransfer(channel, bytes);
    return len;
}

}  // extern "C"

void EPD_Link_Observe_Delay(uint32_t count) {
    traceLine("delay ", count);
    panel().delay(count);
}

#include "host_link.h"

#include "default_panel.h"
#include "epd_link.h"

#include <cstdio>
#include <span>
#include <string>

namespace epd::host {
namespace {

LinkConfig g_config;
std::string g_error;

PanelSide &panel() { return g_config.panel != nullptr ? *g_config.panel : defaultPanel(); }

// A configured failure, with the explanation a real library would leave.
int setUpResult(int result, const char *call) {
    if (result < 0) g_error = std::string("the host link was configured to fail ") + call;
    return result;
}

template <typename... Parts>
[[gnu::noinline]] void writeTraceLine(const Parts &...parts) {
    ((*g_config.trace << parts), ...);
    *g_config.trace << '\n';
}

// Writes one trace line from its parts. Only the test is inline, so that an untraced call costs
// no more than the test.
template <typename... Parts>
void traceLine(const Parts &...parts) {
    if (g_config.trace != nullptr) [[unlikely]]
        writeTraceLine(parts...);
}

void traceTransfer(int channel, std::span<const unsigned char> bytes, int len) {
    std::ostream &out = *g_config.trace;
    out << "wiringPiSPIDataRW " << channel;
    for (const unsigned char byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        out << hex;
    }
    out << " -> " << len << '\n';
}

// The configured panel when there is no trace: the emulator's hot path, which then goes straight
// to it. The other ways, traced or to the default panel, are out of line, so that the straight
// way holds nothing across the panel's call.
PanelSide *straightPanel() { return g_config.trace == nullptr ? g_config.panel : nullptr; }

[[gnu::noinline]] void digitalWriteTracedOrDefault(int pin, int value) {
    traceLine("digitalWrite ", pin, ' ', value);
    panel().digitalWrite(pin, value);
}

[[gnu::noinline]] void transferTracedOrDefault(int channel, std::span<unsigned char> bytes, int len) {
    if (g_config.trace != nullptr) traceTransfer(channel, bytes, len);
    panel().spiTransfer(channel, bytes);
}

}  // namespace

void configure(const LinkConfig &config) { g_config = config; }

void reset() {
    g_config = LinkConfig{};
    g_error.clear();
}

}  // namespace epd::host

using epd::host::digitalWriteTracedOrDefault;
using epd::host::g_config;
using epd::host::g_error;
using epd::host::panel;
using epd::host::PanelSide;
using epd::host::setUpResult;
using epd::host::straightPanel;
using epd::host::traceLine;
using epd::host::transferTracedOrDefault;

extern "C" {

int wiringPiSetup(void) {
    traceLine("wiringPiSetup -> ", g_config.setupResult);
    g_error.clear();
    return setUpResult(g_config.setupResult, "wiringPiSetup");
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
    if (PanelSide *straight = straightPanel()) [[likely]]
        return straight->digitalWrite(pin, value);
    digitalWriteTracedOrDefault(pin, value);
}

int digitalRead(int pin) {
    const int level = panel().digitalRead(pin);
    traceLine("digitalRead ", pin, " -> ", level);
    return level;
}

int wiringPiSPISetup(int channel, int speed) {
    traceLine("wiringPiSPISetup ", channel, ' ', speed, " -> ", g_config.spiSetupResult);
    return setUpResult(g_config.spiSetupResult, "wiringPiSPISetup");
}

int wiringPiSPIDataRW(int channel, unsigned char *data, int len) {
    const std::span<unsigned char> bytes(data, static_cast<std::size_t>(len < 0 ? 0 : len));
    if (PanelSide *straight = straightPanel()) [[likely]] {
        straight->spiTransfer(channel, bytes);
    } else {
        transferTracedOrDefault(channel, bytes, len);
    }
    return len;
}

}  // extern "C"

void EPD_Link_Observe_Delay(uint32_t count) {
    traceLine("delay ", count);
    panel().delay(count);
}

const char *EPD_Link_Error(void) { return g_error.c_str(); }

#include "host_link.h"

#include "default_panel.h"

#include <cstdio>
#include <span>
#include <string>

namespace epd::host {
namespace {

LinkConfig g_config;
std::string g_error;
// Counts the configurations, so that a link's simulated time ends with the one it began in.
unsigned g_configuration = 0;

// The panel that answers: the configured one, or the link's own default.
PanelSide &panel(PanelSide &(*defaultPanel)()) { return g_config.panel != nullptr ? *g_config.panel : defaultPanel(); }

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

[[gnu::noinline]] void digitalWriteTracedOrDefault(PanelSide &side, int pin, int value) {
    traceLine("digitalWrite ", pin, ' ', value);
    side.digitalWrite(pin, value);
}

[[gnu::noinline]] void transferTracedOrDefault(PanelSide &side, int channel, std::span<unsigned char> bytes, int len) {
    if (g_config.trace != nullptr) traceTransfer(channel, bytes, len);
    side.spiTransfer(channel, bytes);
}

// One host link: the shared configuration, and its own default panel.
class HostLink final : public Link {
public:
    HostLink(std::string_view name, PanelSide &(*defaultPanel)()) : name_(name), defaultPanel_(defaultPanel) {}

    std::string_view name() const override { return name_; }

    int setUp() override {
        traceLine("wiringPiSetup -> ", g_config.setupResult);
        g_error.clear();
        return setUpResult(g_config.setupResult, "wiringPiSetup");
    }

    void setMode(int pin, PinMode mode) override {
        traceLine("pinMode ", pin, ' ', static_cast<int>(mode));
        side().pinMode(pin, static_cast<int>(mode));
    }

    void setPull(int pin, Pull pull) override {
        traceLine("pullUpDnControl ", pin, ' ', static_cast<int>(pull));
        side().pullUpDnControl(pin, static_cast<int>(pull));
    }

    int setUpSpi(int channel, int speed) override {
        traceLine("wiringPiSPISetup ", channel, ' ', speed, " -> ", g_config.spiSetupResult);
        return setUpResult(g_config.spiSetupResult, "wiringPiSPISetup");
    }

    void write(int pin, int level) override {
        if (PanelSide *straight = straightPanel()) [[likely]]
            return straight->digitalWrite(pin, level);
        digitalWriteTracedOrDefault(side(), pin, level);
    }

    int read(int pin) override {
        const int level = side().digitalRead(pin);
        traceLine("digitalRead ", pin, " -> ", level);
        return level;
    }

    int transfer(int channel, std::span<uint8_t> bytes) override {
        const auto len = static_cast<int>(bytes.size());
        if (PanelSide *straight = straightPanel()) [[likely]] {
            straight->spiTransfer(channel, bytes);
        } else {
            transferTracedOrDefault(side(), channel, bytes, len);
        }
        return len;
    }

    void pause(uint32_t count) override {
        traceLine("delay ", count);
        side().delay(count);
    }

    // Only a set-up can fail here, and that the caller sees.
    bool failed() const override { return false; }
    std::string error() const override { return g_error; }
    void shutdown() override {}

    SimulatedClock *simulateTime() override {
        clock_ = side().simulateTime();
        clockConfiguration_ = g_configuration;
        return clock_;
    }
    SimulatedClock *simulatedClock() override { return clockConfiguration_ == g_configuration ? clock_ : nullptr; }

private:
    PanelSide &side() { return panel(defaultPanel_); }

    std::string_view name_;
    PanelSide &(*defaultPanel_)();
    SimulatedClock *clock_ = nullptr;  // the panel's, in the configuration it was asked in
    unsigned clockConfiguration_ = 0;
};

}  // namespace

void configure(const LinkConfig &config) {
    g_config = config;
    ++g_configuration;
}

void reset() {
    g_config = LinkConfig{};
    g_error.clear();
    ++g_configuration;
}

Link &traceLink() {
    static HostLink link("trace", idlePanel);
    return link;
}

Link &emulatedLink() {
    static HostLink link("emulated", emulatedPanel);
    return link;
}

}  // namespace epd::host

#include "host_link.h"

#include "default_panel.h"

#include <cstdio>
#include <span>
#include <string>

namespace epd::host {
namespace {

HostLink::State &shared() {
    static HostLink::State state;
    return state;
}

void configureState(HostLink::State &state, const LinkConfig &config) {
    state.config = config;
    ++state.generation;
}

void traceTransfer(std::ostream &out, int channel, std::span<const unsigned char> bytes, int len) {
    out << "wiringPiSPIDataRW " << channel;
    for (const unsigned char byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        out << hex;
    }
    out << " -> " << len << '\n';
}

}  // namespace

HostLink::HostLink(std::string_view name, const LinkConfig &config)
    : name_(name), defaultPanel_(idlePanel), own_{.config = config, .error = {}, .generation = 0}, state_(own_) {}

HostLink::HostLink(std::string_view name, PanelSide &(*defaultPanel)(const PanelModel *))
    : name_(name), defaultPanel_(defaultPanel), state_(shared()) {}

void HostLink::configure(const LinkConfig &config) { configureState(state_, config); }

// A configured failure, with the explanation a real library would leave.
int HostLink::setUpResult(int result, const char *call) {
    if (result < 0) state_.error = std::string("the host link was configured to fail ") + call;
    return result;
}

template <typename... Parts>
void HostLink::writeTraceLine(const Parts &...parts) {
    ((*state_.config.trace << parts), ...);
    *state_.config.trace << '\n';
}

// Writes one trace line from its parts. Only the test is inline, so that an untraced call costs
// no more than the test.
template <typename... Parts>
void HostLink::traceLine(const Parts &...parts) {
    if (state_.config.trace != nullptr) [[unlikely]]
        writeTraceLine(parts...);
}

// The other ways than the straight one, traced or to the default panel, are out of line, so that
// the straight way holds nothing across the panel's call.
void HostLink::writeTracedOrDefault(int pin, int value) {
    traceLine("digitalWrite ", pin, ' ', value);
    side().digitalWrite(pin, value);
}

void HostLink::transferTracedOrDefault(int channel, std::span<unsigned char> bytes, int len) {
    if (state_.config.trace != nullptr) traceTransfer(*state_.config.trace, channel, bytes, len);
    side().spiTransfer(channel, bytes);
}

int HostLink::setUp() {
    traceLine("wiringPiSetup -> ", state_.config.setupResult);
    state_.error.clear();
    return setUpResult(state_.config.setupResult, "wiringPiSetup");
}

void HostLink::setMode(int pin, PinMode mode) {
    traceLine("pinMode ", pin, ' ', static_cast<int>(mode));
    side().pinMode(pin, static_cast<int>(mode));
}

void HostLink::setPull(int pin, Pull pull) {
    traceLine("pullUpDnControl ", pin, ' ', static_cast<int>(pull));
    side().pullUpDnControl(pin, static_cast<int>(pull));
}

int HostLink::setUpSpi(int channel, int speed) {
    traceLine("wiringPiSPISetup ", channel, ' ', speed, " -> ", state_.config.spiSetupResult);
    return setUpResult(state_.config.spiSetupResult, "wiringPiSPISetup");
}

void HostLink::write(int pin, int level) {
    if (PanelSide *straight = straightPanel()) [[likely]]
        return straight->digitalWrite(pin, level);
    writeTracedOrDefault(pin, level);
}

int HostLink::read(int pin) {
    const int level = side().digitalRead(pin);
    traceLine("digitalRead ", pin, " -> ", level);
    return level;
}

int HostLink::transfer(int channel, std::span<uint8_t> bytes) {
    const auto len = static_cast<int>(bytes.size());
    if (PanelSide *straight = straightPanel()) [[likely]] {
        straight->spiTransfer(channel, bytes);
    } else {
        transferTracedOrDefault(channel, bytes, len);
    }
    return len;
}

void HostLink::pause(uint32_t count) {
    traceLine("delay ", count);
    side().delay(count);
}

void HostLink::tellModel(const PanelModel &model) {
    // Asked first, so that a model the default panel cannot play is refused before it is kept.
    defaultPanel_(&model);
    model_ = &model;
}

SimulatedClock *HostLink::simulateTime() {
    clock_ = side().simulateTime();
    clockGeneration_ = state_.generation;
    return clock_;
}

void configure(const LinkConfig &config) { configureState(shared(), config); }

void reset() {
    configureState(shared(), LinkConfig{});
    shared().error.clear();
}

Link &traceLink() {
    static HostLink link("trace", idlePanel);
    return link;
}

}  // namespace epd::host

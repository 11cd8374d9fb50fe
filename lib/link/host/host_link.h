// The host link: stands in for the GPIO library on machines without a panel. It answers the link's
// operations itself, writes every call to an optional trace, and hands the line levels and SPI
// bytes to a PanelSide (panel_side.h), which plays the panel (the emulator, a test double, or by default the
// link's own: nothing at all for the trace link, whose busy line reads 0 as if pulled down, and
// the emulated panel for the emulated link). Both links share the one configuration of configure();
// a HostLink made by its user has a configuration of its own, so that two panels can answer two
// links side by side.
//
// Trace format, one line per call in call order, named after the GPIO library's calls, decimal
// numbers, bytes as two lowercase hex digits:
//   wiringPiSetup -> 0
//   pinMode 10 1
//   pullUpDnControl 5 1
//   wiringPiSPISetup 0 8000000 -> 0
//   digitalWrite 10 1
//   digitalRead 5 -> 0
//   wiringPiSPIDataRW 0 12 -> 1
//   delay 10
#pragma once

#include "epd2in13/link.hpp"
#include "panel_side.h"

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace epd::host {

struct LinkConfig {
    int setupResult = 0;            // returned by wiringPiSetup; negative means the library failed to start
    int spiSetupResult = 0;         // returned by wiringPiSPISetup; negative means no SPI device
    std::ostream *trace = nullptr;  // where the trace goes, if anywhere
    PanelSide *panel = nullptr;     // who answers the lines; nullptr: the provider's default panel
};

// A host link, answered by the configured panel or else by its default one.
class HostLink final : public Link {
public:
    // A link with a configuration of its own, as given; with no panel configured nothing is
    // attached (every input pulled down).
    explicit HostLink(std::string_view name, const LinkConfig &config = {});
    // A link on the configuration of configure(), answered by defaultPanel while none is configured.
    HostLink(std::string_view name, PanelSide &(*defaultPanel)(const PanelModel *));

    // Replaces the link's configuration, and ends its simulated time (the panel that kept it may be
    // gone). The objects it points to must outlive the calls that use them.
    void configure(const LinkConfig &config);

    std::string_view name() const override { return name_; }
    int setUp() override;
    void setMode(int pin, PinMode mode) override;
    void setPull(int pin, Pull pull) override;
    int setUpSpi(int channel, int speed) override;
    void write(int pin, int level) override;
    int read(int pin) override;
    int transfer(int channel, std::span<uint8_t> bytes) override;
    void pause(uint32_t count) override;
    // Only a set-up can fail here, and that the caller sees.
    bool failed() const override { return false; }
    std::string error() const override { return state_.error; }
    void shutdown() override {}
    // The default panel plays the model from now on (PanelError when it cannot); a configured one
    // plays the model it was made for.
    void tellModel(const PanelModel &model) override;
    SimulatedClock *simulateTime() override;
    SimulatedClock *simulatedClock() override { return clockGeneration_ == state_.generation ? clock_ : nullptr; }

    // What a link answers by: its own configuration, or the one configure() gives.
    struct State {
        LinkConfig config;
        std::string error;
        unsigned generation = 0;  // counts the configurations, so that simulated time ends with its own
    };

private:
    PanelSide &side() { return state_.config.panel != nullptr ? *state_.config.panel : defaultPanel_(model_); }
    // The configured panel when there is no trace: the emulator's hot path, which then goes straight
    // to it.
    PanelSide *straightPanel() const { return state_.config.trace == nullptr ? state_.config.panel : nullptr; }
    int setUpResult(int result, const char *call);
    template <typename... Parts>
    void traceLine(const Parts &...parts);
    template <typename... Parts>
    [[gnu::noinline]] void writeTraceLine(const Parts &...parts);
    [[gnu::noinline]] void writeTracedOrDefault(int pin, int value);
    [[gnu::noinline]] void transferTracedOrDefault(int channel, std::span<unsigned char> bytes, int len);

    std::string_view name_;
    PanelSide &(*defaultPanel_)(const PanelModel *);
    const PanelModel *model_ = nullptr;  // as told; nullptr: the default one
    State own_;
    State &state_;
    SimulatedClock *clock_ = nullptr;  // the panel's, in the configuration it was asked in
    unsigned clockGeneration_ = 0;
};

// Replaces the configuration of the trace and the emulated link, and ends their simulated time.
void configure(const LinkConfig &config);

// Restores their defaults (no trace, the default panel, both set-ups succeed, no set-up error, real
// time).
void reset();

// The host link with the idle panel as its default ("trace"), and with the emulated panel ("emulated").
Link &traceLink();
Link &emulatedLink();

}  // namespace epd::host

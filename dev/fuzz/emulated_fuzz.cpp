// The emulated panel under arbitrary line changes and bytes, driven through its PanelSide hooks as
// the host link drives it, with busy bounds of its own choosing.
#include "emulated_panel.h"
#include "fuzz_input.h"

#include <array>
#include <ostream>
#include <vector>

namespace epd {
namespace {

using fuzz::Input;
using fuzz::require;

constexpr int kMostCalls = 512;
constexpr std::size_t kMostBytes = 64;
// Each refresh keeps a picture: a bound on them bounds the memory an input takes.
constexpr std::size_t kMostRefreshes = 32;
constexpr std::array kPins{emulated::kCsPin, emulated::kDcPin, emulated::kResetPin, emulated::kBusyPin};

// Mostly the panel's own lines, sometimes any pin at all.
int pinOf(Input &in) { return in.usualOr(kPins); }

// The log is formatted and dropped: writing into a stream without a buffer does nothing.
std::ostream &nowhere() {
    static std::ostream stream(nullptr);
    return stream;
}

// One framed byte, as the driver sends it: chip select low, data/command level, the byte, chip select high.
void framed(emulated::EmulatedPanel &panel, bool data, unsigned char byte) {
    panel.digitalWrite(emulated::kCsPin, 0);
    panel.digitalWrite(emulated::kDcPin, data ? 1 : 0);
    std::array<unsigned char, 1> buffer{byte};
    panel.spiTransfer(0, buffer);
    panel.digitalWrite(emulated::kCsPin, 1);
}

void call(Input &in, emulated::EmulatedPanel &panel) {
    switch (in.byte() % 6) {
    case 0: {
        const int pin = pinOf(in);
        panel.digitalWrite(pin, in.take<int8_t>());
        break;
    }
    case 1: panel.digitalRead(pinOf(in)); break;
    case 2: {
        const uint8_t choice = in.byte();
        const int channel = choice < 0xF0 ? 0 : choice & 0x0F;
        const std::span<const uint8_t> bytes = in.bytes(kMostBytes);
        std::vector<unsigned char> buffer(bytes.begin(), bytes.end());
        panel.spiTransfer(channel, buffer);
        break;
    }
    case 3: {
        const int pin = pinOf(in);
        panel.pinMode(pin, in.byte());
        break;
    }
    case 4: panel.finish(); break;
    default: {
        // A command and its data, framed as the driver frames them.
        framed(panel, false, in.byte());
        for (const uint8_t byte : in.bytes(kMostBytes)) framed(panel, true, byte);
        break;
    }
    }
}

void run(std::span<const uint8_t> data) {
    Input in(data);
    std::size_t refreshes = 0;
    std::size_t faults = 0;
    emulated::EmulatedPanelOptions options;
    options.busyReads = in.byte() % 8;
    options.busyReadLimit = in.byte() % 16;
    options.log = (in.byte() & 1) != 0 ? &nowhere() : nullptr;
    options.onRefresh = [&refreshes](const emulated::Refresh &) { ++refreshes; };
    options.onFault = [&faults](const emulated::Fault &) { ++faults; };
    emulated::EmulatedPanel panel(options);
    try {
        for (int calls = 0; calls < kMostCalls && !in.empty() && panel.refreshes().size() < kMostRefreshes; ++calls) {
            call(in, panel);
            require(refreshes == panel.refreshes().total(), "every refresh is reported as it is kept");
            require(faults == panel.faults().size(), "every described fault is reported");
            require(panel.faults().size() <= emulated::EmulatedPanel::kDescribedFaults, "few faults are described");
            require(panel.faultCount() >= panel.faults().size(), "every described fault is counted");
            require(panel.refreshes().empty() || panel.refreshes().back().picture() == panel.shown(),
                    "the last refresh shows what the panel shows");
        }
    } catch (const emulated::RunStopped &) {
        require(panel.faultCount() > 0, "a stopped run is a fault");
    }
    panel.finish();
}

}  // namespace
}  // namespace epd

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    epd::run({data, size});
    return 0;
}

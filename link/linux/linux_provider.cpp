// The linux link as an epd::Link: a thin face over the entry points of linux_link.cpp.
#include "linux_provider.h"

#include "linux_link.h"

namespace epd::linux_link {
namespace {

// Keeps no state of its own: the queue and the failure record live behind the entry points, so
// every call acts on the same link.
class LinuxLink final : public Link {
public:
    int setUp() override { return wiringPiSetup(); }
    // The enumerator's number is passed on unchanged, so PinMode's values must match what pinMode
    // expects; the same holds for Pull below.
    void setMode(int pin, PinMode mode) override { pinMode(pin, static_cast<int>(mode)); }
    void setPull(int pin, Pull pull) override { pullUpDnControl(pin, static_cast<int>(pull)); }
    int setUpSpi(int channel, int speed) override { return wiringPiSPISetup(channel, speed); }
    void write(int pin, int level) override { digitalWrite(pin, level); }
    int read(int pin) override { return digitalRead(pin); }
    int transfer(int channel, std::span<uint8_t> bytes) override {
        return wiringPiSPIDataRW(channel, bytes.data(), static_cast<int>(bytes.size()));
    }
    void pause(uint32_t count) override { observeDelay(count); }
    bool failed() const override { return linkFailed(); }
    std::string error() const override { return linkError(); }
    void shutdown() override { shutDown(); }
};

}  // namespace

Link &link() {
    // Built on the first call; later calls return the same object.
    static LinuxLink provider;
    return provider;
}

}  // namespace epd::linux_link

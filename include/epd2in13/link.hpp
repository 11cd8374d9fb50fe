// epd::Link: the wires between the program and the panel, as the controller uses them. A link is
// chosen at run time: by name, from EPD_LINK in the environment, or the build's default.
//
//   linux     the kernel's GPIO character device and spidev (a Raspberry Pi, the Pi 5 included)
//   wiringpi  the wiringPi library, loaded when the link is first used (from EPD_WIRINGPI_LIBRARY
//             if set, else libwiringPi.so)
//   emulated  the emulated panel: every refresh a picture NN-kind.png in $EPD_SIM_OUT (default
//             epd-sim-out), the contact sheet sheet.png at exit
//   trace     the host link that records every call and plays an idle panel (the tests' link)
//
// The operations are those of a GPIO library: pins in wiringPi numbering, levels 0 and 1, and
// return values as wiringPi's (negative when a set-up fails). Every link is one object per process.
//
// Simulated time: a link whose panel can keep a clock of its own (the emulated panel) runs in it
// once asked (simulateTime(), which epd::Panel does for PanelOptions::simulatedTime). The
// controller's pauses and busy waits then pass that clock instead of sleeping, and the panel's
// busy line falls once its refresh time has passed on it: a simulated day of refreshes takes
// seconds. Every byte sent and every picture shown stays as in real time. A link to a real panel
// keeps real time, asked or not.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace epd {

struct PanelModel;

// The error of the C++ API's panel and of choosing a link.
class PanelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A clock that stands still until time is passed on it.
class SimulatedClock {
public:
    using Duration = std::chrono::microseconds;
    Duration now() const { return now_; }
    void pass(Duration time) { now_ += time; }

private:
    Duration now_{0};
};

enum class PinMode : int { Input = 0, Output = 1 };
enum class Pull : int { Off = 0, Down = 1, Up = 2 };

class Link {
public:
    virtual ~Link() = default;
    Link() = default;
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    // The name linkNamed() knows it by.
    virtual std::string_view name() const = 0;
    // Starts the GPIO lines; negative when they cannot be had (error() says why).
    virtual int setUp() = 0;
    virtual void setMode(int pin, PinMode mode) = 0;
    virtual void setPull(int pin, Pull pull) = 0;
    // Opens the SPI channel at speed Hz; negative when it cannot be had (error() says why).
    virtual int setUpSpi(int channel, int speed) = 0;
    virtual void write(int pin, int level) = 0;
    virtual int read(int pin) = 0;
    // Clocks the bytes out on the channel; the link may replace them with the bytes clocked back.
    // The count sent, or negative on failure.
    virtual int transfer(int channel, std::span<uint8_t> bytes) = 0;
    // Told of each of the driver's counted pauses before it is spent; everything sent so far must
    // have reached the panel by then.
    virtual void pause(uint32_t count) = 0;
    // True once a transfer, line write or read failed while running: the link then sends nothing more.
    virtual bool failed() const = 0;
    // Why the link last failed, in plain words; empty when it has nothing to say.
    virtual std::string error() const = 0;
    // Sends what is still queued and leaves the lines at rest.
    virtual void shutdown() = 0;
    // Told the model of the panel an epd::Panel drives, before it starts the link: a link that plays
    // the panel itself (the emulated one) plays that model, or throws PanelError when it cannot; a
    // link to a real panel has no use for it.
    virtual void tellModel(const PanelModel & /*model*/) {}
    // Asks for simulated time from now on: the link's clock, or nullptr when it keeps real time only.
    virtual SimulatedClock *simulateTime() { return nullptr; }
    // The clock simulateTime() gave, or nullptr while the link runs in real time.
    virtual SimulatedClock *simulatedClock() { return nullptr; }
    // Real time on the monotonic clock that the link's own waits run by: the system's, unless the
    // link reaches the system through a stand-in that keeps its own.
    virtual std::chrono::nanoseconds monotonicNow() { return std::chrono::steady_clock::now().time_since_epoch(); }
};

// The link of that name (one of linkNames()); PanelError naming the choices for any other name, or
// for a link this build does not have.
Link &linkNamed(std::string_view name);

// The link named by EPD_LINK in the environment, or else the build's default (the hardware link on
// a build for a Pi, the emulated panel elsewhere).
Link &chosenLink();

// The names linkNamed() takes, and the build's default among them.
std::span<const std::string_view> linkNames();
std::string_view defaultLinkName();

}  // namespace epd

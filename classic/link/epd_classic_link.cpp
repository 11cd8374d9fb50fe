#include "epd_classic_link.h"

#include "panel_2in13_bwr.h"

#include <cerrno>
#include <cstdio>
#include <span>
#include <string>

bool EPD_Link_Failed = false;

namespace {

using epd::Link;

// Stands between the controller and its link while the classic interface drives it, to carry a
// failure the link reports while running into EPD_Link_Failed and say its reason once, as the
// show's programs have always printed it.
class FailureWatch final : public Link {
public:
    void watch(Link &inner) {
        inner_ = &inner;
        wasFailed_ = inner.failed();
        told_ = wasFailed_ ? inner.error() : std::string();
    }

    std::string_view name() const override { return inner_->name(); }
    // A set-up sends what was queued first; if that fails, the link starts afresh with a new reason.
    int setUp() override {
        const std::string before = inner_->error();
        const int result = noted(inner_->setUp());
        const std::string reason = inner_->error();
        if (result >= 0 && !reason.empty() && reason != before) say(reason);
        return result;
    }
    void setMode(int pin, epd::PinMode mode) override {
        inner_->setMode(pin, mode);
        note();
    }
    void setPull(int pin, epd::Pull pull) override {
        inner_->setPull(pin, pull);
        note();
    }
    int setUpSpi(int channel, int speed) override { return noted(inner_->setUpSpi(channel, speed)); }
    void write(int pin, int level) override {
        inner_->write(pin, level);
        note();
    }
    int read(int pin) override { return noted(inner_->read(pin)); }
    int transfer(int channel, std::span<uint8_t> bytes) override { return noted(inner_->transfer(channel, bytes)); }
    void pause(uint32_t count) override {
        inner_->pause(count);
        note();
    }
    bool failed() const override { return inner_->failed(); }
    std::string error() const override { return inner_->error(); }
    void shutdown() override {
        inner_->shutdown();
        note();
    }
    epd::SimulatedClock *simulateTime() override { return inner_->simulateTime(); }
    epd::SimulatedClock *simulatedClock() override { return inner_->simulatedClock(); }
    std::chrono::nanoseconds monotonicNow() override { return inner_->monotonicNow(); }

private:
    // The show's own lines go first, so that the reason follows them in one file too.
    static void say(const std::string &reason) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", reason.c_str());
    }

    // A failure is noted as it happens, as the link reports it; the flag is the driver's to clear.
    // A later failure of a failed link (lines that cannot be left idle) has a reason of its own.
    void note() {
        const bool failed = inner_->failed();
        if (failed && !wasFailed_) EPD_Link_Failed = true;
        if (failed) {
            const std::string reason = inner_->error();
            if (!reason.empty() && (!wasFailed_ || reason != told_)) say(reason);
            told_ = reason;
        }
        wasFailed_ = failed;
    }
    int noted(int result) {
        note();
        return result;
    }

    Link *inner_ = nullptr;
    bool wasFailed_ = false;
    std::string told_;  // the reason last said
};

FailureWatch g_watch;
// The one given, or the watch over it once the GPIO library's names have been used.
Link *g_current = nullptr;

Link &current() {
    if (g_current == nullptr) g_current = &epd::chosenLink();
    return *g_current;
}

epd::Controller &controller() {
    static epd::Controller controller(current(), epd::models::k2in13Bwr);
    return controller;
}

void makeCurrent(Link &link) {
    g_current = &link;
    controller().useLink(link);
}

// The current link, watched from now on.
Link &classicLink() {
    Link &link = current();
    if (&link != &g_watch) {
        g_watch.watch(link);
        makeCurrent(g_watch);
    }
    return g_watch;
}

}  // namespace

void EPD_Use_Link(Link &link) { makeCurrent(link); }

Link &EPD_Current_Link(void) { return current(); }

epd::Controller &EPD_Controller(void) {
    current();
    return controller();
}

void EPD_Explain_Link_Failure(void) {
    const std::string reason = EPD_Current_Link().error();
    if (reason.empty()) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, reason.c_str());
}

extern "C" {

int wiringPiSetup(void) { return classicLink().setUp(); }

void pinMode(int pin, int mode) { classicLink().setMode(pin, static_cast<epd::PinMode>(mode)); }

void pullUpDnControl(int pin, int pud) { classicLink().setPull(pin, static_cast<epd::Pull>(pud)); }

void digitalWrite(int pin, int value) { classicLink().write(pin, value); }

int digitalRead(int pin) { return classicLink().read(pin); }

int wiringPiSPISetup(int channel, int speed) { return classicLink().setUpSpi(channel, speed); }

int wiringPiSPIDataRW(int channel, unsigned char *data, int len) {
    return classicLink().transfer(channel, std::span(data, static_cast<std::size_t>(len < 0 ? 0 : len)));
}

}  // extern "C"

// The emulated panel in simulated time: after a software reset and after each refresh its busy line
// stays high until its own clock has gone on by that command's busy time, however often it is read,
// and a byte sent before then is refused as sent while busy.
#include "emulated_panel.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace epd::test {
namespace {

using namespace std::chrono_literals;
using emulated::EmulatedPanel;
using emulated::FaultKind;

struct BusyCase {
    const char *name;
    std::function<void(Wire &)> start;  // the command that makes the panel busy
    SimulatedClock::Duration spell;     // how long the default BusyTimes keep it busy
    std::size_t faults;                 // of the command itself
};

void PrintTo(const BusyCase &c, std::ostream *out) { *out << c.name; }

void refresh(Wire &wire, uint8_t sequence) {
    wire.command(0x22, {sequence});
    wire.command(0x20);
}

class SimulatedBusy : public ::testing::TestWithParam<BusyCase> {};

TEST_P(SimulatedBusy, FallsOnceTheClockHasPassedTheBusyTime) {
    const BusyCase &c = GetParam();
    EmulatedPanel panel;
    Wire wire(panel);
    SimulatedClock *clock = panel.simulateTime();
    ASSERT_NE(clock, nullptr);
    wire.resetPulse();
    clock->pass(3s);
    c.start(wire);
    const auto started = clock->now();
    // Reads pass no time: the line stays high for any number of them.
    for (int read = 0; read < 1000; ++read) ASSERT_EQ(panel.digitalRead(emulated::kBusyPin), 1) << read;
    clock->pass(c.spell - 1us);
    EXPECT_EQ(panel.digitalRead(emulated::kBusyPin), 1);
    wire.command(0x4E, {0x00});
    EXPECT_EQ(panel.faultCount(), c.faults + 2);
    clock->pass(1us);
    EXPECT_EQ(clock->now() - started, c.spell);
    EXPECT_EQ(panel.digitalRead(emulated::kBusyPin), 0);
    wire.command(0x4E, {0x00});
    EXPECT_EQ(panel.faultCount(), c.faults + 2);
    ASSERT_GE(panel.faults().size(), c.faults + 1);
    EXPECT_EQ(panel.faults()[c.faults].kind, FaultKind::ByteWhileBusy);
}

INSTANTIATE_TEST_SUITE_P(Commands, SimulatedBusy,
                         ::testing::Values(BusyCase{"SoftwareReset", [](Wire &w) { w.command(0x12); }, 10ms, 0},
                                           BusyCase{"Full", [](Wire &w) { refresh(w, 0xF7); }, 15s, 0},
                                           BusyCase{"Base", [](Wire &w) { refresh(w, 0xF4); }, 15s, 0},
                                           BusyCase{"Fast", [](Wire &w) { refresh(w, 0xC7); }, 2s, 0},
                                           BusyCase{"Partial", [](Wire &w) { refresh(w, 0xFF); }, 500ms, 0},
                                           BusyCase{"LoadFast", [](Wire &w) { refresh(w, 0xB1); }, 10ms, 0},
                                           BusyCase{"LoadTemperature", [](Wire &w) { refresh(w, 0x91); }, 10ms, 0},
                                           BusyCase{"UnknownSequence", [](Wire &w) { refresh(w, 0x42); }, 10ms, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The busy times are the options', and the reads-in-a-row bound still stops a wait that passes
// no time.
TEST(SimulatedBusy, TakesItsTimesFromTheOptionsAndStillStopsAnEndlessSpin) {
    BusyTimes times = defaultModel().busy;
    times.partial = 40ms;
    EmulatedPanel panel({.busyTimes = times, .busyReadLimit = 50});
    Wire wire(panel);
    SimulatedClock *clock = panel.simulateTime();
    refresh(wire, 0xFF);
    clock->pass(39ms);
    EXPECT_EQ(panel.digitalRead(emulated::kBusyPin), 1);
    clock->pass(1ms);
    EXPECT_EQ(panel.digitalRead(emulated::kBusyPin), 0);
    refresh(wire, 0xFF);
    EXPECT_THROW(wire.waitBusy(), emulated::RunStopped);
    ASSERT_EQ(panel.faults().size(), 1u);
    EXPECT_EQ(panel.faults()[0].kind, FaultKind::BusyNeverReleased);
}

}  // namespace
}  // namespace epd::test

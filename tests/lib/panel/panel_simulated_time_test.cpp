// epd::Panel with PanelOptions::simulatedTime over the host link: with the emulated panel behind it
// every byte and picture is as in real time while the refreshes pass the panel's clock by their busy
// times; a busy line stuck high ends in the time-out's error once the time-out has passed on that
// clock, at once in wall time.
#include "emulated_panel.h"
#include "epd2in13/panel.hpp"
#include "expect_picture.h"
#include "host_link.h"
#include "link_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using epd::Canvas;
using epd::Panel;
using epd::PanelError;
using epd::Rect;
using epd::Refresh;
using epd::SimulatedClock;

// A canvas with a black bar and a red one, and the same with the black bar moved.
Canvas drawn(int barX) {
    Canvas canvas;
    canvas.fillRect({barX, 10, 30, 20}, epd::Color::Black);
    canvas.fillRect({150, 60, 40, 30}, epd::Color::Red);
    return canvas;
}

struct PanelRun {
    std::vector<epd::test::Command> commands;
    std::vector<epd::emulated::Refresh> refreshes;
    std::vector<SimulatedClock::Duration> clockAfter;  // after the show, the partial refresh, start()
    bool busyAfterStart = false;
    std::size_t faults = 0;
};

// A full show, a partial refresh, and a started fast refresh waited for, on a fresh emulated panel.
PanelRun runOnEmulator(bool simulated) {
    epd::emulated::EmulatedPanel emulator;
    PanelRun run;
    {
        const epd::test::LinkCapture capture({.panel = &emulator});
        Panel panel({.simulatedTime = simulated});
        const SimulatedClock *clock = epd::chosenLink().simulatedClock();
        const auto now = [clock] { return clock != nullptr ? clock->now() : SimulatedClock::Duration{-1}; };
        panel.show(drawn(20));
        run.clockAfter.push_back(now());
        panel.showPartial(drawn(60), {0, 0, 122, 50});
        run.clockAfter.push_back(now());
        panel.start(drawn(90), Refresh::Fast);
        run.busyAfterStart = panel.busy();
        run.clockAfter.push_back(now());
        panel.wait();
        run.clockAfter.push_back(now());
        panel.sleep();
        run.commands = capture.commands();
    }
    run.refreshes.assign(emulator.refreshes().begin(), emulator.refreshes().end());
    run.faults = emulator.faultCount();
    return run;
}

TEST(PanelSimulatedTime, SendsWhatRealTimeSendsAndPassesTheBusyTimesOnThePanelsClock) {
    const PanelRun real = runOnEmulator(false);
    const PanelRun simulated = runOnEmulator(true);
    EXPECT_EQ(real.faults, 0u);
    EXPECT_EQ(simulated.faults, 0u);
    EXPECT_EQ(simulated.commands, real.commands);
    ASSERT_EQ(real.refreshes.size(), 3u);
    ASSERT_EQ(simulated.refreshes.size(), 3u);
    for (std::size_t i = 0; i < real.refreshes.size(); ++i) {
        EXPECT_EQ(simulated.refreshes[i].kind, real.refreshes[i].kind) << i;
        EXPECT_PICTURE_EQ(simulated.refreshes[i].picture(), real.refreshes[i].picture()) << i;
    }
    // Real time keeps no clock.
    EXPECT_EQ(real.clockAfter, std::vector<SimulatedClock::Duration>(4, SimulatedClock::Duration{-1}));
    // The show: the reset pulse's pauses (10 + 10 ms), the software reset's 10 ms, the full refresh's
    // 15 s, each a whole number of 5 ms polls. The partial refresh: 500 ms more. start() sets up
    // afresh (20 + 10 ms, the fast waveform's two loads of 10 ms each) and leaves the fast refresh's
    // 2 s to wait().
    EXPECT_EQ(simulated.clockAfter, (std::vector<SimulatedClock::Duration>{15030ms, 15530ms, 15580ms, 17580ms}));
    EXPECT_TRUE(real.busyAfterStart);
    EXPECT_TRUE(simulated.busyAfterStart);
}

// A busy line stuck high, on a panel that keeps a clock.
class StuckWithClock : public epd::host::PanelSide {
public:
    int digitalRead(int /*pin*/) override { return 1; }
    SimulatedClock *simulateTime() override { return &clock_; }
    const SimulatedClock &clock() const { return clock_; }

private:
    SimulatedClock clock_;
};

TEST(PanelSimulatedTime, AStuckBusyLineGivesTheTimeOutsErrorOnceItHasPassedOnTheClock) {
    StuckWithClock stuck;
    epd::host::configure({.panel = &stuck});
    std::string message;
    SimulatedClock::Duration passed{};
    const auto wallStart = std::chrono::steady_clock::now();
    {
        Panel panel({.simulatedTime = true});
        try {
            panel.show(Canvas{});
        } catch (const PanelError &error) {
            message = error.what();
        }
        passed = stuck.clock().now();
    }
    const auto wall = std::chrono::steady_clock::now() - wallStart;
    epd::host::reset();
    EXPECT_EQ(
        message,
        "the panel stayed busy for 60000 ms: check the BUSY wire (header pin 18, GPIO 24) and the panel's supply");
    // The reset pulse's 20 ms, then the default time-out on the wait after it.
    EXPECT_EQ(passed, 60020ms);
    // Two minutes of simulated waits (the destructor's reset and wait too), none of them slept.
    EXPECT_EQ(stuck.clock().now(), 120040ms);
    EXPECT_LT(wall, 60s);
}

}  // namespace

// The controller's waits and pauses on a link in simulated time: each passes the link's clock by what
// it would have taken and returns without sleeping; the bounded wait's time-out is counted on that
// clock. The clock's figures are worked out by hand from the busy line's fall and the poll.
#include "epd_controller.h"
#include "host_link.h"
#include "link_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace epd::test {
namespace {

using namespace std::chrono_literals;
using Duration = SimulatedClock::Duration;

// A panel with a clock of its own whose busy line reads high until the clock reaches fallsAt.
class TimedBusy : public epd::host::PanelSide {
public:
    explicit TimedBusy(Duration fallsAt) : fallsAt_(fallsAt) {}
    int digitalRead(int /*pin*/) override {
        ++reads_;
        return clock_.now() < fallsAt_ ? 1 : 0;
    }
    SimulatedClock *simulateTime() override { return &clock_; }
    int reads() const { return reads_; }

private:
    Duration fallsAt_;
    SimulatedClock clock_;
    int reads_ = 0;
};

struct WaitCase {
    const char *name;
    Duration fallsAt;                // when the busy line falls, on the panel's clock
    std::function<bool()> wait;      // the path; false when it gave up
    bool returned;                   // what it gives
    Duration passed;                 // what the clock shows after it
    int reads;                       // reads of the busy line
    std::vector<std::string> trace;  // the host link's trace lines other than the reads
};

void PrintTo(const WaitCase &c, std::ostream *out) { *out << c.name; }

class SimulatedWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SimulatedWaits, PassTheLinksClockInsteadOfSleeping) {
    const WaitCase &c = GetParam();
    TimedBusy panel(c.fallsAt);
    const LinkCapture capture({.panel = &panel});
    Link &link = EPD_Current_Link();
    SimulatedClock *clock = link.simulateTime();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(link.simulatedClock(), clock);

    const auto wallStart = std::chrono::steady_clock::now();
    EXPECT_EQ(c.wait(), c.returned);
    const auto wall = std::chrono::steady_clock::now() - wallStart;

    EXPECT_EQ(clock->now(), c.passed);
    EXPECT_EQ(panel.reads(), c.reads);
    // Every row passes tens of seconds: a wait that slept them would show it here.
    EXPECT_LT(wall, c.passed);
    std::vector<std::string> trace;
    for (const std::string &line : capture.lines()) {
        if (!line.starts_with("digitalRead ")) trace.push_back(line);
    }
    EXPECT_EQ(trace, c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SimulatedWaits,
    ::testing::Values(
        // Reads at 0, 7, ... ms: the first at or after 30 s is 4286 polls on, at 30.002 s.
        WaitCase{"BoundedWait", 30s, [] { return EPD_Wait_Bounded(60s, 7ms); }, true, 30002ms, 4287, {}},
        // High for 20 s of reads of 1 ms each, and the read at 20 s finds it low.
        WaitCase{"EndlessWait", 20s, [] { return EPD_Wait_Endless(), true; }, true, 20s, 20001, {}},
        // 100000 counts of 100 us; the link is told of the pause as in real time.
        WaitCase{"CountedPause", 0s, [] { return EPD_Pause_Counted(100000), true; }, true, 10s, 0, {"delay 100000"}},
        WaitCase{"AsleepPause", 0s, [] { return EPD_Pause_Asleep(45000), true; }, true, 45s, 0, {}},
        // Stuck for longer than the time-out: high at 0, 5, ... 40000 ms, given up at 40 s.
        WaitCase{"BoundedWaitTimesOut", 3600s, [] { return EPD_Wait_Bounded(40s, 5ms); }, false, 40s, 8001, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A panel that keeps no clock leaves the link in real time: the waits read and pause as ever.
TEST(SimulatedTime, APanelWithoutAClockKeepsTheLinkInRealTime) {
    epd::host::PanelSide panel;
    const LinkCapture capture({.panel = &panel});
    Link &link = EPD_Current_Link();
    EXPECT_EQ(link.simulateTime(), nullptr);
    EXPECT_EQ(link.simulatedClock(), nullptr);
}

// Simulated time ends with the host link's configuration, whose panel kept the clock.
TEST(SimulatedTime, EndsWithTheConfigurationItBeganIn) {
    TimedBusy panel(0s);
    {
        const LinkCapture capture({.panel = &panel});
        ASSERT_NE(EPD_Current_Link().simulateTime(), nullptr);
    }
    const LinkCapture capture({.panel = &panel});
    EXPECT_EQ(EPD_Current_Link().simulatedClock(), nullptr);
}

}  // namespace
}  // namespace epd::test

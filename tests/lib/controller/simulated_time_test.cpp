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
    Duration fallsAt;                        // when the busy line falls, on the panel's clock
    std::function<bool(Controller &)> wait;  // the path; false when it gave up
    bool returned;                           // what it gives
    Duration passed;                         // what the clock shows after it
    int reads;                               // reads of the busy line
    std::vector<std::string> trace;          // the host link's trace lines other than the reads
};

void PrintTo(const WaitCase &c, std::ostream *out) { *out << c.name; }

class SimulatedWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SimulatedWaits, PassTheLinksClockInsteadOfSleeping) {
    const WaitCase &c = GetParam();
    TimedBusy panel(c.fallsAt);
    LinkCapture capture({.panel = &panel});
    Link &link = capture.link();
    Controller controller(link);
    SimulatedClock *clock = link.simulateTime();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(link.simulatedClock(), clock);

    const auto wallStart = std::chrono::steady_clock::now();
    EXPECT_EQ(c.wait(controller), c.returned);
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
        WaitCase{"BoundedWait", 30s, [](Controller &c) { return c.waitBounded(60s, 7ms); }, true, 30002ms, 4287, {}},
        // High for 20 s of reads of 1 ms each, and the read at 20 s finds it low.
        WaitCase{"EndlessWait", 20s, [](Controller &c) { return c.waitEndless(), true; }, true, 20s, 20001, {}},
        // 100000 counts of 100 us; the link is told of the pause as in real time.
        WaitCase{"CountedPause",
                 0s,
                 [](Controller &c) { return c.pauseCounted(100000), true; },
                 true,
                 10s,
                 0,
                 {"delay 100000"}},
        WaitCase{"AsleepPause", 0s, [](Controller &c) { return c.pauseAsleep(45000), true; }, true, 45s, 0, {}},
        // Stuck for longer than the time-out: high at 0, 5, ... 40000 ms, given up at 40 s.
        WaitCase{
            "BoundedWaitTimesOut", 3600s, [](Controller &c) { return c.waitBounded(40s, 5ms); }, false, 40s, 8001, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A panel that keeps no clock leaves the link in real time: the waits read and pause as ever.
TEST(SimulatedTime, APanelWithoutAClockKeepsTheLinkInRealTime) {
    epd::host::PanelSide panel;
    host::HostLink link("trace", {.panel = &panel});
    EXPECT_EQ(link.simulateTime(), nullptr);
    EXPECT_EQ(link.simulatedClock(), nullptr);
}

// Simulated time ends with the host link's configuration, whose panel kept the clock: a link's
// own, and the one the trace and emulated links share.
TEST(SimulatedTime, EndsWithTheConfigurationItBeganIn) {
    TimedBusy panel(0s);
    host::HostLink own("trace", {.panel = &panel});
    ASSERT_NE(own.simulateTime(), nullptr);
    own.configure({.panel = &panel});
    EXPECT_EQ(own.simulatedClock(), nullptr);
    {
        const LinkCapture capture({.panel = &panel});
        ASSERT_NE(host::traceLink().simulateTime(), nullptr);
    }
    const LinkCapture capture({.panel = &panel});
    EXPECT_EQ(host::traceLink().simulatedClock(), nullptr);
}

}  // namespace
}  // namespace epd::test

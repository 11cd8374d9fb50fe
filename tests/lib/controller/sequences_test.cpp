// The controller's sequences under a timing policy that writes its waits and pauses into its host
// link's trace, so that each is seen in its place among the line changes and bytes. The expected
// events are written out by hand from the controller's command list.
#include "epd_controller.h"
#include "expected_events.h"
#include "host_link.h"
#include "link_capture.h"
#include "panel_2in13_bwr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace epd::test {
namespace {

using namespace std::chrono_literals;

// Where the policy writes: the same trace as the host link's.
struct Recorder {
    std::ostream *trace;
};

void recordWait(Controller & /*controller*/, const void *context) {
    *static_cast<const Recorder *>(context)->trace << "wait\n";
}

void recordPause(Controller & /*controller*/, const void *context, uint32_t count) {
    *static_cast<const Recorder *>(context)->trace << "pause " << count << '\n';
}

struct SequenceCase {
    const char *name;
    std::span<const EpdStep> steps;
    ExpectedEvents expected;
};

void PrintTo(const SequenceCase &c, std::ostream *out) { *out << c.name; }

ExpectedEvents canvasSetUp() {
    ExpectedEvents e;
    e.line("digitalWrite 0 0").line("pause 10").line("digitalWrite 0 1").line("pause 10").line("wait");
    e.command(0x12).line("wait");
    e.command(0x01, {0xF9, 0x00, 0x00});
    e.command(0x11, {0x01});
    e.command(0x3C, {0x05});
    return e.command(0x18, {0x80});
}

// The driver's expected events as the recording policy shows them: its counted pauses and its reads
// of an idle busy line are the policy's pauses and waits.
ExpectedEvents asPolicyEvents(const ExpectedEvents &driver) {
    ExpectedEvents e;
    for (const std::string &event : driver.events()) {
        if (event.starts_with("delay ")) {
            e.line("pause " + event.substr(6));
        } else if (event.starts_with("digitalRead ")) {
            e.line("wait");
        } else {
            e.line(event);
        }
    }
    return e;
}

ExpectedEvents fastLoad() {
    ExpectedEvents e;
    e.command(0x22, {0xB1}).command(0x20).line("wait");
    e.command(0x1A, {0x64, 0x00});
    return e.command(0x22, {0x91}).command(0x20).line("wait");
}

class Sequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Sequences, WaitAndPauseThroughThePolicyInTheirPlaces) {
    const SequenceCase &c = GetParam();
    std::ostringstream trace;
    host::HostLink link("trace", {.trace = &trace});
    Controller controller(link);
    const Recorder recorder{&trace};
    controller.run(c.steps, {recordWait, recordPause, &recorder});
    EXPECT_EQ(foldFrames(traceLines(trace.str())), c.expected.events());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Sequences,
    ::testing::Values(
        SequenceCase{"CanvasSetUp", models::panel2in13bwr::kCanvasSetUp, canvasSetUp()},
        SequenceCase{"FullSetUpPacesTheGateLines", models::panel2in13bwr::kFullSetUp,
                     asPolicyEvents(expectedFullSetUp())},
        SequenceCase{"CanvasFastLoad", models::panel2in13bwr::kCanvasFastLoad, fastLoad()},
        SequenceCase{"PartialBorder", models::panel2in13bwr::kPartialBorder, ExpectedEvents().command(0x3C, {0x80})},
        SequenceCase{"SleepWithoutPause", models::panel2in13bwr::kSleep, ExpectedEvents().command(0x10, {0x01})}),
    [](const ::testing::TestParamInfo<SequenceCase> &info) { return std::string(info.param.name); });

// A busy line that reads high a given number of times, then low.
class BusyFor : public epd::host::PanelSide {
public:
    explicit BusyFor(int reads) : left_(reads) {}
    int digitalRead(int /*pin*/) override {
        ++reads_;
        return left_-- > 0 ? 1 : 0;
    }
    int reads() const { return reads_; }

private:
    int left_;
    int reads_ = 0;
};

TEST(BoundedWait, ReadsUntilTheBusyLineFalls) {
    BusyFor panel(3);
    host::HostLink link("trace", {.panel = &panel});
    EXPECT_TRUE(Controller(link).waitBounded(60s, 1ms));
    EXPECT_EQ(panel.reads(), 4);
}

TEST(BoundedWait, GivesUpOnceTheTimeOutHasPassedWithTheLineHigh) {
    BusyFor panel(1000);
    host::HostLink link("trace", {.panel = &panel});
    EXPECT_FALSE(Controller(link).waitBounded(0ms, 1ms));
    EXPECT_EQ(panel.reads(), 1);
}

}  // namespace
}  // namespace epd::test

// Starting the link behind epd::Panel, with failures. The link is started once per process, so
// this runs as a program of its own, whose one test walks through the starts in order.
#include "epd2in13/panel.hpp"

#include "link_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using epd::Panel;
using epd::PanelError;

// The error of a Panel that fails to start, and the link calls it made.
struct Start {
    std::string error;
    std::vector<std::string> calls;
};

Start startWith(epd::host::LinkConfig config) {
    epd::test::LinkCapture capture(config);
    Start start;
    try {
        Panel panel;
    } catch (const PanelError &error) {
        start.error = error.what();
    }
    start.calls = capture.lines();
    return start;
}

TEST(PanelStart, AFailedStartIsAnErrorWithTheLinkMessageAndALaterOneStartsWhatIsLeft) {
    const Start noGpio = startWith({.setupResult = -1});
    EXPECT_EQ(noGpio.error, "cannot start the trace link: the host link was configured to fail wiringPiSetup");
    EXPECT_EQ(noGpio.calls, std::vector<std::string>{"wiringPiSetup -> -1"});

    const Start noSpi = startWith({.spiSetupResult = -1});
    EXPECT_EQ(noSpi.error, "cannot start the trace link: the host link was configured to fail wiringPiSPISetup");
    EXPECT_EQ(noSpi.calls,
              (std::vector<std::string>{"wiringPiSetup -> 0", "pinMode 10 1", "pinMode 0 1", "pinMode 6 1",
                                        "pinMode 5 0", "pullUpDnControl 5 1", "wiringPiSPISetup 0 8000000 -> -1"}));

    // The lines are up: only the SPI channel is left, and once it is, nothing is started again. Each
    // Panel that started leaves the lines idle as it goes.
    const std::vector<std::string> idle{"digitalWrite 10 1", "digitalWrite 0 1", "digitalWrite 6 0"};
    const Start spiAtLast = startWith({});
    EXPECT_EQ(spiAtLast.error, "");
    std::vector<std::string> expected{"wiringPiSPISetup 0 8000000 -> 0"};
    expected.insert(expected.end(), idle.begin(), idle.end());
    EXPECT_EQ(spiAtLast.calls, expected);
    const Start again = startWith({.setupResult = -1, .spiSetupResult = -1});
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(again.calls, idle);
}

}  // namespace

// The show as a whole: its output lines, its exit status, and the stages that open and close it.
#include "2in13_epd.h"
#include "demo.h"
#include "expected_events.h"
#include "link_capture.h"
#include "pictures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using epd::test::ExpectedEvents;
using epd::test::LinkCapture;

// The first seven events of a show whose link starts well. Two of them carry a call's result after
// "->", so a failed start alters the text of such an entry but not the number of entries; the last
// test relies on that when it skips kLinkBringUp.size() events.
const std::vector<std::string> kLinkBringUp = {
    "wiringPiSetup -> 0",
    "pinMode 10 1",
    "pinMode 0 1",
    "pinMode 6 1",
    "pinMode 5 0",
    "pullUpDnControl 5 1",
    "wiringPiSPISetup 0 8000000 -> 0",
};

// Every whole-picture transfer below is 2 x 4000 data bytes; the tests write them out as runs.
ExpectedEvents whiteScreen() {
    return ExpectedEvents().command(0x24).dataRun(0xFF, 4000).command(0x26).dataRun(0x00, 4000).trigger(0xF7);
}

// Builds the expected events for one stored picture: black plane under 0x24, red plane under 0x26,
// then the refresh with the given code. The bytes vary, so each is added singly where whiteScreen
// can use runs. The caller picks the code, as the fast stage ends in 0xC7 and the full stage in
// 0xF7.
ExpectedEvents storedPicture(const uint8_t *black, const uint8_t *red, uint8_t trigger) {
    ExpectedEvents e;
    e.command(0x24);
    for (const uint8_t byte : epd::test::realignedPlane(black, 0x00)) e.data(byte);
    e.command(0x26);
    for (const uint8_t byte : epd::test::realignedPlane(red, 0xFF)) e.data(byte);
    return e.trigger(trigger);
}

// The pause of 100 belongs to the deep sleep command; the argument is the stage's own wait after
// it, 2000 in the stages checked here.
ExpectedEvents sleepAndPause(uint32_t pause) { return ExpectedEvents().command(0x10, {0x01}).pause(100).pause(pause); }

struct ShowRun {
    std::string output;
    int status;
    std::vector<std::string> events;
};

ShowRun runShow(epd::host::LinkConfig config = {}) {
    LinkCapture capture(config);
    testing::internal::CaptureStdout();
    const int status = Demo_Run();
    // Braced initialisers run left to right, so the stdout capture ends before the events are
    // copied out, and both happen while the LinkCapture still exists.
    return {testing::internal::GetCapturedStdout(), status, capture.events()};
}

bool startsWith(const std::vector<std::string> &events, std::size_t at, const std::vector<std::string> &part) {
    // The size test comes first because std::equal takes no end for the second range and would
    // read past a short record.
    return events.size() >= at + part.size() && std::equal(part.begin(), part.end(), events.begin() + at);
}

TEST(Show, OpensWithTheLinkThenTheFastAndFullStages) {
    const ShowRun run = runShow();
    ASSERT_TRUE(startsWith(run.events, 0, kLinkBringUp));

    const ExpectedEvents opening = ExpectedEvents()
                                       .append(epd::test::expectedFastSetUp())
                                       .append(whiteScreen())
                                       .append(storedPicture(gImage_0, gImage_1, 0xC7))
                                       .append(sleepAndPause(2000))
                                       .append(epd::test::expectedFullSetUp())
                                       .append(storedPicture(gImage_2, gImage_3, 0xF7))
                                       .append(sleepAndPause(2000));
    EXPECT_TRUE(startsWith(run.events, kLinkBringUp.size(), opening.events()));
}

TEST(Show, ClosesWithAWhiteScreenAndDeepSleep) {
    const ShowRun run = runShow();
    const std::vector<std::string> closing = ExpectedEvents()
                                                 .append(epd::test::expectedFullSetUp())
                                                 .append(whiteScreen())
                                                 .append(sleepAndPause(2000))
                                                 .events();
    // Must stop the test on a short record: the sizes are unsigned, so the subtraction below would
    // wrap round to a huge index.
    ASSERT_GE(run.events.size(), closing.size());
    EXPECT_TRUE(startsWith(run.events, run.events.size() - closing.size(), closing));
}

TEST(Show, EveryByteOfTheShowIsFramedByChipSelect) {
    const ShowRun run = runShow();
    // A byte sent inside its frame is recorded in a merged form, so a raw transfer or a lone
    // lowering of pin 10 left in the list marks a broken frame.
    for (const std::string &event : run.events) {
        ASSERT_FALSE(event.starts_with("wiringPiSPIDataRW")) << "a byte outside its chip-select frame";
        ASSERT_NE(event, "digitalWrite 10 0") << "chip select lowered outside a byte frame";
    }
}

TEST(Show, PrintsItsProgressLinesAndSucceeds) {
    const ShowRun run = runShow();
    EXPECT_EQ(run.output,
              "2.13inch epaper demo\r\nInit gpio for wiringpi\r\nNewImage:BlackImage and RedImage\r\nend\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Show, AFailedLinkStartRunsTheWholeShowButFails) {
    const ShowRun good = runShow();
    struct Case {
        epd::host::LinkConfig config;
        const char *failure;
    };
    // Each case fails one of the two set-up calls and leaves the other at its default, so each
    // failure line is seen alone.
    const Case cases[] = {
        {{.setupResult = -1}, "wiringPi lib init failed! \r\n"},
        {{.spiSetupResult = -1}, "wiringPi SPI init failed! \r\n"},
    };
    for (const Case &c : cases) {
        const ShowRun failed = runShow(c.config);
        EXPECT_EQ(failed.output, std::string("2.13inch epaper demo\r\nInit gpio for wiringpi\r\n") + c.failure +
                                     "NewImage:BlackImage and RedImage\r\nend\n");
        EXPECT_EQ(failed.status, 1);
        // The same panel traffic as a good run, apart from the recorded set-up results.
        ASSERT_EQ(failed.events.size(), good.events.size());
        // Starts at event 7 in both records; the equal sizes asserted above keep the second range
        // in bounds.
        EXPECT_TRUE(std::equal(failed.events.begin() + kLinkBringUp.size(), failed.events.end(),
                               good.events.begin() + kLinkBringUp.size()));
    }
}

}  // namespace

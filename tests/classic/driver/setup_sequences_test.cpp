// The link bring-up, the three set-ups, the triggers and deep sleep, event by event as they reach the wire.
#include "2in13_epd.h"
#include "expected_events.h"
#include "link_capture.h"

#include <gtest/gtest.h>

namespace {

using epd::test::ExpectedEvents;
using epd::test::LinkCapture;

TEST(LinkBringUp, ConfiguresTheFourLinesAndSpiInOrderWithoutDrivingAnyLevel) {
    LinkCapture capture;
    // Capturing has to start before the call, and fetching the text ends it, so the checks that
    // follow print normally.
    testing::internal::CaptureStdout();
    EPD_GPIO_Init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Init gpio for wiringpi\r\n");
    // In wiringPi's numbering mode 1 is output and 0 is input, and pull setting 1 is pull-down, so
    // the busy line rests low. The list is compared whole, so a digitalWrite anywhere would fail
    // the test.
    const std::vector<std::string> expected = {
        "wiringPiSetup -> 0",
        "pinMode 10 1",
        "pinMode 0 1",
        "pinMode 6 1",
        "pinMode 5 0",
        "pullUpDnControl 5 1",
        "wiringPiSPISetup 0 8000000 -> 0",
    };
    EXPECT_EQ(capture.lines(), expected);
    EXPECT_FALSE(EPD_Link_Failed);
}

TEST(LinkBringUp, ReportsEachFailedStartButConfiguresEverythingRegardless) {
    struct Case {
        int setupResult, spiSetupResult;
        const char *output;
    };
    const Case cases[] = {
        {-1, 0, "Init gpio for wiringpi\r\nwiringPi lib init failed! \r\n"},
        {0, -1, "Init gpio for wiringpi\r\nwiringPi SPI init failed! \r\n"},
        {-1, -1, "Init gpio for wiringpi\r\nwiringPi lib init failed! \r\nwiringPi SPI init failed! \r\n"},
    };
    for (const Case &c : cases) {
        // The flag is a global shared by the tests. Clearing it before each case means that a true
        // value afterwards comes from this case alone.
        EPD_Link_Failed = false;
        LinkCapture capture({.setupResult = c.setupResult, .spiSetupResult = c.spiSetupResult});
        testing::internal::CaptureStdout();
        EPD_GPIO_Init();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_TRUE(EPD_Link_Failed);
        // Seven calls, as many as in a successful start: a failure does not cut the sequence
        // short.
        EXPECT_EQ(capture.lines().size(), 7u);
    }
    // Put back so that a later test expecting a working link does not see the failure left by the
    // last case.
    EPD_Link_Failed = false;
}

TEST(ByteFraming, EachByteIsItsOwnChipSelectFrameWithTheDataCommandLevel) {
    LinkCapture capture;
    Epaper_Write_Command(0x12);
    Epaper_Write_Data(0xA5);
    const std::vector<std::string> expected = {
        "digitalWrite 10 1",           "digitalWrite 10 0", "digitalWrite 6 0",  "wiringPiSPIDataRW 0 12 -> 1",
        "digitalWrite 10 1",           "digitalWrite 10 1", "digitalWrite 10 0", "digitalWrite 6 1",
        "wiringPiSPIDataRW 0 a5 -> 1", "digitalWrite 10 1",
    };
    EXPECT_EQ(capture.lines(), expected);
}

// Busy for a given number of reads, then idle.
class BusyPanel : public epd::host::PanelSide {
public:
    explicit BusyPanel(int busyReads) : busyReads_(busyReads) {}
    // The short-circuit means only reads of the busy pin use up the count. Starting from 3, the
    // reads give 1, 1, 1 and then 0 from there on.
    int digitalRead(int pin) override { return pin == EPD_BUSY_PIN && busyReads_-- > 0 ? 1 : 0; }

private:
    int busyReads_;
};

TEST(BusyWait, ReadsTheBusyLineUntilItFallsAndNoLonger) {
    // Declared before the capture, which receives its address, so it is destroyed after it.
    BusyPanel panel(3);
    LinkCapture capture({.panel = &panel});
    Epaper_READBUSY();
    const std::vector<std::string> expected = {"digitalRead 5 -> 1", "digitalRead 5 -> 1", "digitalRead 5 -> 1",
                                               "digitalRead 5 -> 0"};
    EXPECT_EQ(capture.lines(), expected);
}

TEST(Pause, CountZeroReturnsAtOnceAndEveryCountIsRecorded) {
    LinkCapture capture;
    delay(0);
    delay(1);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"delay 0", "delay 1"}));
}

// Compares events rather than commands, because events also keep pin writes, pauses and busy reads
// in their place between the bytes.
TEST(SetUps, FullSetUpStepByStep) {
    LinkCapture capture;
    EPD_HW_Init();
    EXPECT_EQ(capture.events(), epd::test::expectedFullSetUp().events());
}

TEST(SetUps, FastSetUpStepByStep) {
    LinkCapture capture;
    EPD_HW_Init_Fast();
    EXPECT_EQ(capture.events(), epd::test::expectedFastSetUp().events());
}

TEST(SetUps, DrawingSetUpStepByStep) {
    LinkCapture capture;
    EPD_HW_Init_GUI();
    EXPECT_EQ(capture.events(), epd::test::expectedDrawingSetUp().events());
}

// Checks the recording directly, so it does not depend on the expected sequence used by the
// step-by-step test.
TEST(SetUps, FastSetUpSendsNoBorderAndNoUpdateControl) {
    LinkCapture capture;
    EPD_HW_Init_Fast();
    for (const auto &command : capture.commands()) {
        EXPECT_NE(command.code, 0x3C);
        EXPECT_NE(command.code, 0x21);
    }
}

TEST(Triggers, EachSendsItsSequenceCodeThenActivatesAndWaits) {
    struct Case {
        void (*trigger)();
        uint8_t code;
    };
    const Case cases[] = {
        {EPD_Update, 0xF7}, {EPD_Update_Fast, 0xC7}, {EPD_Update_BaseMap, 0xF4}, {EPD_Part_Update, 0xFF}};
    for (const Case &c : cases) {
        // A new capture for each case, so the events of one trigger do not run into the next.
        LinkCapture capture;
        c.trigger();
        EXPECT_EQ(capture.events(), ExpectedEvents().trigger(c.code).events()) << "code " << int(c.code);
    }
}

TEST(DeepSleep, SendsTwoBytesAndPausesWithoutReadingBusy) {
    LinkCapture capture;
    EPD_DeepSleep();
    // The whole list is compared, so a busy read after the pause, or a missing pause, would fail.
    EXPECT_EQ(capture.events(), ExpectedEvents().command(0x10, {0x01}).pause(100).events());
}

}  // namespace

// Every protocol fault the emulated panel reports, each provoked by a small hand-made byte
// sequence; bytes are numbered from 1 in the order they are clocked.
#include "emulated_panel.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace epd::test {
namespace {

using emulated::EmulatedPanel;
using emulated::EmulatedPanelOptions;
using emulated::FaultKind;

// Each entry of the table below sends a few bytes through a Wire into a fresh EmulatedPanel and
// names the kind, byte and number of faults the panel must report. The parameterised test runs an
// entry, calls finish() so that a command still open is judged too, and then compares. Byte
// numbers count data bytes as well as commands, starting at the entry's first byte because nothing
// is sent before it. The plain tests after it cover the bound on busy reads, the cap on described
// faults and the decoded log.
struct FaultCase {
    const char *name;
    std::function<void(Wire &)> send;
    FaultKind kind;
    std::size_t byte;   // where the first fault is found
    std::size_t count;  // all faults of the sequence
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by name and
// not as a dump of the struct's bytes.
void PrintTo(const FaultCase &c, std::ostream *out) { *out << c.name; }

const std::vector<FaultCase> kFaultCases = {
    {"ByteWhileBusy",
     [](Wire &w) {
         // 0x12 raises busy and nothing waits for it, so 0x4E (byte 2) and its data byte (byte 3)
         // are one fault each.
         w.command(0x12);
         w.command(0x4E, {0x00});
     },
     FaultKind::ByteWhileBusy, 2, 2},
    {"TrafficDuringSleep",
     [](Wire &w) {
         // Going to sleep takes bytes 1 and 2. Both later bytes are faults, since sleep ignores
         // data as well as commands.
         w.command(0x10, {0x01});
         w.command(0x4E, {0x00});
     },
     FaultKind::TrafficDuringSleep, 3, 2},
    {"ChipSelectHigh", [](Wire &w) { w.unclocked(0x12); }, FaultKind::ChipSelectHigh, 1, 1},
    {"ByteDuringReset",
     [](Wire &w) {
         // The reset pin is held low and not released, so the byte arrives in the middle of the
         // pulse.
         w.panel().digitalWrite(emulated::kResetPin, 0);
         w.command(0x12);
     },
     FaultKind::ByteDuringReset, 1, 1},
    {"UnknownCommand",
     [](Wire &w) {
         // The two data bytes after the unknown code add no faults of their own, hence a count of
         // 1.
         w.command(0x99, {0x01, 0x02});
     },
     FaultKind::UnknownCommand, 1, 1},
    {"TooFewDataBytes",
     [](Wire &w) {
         // 0x44 takes two bytes. The shortage shows only when 0x4E arrives as byte 3, yet the
         // fault is placed on the command that lacks data, byte 1.
         w.command(0x44, {0x0F});
         w.command(0x4E, {0x00});
     },
     FaultKind::WrongDataCount, 1, 1},
    {"TooManyDataBytes",
     [](Wire &w) {
         w.command(0x4E, {0x00, 0x01});
         w.command(0x4F, {0x00, 0x00});
     },
     FaultKind::WrongDataCount, 1, 1},
    {"DataMissingAtTheEnd",
     [](Wire &w) {
         // No command follows to close 0x45, so its two missing bytes are noticed by
         // panel.finish(), and the fault still points at 0x45, which is byte 3.
         w.command(0x4E, {0x00});
         w.command(0x45, {0x00, 0x00});
     },
     FaultKind::WrongDataCount, 3, 1},
    {"DataForACommandWithoutData",
     [](Wire &w) {
         w.command(0x22, {0xF7});
         w.command(0x20);
         // Without this wait the data byte would arrive while the refresh is busy and be reported
         // as ByteWhileBusy instead.
         w.waitBusy();
         w.data(std::vector<uint8_t>{0x00});
         w.command(0x4E, {0x00});
     },
     FaultKind::WrongDataCount, 3, 1},
    {"DataBeforeAnyCommand", [](Wire &w) { w.data(std::vector<uint8_t>{0x00}); }, FaultKind::DataBeforeCommand, 1, 1},
    {"DataAfterResetPulseBeforeACommand",
     [](Wire &w) {
         w.command(0x4E, {0x00});
         // The pulse makes the panel forget the last command, so the data byte belongs to none.
         // Pulses are not bytes, which leaves it numbered 3.
         w.resetPulse();
         w.data(std::vector<uint8_t>{0x01});
     },
     FaultKind::DataBeforeCommand, 3, 1},
    {"WriteBelowTheLastLine",
     [](Wire &w) {
         w.command(0x4F, {0x28, 0x01});
         w.command(0x24, {0xFF});
     },
     FaultKind::WriteOutsideMemory, 5, 1},
    {"WritePastTheLastXByte",
     [](Wire &w) {
         // A line has X bytes 0 to 15, so 16 is the first one past it. The counter steps on to 17,
         // and each dropped byte counts, giving 2.
         w.command(0x4E, {0x10});
         w.command(0x24, {0xFF, 0xFF});
     },
     FaultKind::WriteOutsideMemory, 4, 2},
    {"RefreshWithUnknownSequence",
     [](Wire &w) {
         // Selecting an unknown sequence passes without a fault; it is 0x20, byte 3, that reports
         // it.
         w.command(0x22, {0x42});
         w.command(0x20);
         w.waitBusy();
     },
     FaultKind::UnknownSequence, 3, 1},
    {"RefreshWithNoSequenceSelected",
     [](Wire &w) {
         // The software reset clocks a single byte and has released busy by the time it returns,
         // so 0x20 is byte 2.
         w.softwareReset();
         w.command(0x20);
         w.waitBusy();
     },
     FaultKind::UnknownSequence, 2, 1},
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, AreCountedAndTheFirstIsDescribedAtItsByte) {
    EmulatedPanel panel;
    Wire wire(panel);
    GetParam().send(wire);
    panel.finish();
    EXPECT_EQ(panel.faultCount(), GetParam().count);
    ASSERT_FALSE(panel.faults().empty());
    EXPECT_EQ(panel.faults().front().kind, GetParam().kind) << panel.faults().front().text;
    EXPECT_EQ(panel.faults().front().byte, GetParam().byte) << panel.faults().front().text;
}

INSTANTIATE_TEST_SUITE_P(EachFault, Faults, ::testing::ValuesIn(kFaultCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Faults, ABusyLineNeverReleasedStopsTheRunAtTheBound) {
    // Busy would last 10 reads but the run may make only 5, so the limit is reached first and
    // waitBusy() ends in an exception.
    EmulatedPanel panel(EmulatedPanelOptions{.busyReads = 10, .busyReadLimit = 5});
    Wire wire(panel);
    wire.command(0x12);
    EXPECT_THROW(wire.waitBusy(), emulated::RunStopped);
    ASSERT_EQ(panel.faultCount(), 1u);
    EXPECT_EQ(panel.faults().front().kind, FaultKind::BusyNeverReleased);
    EXPECT_EQ(panel.faults().front().text, "busy line never released: still 1 after 5 reads");
}

TEST(Faults, OnlyTheFirstOnesAreDescribed) {
    EmulatedPanel panel;
    Wire wire(panel);
    for (int i = 0; i < 20; ++i) wire.unclocked(0x00);
    EXPECT_EQ(panel.faultCount(), 20u);
    EXPECT_EQ(panel.faults().size(), EmulatedPanel::kDescribedFaults);
    // Each byte sent here is one fault, so the n-th fault sits at byte n, and the last one
    // described has the number kDescribedFaults.
    EXPECT_EQ(panel.faults().back().byte, EmulatedPanel::kDescribedFaults);
}

TEST(Log, DecodesOneCommandALineWithItsMeaningAndTheFaults) {
    std::ostringstream log;
    EmulatedPanel panel(EmulatedPanelOptions{.busyReads = 1, .log = &log});
    Wire wire(panel);
    wire.resetPulse();
    wire.softwareReset();
    wire.command(0x01, {0xF9, 0x00, 0x00});
    wire.command(0x11, {0x02});
    wire.command(0x44, {0x0F, 0x00});
    wire.command(0x45, {0x00, 0x00, 0xF9, 0x00});
    wire.command(0x4E, {0x0F});
    wire.command(0x4F, {0x00, 0x00});
    wire.command(0x3C, {0x05});
    wire.command(0x21, {0x00, 0x80});
    wire.command(0x18, {0x80});
    wire.command(0x1A, {0x64, 0x00});
    wire.command(0x24, {0xFF, 0xFF});
    wire.command(0x26, {0x00});
    wire.refresh(0xF7);
    wire.command(0x22, {0xB1});
    wire.command(0x20);
    // This is byte 42, sent while 0x20 is still busy. The panel ignores it, so its missing data
    // byte adds no second fault and the log has no 0x4E line for it.
    wire.command(0x4E);
    wire.waitBusy();
    wire.command(0x10, {0x01});
    wire.command(0x12);
    panel.finish();
    EXPECT_EQ(log.str(), "reset pulse\n"
                         "0x12 software reset\n"
                         "0x01 gate lines: last 249, 0x00\n"
                         "0x11 stepping 0x02: X down, Y up\n"
                         "0x44 X window 15..0\n"
                         "0x45 Y window 0..249 (0x00 0x00 0xF9 0x00)\n"
                         "0x4E X address 15\n"
                         "0x4F Y address 0 (0x00 0x00)\n"
                         "0x3C border 0x05\n"
                         "0x21 update control 0x00 0x80\n"
                         "0x18 sensor 0x80\n"
                         "0x1A temperature 0x64 0x00\n"
                         "0x24 black memory: 2 bytes\n"
                         "0x26 red memory: 1 byte\n"
                         "0x22 sequence 0xF7: full\n"
                         "0x20 refresh: full\n"
                         "0x22 sequence 0xB1: load settings\n"
                         "0x20 load settings 0xB1, nothing shown\n"
                         "fault at byte 42: byte 0x4E while busy\n"
                         "0x10 deep sleep 0x01\n"
                         "fault at byte 45: byte 0x12 during deep sleep\n"
                         "faults: 2\n");
}

}  // namespace
}  // namespace epd::test

// The linux link provider against a stand-in kernel that plays the hardware: which lines it asks for
// and how, that the whole show reaches the panel exactly as over the host link in both chip-select
// modes and unbatched, that queued bytes go out before anything can observe them, and what it says
// and does when the machine is not ready or fails mid-run.
#include "2in13_epd.h"
#include "demo.h"
#include "epd_classic_link.h"
#include "stand_in_kernel.h"

#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using epd::test::headerLineNames;
using epd::test::pi4Chip;
using epd::test::StandInKernel;
using epd::test::WireLog;
using Call = StandInKernel::Call;

// Tests compare these flag words for equality, so a flag too many fails as surely as one missing.
constexpr uint64_t kOutput = GPIO_V2_LINE_FLAG_OUTPUT;
constexpr uint64_t kBusyInput = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
constexpr uint64_t kEdges = GPIO_V2_LINE_FLAG_EDGE_FALLING;

// How each byte gets its chip-select frame.
enum class Framing { Spi, Gpio, SpiUnbatched };

// Sets the variable for its lifetime, and removes it again.
class Environment {
public:
    // With set false the constructor leaves the environment as it is, but the destructor still
    // removes the variable. Tests declare this object before the kernel, so the variable outlasts
    // the kernel.
    Environment(const char *name, bool set) : name_(name) {
        if (set) setenv(name, "1", 1);
    }
    ~Environment() { unsetenv(name_); }
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

private:
    // The pointer is kept, not the text, so the name must outlive the object.
    const char *name_;
};

// Every table of cases below names its rows; the names make the tests' names.
template <typename Case>
requires std::same_as<decltype(Case::name), const char *>
void PrintTo(const Case &row, std::ostream *out) { *out << row.name; }

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique
// within its table.
constexpr auto caseName = [](const auto &info) { return std::string(info.param.name); };

void arrange(StandInKernel &kernel, Framing framing) {
    // Only GPIO chip select needs a different machine. The unbatched framing is chosen through the
    // environment variable, which the test sets itself. Call this before the link is set up, since
    // the set-up decides who drives chip select.
    if (framing == Framing::Gpio) kernel.freeChipSelect();
}

struct ShowRun {
    int status;
    std::string output;
    std::string errors;
};

// Runs the complete demo with both output streams captured. The captures end before the function
// returns, so messages from later checks reach the terminal and the next test can start a capture
// of its own.
ShowRun runShow() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = Demo_Run();
    std::string errors = testing::internal::GetCapturedStderr();
    return {status, testing::internal::GetCapturedStdout(), std::move(errors)};
}

// ---- Which lines, and how --------------------------------------------------------------------

struct Granted {
    std::string chip;
    std::string name;
    // Holds every configuration the request has had, so a line requested first and configured in a
    // second step would show two entries and fail the comparison.
    std::vector<uint64_t> configs;
    std::vector<int> levels;
    bool operator==(const Granted &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Granted &line) {
    out << line.name << " at " << line.chip << ", configs";
    // Flags are bit sets and read best in hexadecimal; the stream is set back to decimal so that
    // the levels after them print normally.
    for (const uint64_t flags : line.configs) out << " 0x" << std::hex << flags << std::dec;
    out << ", levels";
    for (const int level : line.levels) out << ' ' << level;
    return out;
}

// Keeps the order of the requests and leaves out released ones, so after a repeated set-up only
// the lines of the latest one remain.
std::vector<Granted> heldLines(const StandInKernel &kernel) {
    std::vector<Granted> lines;
    for (const StandInKernel::Request &request : kernel.requests()) {
        if (!request.released) lines.push_back({request.chip, request.name, request.configs, request.levels});
    }
    return lines;
}

// Each output in one step at its idle level; the busy line pulled down with falling-edge detection.
std::vector<Granted> lines(const std::string &chip, const char *chipSelect) {
    // The order is that of the offsets, 8, 17, 24 and 25, because the comparison with the held
    // lines depends on it. A null chipSelect means the SPI driver drives that wire, and three
    // lines are expected in place of four.
    std::vector<Granted> granted;
    if (chipSelect != nullptr) granted.push_back({chip, chipSelect, {kOutput}, {1}});
    granted.push_back({chip, "GPIO17", {kOutput}, {1}});
    granted.push_back({chip, "GPIO24", {kBusyInput | kEdges}, {0}});
    granted.push_back({chip, "GPIO25", {kOutput}, {0}});
    return granted;
}

std::vector<std::string> debianPi4Names() {
    std::vector<std::string> names = headerLineNames();
    // The offsets stay as they are and only the names differ, so chip select has to be found at
    // offset 8 under its SPI name.
    names[7] = "SPI_CE1_N";
    names[8] = "SPI_CE0_N";
    return names;
}

struct NamingCase {
    const char *name;
    std::vector<StandInKernel::Chip> chips;
    std::vector<Granted> expected;  // in the order the chips and their offsets are scanned
};

// In the Pi 5 case gpiochip10 also carries all four names, yet gpiochip4 must win. Sorted as text,
// "gpiochip10" would come before "gpiochip4", so the row fails if chips are taken in text order.
const NamingCase kNamingCases[] = {
    {"RaspberryPiOsOnAPi4LeavesChipSelectToSpi",
     {pi4Chip(), {"gpiochip1", {"BT_ON", "WL_ON"}, {}, {}, 0}},
     lines("/dev/gpiochip0", nullptr)},
    {"WithTheOverlayItDrivesChipSelectItself",
     {{"gpiochip0", headerLineNames(), {}, {}, 0}},
     lines("/dev/gpiochip0", "GPIO8")},
    // The Pi 5's header sits on the RP1 chip, listed here before the SoC's own chips and after them by number.
    {"Pi5WithTheHeaderOnTheFifthChip",
     {{"gpiochip4", headerLineNames({"PCIE_RP1_WAKE"}), {{8, "spi0 CS0"}}, {}, 0},
      {"gpiochip0", {"-", "2712_BOOT_CS_N"}, {}, {}, 0},
      {"gpiochip10", {"GPIO8", "GPIO17", "GPIO25", "GPIO24"}, {}, {}, 0}},
     lines("/dev/gpiochip4", nullptr)},
    {"ChipSelectMuxedToTheSpiBlock",
     {{"gpiochip0", headerLineNames(), {{8, ""}}, {}, 0}},
     lines("/dev/gpiochip0", nullptr)},
    {"DebianNamesChipSelectAfterItsSpiRole",
     {{"gpiochip0", debianPi4Names(), {}, {}, 0}},
     lines("/dev/gpiochip0", "SPI_CE0_N")},
};

class LinesByName : public testing::TestWithParam<NamingCase> {};

// Sets up the link on each machine of the table and compares the held lines with the expected ones
// in full: chip, name, configurations and levels. The captures are read before the checks, so a
// note on standard error fails the test too.
TEST_P(LinesByName, RequestsEachLineInItsRoleInOneStepAndOpensSpi) {
    StandInKernel kernel;
    kernel.chips = GetParam().chips;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EPD_GPIO_Init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Init gpio for wiringpi\r\n");
    EXPECT_FALSE(EPD_Link_Failed);

    EXPECT_EQ(heldLines(kernel), GetParam().expected);
    for (const StandInKernel::Request &request : kernel.requests()) EXPECT_EQ(request.consumer, "epd2in13");
    EXPECT_TRUE(kernel.spiOpen());
    // Requests and SPI stay open, the chips and the module parameter are closed again.
    EXPECT_EQ(kernel.openDescriptors(), GetParam().expected.size() + 1);
    // Setting up moves no wire.
    EXPECT_EQ(kernel.wire().events(), std::vector<std::string>{});
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, LinesByName, testing::ValuesIn(kNamingCases), caseName);

TEST(LinuxLink, SettingUpAgainReleasesTheFormerLinesAndDeviceFirst) {
    StandInKernel kernel;
    testing::internal::CaptureStdout();
    EPD_GPIO_Init();
    EPD_GPIO_Init();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(EPD_Link_Failed);
    // Each set-up requests three lines, because the default machine leaves chip select to the SPI
    // driver, so two make 6. The first three must be released by now, which leaves three lines and
    // the SPI device, 4 descriptors, open.
    EXPECT_EQ(kernel.requests().size(), 6u);
    EXPECT_EQ(heldLines(kernel), lines("/dev/gpiochip0", nullptr));
    EXPECT_EQ(kernel.openDescriptors(), 4u);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

TEST(LinuxLink, WritesThatKeepALevelAndRepeatedSetUpsMakeNoCall) {
    for (const Framing framing : {Framing::Spi, Framing::Gpio}) {
        StandInKernel kernel;
        arrange(kernel, framing);
        testing::internal::CaptureStdout();
        EPD_GPIO_Init();
        testing::internal::GetCapturedStdout();
        // Counted after the set-up, so any kernel call from here on shows up as a difference. The
        // writes that follow repeat the idle levels: chip select and reset high, data/command low.
        const long before = kernel.calls();
        digitalWrite(EPD_CS_PIN, HIGH);
        digitalWrite(EPD_RST_PIN, HIGH);
        digitalWrite(EPD_DC_PIN, LOW);
        pinMode(EPD_DC_PIN, OUTPUT);
        pinMode(EPD_BUSY_PIN, INPUT);
        pullUpDnControl(EPD_BUSY_PIN, PUD_DOWN);
        EXPECT_EQ(kernel.calls(), before);
        // Spidev frames the bytes: the chip-select writes are free as well.
        digitalWrite(EPD_CS_PIN, LOW);
        // Lowering chip select is a real change of level. It costs one call when the program
        // drives GPIO 8 and none when the SPI driver does.
        EXPECT_EQ(kernel.calls(), before + (framing == Framing::Gpio ? 1 : 0));
    }
}

// ---- The whole show on the wire --------------------------------------------------------------

// The panel's wires in the host link's trace, read through the same wire model as the stand-in's.
std::vector<std::string> hostWire() {
    // The simulator runs once per process and its events are kept for later cases. A failure in
    // here is therefore reported by whichever test asks first.
    static const std::vector<std::string> events = [] {
        // One file per process: the default and the sanitizer build may run this test at the same time.
        const std::filesystem::path trace =
            std::filesystem::path(testing::TempDir()) / ("linux_link_host." + std::to_string(getpid()) + ".trace");
        const std::string command =
            std::string(EPD_SIM_PATH) + " --busy-reads 1 --trace " + trace.string() + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // Translates pin numbers into the wire names of WireLog; a write to any other pin makes
        // at() throw, so it cannot go unnoticed.
        const std::map<int, std::string> wires = {{EPD_CS_PIN, "CS"}, {EPD_DC_PIN, "DC"}, {EPD_RST_PIN, "RST"}};
        WireLog wire;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string call;
            words >> call;
            // Levels are applied in trace order, since WireLog labels a byte by the chip-select
            // and data/command levels in force when it arrives. Trace lines of other calls, such
            // as pinMode, are skipped.
            if (call == "digitalWrite") {
                int pin = 0;
                int level = 0;
                words >> pin >> level;
                wire.level(wires.at(pin), level);
            } else if (call == "digitalRead") {
                std::string arrow;
                int pin = 0;
                int level = 0;
                // A read is traced as "digitalRead 24 -> 0", so the arrow is consumed between the
                // pin and the level.
                words >> pin >> arrow >> level;
                wire.busyRead(level);
            } else if (call == "wiringPiSPIDataRW") {
                int channel = 0;
                words >> channel;
                // Bytes are hexadecimal and run up to the arrow; the count after it is left
                // unread, or it would be taken for another byte.
                for (std::string byte; words >> byte && byte != "->";)
                    wire.byte(static_cast<uint8_t>(std::stoi(byte, nullptr, 16)));
            }
        }
        std::filesystem::remove(trace);
        return wire.events();
    }();
    return events;
}

void expectSameEvents(const std::vector<std::string> &actual, const std::vector<std::string> &expected) {
    EXPECT_EQ(actual.size(), expected.size());
    // The form with both ends stops at the end of the shorter list, so lists of unequal length are
    // safe to compare. Just the first difference is printed, because the lists hold tens of
    // thousands of events and one slip usually shifts the rest.
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (mismatch.first != actual.end() || mismatch.second != expected.end()) {
        ADD_FAILURE() << "first difference at wire event " << (mismatch.first - actual.begin()) << ": linux link "
                      << (mismatch.first != actual.end() ? *mismatch.first : "(end)") << ", host link "
                      << (mismatch.second != expected.end() ? *mismatch.second : "(end)");
    }
}

struct ShowCase {
    const char *name;
    Framing framing;
    std::optional<std::string> spidevBufsiz;
    int edgeError;
    std::size_t longestMessage;  // transfers in the largest SPI message
    const char *note;            // the one line on standard error, if any
};

// The size field has 14 bits and a transfer structure takes 32 bytes, so 511 of them (16352 bytes)
// fit and 512 (16384) do not. Where each byte needs its own message, because of GPIO chip select
// or the unbatched setting, the largest message holds 1.
const ShowCase kShowCases[] = {
    // A plane of 4000 data bytes fills the largest message the ioctl's size field can describe.
    {"SpiChipSelect", Framing::Spi, std::nullopt, 0, 511, nullptr},
    {"SpiChipSelectWithASmallSpidevBuffer", Framing::Spi, "100\n", 0, 100, nullptr},
    {"GpioChipSelect", Framing::Gpio, std::nullopt, 0, 1, nullptr},
    {"Unbatched", Framing::SpiUnbatched, std::nullopt, 0, 1, nullptr},
    {"BusyLineWithoutEdges", Framing::Spi, std::nullopt, EINVAL, 511,
     "GPIO line GPIO24 (/dev/gpiochip0 line 24) cannot report edges: Invalid argument."},
};

class WholeShow : public testing::TestWithParam<ShowCase> {};

// Runs the demo through the linux link and requires the same wire events as the host link gave,
// whatever the framing, buffer size or edge support.
TEST_P(WholeShow, ReachesThePanelAsOverTheHostLink) {
    const ShowCase &show = GetParam();
    const std::vector<std::string> expected = hostWire();
    // Stops here if the simulator produced little or nothing, so that a short reference cannot
    // pass for the whole show.
    ASSERT_GT(expected.size(), 75000u);

    const Environment unbatched(epd::linux_link::kUnbatchedVariable, show.framing == Framing::SpiUnbatched);
    StandInKernel kernel;
    arrange(kernel, show.framing);
    // The machine is described before the show starts, because the link reads the buffer size and
    // asks for edge detection during its set-up.
    kernel.spidevBufsiz = show.spidevBufsiz;
    kernel.edgeError = show.edgeError;
    kernel.busy = StandInKernel::Busy::UntilWaited;
    const ShowRun run = runShow();
    EXPECT_EQ(run.status, 0);
    if (show.note == nullptr) {
        EXPECT_EQ(run.errors, "");
    } else {
        EXPECT_TRUE(run.errors.starts_with(show.note)) << run.errors;
        // Exactly one newline means the note about missing edges appears once, not at each wait.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }

    expectSameEvents(kernel.wire().events(), expected);
    EXPECT_EQ(kernel.longestMessage(), show.longestMessage);
    // Each wait reads the line high once, sleeps until it falls, and reads it low: in poll() for the
    // falling edge, or where the line cannot report edges, in a short sleep.
    EXPECT_EQ(kernel.mostReadsWhileBusy(), 1);
    // Exactly one way of waiting may be used in a run: with edges there are waits in poll() and
    // not a single sleep, without them the reverse.
    EXPECT_EQ(kernel.calls(Call::EdgeWait) > 0, show.edgeError == 0);
    EXPECT_EQ(kernel.calls(Call::Sleep) > 0, show.edgeError != 0);
    EXPECT_EQ(kernel.misconfiguredTransfers(), 0);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, WholeShow, testing::ValuesIn(kShowCases), caseName);

// ---- Nothing observable overtakes queued bytes -----------------------------------------------

struct FlushCase {
    const char *name;
    std::function<void(StandInKernel &)> act;
    // Bytes that are still queued after the action do not belong here.
    std::vector<std::string> seen;  // what reached the panel after the command 0x24
};

// In CommandAfterData the drop of the data/command level sends the two data bytes, while command
// 0x20 itself stays queued and so is not listed. A transfer refused for its channel still sends
// what was queued before it.
const FlushCase kFlushCases[] = {
    {"BusyRead", [](StandInKernel &) { Epaper_READBUSY(); }, {"D 01", "D 02", "busy [CS 1 DC 1 RST 1] 0"}},
    {"CommandAfterData", [](StandInKernel &) { Epaper_Write_Command(0x20); }, {"D 01", "D 02"}},
    {"ResetChange",
     [](StandInKernel &) { digitalWrite(EPD_RST_PIN, LOW); },
     {"D 01", "D 02", "RST 0 [CS 1 DC 1 RST 0]"}},
    {"Pause", [](StandInKernel &) { delay(0); }, {"D 01", "D 02"}},
    {"LinkShutdown", [](StandInKernel &kernel) { kernel.reinstall(); }, {"D 01", "D 02"}},
    {"LinkRestart", [](StandInKernel &) { wiringPiSetup(); }, {"D 01", "D 02"}},
    {"RefusedTransfer",
     [](StandInKernel &) {
         unsigned char byte = 0x03;
         EXPECT_EQ(wiringPiSPIDataRW(EPD_SPI_CHANNEL + 1, &byte, 1), -1);
     },
     {"D 01", "D 02"}},
};

class FlushPoint : public testing::TestWithParam<FlushCase> {};

// Leaves two data bytes waiting in the queue, performs one action and checks that they reached the
// panel before anything the action itself shows.
TEST_P(FlushPoint, SendsTheQueuedBytesFirst) {
    StandInKernel kernel;
    testing::internal::CaptureStdout();
    EPD_GPIO_Init();
    testing::internal::GetCapturedStdout();
    Epaper_Write_Command(0x24);
    Epaper_Write_Data(0x01);
    Epaper_Write_Data(0x02);
    // The data level went up after the command, so the command has gone and the data wait.
    ASSERT_EQ(kernel.wire().events(), std::vector<std::string>{"C 24"});

    GetParam().act(kernel);
    std::vector<std::string> seen = kernel.wire().events();
    // Drops "C 24", which went out before the action, so that the comparison starts at the queued
    // data.
    seen.erase(seen.begin());
    EXPECT_EQ(seen, GetParam().seen);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, FlushPoint, testing::ValuesIn(kFlushCases), caseName);

struct EndCase {
    const char *name;
    std::optional<int> failingMessage;  // which SPI message fails with EIO
    int status;
    const char *errors;
};

// The command is the first message, sent when the data level rises; the data byte is the second,
// sent at exit. Failing message 2 therefore hits the exit path, and the status has to become 1
// although the program asked for 0.
const EndCase kEndCases[] = {
    {"Sent", std::nullopt, 0, "clocked 10\nclocked 01\n"},
    {"Failing", 2, 1,
     "clocked 10\nSPI transfer of 1 byte on /dev/spidev0.0 failed: Input/output error. Nothing more is sent to the "
     "panel.\n"},
};

class ProgramEnd : public testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnd, SendsTheQueuedBytesAndFailsLoudly) {
    const EndCase &end = GetParam();
    // The block runs in a child process. std::exit does not destroy local objects, so the kernel
    // is still installed when the queue is sent at exit, and the result can be seen only through
    // the echo on standard error.
    EXPECT_EXIT(
        {
            StandInKernel kernel;
            kernel.echoBytes = true;
            if (end.failingMessage) kernel.failOn(Call::SpiMessage, *end.failingMessage, EIO);
            std::fclose(stdout);
            EPD_GPIO_Init();
            Epaper_Write_Command(0x10);
            Epaper_Write_Data(0x01);
            std::exit(0);
        },
        testing::ExitedWithCode(end.status), std::string("^") + end.errors + "$");
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, ProgramEnd, testing::ValuesIn(kEndCases), caseName);

TEST(LinuxLink, OnlyUnbatchedTransfersReturnTheBytesClockedBack) {
    for (const bool unbatchedSet : {false, true}) {
        const Environment unbatched(epd::linux_link::kUnbatchedVariable, unbatchedSet);
        StandInKernel kernel;
        testing::internal::CaptureStdout();
        EPD_GPIO_Init();
        testing::internal::GetCapturedStdout();
        unsigned char byte = 0xAB;
        EXPECT_EQ(wiringPiSPIDataRW(EPD_SPI_CHANNEL, &byte, 1), 1);
        // Unbatched, the transfer happens at once and the byte is replaced by the panel's 0x00.
        // Batched, it is just queued: the call reports 1, the byte keeps 0xAB and no SPI message
        // has been made yet.
        EXPECT_EQ(byte, unbatchedSet ? 0x00 : 0xAB);
        EXPECT_EQ(kernel.calls(Call::SpiMessage), unbatchedSet ? 1 : 0);
    }
}

// ---- Failures ----------------------------------------------------------------------------------

struct RunFailureCase {
    const char *name;
    Framing framing;
    Call call;
    int nth;
    // The start of the message expected on standard error, cut short where the size of the
    // transfer is not the point of the case.
    const char *reason;
};

// Message 24 is the command 0x24, so the plane starts at message 25. Seven messages of 511 bytes
// carry 3577 of its 4000, up to message 31, and message 32 takes the remaining 423. The third line
// write falls on GPIO25 when the SPI driver frames the bytes, but on GPIO8 when the program does.
// Changing the driver's set-up sequence shifts these counts.
const RunFailureCase kRunFailureCases[] = {
    {"FirstSpiMessage", Framing::Spi, Call::SpiMessage, 1, "SPI transfer of 1 byte on /dev/spidev0.0 failed"},
    // The fast set-up takes 23 messages; the white screen's 4000 data bytes follow its command 0x24.
    {"FullSpiMessage", Framing::Spi, Call::SpiMessage, 25, "SPI transfer of 511 bytes on /dev/spidev0.0 failed"},
    {"LastSpiMessageOfAPlane", Framing::Spi, Call::SpiMessage, 32,
     "SPI transfer of 423 bytes on /dev/spidev0.0 failed"},
    {"LateSpiMessage", Framing::Spi, Call::SpiMessage, 600, "SPI transfer of"},
    {"SpiTransferUnbatched", Framing::SpiUnbatched, Call::SpiMessage, 5000, "SPI transfer of 1 byte"},
    {"SpiTransferWithGpioChipSelect", Framing::Gpio, Call::SpiMessage, 40, "SPI transfer of 1 byte"},
    {"FirstLineWrite", Framing::Spi, Call::LineWrite, 1, "Cannot set GPIO line GPIO17 (/dev/gpiochip0 line 17)"},
    {"DataCommandWrite", Framing::Spi, Call::LineWrite, 3, "Cannot set GPIO line GPIO25 (/dev/gpiochip0 line 25)"},
    {"ChipSelectWrite", Framing::Gpio, Call::LineWrite, 3, "Cannot set GPIO line GPIO8 (/dev/gpiochip0 line 8)"},
    {"FirstBusyRead", Framing::Spi, Call::LineRead, 1, "Cannot read GPIO line GPIO24 (/dev/gpiochip0 line 24)"},
    {"LateBusyRead", Framing::Gpio, Call::LineRead, 40, "Cannot read GPIO line GPIO24"},
    {"WaitForTheEdge", Framing::Spi, Call::EdgeWait, 2, "Cannot wait on GPIO line GPIO24"},
};

class RunFailure : public testing::TestWithParam<RunFailureCase> {};

// Makes one call fail in the middle of the show. The demo still runs to its last line of output,
// but the link must stay silent and the exit status must tell of the failure.
TEST_P(RunFailure, IsReportedOnceStopsAllTrafficAndTheShowExitsNonZero) {
    const RunFailureCase &failure = GetParam();
    const Environment unbatched(epd::linux_link::kUnbatchedVariable, failure.framing == Framing::SpiUnbatched);
    StandInKernel kernel;
    arrange(kernel, failure.framing);
    kernel.busy = StandInKernel::Busy::UntilWaited;
    kernel.failOn(failure.call, failure.nth, EIO);
    const ShowRun run = runShow();

    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.ends_with("\nend\n")) << run.output;
    EXPECT_TRUE(run.errors.starts_with(failure.reason)) << run.errors;
    EXPECT_NE(run.errors.find(": Input/output error. Nothing more is sent to the panel.\n"), std::string::npos)
        << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    // Proves that the failure struck; with an nth beyond the calls made there would be no value to
    // read below.
    ASSERT_TRUE(kernel.callsAtFault().has_value());
    // The total covers calls of every kind, so even a close or a read after the failure would
    // show. It is compared while the kernel is still installed, before its destructor runs.
    EXPECT_EQ(kernel.calls(), *kernel.callsAtFault());
    EXPECT_EQ(kernel.wire().events().size(), kernel.wireAtFault());
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, RunFailure, testing::ValuesIn(kRunFailureCases), caseName);

struct StartFailureCase {
    const char *name;
    void (*arrange)(StandInKernel &);
    std::vector<std::string> explanation;  // parts of the message on standard error
    // Ends in "\r" because the test appends the "\n". It also tells the stages apart: trouble with
    // a GPIO line or chip is reported as a failed library set-up, trouble with the SPI device as a
    // failed SPI set-up.
    const char *showLine;                  // the driver's own message on standard output
};

const StartFailureCase kStartFailureCases[] = {
    {"ChipSelectHeldByAnotherProgram",
     [](StandInKernel &k) { k.chips[0].heldBy[8] = "gpioset"; },
     {"GPIO line GPIO8 (/dev/gpiochip0 line 8) is in use by \"gpioset\"", "Stop the program or driver"},
     "wiringPi lib init failed! \r"},
    {"ChipSelectTakenWhileRequesting",
     [](StandInKernel &k) {
         // Freeing GPIO 8 first makes the line look available, and the EBUSY then comes from the
         // request itself, as when another program takes it in between. No holder is known in that
         // case, so the message names none.
         k.freeChipSelect();
         k.chips[0].requestError[8] = EBUSY;
     },
     {"GPIO line GPIO8 (/dev/gpiochip0 line 8) is in use."},
     "wiringPi lib init failed! \r"},
    {"ResetLineHeldByAnotherProgram",
     [](StandInKernel &k) { k.chips[0].heldBy[17] = "gpioset"; },
     {"GPIO line GPIO17 (/dev/gpiochip0 line 17) is in use by \"gpioset\""},
     "wiringPi lib init failed! \r"},
    {"BusyLineRefused",
     [](StandInKernel &k) { k.chips[0].requestError[24] = EIO; },
     {"Cannot request GPIO line GPIO24 (/dev/gpiochip0 line 24): Input/output error."},
     "wiringPi lib init failed! \r"},
    {"NoGpioChip",
     [](StandInKernel &k) { k.chips = {}; },
     {"No GPIO chip found", "/dev has no gpiochip devices"},
     "wiringPi lib init failed! \r"},
    {"NoPermissionOnTheGpioChip",
     [](StandInKernel &k) { k.chips[0].openError = EACCES; },
     {"No permission to open /dev/gpiochip0", "gpio group", "usermod -aG gpio"},
     "wiringPi lib init failed! \r"},
    {"LinesNotOnAnyChip",
     [](StandInKernel &k) {
         // None of the wanted names exists on this chip, and the message names chip select, GPIO8,
         // as the missing line.
         k.chips = {{"gpiochip0", {"LED0", "LED1"}, {}, {}, 0}};
     },
     {"GPIO line GPIO8 was not found on any GPIO chip (/dev/gpiochip0)"},
     "wiringPi lib init failed! \r"},
    {"NoSpiDevice",
     [](StandInKernel &k) { k.spiPresent = false; },
     {"No SPI device /dev/spidev0.0: SPI is not enabled", "raspi-config", "dtparam=spi=on"},
     "wiringPi SPI init failed! \r"},
    {"NoPermissionOnTheSpiDevice",
     [](StandInKernel &k) { k.spiOpenError = EACCES; },
     {"No permission to open /dev/spidev0.0", "spi group", "usermod -aG spi"},
     "wiringPi SPI init failed! \r"},
};

class StartFailure : public testing::TestWithParam<StartFailureCase> {};

// Starts the show on a machine that is not ready and checks both streams: the driver's own line on
// standard output, and one line on standard error containing each part of the explanation.
TEST_P(StartFailure, SaysWhatIsWrongSendsNothingAndTheShowExitsNonZero) {
    const StartFailureCase &failure = GetParam();
    StandInKernel kernel;
    failure.arrange(kernel);
    const ShowRun run = runShow();

    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.starts_with(std::string("2.13inch epaper demo\r\nInit gpio for wiringpi\r\n") +
                                       failure.showLine + "\n"))
        << run.output;
    EXPECT_TRUE(run.output.ends_with("\nend\n")) << run.output;
    for (const std::string &part : failure.explanation) {
        EXPECT_NE(run.errors.find(part), std::string::npos) << part << "\n in: " << run.errors;
    }
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;

    EXPECT_EQ(kernel.wire().events(), std::vector<std::string>{});
    // Requests for lines may already have been granted when the set-up fails, so only transfers,
    // line writes and line reads have to be zero.
    EXPECT_EQ(kernel.calls(Call::SpiMessage) + kernel.calls(Call::LineWrite) + kernel.calls(Call::LineRead), 0);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, StartFailure, testing::ValuesIn(kStartFailureCases), caseName);

}  // namespace

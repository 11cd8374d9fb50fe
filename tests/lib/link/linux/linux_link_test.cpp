// The linux link provider against a stand-in kernel that plays the hardware: which lines it asks for
// and how, that the whole show reaches the panel exactly as over the host link in both chip-select
// modes and unbatched, that queued bytes go out before anything can observe them, and what it says
// and does when the machine is not ready or fails mid-run.
#include "2in13_epd.h"
#include "demo.h"
#include "epd_classic_link.h"
#include "link/spidev_rules.h"
#include "linux_provider.h"
#include "run_program.h"
#include "stand_in_kernel.h"

#include <epd2in13/panel.hpp>
#include <epd2in13/stop.hpp>

#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <signal.h>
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

constexpr uint64_t kOutputPulledUp = GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
constexpr uint64_t kOutputPulledDown = GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
constexpr uint64_t kBusyInput = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
constexpr uint64_t kEdges = GPIO_V2_LINE_FLAG_EDGE_FALLING;

// How each byte gets its chip-select frame.
enum class Framing { Spi, Gpio, SpiUnbatched };

// Sets the variable for its lifetime, and removes it again.
class Environment {
public:
    Environment(const char *name, bool set) : name_(name) {
        if (set) setenv(name, "1", 1);
    }
    ~Environment() { unsetenv(name_); }
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

private:
    const char *name_;
};

// Every table of cases below names its rows; the names make the tests' names.
template <typename Case>
requires std::same_as<decltype(Case::name), const char *>
void PrintTo(const Case &row, std::ostream *out) { *out << row.name; }

constexpr auto caseName = [](const auto &info) { return std::string(info.param.name); };

void arrange(StandInKernel &kernel, Framing framing) {
    if (framing == Framing::Gpio) kernel.freeChipSelect();
}

struct ShowRun {
    int status;
    std::string output;
    std::string errors;
};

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
    std::vector<uint64_t> configs;
    std::vector<int> levels;
    bool operator==(const Granted &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Granted &line) {
    out << line.name << " at " << line.chip << ", configs";
    for (const uint64_t flags : line.configs) out << " 0x" << std::hex << flags << std::dec;
    out << ", levels";
    for (const int level : line.levels) out << ' ' << level;
    return out;
}

std::vector<Granted> heldLines(const StandInKernel &kernel) {
    std::vector<Granted> lines;
    for (const StandInKernel::Request &request : kernel.requests()) {
        if (!request.released) lines.push_back({request.chip, request.name, request.configs, request.levels});
    }
    return lines;
}

// Each output in one step at its idle level and pulled towards it; the busy line pulled down with
// falling-edge detection.
std::vector<Granted> lines(const std::string &chip, const char *chipSelect) {
    std::vector<Granted> granted;
    if (chipSelect != nullptr) granted.push_back({chip, chipSelect, {kOutputPulledUp}, {1}});
    granted.push_back({chip, "GPIO17", {kOutputPulledUp}, {1}});
    granted.push_back({chip, "GPIO24", {kBusyInput | kEdges}, {0}});
    granted.push_back({chip, "GPIO25", {kOutputPulledDown}, {0}});
    return granted;
}

std::vector<std::string> debianPi4Names() {
    std::vector<std::string> names = headerLineNames();
    names[7] = "SPI_CE1_N";
    names[8] = "SPI_CE0_N";
    return names;
}

struct NamingCase {
    const char *name;
    std::vector<StandInKernel::Chip> chips;
    std::vector<Granted> expected;  // in the order the chips and their offsets are scanned
};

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

// Whoever holds GPIO 8: the SPI driver's chip select under any of its names leaves framing to spidev;
// any other holder is named in the start failure.
struct HolderCase {
    const char *name;
    const char *consumer;
    bool spiDriver;
};

const HolderCase kHolderCases[] = {
    {"SpiDriverUnderItsControllersName", "spi0 CS0", true},
    {"SpiDriverOnCurrentKernels", "cs", true},
    {"SpiDriverOnOlderKernels", "spi-bcm2835", true},
    {"PinGivenToTheSpiBlock", "", true},
    {"AnotherProgram", "gpioset", false},
    {"TheSecondChipSelect", "spi0 CS1", false},
    {"AnotherControllersChipSelect", "spi1 CS0", false},
    {"ANameThatOnlyLooksLikeIt", "CS", false},
};

class ChipSelectHolder : public testing::TestWithParam<HolderCase> {};

TEST_P(ChipSelectHolder, IsTheSpiDriverOrAStartFailureThatNamesIt) {
    const HolderCase &holder = GetParam();
    StandInKernel kernel;
    kernel.chips[0].heldBy[8] = holder.consumer;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EPD_GPIO_Init();
    Epaper_Write_Command(0x24);
    delay(0);
    const std::string errors = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(EPD_Link_Failed, !holder.spiDriver);
    if (holder.spiDriver) {
        EXPECT_EQ(errors, "");
        EXPECT_EQ(heldLines(kernel), lines("/dev/gpiochip0", nullptr));
        // spidev frames the byte with the chip select its driver holds.
        EXPECT_EQ(kernel.wire().events(), std::vector<std::string>{"C 24"});
    } else {
        EXPECT_EQ(errors, std::string(program_invocation_short_name) +
                              ": GPIO line GPIO8 (/dev/gpiochip0 line 8) is in use by \"" + holder.consumer +
                              "\". Stop the program or driver that holds it, then try again.\n");
        EXPECT_EQ(heldLines(kernel), std::vector<Granted>{});
        EXPECT_EQ(kernel.wire().events(), std::vector<std::string>{});
    }
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, ChipSelectHolder, testing::ValuesIn(kHolderCases), caseName);

TEST(LinuxLink, SettingUpAgainReleasesTheFormerLinesAndDeviceFirst) {
    StandInKernel kernel;
    testing::internal::CaptureStdout();
    EPD_GPIO_Init();
    EPD_GPIO_Init();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(EPD_Link_Failed);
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
        EXPECT_EQ(kernel.calls(), before + (framing == Framing::Gpio ? 1 : 0));
    }
}

// ---- The stand-in's kernel rules -------------------------------------------------------------

// One SPI message straight to the stand-in, as spidev takes it, at the data level (DC high).
struct RawTransfer {
    bool tx = true;
    bool rx = false;
    uint32_t cs_change = 1;
    uint16_t delayUsecs = 0;
};

struct SpiCoreCase {
    const char *name;
    bool mustTx;
    std::vector<RawTransfer> transfers;
    std::vector<std::string> wire;  // after the DC rise
    std::vector<std::string> log;
    long csChangeDelays;
    long waitsUs;
};

const SpiCoreCase kSpiCoreCases[] = {
    {"BufferedBytesAreClocked", false, {{}, {}, {.cs_change = 0}}, {"D a5", "D a5", "D a5"}, {}, 2, 20},
    // spi_transfer_one_message(): a transfer without buffers is never handed to the controller.
    {"BufferlessTransferClocksNothing",
     false,
     {{}, {.tx = false}, {.cs_change = 0}},
     {"D a5", "frame", "D a5"},
     {"Bufferless transfer has length 1"},
     2,
     20},
    // spi_map_msg(): a controller that must send gets a dummy buffer of zeros.
    {"ControllerThatMustSendClocksZeros", true, {{.tx = false, .cs_change = 0}}, {"D 00"}, {}, 0, 0},
    // bcm2835_wr_fifo(): with only a buffer to fill, the controller sends zeros.
    {"ReceiveOnlyClocksZeros", false, {{.tx = false, .rx = true, .cs_change = 0}}, {"D 00"}, {}, 0, 0},
    // The last transfer's cs_change keeps the chip selected, its frame open, and costs no delay.
    {"LastCsChangeKeepsTheChipSelected", false, {{}, {}}, {"D a5"}, {}, 1, 10},
    {"DelayUsecsIsSpentAfterTheTransfer",
     false,
     {{.delayUsecs = 5}, {.cs_change = 0, .delayUsecs = 20}},
     {"D a5", "D a5"},
     {},
     1,
     35},
};

class StandInSpiCore : public testing::TestWithParam<SpiCoreCase> {};

TEST_P(StandInSpiCore, PlaysTheKernelsRules) {
    const SpiCoreCase &rule = GetParam();
    StandInKernel kernel;
    kernel.controllerMustTx = rule.mustTx;
    testing::internal::CaptureStdout();
    EPD_GPIO_Init();
    testing::internal::GetCapturedStdout();
    digitalWrite(EPD_DC_PIN, HIGH);
    const std::size_t before = kernel.wire().events().size();

    uint8_t sent = 0xA5;
    std::vector<uint8_t> received(rule.transfers.size());
    std::vector<spi_ioc_transfer> message;
    for (std::size_t i = 0; i < rule.transfers.size(); ++i) {
        const RawTransfer &raw = rule.transfers[i];
        spi_ioc_transfer &transfer = message.emplace_back();
        transfer.tx_buf = raw.tx ? reinterpret_cast<uintptr_t>(&sent) : 0;
        transfer.rx_buf = raw.rx ? reinterpret_cast<uintptr_t>(&received[i]) : 0;
        transfer.len = 1;
        transfer.speed_hz = EPD_SPI_SPEED;
        transfer.bits_per_word = 8;
        transfer.cs_change = static_cast<uint8_t>(raw.cs_change);
        transfer.delay_usecs = raw.delayUsecs;
    }
    const int spi = kernel.spiDescriptor();
    const auto request = _IOC(_IOC_WRITE, SPI_IOC_MAGIC, 0, message.size() * sizeof(spi_ioc_transfer));
    EXPECT_EQ(kernel.table()->ioctl(spi, request, message.data()), static_cast<int>(message.size()));

    digitalWrite(EPD_DC_PIN, LOW);  // closes a frame left open
    std::vector<std::string> wire(kernel.wire().events().begin() + static_cast<std::ptrdiff_t>(before),
                                  kernel.wire().events().end());
    EXPECT_EQ(wire, rule.wire);
    EXPECT_EQ(kernel.kernelLog(), rule.log);
    EXPECT_EQ(kernel.csChangeDelays(), rule.csChangeDelays);
    EXPECT_EQ(kernel.spiCoreWaits(), std::chrono::microseconds(rule.waitsUs));
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, StandInSpiCore, testing::ValuesIn(kSpiCoreCases), caseName);

// ---- spidev's buffer -------------------------------------------------------------------------

struct MessageRoomCase {
    const char *name;
    std::size_t bufsiz;
    std::size_t length;
    std::size_t alignment;
    std::size_t transfers;
};

const MessageRoomCase kMessageRoomCases[] = {
    {"DefaultBufferOnArm64", 4096, 1, 128, 32},
    {"DefaultBufferOn32BitArm", 4096, 1, 64, 64},
    {"RaisedBufferMeetsTheIoctlsLimit", 65536, 1, 128, 511},
    {"BufferNotAMultipleOfTheAlignment", 1000, 1, 128, 7},
    {"BufferSmallerThanOneAlignedTransfer", 100, 1, 128, 0},
    {"TransfersJustAboveTheAlignment", 4096, 129, 128, 16},
    {"TransfersOfTheAlignmentExactly", 4096, 128, 128, 32},
    {"EmptyTransfersTakeNoRoom", 4096, 0, 128, 511},
};

class MessageRoom : public testing::TestWithParam<MessageRoomCase> {};

TEST_P(MessageRoom, CountsAlignedTransfersWithinTheBufferAndTheIoctlsLimit) {
    const MessageRoomCase &room = GetParam();
    EXPECT_EQ(epd::linux_link::transfersPerMessage(room.bufsiz, room.length, room.alignment), room.transfers);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, MessageRoom, testing::ValuesIn(kMessageRoomCases), caseName);

struct BufsizCase {
    const char *name;
    std::optional<std::string> contents;
    std::size_t size;
};

const BufsizCase kBufsizCases[] = {
    {"ModuleWithoutTheParameter", std::nullopt, 4096},
    {"Default", "4096\n", 4096},
    {"Raised", "65536\n", 65536},
    {"Zero", "0\n", 4096},
    {"NotANumber", "big\n", 4096},
    {"Empty", "", 4096},
};

class SpidevBuffer : public testing::TestWithParam<BufsizCase> {};

TEST_P(SpidevBuffer, IsReadFromTheModuleParameterOrTheDefault) {
    StandInKernel kernel;
    kernel.spidevBufsiz = GetParam().contents;
    EXPECT_EQ(epd::linux_link::spidevBufferSize(*kernel.table()), GetParam().size);
    EXPECT_EQ(kernel.openDescriptors(), 0u);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, SpidevBuffer, testing::ValuesIn(kBufsizCases), caseName);

// ---- The whole show on the wire --------------------------------------------------------------

// The panel's wires in the host link's trace, read through the same wire model as the stand-in's.
std::vector<std::string> hostWire() {
    static const std::vector<std::string> events = [] {
        // One file per process: the default and the sanitizer build may run this test at the same time.
        const std::filesystem::path trace =
            std::filesystem::path(testing::TempDir()) / ("linux_link_host." + std::to_string(getpid()) + ".trace");
        const epd::test::Outcome sim =
            epd::test::runProgram({EPD_SIM_PATH, "--busy-reads", "1", "--trace", trace.string()});
        EXPECT_EQ(sim.status, 0) << sim.errors;
        const std::map<int, std::string> wires = {{EPD_CS_PIN, "CS"}, {EPD_DC_PIN, "DC"}, {EPD_RST_PIN, "RST"}};
        WireLog wire;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string call;
            words >> call;
            if (call == "digitalWrite") {
                int pin = 0;
                int level = 0;
                words >> pin >> level;
                wire.level(wires.at(pin), level);
            } else if (call == "digitalRead") {
                std::string arrow;
                int pin = 0;
                int level = 0;
                words >> pin >> arrow >> level;
                wire.busyRead(level);
            } else if (call == "wiringPiSPIDataRW") {
                int channel = 0;
                words >> channel;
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
    std::size_t dmaAlignment;
    int edgeError;
    std::size_t longestMessage;  // transfers in the largest SPI message
    std::size_t bufferUsed;      // the most of spidev's buffer one message took
    const char *note;            // the one line on standard error, if any
};

// The link cannot ask for the machine's DMA alignment and counts 128 bytes of spidev's buffer for
// each one-byte transfer, zeros as any other: 32 in the default buffer of 4096 bytes, 7 in one of
// 1000, and in one of 65536 the 511 that the ioctl's size field can describe. A buffer too small for
// one aligned transfer still gets one at a time, which a 32-bit ARM's alignment of 64 takes.
const ShowCase kShowCases[] = {
    {"SpiChipSelect", Framing::Spi, std::nullopt, 128, 0, 32, 32 * 128, nullptr},
    {"SpiChipSelectOn32BitArm", Framing::Spi, std::nullopt, 64, 0, 32, 32 * 64, nullptr},
    {"SpiChipSelectWithARaisedSpidevBuffer", Framing::Spi, "65536\n", 128, 0, 511, 511 * 128, nullptr},
    {"SpiChipSelectWithARaisedSpidevBufferOn32BitArm", Framing::Spi, "65536\n", 64, 0, 511, 511 * 64, nullptr},
    {"SpiChipSelectWithASmallSpidevBuffer", Framing::Spi, "1000\n", 128, 0, 7, 7 * 128, nullptr},
    {"SpiChipSelectWithATinySpidevBufferOn32BitArm", Framing::Spi, "100\n", 64, 0, 1, 64, nullptr},
    {"GpioChipSelect", Framing::Gpio, std::nullopt, 128, 0, 1, 128, nullptr},
    {"GpioChipSelectOn32BitArm", Framing::Gpio, std::nullopt, 64, 0, 1, 64, nullptr},
    {"GpioChipSelectWithARaisedSpidevBuffer", Framing::Gpio, "65536\n", 128, 0, 1, 128, nullptr},
    {"Unbatched", Framing::SpiUnbatched, std::nullopt, 128, 0, 1, 128, nullptr},
    {"BusyLineWithoutEdges", Framing::Spi, std::nullopt, 128, EINVAL, 32, 32 * 128,
     "GPIO line GPIO24 (/dev/gpiochip0 line 24) cannot report edges: Invalid argument."},
};

class WholeShow : public testing::TestWithParam<ShowCase> {};

TEST_P(WholeShow, ReachesThePanelAsOverTheHostLink) {
    const ShowCase &show = GetParam();
    const std::vector<std::string> expected = hostWire();
    ASSERT_GT(expected.size(), 75000u);

    const Environment unbatched(epd::linux_link::kUnbatchedVariable, show.framing == Framing::SpiUnbatched);
    StandInKernel kernel;
    arrange(kernel, show.framing);
    kernel.spidevBufsiz = show.spidevBufsiz;
    kernel.dmaAlignment = show.dmaAlignment;
    kernel.edgeError = show.edgeError;
    kernel.busy = StandInKernel::Busy::UntilWaited;
    const ShowRun run = runShow();
    EXPECT_EQ(run.status, 0);
    if (show.note == nullptr) {
        EXPECT_EQ(run.errors, "");
    } else {
        EXPECT_TRUE(run.errors.starts_with(show.note)) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }

    expectSameEvents(kernel.wire().events(), expected);
    // Every transfer had a buffer for the SPI core to hand the controller.
    EXPECT_EQ(kernel.kernelLog(), std::vector<std::string>{});
    EXPECT_EQ(kernel.longestMessage(), show.longestMessage);
    EXPECT_EQ(kernel.mostBufferUsed(), show.bufferUsed);
    // Each wait reads the line high once, sleeps until it falls, and reads it low: in poll() for the
    // falling edge, or where the line cannot report edges, in a short sleep.
    EXPECT_EQ(kernel.mostReadsWhileBusy(), 1);
    EXPECT_EQ(kernel.calls(Call::EdgeWait) > 0, show.edgeError == 0);
    EXPECT_EQ(kernel.calls(Call::Sleep) > 0, show.edgeError != 0);
    EXPECT_EQ(kernel.misconfiguredTransfers(), 0);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, WholeShow, testing::ValuesIn(kShowCases), caseName);

// spidev refuses a message as too long before it clocks anything: the link sends the same transfers
// again in messages half as long, and keeps to that for the rest of the run.
struct RefusalCase {
    const char *name;
    std::optional<std::string> spidevBufsiz;
    int refused;         // which message spidev refuses
    std::size_t before;  // transfers of the refused message
    std::size_t after;   // and from then on
};

// The fast set-up takes 23 messages, the first white screen's command 0x24 one; its 4000 bytes 0xFF
// go 32 a message in the default buffer, 511 in a raised one; after the command 0x26 (message 149),
// its 4000 zero bytes go as any others.
const RefusalCase kRefusalCases[] = {
    {"InTheFirstPlane", std::nullopt, 30, 32, 16},
    {"InAPlaneOfZeros", std::nullopt, 151, 32, 16},
    {"WithARaisedBuffer", "65536\n", 26, 511, 255},
};

class RefusedMessage : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedMessage, GoesAgainInHalvesAndTheWireStaysTheSame) {
    const RefusalCase &refusal = GetParam();
    StandInKernel kernel;
    kernel.spidevBufsiz = refusal.spidevBufsiz;
    kernel.busy = StandInKernel::Busy::UntilWaited;
    kernel.failOn(Call::SpiMessage, refusal.refused, EMSGSIZE);
    const ShowRun run = runShow();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "spidev on /dev/spidev0.0 refused a message of " + std::to_string(refusal.before) +
                              " transfers as too long; sending at most " + std::to_string(refusal.after) +
                              " a message from now on.\n");
    expectSameEvents(kernel.wire().events(), hostWire());

    // The refused message was full; it went again in messages of the smaller size, and no later one was longer.
    const std::vector<std::size_t> &sizes = kernel.messageSizes();
    const auto refused = static_cast<std::size_t>(refusal.refused - 1);
    ASSERT_GT(sizes.size(), refused + 1);
    EXPECT_EQ(sizes[refused], refusal.after);
    EXPECT_EQ(sizes[refused + 1], std::min(refusal.after, refusal.before - refusal.after));
    EXPECT_EQ(*std::max_element(sizes.begin() + static_cast<std::ptrdiff_t>(refused), sizes.end()), refusal.after);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, RefusedMessage, testing::ValuesIn(kRefusalCases), caseName);

// ---- Stopped by a signal -----------------------------------------------------------------------

bool isByte(const std::string &event) { return event.starts_with("C ") || event.starts_with("D "); }

// How many of the host wire's first events reach the panel before the stop: those up to and
// including the n-th that matches, and the given number of events after it.
struct Through {
    bool (*matches)(const std::string &);
    int n;
    std::size_t more;

    std::size_t of(const std::vector<std::string> &events) const {
        int seen = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (matches(events[i]) && ++seen == n) return std::min(i + 1 + more, events.size());
        }
        return events.size();
    }
};

std::string recordPath() { return testing::TempDir() + "linux_link_stop." + std::to_string(getpid()) + ".wire"; }

// The lines of the stand-in's record, which is removed.
std::vector<std::string> recorded(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(path);
    return lines;
}

// The show, stopped by the signal as the kind of call is made for the n-th time; the stand-in
// records the wire at exit. The stop ends the process; a show that ends first exits 0.
[[noreturn]] void runStoppedShow(Framing framing, StandInKernel::Busy busy, Call call, int nth, int signal,
                                 const std::string &record) {
    StandInKernel kernel;
    arrange(kernel, framing);
    kernel.busy = busy;
    kernel.signalOn(call, nth, signal);
    kernel.recordAtExit(record);
    epd::StopSignals signals;
    const epd::DriverStop driverStop(signals);
    std::fclose(stdout);
    Demo_Run();
    std::exit(0);
}

struct SignalCase {
    const char *name;
    Framing framing;
    Call call;  // the signal comes during this kind of call's n-th use; 0: the show's last message
    int nth;
    int signal;
    Through reached;
    std::vector<std::string> stop;  // what the stop sends after that
};

constexpr Through kWholeShow{isByte, 0, 0};
const std::vector<std::string> kSleep{"C 10", "D 01"};
// A reset wakes the controller: once it answers, it is put back to sleep.
const std::vector<std::string> kAnswerThenSleep{"busy [CS 1 DC 0 RST 1] 0", "C 10", "D 01"};
constexpr Through kFirstReset{[](const std::string &event) { return event.starts_with("RST 1"); }, 1, 0};

const SignalCase kSignalCases[] = {
    // The stop waits for the end of the pulse, whether it comes as reset falls or as it rises.
    {"InterruptedAsResetFalls", Framing::Spi, Call::LineWrite, 1, SIGINT, kFirstReset, kAnswerThenSleep},
    {"TerminatedAsResetRises", Framing::Spi, Call::LineWrite, 2, SIGTERM, kFirstReset, kAnswerThenSleep},
    {"InterruptedAsResetFallsWithGpioChipSelect", Framing::Gpio, Call::LineWrite, 1, SIGINT, kFirstReset,
     kAnswerThenSleep},
    // The 30th message holds data bytes 161 to 192 of the first plane, sent as the 193rd joined the queue.
    {"TerminatedInThePlane",
     Framing::Spi,
     Call::SpiMessage,
     30,
     SIGTERM,
     {[](const std::string &event) { return event == "C 24"; }, 1, 193},
     kSleep},
    {"InterruptedInThePlaneWithGpioChipSelect", Framing::Gpio, Call::SpiMessage, 40, SIGINT, {isByte, 40, 0}, kSleep},
    // The white screen's refresh is the fourth wait that finds the panel busy: it runs to its end.
    {"TerminatedDuringARefresh",
     Framing::Spi,
     Call::EdgeWait,
     4,
     SIGTERM,
     {[](const std::string &event) { return event.starts_with("busy") && event.ends_with("1 0"); }, 4, 0},
     kSleep},
    {"InterruptedDuringARefreshWithGpioChipSelect",
     Framing::Gpio,
     Call::EdgeWait,
     9,
     SIGINT,
     {[](const std::string &event) { return event.starts_with("busy") && event.ends_with("1 0"); }, 9, 0},
     kSleep},
    // The closing deep sleep has gone out: the pause after it ends the show early, the panel asleep.
    {"TerminatedInTheLastPause", Framing::Spi, Call::SpiMessage, 0, SIGTERM, kWholeShow, {}},
};

class StopSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(StopSignal, FinishesTheByteOrRefreshSleepsLeavesTheLinesIdleAndExits128PlusTheSignal) {
    const SignalCase &stop = GetParam();
    int nth = stop.nth;
    if (nth == 0) {
        StandInKernel counting;
        arrange(counting, stop.framing);
        counting.busy = StandInKernel::Busy::UntilWaited;
        runShow();
        nth = static_cast<int>(counting.calls(stop.call));
    }
    const std::string record = recordPath();
    EXPECT_EXIT(runStoppedShow(stop.framing, StandInKernel::Busy::UntilWaited, stop.call, nth, stop.signal, record),
                testing::ExitedWithCode(128 + stop.signal), "^$");

    std::vector<std::string> wire = recorded(record);
    ASSERT_GE(wire.size(), 2u);
    EXPECT_EQ(wire.back(), "levels CS 1 DC 0 RST 1");
    wire.resize(wire.size() - 2);

    const std::vector<std::string> &host = hostWire();
    std::vector<std::string> expected(host.begin(), host.begin() + static_cast<std::ptrdiff_t>(stop.reached.of(host)));
    expected.insert(expected.end(), stop.stop.begin(), stop.stop.end());
    expectSameEvents(wire, expected);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, StopSignal, testing::ValuesIn(kSignalCases), caseName);

// BUSY stuck high from the first wait on (a loose wire, no supply): the stop asked for 30 ms into it
// waits the longest refresh, then resets the panel, which does not answer in its 2 s, so no sleep is
// sent; the lines are left idle.
TEST(LinuxLink, AStopWhileBusyStaysHighEndsOnceTheLongestRefreshHasPassed) {
    for (const Framing framing : {Framing::Spi, Framing::Gpio}) {
        const std::string record = recordPath();
        EXPECT_EXIT(
            runStoppedShow(framing, StandInKernel::Busy::StuckHigh, Call::EdgeWait, 3, SIGTERM, record),
            testing::ExitedWithCode(128 + SIGTERM),
            "^[^:]+: stopping: BUSY never fell: it stayed high for 40 s after the stop was asked, longer than any "
            "refresh takes. Check the BUSY wire \\(header pin 18, GPIO 24\\) and the panel's supply. The panel is "
            "reset, and put to sleep if it answers.\n$");

        std::vector<std::string> wire = recorded(record);
        ASSERT_GE(wire.size(), 2u);
        EXPECT_EQ(wire.back(), "levels CS 1 DC 0 RST 1");
        EXPECT_EQ(wire[wire.size() - 2], "clock 42030 ms");
        wire.resize(wire.size() - 2);
        const std::vector<std::string> &host = hostWire();
        std::vector<std::string> expected(
            host.begin(),
            std::find_if(host.begin(), host.end(), [](const std::string &e) { return e.starts_with("busy"); }));
        expected.insert(expected.end(), {"busy [CS 1 DC 0 RST 1] 1", "RST 0 [CS 1 DC 0 RST 0]",
                                         "RST 1 [CS 1 DC 0 RST 1]", "busy [CS 1 DC 0 RST 1] 1"});
        expectSameEvents(wire, expected);
    }
}

// ---- Nothing observable overtakes queued bytes -----------------------------------------------

struct FlushCase {
    const char *name;
    std::function<void(StandInKernel &)> act;
    std::vector<std::string> seen;  // what reached the panel after the command 0x24
};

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
    seen.erase(seen.begin());
    EXPECT_EQ(seen, GetParam().seen);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, FlushPoint, testing::ValuesIn(kFlushCases), caseName);

struct EndCase {
    const char *name;
    Framing framing;
    std::optional<Call> failing;  // which kind of call fails with EIO, on its second use
    int status;
    const char *errors;  // bytes clocked, levels written and the messages, in their order (a regular expression)
};

// The command 0x10 goes out when the data level rises, the data byte 0x01 as the program ends; the
// data/command line is then left low.
const EndCase kEndCases[] = {
    {"Sent", Framing::Spi, std::nullopt, 0, "clocked 10\nDC 1\nclocked 01\nDC 0\n"},
    {"SentWithGpioChipSelect", Framing::Gpio, std::nullopt, 0,
     "CS 0\nclocked 10\nCS 1\nCS 0\nDC 1\nclocked 01\nCS 1\nDC 0\n"},
    {"Failing", Framing::Spi, Call::SpiMessage, 1,
     "clocked 10\nDC 1\nSPI transfer of 1 byte on /dev/spidev0.0 failed: Input/output error. Nothing more is sent to "
     "the panel.\nDC 0\n"},
    {"LinesNotLeftIdle", Framing::Spi, Call::LineWrite, 1,
     "clocked 10\nDC 1\nclocked 01\nCannot leave GPIO line GPIO25 \\(/dev/gpiochip0 line 25\\) idle: Input/output "
     "error.\n"},
};

class ProgramEnd : public testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnd, SendsTheQueuedBytesLeavesTheLinesIdleAndFailsLoudly) {
    const EndCase &end = GetParam();
    EXPECT_EXIT(
        {
            StandInKernel kernel;
            arrange(kernel, end.framing);
            kernel.echoBytes = true;
            if (end.failing) kernel.failOn(*end.failing, 2, EIO);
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
        EXPECT_EQ(byte, unbatchedSet ? 0x00 : 0xAB);
        EXPECT_EQ(kernel.calls(Call::SpiMessage), unbatchedSet ? 1 : 0);
    }
}

// ---- Failures ----------------------------------------------------------------------------------

struct RunFailureCase {
    const char *name;
    Framing framing;
    std::optional<std::string> spidevBufsiz;
    Call call;
    int nth;
    const char *reason;
    std::vector<std::string> afterFault;  // the wire's events as the link leaves the lines idle
};

const std::vector<std::string> kNothing;

const RunFailureCase kRunFailureCases[] = {
    {"FirstSpiMessage", Framing::Spi, std::nullopt, Call::SpiMessage, 1,
     "SPI transfer of 1 byte on /dev/spidev0.0 failed", kNothing},
    // The fast set-up takes 23 messages; the white screen's 4000 data bytes follow its command 0x24, 32
    // a message in the default buffer, 511 in a raised one, the last 423 of them.
    {"FullSpiMessage", Framing::Spi, std::nullopt, Call::SpiMessage, 25,
     "SPI transfer of 32 bytes on /dev/spidev0.0 failed", kNothing},
    {"FullSpiMessageOfARaisedBuffer", Framing::Spi, "65536", Call::SpiMessage, 25,
     "SPI transfer of 511 bytes on /dev/spidev0.0 failed", kNothing},
    {"LastSpiMessageOfAPlane", Framing::Spi, "65536", Call::SpiMessage, 32,
     "SPI transfer of 423 bytes on /dev/spidev0.0 failed", kNothing},
    {"LateSpiMessage", Framing::Spi, std::nullopt, Call::SpiMessage, 600, "SPI transfer of", kNothing},
    {"SpiTransferUnbatched", Framing::SpiUnbatched, std::nullopt, Call::SpiMessage, 5000, "SPI transfer of 1 byte",
     kNothing},
    // Chip select was low for the byte that failed; it rises on an empty frame.
    {"SpiTransferWithGpioChipSelect",
     Framing::Gpio,
     std::nullopt,
     Call::SpiMessage,
     40,
     "SPI transfer of 1 byte",
     {"frame"}},
    {"FirstLineWrite", Framing::Spi, std::nullopt, Call::LineWrite, 1,
     "Cannot set GPIO line GPIO17 (/dev/gpiochip0 line 17)", kNothing},
    // The reset pulse's rise fails, and the link releases reset once more as it leaves the lines.
    {"ResetRelease",
     Framing::Spi,
     std::nullopt,
     Call::LineWrite,
     2,
     "Cannot set GPIO line GPIO17 (/dev/gpiochip0 line 17)",
     {"RST 1 [CS 1 DC 0 RST 1]"}},
    {"DataCommandWrite", Framing::Spi, std::nullopt, Call::LineWrite, 3,
     "Cannot set GPIO line GPIO25 (/dev/gpiochip0 line 25)", kNothing},
    {"ChipSelectWrite", Framing::Gpio, std::nullopt, Call::LineWrite, 3,
     "Cannot set GPIO line GPIO8 (/dev/gpiochip0 line 8)", kNothing},
    {"FirstBusyRead", Framing::Spi, std::nullopt, Call::LineRead, 1,
     "Cannot read GPIO line GPIO24 (/dev/gpiochip0 line 24)", kNothing},
    {"LateBusyRead", Framing::Gpio, std::nullopt, Call::LineRead, 40, "Cannot read GPIO line GPIO24", kNothing},
    {"WaitForTheEdge", Framing::Spi, std::nullopt, Call::EdgeWait, 2, "Cannot wait on GPIO line GPIO24", kNothing},
};

class RunFailure : public testing::TestWithParam<RunFailureCase> {};

TEST_P(RunFailure, IsReportedOnceStopsAllTrafficAndTheShowExitsNonZero) {
    const RunFailureCase &failure = GetParam();
    const Environment unbatched(epd::linux_link::kUnbatchedVariable, failure.framing == Framing::SpiUnbatched);
    StandInKernel kernel;
    arrange(kernel, failure.framing);
    kernel.spidevBufsiz = failure.spidevBufsiz;
    kernel.busy = StandInKernel::Busy::UntilWaited;
    kernel.failOn(failure.call, failure.nth, EIO);
    const ShowRun run = runShow();

    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.ends_with("\nend\n")) << run.output;
    EXPECT_TRUE(run.errors.starts_with(failure.reason)) << run.errors;
    EXPECT_NE(run.errors.find(": Input/output error. Nothing more is sent to the panel.\n"), std::string::npos)
        << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    // After the fault the link only leaves the lines idle.
    ASSERT_TRUE(kernel.callsAtFault().has_value());
    EXPECT_EQ(kernel.calls() - *kernel.callsAtFault(), kernel.callsAfterFault(Call::LineWrite));
    const std::vector<std::string> &events = kernel.wire().events();
    ASSERT_GE(events.size(), kernel.wireAtFault());
    EXPECT_EQ(
        std::vector<std::string>(events.begin() + static_cast<std::ptrdiff_t>(kernel.wireAtFault()), events.end()),
        failure.afterFault);
    EXPECT_EQ(kernel.wire().levelOf("CS"), 1);
    EXPECT_EQ(kernel.wire().levelOf("DC"), 0);
    EXPECT_EQ(kernel.wire().levelOf("RST"), 1);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, RunFailure, testing::ValuesIn(kRunFailureCases), caseName);

struct PanelFailureCase {
    const char *name;
    Call call;
    const char *reason;
};

const PanelFailureCase kPanelFailureCases[] = {
    {"FirstSpiMessage", Call::SpiMessage, "SPI transfer of 1 byte on /dev/spidev0.0 failed"},
    {"FirstLineWrite", Call::LineWrite, "Cannot set GPIO line GPIO17 (/dev/gpiochip0 line 17)"},
    {"FirstBusyRead", Call::LineRead, "Cannot read GPIO line GPIO24 (/dev/gpiochip0 line 24)"},
};

class PanelRunFailure : public testing::TestWithParam<PanelFailureCase> {};

// The C++ API raises the link's reason; nothing of it is printed, so a program that catches the
// error says it once. Each case in a process of its own: a process starts a link for Panels once.
TEST_P(PanelRunFailure, IsRaisedWithTheLinksReasonAndNotPrinted) {
    const std::string expected = std::string("the panel link failed: ") + GetParam().reason +
                                 ": Input/output error. Nothing more is sent to the panel.";
    EXPECT_EXIT(
        {
            StandInKernel kernel;
            kernel.failOn(GetParam().call, 1, EIO);
            std::string raised;
            {
                epd::Panel panel({.link = &epd::linux_link::link()});
                try {
                    panel.show(epd::Canvas());
                } catch (const epd::PanelError &error) {
                    raised = error.what();
                }
            }
            const bool idle = kernel.wire().levelOf("CS") == 1 && kernel.wire().levelOf("RST") == 1;
            if (raised != expected || !idle) std::fprintf(stderr, "raised \"%s\", lines idle %d", raised.c_str(), idle);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, PanelRunFailure, testing::ValuesIn(kPanelFailureCases), caseName);

struct StartFailureCase {
    const char *name;
    void (*arrange)(StandInKernel &);
    std::vector<std::string> explanation;  // parts of the message on standard error
    const char *showLine;                  // the driver's own message on standard output
};

// SPI off, and a node of root's of the given type and mode where its device would be.
template <mode_t kMode>
void nodeWithoutSpi(StandInKernel &k) {
    k.spiPresent = false;
    k.nodes["/dev/spidev0.0"] = {kMode, 0, 0};
}

const StartFailureCase kStartFailureCases[] = {
    {"ChipSelectHeldByAnotherProgram",
     [](StandInKernel &k) { k.chips[0].heldBy[8] = "gpioset"; },
     {"GPIO line GPIO8 (/dev/gpiochip0 line 8) is in use by \"gpioset\"", "Stop the program or driver"},
     "wiringPi lib init failed! \r"},
    {"ChipSelectTakenWhileRequesting",
     [](StandInKernel &k) {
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
    // A user not in the group.
    {"NoPermissionOnTheGpioChip",
     [](StandInKernel &k) {
         k.chips[0].openError = EACCES;
         k.groups = {k.gid, StandInKernel::kSpiGroup};
     },
     {"No permission to open /dev/gpiochip0", "gpio group", "usermod -aG gpio"},
     "wiringPi lib init failed! \r"},
    {"LinesNotOnAnyChip",
     [](StandInKernel &k) {
         k.chips = {{"gpiochip0", {"LED0", "LED1"}, {}, {}, 0}};
     },
     {"GPIO line GPIO8 was not found on any GPIO chip (/dev/gpiochip0)"},
     "wiringPi lib init failed! \r"},
    {"NoSpiDevice",
     [](StandInKernel &k) { k.spiPresent = false; },
     {"No SPI device /dev/spidev0.0: SPI is not enabled", "raspi-config", "dtparam=spi=on"},
     "wiringPi SPI init failed! \r"},
    {"NoPermissionOnTheSpiDevice",
     [](StandInKernel &k) {
         k.spiOpenError = EACCES;
         k.groups = {k.gid, StandInKernel::kGpioGroup};
     },
     {"No permission to open /dev/spidev0.0", "spi group", "usermod -aG spi"},
     "wiringPi SPI init failed! \r"},
    // The node's own group and mode refuse the user, who is in the spi group.
    {"SpiDeviceRootsAlone",
     [](StandInKernel &k) {
         k.nodes["/dev/spidev0.0"] = {S_IFCHR | 0600, 0, 0};
     },
     {"No permission to open /dev/spidev0.0, though you are in the spi group", "udev rule", "Device rules"},
     "wiringPi SPI init failed! \r"},
    // Something of the device's name that is no device: a regular file, a node with no driver behind it.
    {"SpiDeviceARegularFile",
     nodeWithoutSpi<S_IFREG | 0666>,
     {"Cannot set mode 0 on /dev/spidev0.0: Inappropriate ioctl for device"},
     "wiringPi SPI init failed! \r"},
    {"SpiDeviceNodeWithoutADriver",
     nodeWithoutSpi<S_IFCHR | 0666>,
     {"Cannot open /dev/spidev0.0: No such device or address"},
     "wiringPi SPI init failed! \r"},
};

class StartFailure : public testing::TestWithParam<StartFailureCase> {};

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
    EXPECT_EQ(kernel.calls(Call::SpiMessage) + kernel.calls(Call::LineWrite) + kernel.calls(Call::LineRead), 0);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, StartFailure, testing::ValuesIn(kStartFailureCases), caseName);

}  // namespace

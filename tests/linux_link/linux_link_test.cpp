// The linux link provider against a stand-in kernel: which lines it asks for and how, that the whole
// show reaches the wires exactly as over the host link, and what it says when the machine is not ready.
#include "2in13_epd.h"
#include "demo.h"
#include "fake_kernel.h"

#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using epd::test::FakeKernel;
using epd::test::headerLineNames;

constexpr uint64_t kOutput = GPIO_V2_LINE_FLAG_OUTPUT;
constexpr uint64_t kPulledDownInput = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;

// The driver's wiringPi pin numbers by BCM line name, as wired on the header.
const std::map<std::string, int> kPinOfLine = {
    {"GPIO8", 10}, {"SPI_CE0_N", 10}, {"GPIO17", 0}, {"GPIO25", 6}, {"GPIO24", 5}};

FakeKernel::Chip pi4Chip() { return {"gpiochip0", headerLineNames({"SD_CLK_R", "SD_CMD_R"}), {}, {}, 0}; }

struct RequestedLine {
    std::string chip;
    uint32_t offset;
    std::string name;
    uint64_t flags;
    bool operator==(const RequestedLine &) const = default;
};

std::ostream &operator<<(std::ostream &out, const RequestedLine &line) {
    return out << line.name << " at " << line.chip << ":" << line.offset << " flags 0x" << std::hex << line.flags
               << std::dec;
}

std::vector<RequestedLine> heldLines(const FakeKernel &kernel) {
    std::vector<RequestedLine> lines;
    for (const FakeKernel::Request &request : kernel.requests()) {
        if (!request.released) lines.push_back({request.chip, request.offset, request.name, request.flags});
    }
    return lines;
}

struct NamingCase {
    const char *name;
    std::vector<FakeKernel::Chip> chips;
    std::vector<RequestedLine> expected;  // in the order the chips and their offsets are scanned
};

void PrintTo(const NamingCase &naming, std::ostream *out) { *out << naming.name; }

std::vector<RequestedLine> headerLinesOn(const std::string &chip, const std::string &chipSelectName = "GPIO8") {
    return {{chip, 8, chipSelectName, kOutput},
            {chip, 17, "GPIO17", kOutput},
            {chip, 24, "GPIO24", kPulledDownInput},
            {chip, 25, "GPIO25", kOutput}};
}

std::vector<std::string> debianPi4Names() {
    std::vector<std::string> names = headerLineNames();
    names[7] = "SPI_CE1_N";
    names[8] = "SPI_CE0_N";
    return names;
}

const NamingCase kNamingCases[] = {
    {"RaspberryPiOsOnAPi4", {pi4Chip(), {"gpiochip1", {"BT_ON", "WL_ON", "PWR_LED_OFF"}, {}, {}, 0}},
     headerLinesOn("/dev/gpiochip0")},
    // The Pi 5's header sits on the RP1 chip, listed here before the SoC's own chips and after them by number.
    {"Pi5WithTheHeaderOnTheFifthChip",
     {{"gpiochip4", headerLineNames({"PCIE_RP1_WAKE", "FAN_TACH"}), {}, {}, 0},
      {"gpiochip0", {"-", "2712_BOOT_CS_N", "2712_BOOT_MISO"}, {}, {}, 0},
      {"gpiochip10", {"GPIO8", "GPIO17", "GPIO25", "GPIO24"}, {}, {}, 0}},
     headerLinesOn("/dev/gpiochip4")},
    {"DebianNamesChipSelectAfterItsSpiRole", {{"gpiochip0", debianPi4Names(), {}, {}, 0}},
     headerLinesOn("/dev/gpiochip0", "SPI_CE0_N")},
};

class LinesByName : public testing::TestWithParam<NamingCase> {};

TEST_P(LinesByName, RequestsTheFourLinesWithDirectionAndBiasAndOpensSpi) {
    FakeKernel kernel;
    kernel.chips = GetParam().chips;
    testing::internal::CaptureStdout();
    EPD_GPIO_Init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Init gpio for wiringpi\r\n");
    EXPECT_FALSE(EPD_Link_Failed);

    EXPECT_EQ(heldLines(kernel), GetParam().expected);
    for (const FakeKernel::Request &request : kernel.requests()) EXPECT_EQ(request.consumer, "epd2in13");
    EXPECT_TRUE(kernel.spi().open);
    EXPECT_EQ(kernel.spi().mode, SPI_MODE_0);
    EXPECT_EQ(kernel.spi().bits, 8);
    EXPECT_EQ(kernel.spi().speed, 8000000u);
    // Requests and SPI stay open, the chips themselves are closed again.
    EXPECT_EQ(kernel.openDescriptors(), 5u);
    // The outputs come up at their idle levels: chip select inactive, reset released.
    std::map<std::string, int> levels;
    for (const FakeKernel::Request &request : kernel.requests()) {
        if (!request.released) levels[request.name] = request.level;
    }
    EXPECT_EQ(levels.contains("GPIO8") ? levels["GPIO8"] : levels["SPI_CE0_N"], 1);
    EXPECT_EQ(levels["GPIO17"], 1);
    EXPECT_EQ(levels["GPIO25"], 0);

    Epaper_Write_Command(0x12);
    ASSERT_EQ(kernel.wire().size(), 4u + 1u);
    const FakeKernel::WireEvent &transfer = kernel.wire()[3];
    EXPECT_EQ(transfer.bytes, std::vector<uint8_t>{0x12});
    EXPECT_EQ(transfer.speed, 8000000u);
    EXPECT_EQ(transfer.bits, 8);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, LinesByName, testing::ValuesIn(kNamingCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LinuxLink, SettingUpAgainReleasesTheFormerLinesAndDeviceFirst) {
    FakeKernel kernel;
    kernel.chips = {pi4Chip()};
    testing::internal::CaptureStdout();
    EPD_GPIO_Init();
    EPD_GPIO_Init();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(EPD_Link_Failed);
    EXPECT_EQ(kernel.requests().size(), 8u);
    EXPECT_EQ(heldLines(kernel), headerLinesOn("/dev/gpiochip0"));
    EXPECT_EQ(kernel.openDescriptors(), 5u);
    EXPECT_EQ(kernel.strayCalls(), 0);
}

// The fake kernel's view in the host link's trace format: the lines the host trace writes for levels and bytes.
std::vector<std::string> asHostTrace(const std::vector<FakeKernel::WireEvent> &wire) {
    std::vector<std::string> lines;
    for (const FakeKernel::WireEvent &event : wire) {
        switch (event.kind) {
        case FakeKernel::WireEvent::Kind::Write:
            lines.push_back("digitalWrite " + std::to_string(kPinOfLine.at(event.line)) + " " + std::to_string(event.level));
            break;
        case FakeKernel::WireEvent::Kind::Read:
            lines.push_back("digitalRead " + std::to_string(kPinOfLine.at(event.line)) + " -> " + std::to_string(event.level));
            break;
        case FakeKernel::WireEvent::Kind::Transfer: {
            std::string line = "wiringPiSPIDataRW 0";
            for (const uint8_t byte : event.bytes) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02x", byte);
                line += hex;
            }
            lines.push_back(line + " -> " + std::to_string(event.bytes.size()));
            break;
        }
        }
    }
    return lines;
}

std::vector<std::string> simulatorLevelsAndBytes() {
    // One file per process: the default and the sanitizer build may run this test at the same time.
    const std::filesystem::path trace =
        std::filesystem::path(testing::TempDir()) / ("linux_link_host." + std::to_string(getpid()) + ".trace");
    const std::string command = std::string(EPD_SIM_PATH) + " --busy-reads 0 --trace " + trace.string() + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("digitalWrite ") || line.starts_with("digitalRead ") || line.starts_with("wiringPiSPIDataRW ")) {
            lines.push_back(line);
        }
    }
    std::filesystem::remove(trace);
    return lines;
}

TEST(LinuxLink, WholeShowReachesTheWiresAsOverTheHostLink) {
    const std::vector<std::string> expected = simulatorLevelsAndBytes();
    ASSERT_GT(expected.size(), 100000u);

    FakeKernel kernel;
    kernel.chips = {pi4Chip()};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = Demo_Run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);

    const std::vector<std::string> actual = asHostTrace(kernel.wire());
    EXPECT_EQ(actual.size(), expected.size());
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (mismatch.first != actual.end() || mismatch.second != expected.end()) {
        ADD_FAILURE() << "first difference at wire event " << (mismatch.first - actual.begin()) << ": linux link "
                      << (mismatch.first != actual.end() ? *mismatch.first : "(end)") << ", host link "
                      << (mismatch.second != expected.end() ? *mismatch.second : "(end)");
    }
    EXPECT_EQ(kernel.strayCalls(), 0);
}

struct FailureCase {
    const char *name;
    void (*arrange)(FakeKernel &);
    std::vector<std::string> explanation;  // parts of the message on standard error
    const char *showLine;                  // the driver's own message on standard output
    bool gpioUp;
    bool spiUp;
};

void PrintTo(const FailureCase &failure, std::ostream *out) { *out << failure.name; }

const FailureCase kFailureCases[] = {
    {"ChipSelectClaimedBySpiDriver",
     [](FakeKernel &k) { k.chips = {pi4Chip()}; k.chips[0].heldBy[8] = "spi0 CS0"; },
     {"GPIO line GPIO8 (/dev/gpiochip0 line 8) is in use by \"spi0 CS0\"", "chip select", "dtoverlay=spi0-0cs",
      "/boot/firmware/config.txt", "/boot/config.txt"},
     "wiringPi lib init failed! \r", false, true},
    {"ChipSelectTakenWhileRequesting",
     [](FakeKernel &k) { k.chips = {pi4Chip()}; k.chips[0].requestError[8] = EBUSY; },
     {"GPIO line GPIO8 (/dev/gpiochip0 line 8) is in use.", "dtoverlay=spi0-0cs"},
     "wiringPi lib init failed! \r", false, true},
    {"ResetLineHeldByAnotherProgram",
     [](FakeKernel &k) { k.chips = {pi4Chip()}; k.chips[0].heldBy[17] = "gpioset"; },
     {"GPIO line GPIO17 (/dev/gpiochip0 line 17) is in use by \"gpioset\"", "Stop the program or driver"},
     "wiringPi lib init failed! \r", false, true},
    {"NoGpioChip", [](FakeKernel &k) { k.chips = {}; },
     {"No GPIO chip found", "/dev has no gpiochip devices"}, "wiringPi lib init failed! \r", false, true},
    {"NoPermissionOnTheGpioChip",
     [](FakeKernel &k) { k.chips = {pi4Chip()}; k.chips[0].openError = EACCES; },
     {"No permission to open /dev/gpiochip0", "gpio group", "usermod -aG gpio"}, "wiringPi lib init failed! \r",
     false, true},
    {"LinesNotOnAnyChip",
     [](FakeKernel &k) { k.chips = {{"gpiochip0", {"LED0", "LED1"}, {}, {}, 0}}; },
     {"GPIO line GPIO8 was not found on any GPIO chip (/dev/gpiochip0)"}, "wiringPi lib init failed! \r", false,
     true},
    {"NoSpiDevice", [](FakeKernel &k) { k.chips = {pi4Chip()}; k.spiPresent = false; },
     {"No SPI device /dev/spidev0.0: SPI is not enabled", "raspi-config", "dtparam=spi=on", "dtoverlay=spi0-0cs"},
     "wiringPi SPI init failed! \r", true, false},
    {"NoPermissionOnTheSpiDevice", [](FakeKernel &k) { k.chips = {pi4Chip()}; k.spiOpenError = EACCES; },
     {"No permission to open /dev/spidev0.0", "spi group", "usermod -aG spi"}, "wiringPi SPI init failed! \r", true,
     false},
};

class SetUpFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SetUpFailure, SaysWhatIsWrongAndHowToFixItThenTheShowExitsNonZero) {
    const FailureCase &failure = GetParam();
    FakeKernel kernel;
    failure.arrange(kernel);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = Demo_Run();
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, 1);
    EXPECT_TRUE(output.starts_with(std::string("2.13inch epaper demo\r\nInit gpio for wiringpi\r\n") +
                                   failure.showLine + "\n"))
        << output;
    EXPECT_TRUE(output.ends_with("\nend\n")) << output;
    for (const std::string &part : failure.explanation) EXPECT_NE(errors.find(part), std::string::npos) << part << "\n in: " << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;

    // What could not be set up is left alone for the rest of the show; the rest goes on.
    EXPECT_EQ(kernel.strayCalls(), 0);
    EXPECT_EQ(heldLines(kernel).size(), failure.gpioUp ? 4u : 0u);
    EXPECT_EQ(kernel.spi().open, failure.spiUp);
    std::size_t levels = 0;
    std::size_t transfers = 0;
    for (const FakeKernel::WireEvent &event : kernel.wire()) {
        (event.kind == FakeKernel::WireEvent::Kind::Transfer ? transfers : levels) += 1;
    }
    EXPECT_EQ(levels > 0, failure.gpioUp);
    EXPECT_EQ(transfers > 0, failure.spiUp);
}

INSTANTIATE_TEST_SUITE_P(LinuxLink, SetUpFailure, testing::ValuesIn(kFailureCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

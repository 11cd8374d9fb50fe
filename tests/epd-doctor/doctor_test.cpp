// epd-doctor against a stand-in kernel that plays the machine: for each set-up, the whole list of lines,
// the exit status, what reached the panel, and the lines left idle and released.
#include "cli/options.h"
#include "doctor.h"
#include "stand_in_kernel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using epd::test::headerLineNames;
using epd::test::StandInKernel;

// The line ends are dropped, and a last line counts with or without one: "a\nb\n" and "a\nb" both
// give two lines. Empty text gives an empty list.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Lines the checks print, in the order printed.
const std::string kSpiNode = "ok: /dev/spidev0.0 is there, and you may read and write it";
const std::string kInGpio = "ok: you are in the gpio group";
const std::string kInSpi = "ok: you are in the spi group";
const std::string kOnChip0 = "ok: the panel's lines are on /dev/gpiochip0 (GPIO8, GPIO17, GPIO25 and GPIO24)";
// Chip select has two good outcomes, this one and kGpioChipSelect: held by the SPI driver, or free
// for the link to drive.
const std::string kSpiChipSelect = "ok: GPIO8 (chip select) is the SPI driver's chip select (\"spi0 CS0\"): the link "
                                   "leaves it to spidev (hardware chip select)";
const std::string kGpioChipSelect =
    "ok: GPIO8 (chip select) is free: the link drives chip select itself (GPIO chip select)";
const std::string kResetFree = "ok: GPIO17 (reset) is free";
const std::string kDcFree = "ok: GPIO25 (data/command) is free";
const std::string kBusyFree = "ok: GPIO24 (busy) is free";
// The message size follows from 128 bytes of buffer for each byte sent: 4096 / 128 = 32. For 65536
// the expected figure is 511, one below the plain quotient of 512.
const std::string kDefaultBuffer = "ok: spidev's buffer is 4096 bytes: 32 bytes a message (spidev.bufsiz=65536 in "
                                   "/boot/firmware/cmdline.txt raises that to 511)";
const std::string kPanelAnswered = "ok: the panel answered its software reset: BUSY rose within 100 ms and fell "
                                   "within 2000 ms; it is in deep sleep now";
// Expected in place of a panel verdict when the panel check was asked for but an earlier problem
// rules it out. Without that request the list simply ends at the buffer line.
const std::string kNotChecked =
    "problem: the panel was not checked, because of the problems above: mend them, then run again";
const std::string kNoSpidev =
    "problem: spidev is not loaded (there is no /sys/module/spidev/parameters/bufsiz): enable SPI, then reboot";
// This advice and kJoinGpio are tails without a "problem:" of their own, because two different
// checks can end in the same advice: the device that may not be opened and the group the user is
// not in.
const std::string kJoinSpi =
    "add your user to the spi group (sudo usermod -aG spi $USER, then log out and in again), or run as root";
const std::string kJoinGpio =
    "add your user to the gpio group (sudo usermod -aG gpio $USER, then log out and in again), or run as root";

// The set-up lines of a Raspberry Pi 4 that is ready, with the SPI driver holding GPIO 8, then the rest.
std::vector<std::string> onAReadyPi(std::vector<std::string> rest) {
    // The order is part of what is tested, since the whole list is compared. rest takes what
    // follows: the buffer line and, if the panel is checked, its verdict.
    std::vector<std::string> lines{kSpiNode, kInGpio, kInSpi, kOnChip0, kSpiChipSelect, kResetFree, kDcFree, kBusyFree};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// Reset pulse, software reset, BUSY read while it rises and falls, deep sleep.
std::vector<std::string> panelWire(const std::string &busyLevels) {
    // busyLevels are the levels read while waiting: "1 0" for a panel that answers, "0" when BUSY
    // never rises, "1" when it rises and stays. The deep sleep command and its data byte are
    // expected in all three, so a failed check also puts the panel to sleep.
    return {"RST 0 [CS 1 DC 0 RST 0]",
            "RST 1 [CS 1 DC 0 RST 1]",
            "C 12",
            "busy [CS 1 DC 0 RST 1] " + busyLevels,
            "C 10",
            "D 01"};
}

// One machine and all that a run on it should produce. arrange changes a newly made kernel, panel
// says whether the panel check is asked for, and an empty wire means that nothing may reach the
// panel.
struct Machine {
    const char *name;
    std::function<void(StandInKernel &)> arrange;
    bool panel;
    std::vector<std::string> lines;
    int status;
    std::vector<std::string> wire;
};

void PrintTo(const Machine &machine, std::ostream *out) { *out << machine.name; }

// Sets just the buffer size and how BUSY behaves; the rest stays as the kernel was constructed.
// Rows call it first and then spoil one thing, so a setting made before it could be overwritten.
void ready(StandInKernel &kernel) {
    kernel.spidevBufsiz = "4096\n";
    kernel.busy = StandInKernel::Busy::UntilWaited;
}

// This table copies the texts above while it is being initialised, and objects at namespace scope
// are initialised in the order they stand in the file, so those texts must stay above it.
const Machine kMachines[] = {
    {"AllWell", ready, true, onAReadyPi({kDefaultBuffer, kPanelAnswered}), 0, panelWire("1 0")},
    {"NoSpiNode",
     [](StandInKernel &kernel) {
         kernel.spiPresent = false;
         // With SPI off no driver holds GPIO8, so the line is freed along with the node. ready is
         // not called here: no buffer size is set, which is what brings the kNoSpidev line.
         kernel.freeChipSelect();
     },
     true,
     {"problem: there is no /dev/spidev0.0, so SPI is off: enable it with sudo raspi-config (Interface Options, SPI) "
      "or the line dtparam=spi=on in /boot/firmware/config.txt, then reboot",
      kInGpio, kInSpi, kOnChip0, kGpioChipSelect, kResetFree, kDcFree, kBusyFree, kNoSpidev, kNotChecked},
     1,
     {}},
    {"NodeNotReadable",
     [](StandInKernel &kernel) {
         ready(kernel);
         kernel.spiOpenError = EACCES;
         // The user is left out of the spi group as well, so the refusal shows twice, once for the
         // node and once for the group. The buffer size can still be read.
         kernel.groups = {1000, StandInKernel::kGpioGroup};
     },
     true,
     {"problem: you may not read and write /dev/spidev0.0: " + kJoinSpi, kInGpio,
      "problem: you are not in the spi group: " + kJoinSpi, kOnChip0, kSpiChipSelect, kResetFree, kDcFree, kBusyFree,
      kDefaultBuffer, kNotChecked},
     1,
     {}},
    {"ChipSelectHeldByTheSpiDriverAsCs",
     [](StandInKernel &kernel) {
         ready(kernel);
         // The SPI driver's hold is also recognised under this shorter name, so the row ends like
         // AllWell with the panel checked.
         kernel.chips[0].heldBy[8] = "cs";
     },
     true,
     {kSpiNode, kInGpio, kInSpi, kOnChip0,
      "ok: GPIO8 (chip select) is the SPI driver's chip select (\"cs\"): the link leaves it to spidev (hardware chip "
      "select)",
      kResetFree, kDcFree, kBusyFree, kDefaultBuffer, kPanelAnswered},
     0,
     panelWire("1 0")},
    {"ChipSelectFreeForTheLinkToDrive",
     [](StandInKernel &kernel) {
         ready(kernel);
         kernel.freeChipSelect();
     },
     true,
     {kSpiNode, kInGpio, kInSpi, kOnChip0, kGpioChipSelect, kResetFree, kDcFree, kBusyFree, kDefaultBuffer,
      kPanelAnswered},
     0,
     panelWire("1 0")},
    {"ChipSelectHeldByAnotherProgram",
     [](StandInKernel &kernel) {
         ready(kernel);
         // A holder that is not the SPI driver makes the same line a problem. The checks after it
         // still run, but the panel is left alone.
         kernel.chips[0].heldBy[8] = "gpioset";
     },
     true,
     {kSpiNode, kInGpio, kInSpi, kOnChip0,
      "problem: GPIO8 (chip select) is held by \"gpioset\": stop the program or driver that holds it (gpioinfo "
      "names each line's holder), then try again",
      kResetFree, kDcFree, kBusyFree, kDefaultBuffer, kNotChecked},
     1,
     {}},
    {"ResetHeldByADriverWithoutAName",
     [](StandInKernel &kernel) {
         ready(kernel);
         kernel.chips[0].heldBy[17] = "";
     },
     false,
     {kSpiNode, kInGpio, kInSpi, kOnChip0, kSpiChipSelect,
      "problem: GPIO17 (reset) is held by a driver that gives no name: stop the program or driver that holds it "
      "(gpioinfo names each line's holder), then try again",
      kDcFree, kBusyFree, kDefaultBuffer},
     1,
     {}},
    {"BusyStuckLow",
     [](StandInKernel &kernel) {
         ready(kernel);
         // BUSY is read low and the wait for its rise runs out, so no fall is waited for and "0"
         // is the one level on the wire.
         kernel.busy = StandInKernel::Busy::Idle;
     },
     true,
     onAReadyPi(
         {kDefaultBuffer,
          "problem: BUSY did not rise within 100 ms of the controller's software reset: check the BUSY wire (GPIO24, "
          "header pin 18) and the panel's supply (3.3 V on pin 1 or 17, ground)"}),
     1, panelWire("0")},
    {"BusyStuckHigh",
     [](StandInKernel &kernel) {
         ready(kernel);
         // The rise is seen at once, so it is the fall that times out. This row spends the longest
         // wait and so tests the limit on elapsed time.
         kernel.busy = StandInKernel::Busy::StuckHigh;
     },
     true,
     onAReadyPi(
         {kDefaultBuffer,
          "problem: BUSY rose but did not fall within 2000 ms of the controller's software reset: check the panel's "
          "supply and the RST wire (GPIO17, header pin 11), and that the panel is a 2.13-inch black/white/red one"}),
     1, panelWire("1")},
    // Slow but working: the panel is still checked.
    {"SmallBufsiz",
     [](StandInKernel &kernel) {
         ready(kernel);
         // 1024 / 128 = 8 bytes a message. The panel answers, yet the status is 1, because a
         // problem line counts even when the panel check succeeds.
         kernel.spidevBufsiz = "1024\n";
     },
     true,
     onAReadyPi({"problem: spidev's buffer is 1024 bytes: 8 bytes a message, which makes every picture slow: add "
                 "spidev.bufsiz=65536 to the kernel's command line in /boot/firmware/cmdline.txt, then reboot",
                 kPanelAnswered}),
     1, panelWire("1 0")},
    {"BufsizBelowOneAlignedTransfer",
     [](StandInKernel &kernel) {
         ready(kernel);
         // 64 is less than the 128 that one byte needs, so not even a command could be sent and
         // the panel check is skipped.
         kernel.spidevBufsiz = "64\n";
     },
     true,
     onAReadyPi({"problem: spidev's buffer is 64 bytes, less than one byte's share of 128, so nothing can be sent: add "
                 "spidev.bufsiz=65536 to the kernel's command line in /boot/firmware/cmdline.txt, then reboot",
                 kNotChecked}),
     1,
     {}},
    {"RaisedBufsiz",
     [](StandInKernel &kernel) {
         ready(kernel);
         kernel.spidevBufsiz = "65536\n";
     },
     false,
     onAReadyPi({"ok: spidev's buffer is 65536 bytes: 511 bytes a message"}),
     0,
     {}},
    // The Pi 5's header is on the RP1, after chips of the SoC that carry none of the lines.
    {"Pi5Layout",
     [](StandInKernel &kernel) {
         ready(kernel);
         kernel.chips = {{"gpiochip0", {"-", "2712_BOOT_CS_N"}, {}, {}, 0},
                         {"gpiochip4", headerLineNames({"PCIE_RP1_WAKE"}), {{8, "spi0 CS0"}}, {}, 0}};
     },
     true,
     {kSpiNode, kInGpio, kInSpi, "ok: the panel's lines are on /dev/gpiochip4 (GPIO8, GPIO17, GPIO25 and GPIO24)",
      kSpiChipSelect, kResetFree, kDcFree, kBusyFree, kDefaultBuffer, kPanelAnswered},
     0,
     panelWire("1 0")},
    {"GpioChipNotOpenable",
     [](StandInKernel &kernel) {
         ready(kernel);
         // A chip that cannot be opened tells nothing about its lines, so the four line checks are
         // missing from the list and the buffer line follows directly.
         kernel.chips[0].openError = EACCES;
         kernel.groups = {1000, StandInKernel::kSpiGroup};
     },
     false,
     {kSpiNode, "problem: you are not in the gpio group: " + kJoinGpio, kInSpi,
      "problem: you may not open /dev/gpiochip0: " + kJoinGpio, kDefaultBuffer},
     1,
     {}},
    {"Root",
     [](StandInKernel &kernel) {
         ready(kernel);
         kernel.uid = 0;
         kernel.gid = 0;
         // Root is in neither group, yet a single ok line takes the place of the two group lines.
         kernel.groups = {0};
     },
     false,
     {kSpiNode, "ok: you are root, who needs neither the gpio nor the spi group", kOnChip0, kSpiChipSelect, kResetFree,
      kDcFree, kBusyFree, kDefaultBuffer},
     0,
     {}},
    // A machine that is not a Raspberry Pi, as this one: nothing to find, and each problem said once.
    {"NoRaspberryPi",
     [](StandInKernel &kernel) {
         kernel.chips.clear();
         kernel.spiPresent = false;
         // Removing the groups from the system differs from leaving the user out of them: the
         // lines then advise creating the group, not joining it. With no chip either, there are no
         // line checks to report.
         kernel.groupIds.clear();
         kernel.groups = {1000};
     },
     true,
     {"problem: there is no /dev/spidev0.0, so SPI is off: enable it with sudo raspi-config (Interface Options, SPI) "
      "or the line dtparam=spi=on in /boot/firmware/config.txt, then reboot",
      "problem: this system has no gpio group, which Raspberry Pi OS gives /dev/gpiochip*: run as root, or create "
      "the group and a udev rule that gives it /dev/gpiochip* (the README shows both)",
      "problem: this system has no spi group, which Raspberry Pi OS gives /dev/spidev*: run as root, or create the "
      "group and a udev rule that gives it /dev/spidev* (the README shows both)",
      "problem: /dev has no GPIO chip: this is not a Raspberry Pi, or its kernel lacks the GPIO character device",
      kNoSpidev, kNotChecked},
     1,
     {}},
};

class SetUps : public testing::TestWithParam<Machine> {};

TEST_P(SetUps, PrintEachCheckAndLeaveThePanelAsleepAndItsLinesIdleAndReleased) {
    const Machine &machine = GetParam();
    // A new kernel for each row keeps one row's changes and records from the next. It has to be
    // arranged before check runs, since check reads the machine through the table.
    StandInKernel kernel;
    machine.arrange(kernel);
    std::ostringstream out;
    // check is to write to the stream it is given and nowhere else, so standard error is captured
    // and must be empty. The capture has to be ended by the matching call before another can
    // begin.
    testing::internal::CaptureStderr();
    const int status = epd::doctor::check({.panel = machine.panel}, *StandInKernel::table(), out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(linesOf(out.str()), machine.lines);
    EXPECT_EQ(status, machine.status);
    EXPECT_EQ(kernel.wire().events(), machine.wire);
    // These are the resting levels: chip select high, data/command low and reset high. They are
    // demanded of every row, also where the panel was not touched.
    EXPECT_EQ(kernel.wire().levelOf("CS"), 1);
    EXPECT_EQ(kernel.wire().levelOf("DC"), 0);
    EXPECT_EQ(kernel.wire().levelOf("RST"), 1);
    // Only the panel check asks for lines; everything asked for is given back.
    if (machine.wire.empty()) {
        // Looking up who holds a line must not claim it: a run that sends nothing may not have
        // requested any line.
        EXPECT_TRUE(kernel.requests().empty());
    }
    for (const StandInKernel::Request &request : kernel.requests()) EXPECT_TRUE(request.released) << request.name;
    EXPECT_EQ(kernel.openDescriptors(), 0u);
    EXPECT_EQ(kernel.strayCalls(), 0);
    // The waits keep their bounds: the reset pulse, then at most one edge wait past the fall bound.
    EXPECT_LE(kernel.elapsed(), std::chrono::milliseconds(30) + epd::doctor::kBusyFallBound);
}

INSTANTIATE_TEST_SUITE_P(EpdDoctor, SetUps, testing::ValuesIn(kMachines),
                         [](const auto &info) { return std::string(info.param.name); });

// The command line is read before any check touches the machine.
struct Arguments {
    const char *name;
    std::vector<std::string_view> arguments;
    // Set or not, this decides which half of the test the row goes through; refusal is compared
    // just when it is nullopt.
    std::optional<epd::doctor::Command> command;  // nullopt: refused, with the reason
    std::string refusal;
};

void PrintTo(const Arguments &row, std::ostream *out) { *out << row.name; }

// Help does not cancel an option before it: "--panel -h" sets both flags. A stray word is refused
// like an unknown option, while "--panel=yes" is recognised as --panel and refused for its value.
const Arguments kArguments[] = {
    {"Nothing", {}, epd::doctor::Command{}, ""},
    {"Panel", {"--panel"}, epd::doctor::Command{.panel = true}, ""},
    {"ShortHelpAfterPanel", {"--panel", "-h"}, epd::doctor::Command{.help = true, .panel = true}, ""},
    {"UnknownOption", {"--panels"}, std::nullopt, "unknown option '--panels'"},
    {"Operand", {"--panel", "now"}, std::nullopt, "unknown option 'now'"},
    {"PanelWithAValue", {"--panel=yes"}, std::nullopt, "--panel takes no value"},
};

class Usage : public testing::TestWithParam<Arguments> {};

TEST_P(Usage, IsReadBeforeAnyCheck) {
    const Arguments &row = GetParam();
    if (row.command) {
        const epd::doctor::Command command = epd::doctor::parse(row.arguments);
        EXPECT_EQ(command.help, row.command->help);
        EXPECT_EQ(command.panel, row.command->panel);
        return;
    }
    try {
        epd::doctor::parse(row.arguments);
        // Reached when parse returns instead of throwing. An exception of another type is not
        // caught here and fails the test through GoogleTest.
        ADD_FAILURE() << "taken";
    } catch (const epd::cli::UsageError &error) {
        EXPECT_EQ(std::string(error.what()), row.refusal);
    }
}

// The row names become test names, so they must be unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EpdDoctor, Usage, testing::ValuesIn(kArguments),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

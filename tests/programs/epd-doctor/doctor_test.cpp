// epd-doctor against a stand-in kernel that plays the machine: for each set-up, the whole list of lines,
// the exit status, what reached the panel, and the lines left idle and released.
#include "cli/options.h"
#include "doctor.h"
#include "run_program.h"
#include "stand_in_kernel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using epd::test::headerLineNames;
using epd::test::StandInKernel;

// A final newline adds no empty entry, but a blank line between two messages does, so a stray one
// would fail the comparison.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Lines the checks print, in the order printed.
const std::string kPi4 = "ok: this is a Raspberry Pi: its device tree calls it \"Raspberry Pi 4 Model B Rev 1.4\"";
const std::string kSpiNode = "ok: /dev/spidev0.0 is a character device, and you may read and write it";
const std::string kInGpio = "ok: you are in the gpio group";
const std::string kInSpi = "ok: you are in the spi group";
// The lines are named in the order in which their own checks follow: chip select, reset,
// data/command, busy.
const std::string kOnChip0 = "ok: the panel's lines are on /dev/gpiochip0 (GPIO8, GPIO17, GPIO25 and GPIO24)";
// The holder's name is quoted from the GPIO chip. When the SPI driver holds GPIO 8, that is the
// good case and not a conflict.
const std::string kSpiChipSelect = "ok: GPIO8 (chip select) is the SPI driver's chip select (\"spi0 CS0\"): the link "
                                   "leaves it to spidev (hardware chip select)";
const std::string kGpioChipSelect =
    "ok: GPIO8 (chip select) is free: the link drives chip select itself (GPIO chip select)";
const std::string kResetFree = "ok: GPIO17 (reset) is free";
const std::string kDcFree = "ok: GPIO25 (data/command) is free";
const std::string kBusyFree = "ok: GPIO24 (busy) is free";
const std::string kReleasedLines = "note: this kernel does not say whether the panel's lines stay driven after a "
                                   "program ends: it has no persist_gpio_outputs parameter "
                                   "(docs/raspberry-pi.md#the-lines-after-a-program-ends)";
// A message's size comes from a share of 128 buffer bytes for each byte sent: 4096 / 128 = 32. The
// raised buffer is expected as 511, not the 512 that 65536 / 128 would give.
const std::string kDefaultBuffer = "ok: spidev's buffer is 4096 bytes: 32 bytes a message (spidev.bufsiz=65536 in "
                                   "/boot/firmware/cmdline.txt raises that to 511)";
const std::string kPanelAnswered = "ok: the panel answered its software reset: BUSY rose within 100 ms and fell "
                                   "within 2000 ms; it is in deep sleep now";
// Expected as the last line only where the panel check was asked for and a problem rules it out.
// Set-ups that leave the panel flag false end without it, even when they have problems.
const std::string kNotChecked =
    "problem: the panel was not checked, because of the problems above: mend them, then run again";
// Goes with the set-ups where the SPI device is missing. They don't call ready(), which is what
// gives the kernel a buffer size to read.
const std::string kNoSpidev = "problem: spidev, the SPI device's driver, is not loaded (there is no "
                              "/sys/module/spidev/parameters/bufsiz)";
// The advice is for a Raspberry Pi only. On another machine the line stops after saying what the
// missing device is for.
const std::string kNoSpiNodeOnAPi =
    "problem: there is no /dev/spidev0.0: on Raspberry Pi OS, enable SPI with sudo raspi-config (Interface Options, "
    "SPI) or the line dtparam=spi=on in /boot/firmware/config.txt, then reboot; Debian's own kernel needs a device "
    "tree that gives SPI0 a spidev device (docs/raspberry-pi.md#debians-own-kernel)";
// Ends the sentence about the model, so it starts with a comma and is appended to it.
const std::string kNotAPi = ", so the checks below will not find a Pi's devices";
const std::string kSpiRule = R"(SUBSYSTEM=="spidev", KERNEL=="spidev*", GROUP="spi", MODE="0660")";
const std::string kGpioRule = R"(SUBSYSTEM=="gpio", KERNEL=="gpiochip*", GROUP="gpio", MODE="0660")";
// The start of a line: bufsizNotAPositiveNumber() adds the quoted text and the advice.
const std::string kBufsizNotANumber = "problem: spidev's buffer size in /sys/module/spidev/parameters/bufsiz is ";
const std::string kRaiseBuffer =
    "add spidev.bufsiz=65536 to the kernel's command line in /boot/firmware/cmdline.txt, then reboot";
// Unlike the two other BUSY faults, this one is found before the software reset is sent, so the
// message blames wiring and supply and speaks of no time bound.
const std::string kBusyHighBeforeReset =
    "problem: BUSY was high already before the controller's software reset, when nothing keeps the panel busy: "
    "check that the BUSY wire (GPIO24, header pin 18) touches no other pin, the RST wire (GPIO17, header pin "
    "11) and the panel's supply (3.3 V on pin 1 or 17, ground)";
// The same advice can stand twice in one report, once for the node that may not be opened and once
// for the missing group.
const std::string kJoinSpi =
    "add your user to the spi group (sudo usermod -aG spi $USER, then log out and in again), or run as root";
const std::string kJoinGpio =
    "add your user to the gpio group (sudo usermod -aG gpio $USER, then log out and in again), or run as root";

// The set-up lines of a Raspberry Pi 4 that is ready, with the SPI driver holding GPIO 8, then the rest.
std::vector<std::string> onAReadyPi(std::vector<std::string> rest) {
    // These ten lines hold only while GPIO 8 belongs to the SPI driver and every set-up check
    // passes. A set-up that changes one of them has to spell out its whole list, because the test
    // compares the lists entry by entry, order included.
    std::vector<std::string> lines{kPi4,           kSpiNode,   kInGpio, kInSpi,    kOnChip0,
                                   kSpiChipSelect, kResetFree, kDcFree, kBusyFree, kReleasedLines};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// Reset pulse, BUSY read low, software reset, BUSY read while it rises and falls, deep sleep.
std::vector<std::string> panelWire(const std::string &busyLevels) {
    // Each entry is one event on the wire, with the levels of the control lines in brackets where
    // the event carries them. The third entry must read BUSY as 0, or the software reset would not
    // be sent. busyLevels is what is read after it: "1 0" rises and falls, "0" never rises, "1"
    // never falls. Deep sleep closes the list in all three cases.
    return {"RST 0 [CS 1 DC 0 RST 0]",
            "RST 1 [CS 1 DC 0 RST 1]",
            "busy [CS 1 DC 0 RST 1] 0",
            "C 12",
            "busy [CS 1 DC 0 RST 1] " + busyLevels,
            "C 10",
            "D 01"};
}

struct Machine {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as googletest requires.
    const char *name;
    std::function<void(StandInKernel &)> arrange;
    // Passed on as the command's panel option. When false, the expected lines end with the
    // buffer's line.
    bool panel;
    std::vector<std::string> lines;
    // 1 as soon as one expected line starts with "problem:", 0 when there are only "ok:" and
    // "note:" lines. A panel that answers does not bring it back to 0, as SmallBufsiz shows.
    int status;
    // Empty where the panel must not be touched. The test then also demands that no GPIO line was
    // requested.
    std::vector<std::string> wire;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Machine. Without it a failure would print the row as raw bytes.
void PrintTo(const Machine &machine, std::ostream *out) { *out << machine.name; }

// The base for most set-ups: they call it first and then change what they are about. Called
// afterwards, it would overwrite their own buffer size or BUSY behaviour.
void ready(StandInKernel &kernel) {
    kernel.spidevBufsiz = "4096\n";
    kernel.busy = StandInKernel::Busy::UntilWaited;
}

// The device tree's model, a module parameter.
void model(StandInKernel &kernel, std::string_view name) {
    kernel.files[StandInKernel::kModelPath] = epd::test::devicetreeString(name);
}
// The parameter belongs to the pin controller's driver, so its path differs between boards. With
// neither file present the report carries kReleasedLines instead.
const std::string kPersistBcm2835 = "/sys/module/pinctrl_bcm2835/parameters/persist_gpio_outputs";
const std::string kPersistRp1 = "/sys/module/pinctrl_rp1/parameters/persist_gpio_outputs";

// Builds a row for a buffer size that can't be used. For "abc" the parameter file holds "abc" and
// a newline, while the expected message quotes abc without the newline. The panel is asked for but
// must stay untouched.
Machine bufsizNotAPositiveNumber(const char *name, const std::string &text) {
    return {name,
            [text](StandInKernel &kernel) {
                // ready() comes first because it sets the buffer size that the next line replaces.
                // The text is captured by value, since the lambda outlives this call.
                ready(kernel);
                kernel.spidevBufsiz = text + "\n";
            },
            true,
            onAReadyPi({kBufsizNotANumber + "\"" + text + "\", not a positive number: " + kRaiseBuffer, kNotChecked}),
            1,
            {}};
}

// Builds a row where the user is in the spi group but the node's owner or mode keeps that group
// out. The problem takes the place of kSpiNode, the group checks still pass, and the advice is a
// udev rule instead of usermod. The argument said must describe the same group id and mode as
// node.
Machine spiNodeClosedToTheGroup(const char *name, StandInKernel::Node node, const std::string &said) {
    return {name,
            [node](StandInKernel &kernel) {
                ready(kernel);
                kernel.nodes["/dev/spidev0.0"] = node;
            },
            true,
            {kPi4,
             "problem: /dev/spidev0.0 has " + said +
                 ", so the spi group may not read and write it: give it to the group with the udev rule " + kSpiRule +
                 " in a file of /etc/udev/rules.d/, then reboot (docs/raspberry-pi.md#device-rules)",
             kInGpio, kInSpi, kOnChip0, kSpiChipSelect, kResetFree, kDcFree, kBusyFree, kReleasedLines, kDefaultBuffer,
             kNotChecked},
            1,
            {}};
}

// Builds a row where something other than a device sits at the SPI node's path. The arguments kind
// and remove have to fit node, since a folder needs rm -r where a file needs rm.
Machine noDeviceAtTheSpiNode(const char *name, StandInKernel::Node node, const std::string &kind,
                             const std::string &remove) {
    return {name,
            [node](StandInKernel &kernel) {
                // The real device is taken away first, and then the entry in nodes puts the
                // impostor at its path. ready() is not called, so spidev has no buffer size either
                // and kNoSpidev is expected.
                kernel.spiPresent = false;
                // With no SPI driver at work nothing holds GPIO 8, which is why these rows expect
                // kGpioChipSelect.
                kernel.freeChipSelect();
                kernel.nodes["/dev/spidev0.0"] = node;
            },
            true,
            {kPi4,
             "problem: /dev/spidev0.0 is " + kind + ", not a device: remove it (sudo " + remove +
                 " /dev/spidev0.0) and reboot, so that its driver can make the device there",
             kInGpio, kInSpi, kOnChip0, kGpioChipSelect, kResetFree, kDcFree, kBusyFree, kReleasedLines, kNoSpidev,
             kNotChecked},
            1,
            {}};
}

// Read twice: as the parameters of SetUps, and by the documentation test, which looks for links in
// the expected lines. The strings above are built at start-up in the order of their definition, so
// any message used here must be defined above the table.
const Machine kMachines[] = {
    {"AllWell", ready, true, onAReadyPi({kDefaultBuffer, kPanelAnswered}), 0, panelWire("1 0")},
    // On Raspberry Pi OS with SPI off, or under Debian's own kernel, whose device tree has no spidev device.
    {"NoSpiNode",
     [](StandInKernel &kernel) {
         // ready() is left out on purpose here: without the SPI device there is no buffer size to
         // report.
         kernel.spiPresent = false;
         kernel.freeChipSelect();
     },
     true,
     {kPi4, kNoSpiNodeOnAPi, kInGpio, kInSpi, kOnChip0, kGpioChipSelect, kResetFree, kDcFree, kBusyFree, kReleasedLines,
      kNoSpidev, kNotChecked},
     1,
     {}},
    {"NodeNotReadable",
     [](StandInKernel &kernel) {
         ready(kernel);
         // The refused open and the missing group are arranged separately, and each has its own
         // line in the report. Setting one alone would describe a different machine.
         kernel.spiOpenError = EACCES;
         kernel.groups = {1000, StandInKernel::kGpioGroup};
     },
     true,
     {kPi4, "problem: you may not read and write /dev/spidev0.0, which the spi group may: " + kJoinSpi, kInGpio,
      "problem: you are not in the spi group: " + kJoinSpi, kOnChip0, kSpiChipSelect, kResetFree, kDcFree, kBusyFree,
      kReleasedLines, kDefaultBuffer, kNotChecked},
     1,
     {}},
    // In the group, but the node does not let the group in: the fix is the node's group and mode, not the
    // user's groups.
    spiNodeClosedToTheGroup("SpiNodeRootsAlone", {S_IFCHR | 0600, 0, 0}, "group id 0 and mode 0600"),
    spiNodeClosedToTheGroup("SpiNodeOfTheGroupWithoutWrite", {S_IFCHR | 0640, 0, StandInKernel::kSpiGroup},
                            "group id 999 and mode 0640"),
    {"GpioChipRootsAlone",
     [](StandInKernel &kernel) {
         ready(kernel);
         // A chip that the group can't open gives no line checks at all: the report goes from the
         // chip's problem straight to the note on released lines.
         kernel.nodes["/dev/gpiochip0"] = {S_IFCHR | 0600, 0, 0};
     },
     true,
     {kPi4, kSpiNode, kInGpio, kInSpi,
      "problem: /dev/gpiochip0 has group id 0 and mode 0600, so the gpio group may not read and write it: give it to "
      "the group with the udev rule " +
          kGpioRule + " in a file of /etc/udev/rules.d/, then reboot (docs/raspberry-pi.md#device-rules)",
      kReleasedLines, kDefaultBuffer, kNotChecked},
     1,
     {}},
    // Something of the device's name that is no device, where SPI is off.
    noDeviceAtTheSpiNode("SpiNodeAFolder", {S_IFDIR | 0755, 0, 0}, "a folder", "rm -r"),
    noDeviceAtTheSpiNode("SpiNodeARegularFile", {S_IFREG | 0644, 0, 0}, "a regular file", "rm"),
    {"ChipSelectHeldByTheSpiDriverAsCs",
     [](StandInKernel &kernel) {
         ready(kernel);
         // The SPI driver's claim may carry this shorter name too. It must count as the hardware
         // chip select and must not be taken for another program, as "gpioset" is below.
         kernel.chips[0].heldBy[8] = "cs";
     },
     true,
     {kPi4, kSpiNode, kInGpio, kInSpi, kOnChip0,
      "ok: GPIO8 (chip select) is the SPI driver's chip select (\"cs\"): the link leaves it to spidev (hardware chip "
      "select)",
      kResetFree, kDcFree, kBusyFree, kReleasedLines, kDefaultBuffer, kPanelAnswered},
     0,
     panelWire("1 0")},
    {"ChipSelectFreeForTheLinkToDrive",
     [](StandInKernel &kernel) {
         ready(kernel);
         // The node and the buffer are still fine here, so a free GPIO 8 is no problem: the panel
         // is checked with the link driving chip select, and the wire shows the same events.
         kernel.freeChipSelect();
     },
     true,
     {kPi4, kSpiNode, kInGpio, kInSpi, kOnChip0, kGpioChipSelect, kResetFree, kDcFree, kBusyFree, kReleasedLines,
      kDefaultBuffer, kPanelAnswered},
     0,
     panelWire("1 0")},
    {"ChipSelectHeldByAnotherProgram",
     [](StandInKernel &kernel) {
         ready(kernel);
         // Any holder that is not the SPI driver blocks the panel check, though the remaining
         // lines are still looked at and reported.
         kernel.chips[0].heldBy[8] = "gpioset";
     },
     true,
     {kPi4, kSpiNode, kInGpio, kInSpi, kOnChip0,
      "problem: GPIO8 (chip select) is held by \"gpioset\": stop the program or driver that holds it (gpioinfo "
      "names each line's holder), then try again",
      kResetFree, kDcFree, kBusyFree, kReleasedLines, kDefaultBuffer, kNotChecked},
     1,
     {}},
    {"ResetHeldByADriverWithoutAName",
     [](StandInKernel &kernel) {
         ready(kernel);
         // Having an entry in heldBy is what makes the line held; the name only decides how the
         // message speaks of the holder.
         kernel.chips[0].heldBy[17] = "";
     },
     false,
     {kPi4, kSpiNode, kInGpio, kInSpi, kOnChip0, kSpiChipSelect,
      "problem: GPIO17 (reset) is held by a driver that gives no name: stop the program or driver that holds it "
      "(gpioinfo names each line's holder), then try again",
      kDcFree, kBusyFree, kReleasedLines, kDefaultBuffer},
     1,
     {}},
    {"BusyStuckLow",
     [](StandInKernel &kernel) {
         ready(kernel);
         // The single level read after the reset is 0, so the wait for the rise runs out. The
         // panel is still sent to deep sleep, as panelWire("0") demands.
         kernel.busy = StandInKernel::Busy::Idle;
     },
     true,
     onAReadyPi(
         {kDefaultBuffer,
          "problem: BUSY did not rise within 100 ms of the controller's software reset: check the BUSY wire (GPIO24, "
          "header pin 18) and the panel's supply (3.3 V on pin 1 or 17, ground)"}),
     1, panelWire("0")},
    {"BusyRisesButNeverFalls",
     [](StandInKernel &kernel) {
         ready(kernel);
         // Here the rise is seen and the wait for the fall runs out, so the levels end at 1. Deep
         // sleep is sent all the same.
         kernel.busy = StandInKernel::Busy::NeverFalls;
     },
     true,
     onAReadyPi(
         {kDefaultBuffer,
          "problem: BUSY rose but did not fall within 2000 ms of the controller's software reset: check the panel's "
          "supply and the RST wire (GPIO17, header pin 11), and that the panel is a 2.13-inch black/white/red one"}),
     1, panelWire("1")},
    // High before any command: the software reset is not sent, and the panel goes to sleep.
    {"BusyHighBeforeTheReset",
     [](StandInKernel &kernel) {
         ready(kernel);
         kernel.busy = StandInKernel::Busy::StuckHigh;
     },
     true,
     onAReadyPi({kDefaultBuffer, kBusyHighBeforeReset}),
     1,
     {"RST 0 [CS 1 DC 0 RST 0]", "RST 1 [CS 1 DC 0 RST 1]", "busy [CS 1 DC 0 RST 1] 1", "C 10", "D 01"}},
    // Slow but working: the panel is still checked.
    {"SmallBufsiz",
     [](StandInKernel &kernel) {
         ready(kernel);
         // 1024 / 128 gives 8 bytes a message. That is reported as a problem and makes the status
         // 1, yet it does not stop the panel check.
         kernel.spidevBufsiz = "1024\n";
     },
     true,
     onAReadyPi(
         {"problem: spidev's buffer is 1024 bytes: 8 bytes a message, which makes every picture slow: " + kRaiseBuffer,
          kPanelAnswered}),
     1, panelWire("1 0")},
    {"BufsizBelowOneAlignedTransfer",
     [](StandInKernel &kernel) {
         ready(kernel);
         // 64 is below the 128 bytes that one byte needs, so not even a command could be sent. The
         // panel check is skipped and the wire stays empty.
         kernel.spidevBufsiz = "64\n";
     },
     true,
     onAReadyPi({"problem: spidev's buffer is 64 bytes, less than one byte's share of 128, so nothing can be sent: " +
                     kRaiseBuffer,
                 kNotChecked}),
     1,
     {}},
    // What the link would take as the default is no size spidev is known to have.
    bufsizNotAPositiveNumber("BufsizZero", "0"),
    bufsizNotAPositiveNumber("BufsizNotANumber", "abc"),
    bufsizNotAPositiveNumber("BufsizEmpty", ""),
    {"RaisedBufsiz",
     [](StandInKernel &kernel) {
         ready(kernel);
         // Without the panel option the list ends at the buffer's line, with neither
         // kPanelAnswered nor kNotChecked after it.
         kernel.spidevBufsiz = "65536\n";
     },
     false,
     onAReadyPi({"ok: spidev's buffer is 65536 bytes: 511 bytes a message"}),
     0,
     {}},
    // The Pi 5's header is on the RP1, after chips of the SoC that carry none of the lines; Raspberry Pi
    // OS's strict_gpiod lets its released outputs go.
    {"Pi5Layout",
     [](StandInKernel &kernel) {
         ready(kernel);
         model(kernel, "Raspberry Pi 5 Model B Rev 1.0");
         kernel.files[kPersistRp1] = "N\n";
         kernel.chips = {{"gpiochip0", {"-", "2712_BOOT_CS_N"}, {}, {}, 0},
                         {"gpiochip4", headerLineNames({"PCIE_RP1_WAKE"}), {{8, "spi0 CS0"}}, {}, 0}};
     },
     true,
     {"ok: this is a Raspberry Pi: its device tree calls it \"Raspberry Pi 5 Model B Rev 1.0\"", kSpiNode, kInGpio,
      kInSpi, "ok: the panel's lines are on /dev/gpiochip4 (GPIO8, GPIO17, GPIO25 and GPIO24)", kSpiChipSelect,
      kResetFree, kDcFree, kBusyFree,
      "note: pinctrl_rp1's persist_gpio_outputs is N: after a program ends, the panel's lines are inputs, held by the "
      "pulls the link asks for (chip select and reset up, data/command down) "
      "(docs/raspberry-pi.md#the-lines-after-a-program-ends)",
      kDefaultBuffer, kPanelAnswered},
     0,
     panelWire("1 0")},
    {"OutputsStayDriven",
     [](StandInKernel &kernel) {
         ready(kernel);
         // Only the value and the driver's name differ from the Pi 5 case. Either value gives a
         // note and never a problem, so the status stays 0.
         kernel.files[kPersistBcm2835] = "Y\n";
     },
     false,
     {kPi4, kSpiNode, kInGpio, kInSpi, kOnChip0, kSpiChipSelect, kResetFree, kDcFree, kBusyFree,
      "note: pinctrl_bcm2835's persist_gpio_outputs is Y: the panel's lines stay driven at their last levels after a "
      "program ends (docs/raspberry-pi.md#the-lines-after-a-program-ends)",
      kDefaultBuffer},
     0,
     {}},
    {"GpioChipNotOpenable",
     [](StandInKernel &kernel) {
         ready(kernel);
         // As with the SPI node, the refused open and the missing group are both arranged. The
         // lines on the chip can't be checked, so none of them is mentioned.
         kernel.chips[0].openError = EACCES;
         kernel.groups = {1000, StandInKernel::kSpiGroup};
     },
     false,
     {kPi4, kSpiNode, "problem: you are not in the gpio group: " + kJoinGpio, kInSpi,
      "problem: you may not read and write /dev/gpiochip0, which the gpio group may: " + kJoinGpio, kReleasedLines,
      kDefaultBuffer},
     1,
     {}},
    {"Root",
     [](StandInKernel &kernel) {
         ready(kernel);
         // One line about root replaces the two group lines, so this list is one entry shorter
         // than that of a ready Pi.
         kernel.uid = 0;
         kernel.gid = 0;
         kernel.groups = {0};
     },
     false,
     {kPi4, kSpiNode, "ok: you are root, who needs neither the gpio nor the spi group", kOnChip0, kSpiChipSelect,
      kResetFree, kDcFree, kBusyFree, kReleasedLines, kDefaultBuffer},
     0,
     {}},
    // Another board with a device tree: said first, and no Raspberry Pi OS advice follows.
    {"AnotherBoard",
     [](StandInKernel &kernel) {
         model(kernel, "Libre Computer AML-S905X-CC");
         kernel.spiPresent = false;
         // The chip has lines, but none with the names of the header, so the report names the
         // chips it searched. The default chip goes with its claim on GPIO 8, so freeChipSelect()
         // is not needed.
         kernel.chips = {{"gpiochip0", {"GPIOAO_0", "GPIOAO_1"}, {}, {}, 0}};
     },
     true,
     {"problem: this is not a Raspberry Pi: its device tree calls it \"Libre Computer AML-S905X-CC\"" + kNotAPi,
      "problem: there is no /dev/spidev0.0, the SPI device the panel is driven through", kInGpio, kInSpi,
      "problem: no GPIO chip (/dev/gpiochip0) carries GPIO8, GPIO17, GPIO25 and GPIO24, the lines of a Raspberry "
      "Pi's header",
      kReleasedLines, kNoSpidev, kNotChecked},
     1,
     {}},
    // A machine with no device tree, as a laptop: that is said first, and each problem once.
    {"NoRaspberryPi",
     [](StandInKernel &kernel) {
         kernel.files.clear();
         kernel.chips.clear();
         kernel.spiPresent = false;
         // groupIds holds the groups the system knows, groups those the user is in. Clearing the
         // first gives "this system has no gpio group" instead of the advice to join it.
         kernel.groupIds.clear();
         kernel.groups = {1000};
     },
     true,
     {"problem: this is not a Raspberry Pi: there is no device tree model (/sys/firmware/devicetree/base/model) to "
      "name one" +
          kNotAPi,
      "problem: there is no /dev/spidev0.0, the SPI device the panel is driven through",
      "problem: this system has no gpio group, which Raspberry Pi OS gives /dev/gpiochip*: run as root, or create "
      "the group and a udev rule that gives it /dev/gpiochip* (docs/raspberry-pi.md#device-rules shows both)",
      "problem: this system has no spi group, which Raspberry Pi OS gives /dev/spidev*: run as root, or create the "
      "group and a udev rule that gives it /dev/spidev* (docs/raspberry-pi.md#device-rules shows both)",
      "problem: /dev has no GPIO chip", kReleasedLines, kNoSpidev, kNotChecked},
     1,
     {}},
};

class SetUps : public testing::TestWithParam<Machine> {};

TEST_P(SetUps, PrintEachCheckAndLeaveThePanelAsleepAndItsLinesIdleAndReleased) {
    const Machine &machine = GetParam();
    StandInKernel kernel;
    machine.arrange(kernel);
    std::ostringstream out;
    // Everything the checks have to say belongs in the stream they are given, so standard error
    // must stay empty. googletest allows one capture at a time, so it is ended before the other
    // expectations.
    testing::internal::CaptureStderr();
    // table() is static and takes no object, so the call itself does not name the kernel arranged
    // above.
    const int status = epd::doctor::check({.panel = machine.panel}, *StandInKernel::table(), out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(linesOf(out.str()), machine.lines);
    EXPECT_EQ(status, machine.status);
    EXPECT_EQ(kernel.wire().events(), machine.wire);
    // Idle means chip select and reset high and data/command low. This must hold whether the panel
    // was checked, failed its check or was never touched.
    EXPECT_EQ(kernel.wire().levelOf("CS"), 1);
    EXPECT_EQ(kernel.wire().levelOf("DC"), 0);
    EXPECT_EQ(kernel.wire().levelOf("RST"), 1);
    // Only the panel check asks for lines; everything asked for is given back.
    if (machine.wire.empty()) {
        EXPECT_TRUE(kernel.requests().empty());
    }
    // Covers the failing panel runs too: a BUSY wait that runs out must not leave a line
    // requested.
    for (const StandInKernel::Request &request : kernel.requests()) EXPECT_TRUE(request.released) << request.name;
    EXPECT_EQ(kernel.openDescriptors(), 0u);
    EXPECT_EQ(kernel.strayCalls(), 0);
    // The waits keep their bounds: the reset pulse, then at most one edge wait past the fall bound.
    EXPECT_LE(kernel.elapsed(), std::chrono::milliseconds(30) + epd::doctor::kBusyFallBound);
}

// The generator names each test after its row, as in EpdDoctor/SetUps...AllWell, so one set-up can
// be picked with a filter.
INSTANTIATE_TEST_SUITE_P(EpdDoctor, SetUps, testing::ValuesIn(kMachines),
                         [](const auto &info) { return std::string(info.param.name); });

// A heading's anchor as a link names it: lower case, spaces as hyphens, other punctuation dropped.
std::string anchorOf(std::string_view heading) {
    // A heading of nothing but # and spaces makes the search return npos. The min() turns that
    // into the whole length, which leaves an empty anchor instead of removing more than there is.
    heading.remove_prefix(std::min(heading.find_first_not_of("# "), heading.size()));
    std::string anchor;
    for (const char c : heading) {
        // The cast matters because isalnum() and tolower() are undefined for negative values,
        // which a byte of a non-ASCII character can be where char is signed.
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (c == ' ' || c == '-' || c == '_') {
            // Each space gives its own hyphen and runs are not merged. "## Debian's own kernel"
            // becomes debians-own-kernel: the apostrophe is dropped and the two inner spaces turn
            // into hyphens.
            anchor += c == ' ' ? '-' : c;
        }
    }
    return anchor;
}

// The anchors of a Markdown file's headings, outside its fenced blocks.
std::set<std::string> anchorsOf(const std::string &file) {
    // A file that can't be opened yields no lines and so an empty set, which makes each link into
    // it fail in the test below.
    std::ifstream in(std::string(EPD_SOURCE_DIR) + "/" + file);
    std::set<std::string> anchors;
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
        // A # inside a fenced block is often a shell comment and not a heading. Only fences at the
        // very start of a line are seen.
        if (line.starts_with("```")) fenced = !fenced;
        if (!fenced && line.starts_with('#')) anchors.insert(anchorOf(line));
    }
    return anchors;
}

// Every section of the docs that a message sends the reader to is there.
TEST(EpdDoctorMessages, NameDocsSectionsThatExist) {
    // The first group is the file, with or without docs/, the second the anchor.
    // "(docs/raspberry-pi.md#device-rules)" gives docs/raspberry-pi.md and device-rules, and the
    // closing bracket ends the match.
    const std::regex section(R"(((?:docs/)?[a-z-]+\.md)#([a-z0-9-]+))");
    std::set<std::pair<std::string, std::string>> named;
    for (const Machine &machine : kMachines) {
        for (const std::string &line : machine.lines) {
            for (auto match = std::sregex_iterator(line.begin(), line.end(), section); match != std::sregex_iterator();
                 ++match) {
                // A set, because the same section is named by many rows and needs checking once.
                named.emplace((*match)[1], (*match)[2]);
            }
        }
    }
    // The three are debians-own-kernel, the-lines-after-a-program-ends and device-rules. The count
    // keeps the loop below from passing with nothing to check if the pattern stops matching, and
    // must be changed when a message links to a new section.
    EXPECT_EQ(named.size(), 3u);
    for (const auto &[file, anchor] : named) EXPECT_TRUE(anchorsOf(file).contains(anchor)) << file << '#' << anchor;
}

// Its report to a reader that has gone: no death by SIGPIPE, but a word on standard error and status 1.
TEST(EpdDoctorProgram, SaysSoWhenItsOutputIsAClosedPipe) {
    // The word struct is needed because sigaction is also the name of the function called next.
    struct sigaction inherited {};
    // With a null new action the call only reads the current one and changes nothing.
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &inherited), 0);
    // An ignored signal stays ignored across exec. The program would then survive the closed pipe
    // without doing anything for it, and the test would prove nothing.
    ASSERT_EQ(inherited.sa_handler, SIG_DFL) << "the program would inherit an ignored SIGPIPE";
    // The reader ends at once; the program starts writing after it has.
    const epd::test::Outcome outcome =
        epd::test::runShell(std::string("{ sleep 0.3; ") + EPD_DOCTOR_PATH + "; echo \"status $?\" >&2; } | :");
    // The shell writes the status to standard error because its standard output is the closed
    // pipe, and the pipeline's own status is that of the reader. Death by SIGPIPE, signal 13,
    // would show as status 141 with no message before it.
    EXPECT_EQ(outcome.errors, "epd-doctor: writing the standard output failed\nstatus 1\n");
}

// The command line is read before any check touches the machine.
struct Arguments {
    const char *name;
    // The program's own name is not among them.
    std::vector<std::string_view> arguments;
    std::optional<epd::doctor::Command> command;  // nullopt: refused, with the reason
    // Compared in full with the exception's text, and only where command is nullopt.
    std::string refusal;
};

void PrintTo(const Arguments &row, std::ostream *out) { *out << row.name; }

// Rows come in two kinds: those with a Command must parse to it, the others must be refused. After
// "--" an option's spelling is an ordinary argument, so --panel is taken before it and refused
// behind it.
const Arguments kArguments[] = {
    {"Nothing", {}, epd::doctor::Command{}, ""},
    {"Panel", {"--panel"}, epd::doctor::Command{.panel = true}, ""},
    {"ShortHelpAfterPanel", {"--panel", "-h"}, epd::doctor::Command{.help = true, .panel = true}, ""},
    {"UnknownOption", {"--panels"}, std::nullopt, "unknown option '--panels'"},
    {"Operand", {"--panel", "now"}, std::nullopt, "unexpected argument 'now': this program takes options only"},
    {"PanelWithAValue", {"--panel=yes"}, std::nullopt, "--panel takes no value"},
    {"EndOfOptions", {"--panel", "--"}, epd::doctor::Command{.panel = true}, ""},
    {"OptionAfterTheEnd",
     {"--", "--panel"},
     std::nullopt,
     "unexpected argument '--panel': this program takes options only"},
};

class Usage : public testing::TestWithParam<Arguments> {};

TEST_P(Usage, IsReadBeforeAnyCheck) {
    const Arguments &row = GetParam();
    // The fields are compared one by one, so a field added to Command needs its own line here to
    // be tested.
    if (row.command) {
        const epd::doctor::Command command = epd::doctor::parse(row.arguments);
        EXPECT_EQ(command.help, row.command->help);
        EXPECT_EQ(command.panel, row.command->panel);
        return;
    }
    try {
        epd::doctor::parse(row.arguments);
        // Reached only if parse() returned instead of throwing. An exception of another type is
        // not caught below and fails the test through googletest.
        ADD_FAILURE() << "taken";
    } catch (const epd::cli::UsageError &error) {
        EXPECT_EQ(std::string(error.what()), row.refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(EpdDoctor, Usage, testing::ValuesIn(kArguments),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

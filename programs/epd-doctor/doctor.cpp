#include "doctor.h"

#include "cli/options.h"
#include "epd2in13/link.hpp"
#include "epd_board.h"
#include "epd_controller.h"
#include "epd_link.h"
#include "link/spidev_rules.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace epd::doctor {
namespace {

using linux_link::FoundLine;
using linux_link::Kernel;
using Clock = std::chrono::nanoseconds;

constexpr const char *kSpiDevice = "/dev/spidev0.0";
// The device tree's model property, a NUL-terminated string (drivers/of/kobj.c,
// of_node_property_read(); /proc/device-tree links here, drivers/of/base.c of_core_init()).
constexpr const char *kModelPath = "/sys/firmware/devicetree/base/model";
constexpr std::string_view kPiModel = "Raspberry Pi";
constexpr const char *kRaiseBuffer =
    "add spidev.bufsiz=65536 to the kernel's command line in /boot/firmware/cmdline.txt, then reboot";
constexpr std::chrono::milliseconds kResetPulse{10};
constexpr std::chrono::milliseconds kRisePollPause{1};
constexpr int kCsPin = EPD_Pin(EpdRole::ChipSelect).wiringPi;
constexpr int kResetPin = EPD_Pin(EpdRole::Reset).wiringPi;
constexpr int kDcPin = EPD_Pin(EpdRole::DataCommand).wiringPi;
constexpr int kBusyPin = EPD_Pin(EpdRole::Busy).wiringPi;

}  // namespace

namespace {

struct Finding {
    bool ok;
    std::string text;
    // A problem that leaves the panel out of reach, so that the panel check is not tried.
    bool blocksPanel = true;
    bool isNote = false;
};

Finding ok(std::string text) { return {true, std::move(text)}; }
Finding problem(std::string text, bool blocksPanel = true) { return {false, std::move(text), blocksPanel}; }
// What this kernel does, for information: neither right nor wrong.
Finding note(std::string text) { return {true, std::move(text), true, true}; }

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string joinGroup(const std::string &group) {
    return "add your user to the " + group + " group (sudo usermod -aG " + group +
           " $USER, then log out and in again), or run as root";
}

std::string listed(const std::vector<std::string> &items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text;
}

// A small file of /sys in one read, which gives such an attribute whole; nullopt, errno set, when it
// cannot be opened or read.
std::optional<std::string> readSmallFile(const Kernel &kernel, const char *path) {
    const int fd = kernel.open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<char, 256> text{};
    const ssize_t length = kernel.read(fd, text.data(), text.size());
    const int error = errno;
    kernel.close(fd);
    errno = error;
    if (length < 0) return std::nullopt;
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// What the machine is, by the model its device tree names: first, because every later answer
// depends on it, and advice for a Raspberry Pi is no advice elsewhere.
struct Machine {
    Finding finding;
    bool pi;
};

Machine machine(const Kernel &kernel) {
    const std::optional<std::string> model = readSmallFile(kernel, kModelPath);
    if (!model && errno == ENOENT) {
        return {problem(std::string("this is not a Raspberry Pi: there is no device tree model (") + kModelPath +
                        ") to name one, so the checks below will not find a Pi's devices"),
                false};
    }
    if (!model) {
        return {problem(std::string("cannot tell whether this is a Raspberry Pi: cannot read ") + kModelPath + ": " +
                        std::strerror(errno)),
                false};
    }
    const std::string name = model->substr(0, model->find('\0'));
    if (!name.starts_with(kPiModel)) {
        return {problem("this is not a Raspberry Pi: its device tree calls it " + inQuotes(name) +
                        ", so the checks below will not find a Pi's devices"),
                false};
    }
    return {ok("this is a Raspberry Pi: its device tree calls it " + inQuotes(name)), true};
}

// A device node and the group whose members should read and write it, with the udev rule that
// makes it so.
struct DeviceAccess {
    const char *group;
    const char *rule;
};

constexpr DeviceAccess kSpiAccess{"spi", R"(SUBSYSTEM=="spidev", KERNEL=="spidev*", GROUP="spi", MODE="0660")"};
constexpr DeviceAccess kGpioAccess{"gpio", R"(SUBSYSTEM=="gpio", KERNEL=="gpiochip*", GROUP="gpio", MODE="0660")"};

const char *kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISBLK(mode)) return "a block device";
    return "a pipe or socket";
}

std::string modeOf(mode_t mode) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
    return text.data();
}

// The node itself, apart from the user's groups (groups() checks those): a character device, as
// spidev and the GPIO chips register theirs (drivers/spi/spidev.c spidev_init(), drivers/gpio/
// gpiolib-cdev.c gpiolib_cdev_register()), and a group and mode that let the group read and write it:
// a member who is not the owner gets the group's bits (fs/namei.c, acl_permission_check()). Whether
// the user may is the kernel's answer.
Finding deviceNode(const Kernel &kernel, const std::string &path, const DeviceAccess &wanted) {
    struct stat node {};
    if (kernel.stat(path.c_str(), &node) != 0) return problem("cannot check " + path + ": " + std::strerror(errno));
    if (!S_ISCHR(node.st_mode)) {
        return problem(path + " is " + kindOf(node.st_mode) + ", not a device: remove it (sudo rm " +
                       (S_ISDIR(node.st_mode) ? "-r " : "") + path +
                       ") and reboot, so that its driver can make the device there");
    }
    if (kernel.access(path.c_str(), R_OK | W_OK) == 0)
        return ok(path + " is a character device, and you may read and write it");
    const int error = errno;
    if (error != EACCES && error != EPERM) return problem("cannot check " + path + ": " + std::strerror(error));
    const group *entry = kernel.getgrnam(wanted.group);
    const bool groupMay = entry != nullptr && node.st_gid == entry->gr_gid && (node.st_mode & 060) == 060;
    const std::string name = wanted.group;
    if (!groupMay) {
        return problem(path + " has group id " + std::to_string(node.st_gid) + " and mode " + modeOf(node.st_mode) +
                       ", so the " + name +
                       " group may not read and write it: give it to the group with the udev rule " + wanted.rule +
                       " in a file of /etc/udev/rules.d/, then reboot (docs/raspberry-pi.md#device-rules)");
    }
    if (!linux_link::inGroup(kernel, entry->gr_gid)) {
        return problem("you may not read and write " + path + ", which the " + name + " group may: " + joinGroup(name));
    }
    return problem("you may not read and write " + path + ", although its group " + name +
                   " may and you are in it: " + std::strerror(error));
}

Finding spiDevice(const Kernel &kernel, bool pi) {
    struct stat node {};
    if (kernel.stat(kSpiDevice, &node) == 0 || errno != ENOENT) return deviceNode(kernel, kSpiDevice, kSpiAccess);
    if (!pi) return problem(std::string("there is no ") + kSpiDevice + ", the SPI device the panel is driven through");
    // Debian's own kernel with the mainline device tree leaves the SPI controller disabled and gives it
    // no spidev device (arch/arm/boot/dts/bcm283x.dtsi, spi@7e204000): config.txt's dtparam does not apply.
    return problem(std::string("there is no ") + kSpiDevice +
                   ": on Raspberry Pi OS, enable SPI with sudo raspi-config (Interface Options, SPI) or the line "
                   "dtparam=spi=on in /boot/firmware/config.txt, then reboot; Debian's own kernel needs a device tree "
                   "that gives SPI0 a spidev device (docs/raspberry-pi.md#debians-own-kernel)");
}

std::vector<Finding> groups(const Kernel &kernel) {
    if (kernel.geteuid() == 0) return {ok("you are root, who needs neither the gpio nor the spi group")};
    struct Wanted {
        const char *name;
        const char *devices;
    };
    constexpr Wanted kWanted[] = {{"gpio", "/dev/gpiochip*"}, {"spi", "/dev/spidev*"}};
    std::vector<Finding> findings;
    for (const Wanted &wanted : kWanted) {
        const std::string name = wanted.name;
        const group *entry = kernel.getgrnam(wanted.name);
        if (entry == nullptr) {
            findings.push_back(problem("this system has no " + name + " group, which Raspberry Pi OS gives " +
                                       wanted.devices +
                                       ": run as root, or create the group and a udev rule that gives it " +
                                       wanted.devices + " (docs/raspberry-pi.md#device-rules shows both)"));
        } else if (linux_link::inGroup(kernel, entry->gr_gid)) {
            findings.push_back(ok("you are in the " + name + " group"));
        } else {
            findings.push_back(problem("you are not in the " + name + " group: " + joinGroup(name)));
        }
    }
    return findings;
}

const char *roleOf(int pin) {
    switch (pin) {
    case kCsPin: return "chip select";
    case kResetPin: return "reset";
    case kDcPin: return "data/command";
    default: return "busy";
    }
}

Finding holder(const FoundLine &line) {
    const std::string which = std::string(line.name) + " (" + roleOf(line.pin) + ")";
    if (line.pin == kCsPin) {
        if (!line.used) return ok(which + " is free: the link drives chip select itself (GPIO chip select)");
        if (linux_link::isSpiChipSelect(line.consumer)) {
            return ok(which + " is the SPI driver's chip select" +
                      (line.consumer.empty() ? std::string() : " (" + inQuotes(line.consumer) + ")") +
                      ": the link leaves it to spidev (hardware chip select)");
        }
    }
    if (!line.used) return ok(which + " is free");
    return problem(which + " is held by " +
                   (line.consumer.empty() ? std::string("a driver that gives no name") : inQuotes(line.consumer)) +
                   ": stop the program or driver that holds it (gpioinfo names each line's holder), then try again");
}

// The chips that carry the lines, each with the lines it carries, in the order found.
std::string carriers(const std::vector<FoundLine> &lines) {
    std::vector<std::string> chips;
    for (const FoundLine &line : lines) {
        if (std::find(chips.begin(), chips.end(), line.chip) == chips.end()) chips.push_back(line.chip);
    }
    std::vector<std::string> parts;
    for (const std::string &chip : chips) {
        std::vector<std::string> names;
        for (const FoundLine &line : lines) {
            if (line.chip == chip) names.emplace_back(line.name);
        }
        parts.push_back(chip + " (" + listed(names) + ")");
    }
    return listed(parts);
}

std::vector<Finding> gpioLines(const Kernel &kernel, bool pi) {
    const linux_link::LineSurvey survey = linux_link::surveyLines();
    if (survey.chips.empty()) {
        return {problem(pi ? "/dev has no GPIO chip: this kernel lacks the GPIO character device"
                           : "/dev has no GPIO chip")};
    }
    std::vector<std::string> missing;
    for (const FoundLine &line : survey.lines) {
        if (line.chip.empty()) missing.emplace_back(line.name);
    }
    if (!missing.empty() && !survey.denied.empty()) {
        std::vector<Finding> findings;
        for (const std::string &chip : survey.denied) findings.push_back(deviceNode(kernel, chip, kGpioAccess));
        return findings;
    }
    if (!missing.empty()) {
        return {problem("no GPIO chip (" + listed(survey.chips) + ") carries " + listed(missing) +
                        (pi ? ": this device tree names the lines otherwise (gpioinfo lists the names)"
                            : ", the lines of a Raspberry Pi's header"))};
    }
    std::vector<Finding> findings{ok("the panel's lines are on " + carriers(survey.lines))};
    for (const FoundLine &line : survey.lines) findings.push_back(holder(line));
    return findings;
}

// Whether the pin controller keeps a released output driven, where the kernel has a parameter for it:
// later kernels' pinctrl-bcm2835 and the Pi 5's RP1 driver. A bool parameter reads "Y" or "N"
// (kernel/params.c, param_get_bool()), and a built-in driver's shows under /sys/module only when it
// is readable (param_sysfs_builtin()), so a missing file says nothing. Debian's 6.1 has none: its
// bcm2835_pmx_gpio_disable_free() (drivers/pinctrl/bcm/pinctrl-bcm2835.c) makes a released pin an
// input and leaves its pull as it was.
std::vector<Finding> releasedLines(const Kernel &kernel) {
    struct Parameter {
        const char *module;
        const char *path;
    };
    constexpr Parameter kParameters[] = {
        {"pinctrl_bcm2835", "/sys/module/pinctrl_bcm2835/parameters/persist_gpio_outputs"},
        {"pinctrl_rp1", "/sys/module/pinctrl_rp1/parameters/persist_gpio_outputs"},
    };
    constexpr const char *kSection = " (docs/raspberry-pi.md#the-lines-after-a-program-ends)";
    std::vector<Finding> findings;
    for (const Parameter &parameter : kParameters) {
        const std::optional<std::string> value = readSmallFile(kernel, parameter.path);
        if (!value) continue;
        const std::string said = std::string(parameter.module) + "'s persist_gpio_outputs is ";
        findings.push_back(
            note(value->starts_with('Y')
                     ? said + "Y: the panel's lines stay driven at their last levels after a program ends" + kSection
                     : said +
                           "N: after a program ends, the panel's lines are inputs, held by the pulls the link "
                           "asks for (chip select and reset up, data/command down)" +
                           kSection));
    }
    if (findings.empty()) {
        findings.push_back(note(std::string("this kernel does not say whether the panel's lines stay driven after a "
                                            "program ends: it has no persist_gpio_outputs parameter") +
                                kSection));
    }
    return findings;
}

// Each byte is a transfer of its own, so the bytes of a message are the transfers that fit spidev's buffer.
Finding spidevBuffer(const Kernel &kernel) {
    const std::optional<std::string> text = readSmallFile(kernel, linux_link::kSpidevBufferSizePath);
    if (!text) {
        return problem(std::string("spidev, the SPI device's driver, is not loaded (there is no ") +
                       linux_link::kSpidevBufferSizePath + ")");
    }
    const std::optional<std::size_t> parsed = linux_link::bufferSizeOf(*text);
    if (!parsed) {
        // The link would take the default, but spidev refuses any message larger than the size it was
        // loaded with (drivers/spi/spidev.c, spidev_message()), which is not known.
        return problem(std::string("spidev's buffer size in ") + linux_link::kSpidevBufferSizePath + " is " +
                       inQuotes(text->substr(0, text->find('\n'))) + ", not a positive number: " + kRaiseBuffer);
    }
    const std::size_t size = *parsed;
    const std::size_t bytes = linux_link::transfersPerMessage(size, 1);
    const std::string said = "spidev's buffer is " + std::to_string(size) + " bytes";
    if (bytes == 0) {
        return problem(said + ", less than one byte's share of " + std::to_string(linux_link::kDmaAlignment) +
                       ", so nothing can be sent: " + kRaiseBuffer);
    }
    const std::string perMessage = std::to_string(bytes) + " bytes a message";
    if (size < linux_link::kDefaultSpidevBufferSize) {
        return problem(said + ": " + perMessage + ", which makes every picture slow: " + kRaiseBuffer, false);
    }
    if (bytes < linux_link::kMaxTransfersPerMessage) {
        return ok(said + ": " + perMessage + " (spidev.bufsiz=65536 in /boot/firmware/cmdline.txt raises that to " +
                  std::to_string(linux_link::kMaxTransfersPerMessage) + ")");
    }
    return ok(said + ": " + perMessage);
}

Clock now(const Kernel &kernel) {
    timespec time{};
    kernel.clock_gettime(CLOCK_MONOTONIC, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

void pause(const Kernel &kernel, Clock duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const timespec time{static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
    kernel.nanosleep(&time, nullptr);
}

std::string failureOf(const Link &link) { return "the link failed: " + link.error(); }

// A reset pulse and the controller's software reset, then BUSY must rise and fall within its bounds.
Finding panelAnswer(const Kernel &kernel, Link &link, Controller &controller) {
    link.write(kResetPin, LOW);
    pause(kernel, kResetPulse);
    link.write(kResetPin, HIGH);
    pause(kernel, kResetPulse);
    // Read at once: a read through the link would wait for the fall and might hide the rise. Out of
    // its reset and given no command, the controller has nothing to be busy with.
    int level = linux_link::levelOf(kBusyPin);
    if (level < 0) return problem(failureOf(link));
    if (level == HIGH) {
        return problem("BUSY was high already before the controller's software reset, when nothing keeps the "
                       "panel busy: check that the BUSY wire (GPIO24, header pin 18) touches no other pin, the "
                       "RST wire (GPIO17, header pin 11) and the panel's supply (3.3 V on pin 1 or 17, ground)");
    }
    controller.command(EPD_CMD_SW_RESET);
    const Clock start = now(kernel);
    level = linux_link::levelOf(kBusyPin);
    while (level == LOW && now(kernel) - start < kBusyRiseBound) {
        pause(kernel, kRisePollPause);
        level = linux_link::levelOf(kBusyPin);
    }
    if (level < 0) return problem(failureOf(link));
    if (level == LOW) {
        return problem("BUSY did not rise within " + std::to_string(kBusyRiseBound.count()) +
                       " ms of the controller's software reset: check the BUSY wire (GPIO24, header pin 18) and the "
                       "panel's supply (3.3 V on pin 1 or 17, ground)");
    }
    // Each read of a high BUSY waits a little for its falling edge.
    bool fell = false;
    while (!fell && now(kernel) - start < kBusyFallBound) fell = link.read(kBusyPin) == LOW;
    if (link.failed()) return problem(failureOf(link));
    if (!fell) {
        return problem("BUSY rose but did not fall within " + std::to_string(kBusyFallBound.count()) +
                       " ms of the controller's software reset: check the panel's supply and the RST wire (GPIO17, "
                       "header pin 11), and that the panel is a 2.13-inch black/white/red one");
    }
    return ok("the panel answered its software reset: BUSY rose within " + std::to_string(kBusyRiseBound.count()) +
              " ms and fell within " + std::to_string(kBusyFallBound.count()) + " ms");
}

// Whatever the panel answered, it ends in deep sleep with its lines idle: chip select high, reset
// released, data/command low.
Finding panel(const Kernel &kernel) {
    // The checks are of the linux link, whatever link EPD_LINK or the build would choose.
    Link &link = linkNamed("linux");
    Controller controller(link);
    if (link.setUp() < 0 || link.setUpSpi(EPD_SPI_CHANNEL, EPD_SPI_SPEED) < 0) {
        return problem("the link cannot start: " + link.error());
    }
    Finding answer = panelAnswer(kernel, link, controller);
    controller.enterDeepSleep();
    // As before the driver's pauses: the queued command reaches the panel, so that its failure shows.
    link.pause(0);
    link.write(kCsPin, HIGH);
    link.write(kResetPin, HIGH);
    link.write(kDcPin, LOW);
    if (answer.ok && link.failed()) return problem(failureOf(link));
    if (answer.ok) answer.text += "; it is in deep sleep now";
    return answer;
}

// Makes the checks' kernel the link's, and releases what the link took through it at the end.
class LinkKernel {
public:
    explicit LinkKernel(const Kernel &kernel) : kernel_(kernel) { linux_link::useKernel(&kernel_); }
    ~LinkKernel() { linux_link::useKernel(&kernel_); }
    LinkKernel(const LinkKernel &) = delete;
    LinkKernel &operator=(const LinkKernel &) = delete;

private:
    const Kernel &kernel_;
};

// Prints each finding as it comes, so that the lines before a slow check are seen while it runs.
class Report {
public:
    explicit Report(std::ostream &out) : out_(out) {}
    void add(const Finding &finding) {
        out_ << (finding.isNote ? "note: " : finding.ok ? "ok: " : "problem: ") << finding.text << std::endl;
        failed_ = failed_ || !finding.ok;
        panelOutOfReach_ = panelOutOfReach_ || (!finding.ok && finding.blocksPanel);
    }
    void add(const std::vector<Finding> &findings) {
        for (const Finding &finding : findings) add(finding);
    }
    bool failed() const { return failed_; }
    bool panelOutOfReach() const { return panelOutOfReach_; }

private:
    std::ostream &out_;
    bool failed_ = false;
    bool panelOutOfReach_ = false;
};

}  // namespace

Command parse(std::span<const std::string_view> arguments) {
    Command command;
    cli::Arguments args(arguments);
    while (!args.done()) {
        const std::string_view option = args.next();
        // None takes an operand, and an operand after -- is no option either.
        if (args.isOperand()) args.refuse();
        if (args.isHelp()) {
            command.help = true;
        } else if (option == "--panel") {
            args.noValue();
            command.panel = true;
        } else {
            args.refuse();
        }
    }
    return command;
}

int check(const Command &command, const Kernel &kernel, std::ostream &out) {
    const LinkKernel link(kernel);
    Report report(out);
    const Machine found = machine(kernel);
    report.add(found.finding);
    report.add(spiDevice(kernel, found.pi));
    report.add(groups(kernel));
    report.add(gpioLines(kernel, found.pi));
    report.add(releasedLines(kernel));
    report.add(spidevBuffer(kernel));
    if (command.panel && report.panelOutOfReach()) {
        report.add(problem("the panel was not checked, because of the problems above: mend them, then run again"));
    } else if (command.panel) {
        report.add(panel(kernel));
    }
    return report.failed() ? 1 : 0;
}

}  // namespace epd::doctor

/*
 * Checks a machine's set-up for the panel and prints one finding a line. check() runs the device,
 * group, GPIO and buffer checks in that order, and each returns its result as a Finding, so that
 * Report alone prints and remembers failures. A failed finding also says whether it puts the panel
 * out of reach; the panel check, which drives the lines, runs only when asked for and when no
 * earlier finding did so. The link's own functions take no kernel argument, so a LinkKernel must
 * be in place before the first check and stay until the last.
 */
#include "doctor.h"

#include "2in13_epd.h"
#include "cli/options.h"
#include "epd_classic_link.h"
#include "epd_controller.h"
#include "linux_provider.h"
#include "spidev_rules.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace epd::doctor {
namespace {

using linux_link::FoundLine;
using linux_link::Kernel;
using Clock = std::chrono::nanoseconds;

constexpr const char *kSpiDevice = "/dev/spidev0.0";
constexpr const char *kRaiseBuffer =
    "add spidev.bufsiz=65536 to the kernel's command line in /boot/firmware/cmdline.txt, then reboot";
// Used twice: as the time reset is held low, and as the wait after its release before the first
// command.
constexpr std::chrono::milliseconds kResetPulse{10};
constexpr std::chrono::milliseconds kRisePollPause{1};

}  // namespace

const std::string_view kUsage =
    "usage: epd-doctor [--panel]\n"
    "Checks this Raspberry Pi's set-up for the 2.13-inch e-paper panel, one line a check, \"ok:\" or\n"
    "\"problem:\" with what to do about it: the SPI device, the gpio and spi groups, the GPIO lines and\n"
    "who holds them, and spidev's buffer.\n"
    "  --panel  also resets the panel and watches its BUSY line (this moves the panel's lines), then\n"
    "           puts the panel into deep sleep\n"
    "  --help   this text\n"
    "Exit status: 0 when every check passes, 1 when one fails, 2 for a wrong argument.\n";

namespace {

struct Finding {
    bool ok;
    std::string text;
    // A problem that leaves the panel out of reach, so that the panel check is not tried.
    bool blocksPanel = true;
};

// Leaves blocksPanel at its default of true, so that flag means something only when ok is false.
Finding ok(std::string text) { return {true, std::move(text)}; }
Finding problem(std::string text, bool blocksPanel = true) { return {false, std::move(text), blocksPanel}; }

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string joinGroup(const std::string &group) {
    return "add your user to the " + group + " group (sudo usermod -aG " + group +
           " $USER, then log out and in again), or run as root";
}

// Joins as prose: one item stands alone, two give "a and b", three give "a, b and c", and none
// gives an empty text.
std::string listed(const std::vector<std::string> &items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text;
}

Finding spiDevice(const Kernel &kernel) {
    if (kernel.access(kSpiDevice, R_OK | W_OK) == 0) {
        return ok(std::string(kSpiDevice) + " is there, and you may read and write it");
    }
    // Copied at once, because building the messages below may change errno.
    const int error = errno;
    if (error == ENOENT) {
        return problem(std::string("there is no ") + kSpiDevice +
                       ", so SPI is off: enable it with sudo raspi-config (Interface Options, SPI) or the line "
                       "dtparam=spi=on in /boot/firmware/config.txt, then reboot");
    }
    // The device exists but is closed to this user, so the advice is to join the group, not to
    // enable SPI.
    if (error == EACCES || error == EPERM) {
        return problem(std::string("you may not read and write ") + kSpiDevice + ": " + joinGroup("spi"));
    }
    return problem(std::string("cannot check ") + kSpiDevice + ": " + std::strerror(error));
}

// Membership as the kernel counts it for access to a device: the effective group or a supplementary one.
bool inGroup(const Kernel &kernel, gid_t wanted) {
    if (kernel.getegid() == wanted) return true;
    // A size of 0 asks only for the number of supplementary groups, which then sizes the vector.
    const int count = kernel.getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int filled = kernel.getgroups(count, groups.data());
    // Only the first filled entries are searched, as the second call may return fewer than the
    // first one counted; a failed call gives a negative number and counts as no membership.
    return filled > 0 && std::find(groups.begin(), groups.begin() + filled, wanted) != groups.begin() + filled;
}

std::vector<Finding> groups(const Kernel &kernel) {
    // Root passes whether or not the groups exist, so the lookups below are skipped.
    if (kernel.geteuid() == 0) return {ok("you are root, who needs neither the gpio nor the spi group")};
    struct Wanted {
        const char *name;
        const char *devices;
    };
    constexpr Wanted kWanted[] = {{"gpio", "/dev/gpiochip*"}, {"spi", "/dev/spidev*"}};
    std::vector<Finding> findings;
    for (const Wanted &wanted : kWanted) {
        const std::string name = wanted.name;
        // The entry may lie in storage that the next getgrnam call overwrites, so its group id is
        // used within this round of the loop.
        const group *entry = kernel.getgrnam(wanted.name);
        if (entry == nullptr) {
            findings.push_back(problem("this system has no " + name + " group, which Raspberry Pi OS gives " +
                                       wanted.devices +
                                       ": run as root, or create the group and a udev rule that "
                                       "gives it " +
                                       wanted.devices + " (the README shows both)"));
        } else if (inGroup(kernel, entry->gr_gid)) {
            findings.push_back(ok("you are in the " + name + " group"));
        } else {
            findings.push_back(problem("you are not in the " + name + " group: " + joinGroup(name)));
        }
    }
    return findings;
}

const char *roleOf(int pin) {
    switch (pin) {
    case EPD_CS_PIN: return "chip select";
    case EPD_RST_PIN: return "reset";
    case EPD_DC_PIN: return "data/command";
    // Any pin but the three above is called busy, so a further line for the panel needs a case of
    // its own.
    default: return "busy";
    }
}

// For the reset, data/command and BUSY lines, being in use is a problem. Chip select has two good
// states: free, when the link drives it, or held by the SPI driver, when spidev does. Chip select
// held by anything else falls through to the problem at the end.
Finding holder(const FoundLine &line) {
    const std::string which = std::string(line.name) + " (" + roleOf(line.pin) + ")";
    if (line.pin == EPD_CS_PIN) {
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
        // Each chip is kept once, at its first appearance: lines A and C on chip X and B on chip Y
        // give "X (A and C) and Y (B)".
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

// The tests run from the broadest cause to the narrowest, and the first that applies is the only
// finding. Holders are reported only once each line has a chip, since a line that was not found
// has no holder to name.
std::vector<Finding> gpioLines() {
    const linux_link::LineSurvey survey = linux_link::surveyLines();
    if (survey.chips.empty()) {
        return {problem("/dev has no GPIO chip: this is not a Raspberry Pi, or its kernel lacks the GPIO "
                        "character device")};
    }
    std::vector<std::string> missing;
    for (const FoundLine &line : survey.lines) {
        // An empty chip name marks a line that the survey did not find.
        if (line.chip.empty()) missing.emplace_back(line.name);
    }
    // A line may be missing because its chip could not be opened, so denied chips are blamed
    // before the hardware is. Denied chips do not matter when every line was found on the others.
    if (!missing.empty() && !survey.denied.empty()) {
        return {problem("you may not open " + listed(survey.denied) + ": " + joinGroup("gpio"))};
    }
    if (!missing.empty()) {
        return {problem("no GPIO chip (" + listed(survey.chips) + ") carries " + listed(missing) +
                        ": is this a Raspberry Pi?")};
    }
    std::vector<Finding> findings{ok("the panel's lines are on " + carriers(survey.lines))};
    for (const FoundLine &line : survey.lines) findings.push_back(holder(line));
    return findings;
}

// Each byte is a transfer of its own, so the bytes of a message are the transfers that fit spidev's buffer.
Finding spidevBuffer(const Kernel &kernel) {
    // Tested first, so that an absent parameter file is reported as spidev not being loaded and
    // not as a buffer size.
    if (kernel.access(linux_link::kSpidevBufferSizePath, R_OK) != 0) {
        return problem(std::string("spidev is not loaded (there is no ") + linux_link::kSpidevBufferSizePath +
                       "): enable SPI, then reboot");
    }
    const std::size_t size = linux_link::spidevBufferSize(kernel);
    const std::size_t bytes = linux_link::transfersPerMessage(size, 1);
    const std::string said = "spidev's buffer is " + std::to_string(size) + " bytes";
    // Must come before the test for a small buffer, which would call this merely slow and let the
    // panel check go ahead, though no byte could be sent.
    if (bytes == 0) {
        return problem(said + ", less than one byte's share of " + std::to_string(linux_link::kDmaAlignment) +
                       ", so nothing can be sent: " + kRaiseBuffer);
    }
    const std::string perMessage = std::to_string(bytes) + " bytes a message";
    if (size < linux_link::kDefaultSpidevBufferSize) {
        // The false keeps the panel check possible: a small buffer slows the transfers but does
        // not stop them. The finding still makes the exit status 1.
        return problem(said + ": " + perMessage + ", which makes every picture slow: " + kRaiseBuffer, false);
    }
    if (bytes < linux_link::kMaxTransfersPerMessage) {
        return ok(said + ": " + perMessage + " (spidev.bufsiz=65536 in /boot/firmware/cmdline.txt raises that to " +
                  std::to_string(linux_link::kMaxTransfersPerMessage) + ")");
    }
    return ok(said + ": " + perMessage);
}

// Time since the monotonic clock's own starting point, so only the difference of two results means
// anything. Setting the system's date does not disturb the bounds measured with it.
Clock now(const Kernel &kernel) {
    timespec time{};
    kernel.clock_gettime(CLOCK_MONOTONIC, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

void pause(const Kernel &kernel, Clock duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    // nanosleep wants fewer than 1,000,000,000 nanoseconds beside the whole seconds: 10 ms becomes
    // 0 s and 10,000,000 ns.
    const timespec time{static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
    kernel.nanosleep(&time, nullptr);
}

// The text of a finding; linux_link::linkFailed, of the same name, is the test for whether there
// was a failure.
std::string linkFailed() { return std::string("the link failed: ") + linux_link::linkError(); }

// A reset pulse and the controller's software reset, then BUSY must rise and fall within its bounds.
Finding panelAnswer(const Kernel &kernel) {
    digitalWrite(EPD_RST_PIN, LOW);
    pause(kernel, kResetPulse);
    digitalWrite(EPD_RST_PIN, HIGH);
    pause(kernel, kResetPulse);
    Epaper_Write_Command(EPD_CMD_SW_RESET);
    // Taken once the command is written, and shared by both bounds: if BUSY rises after 40 ms,
    // 1960 ms of the 2000 are left for its fall.
    const Clock start = now(kernel);
    // Read at once: digitalRead would wait for the fall and might hide the rise.
    int level = linux_link::levelOf(EPD_BUSY_PIN);
    // The clock is asked each round and the pauses are not counted, so time spent in the reads is
    // part of the bound. A negative level also ends the loop.
    while (level == LOW && now(kernel) - start < kBusyRiseBound) {
        pause(kernel, kRisePollPause);
        level = linux_link::levelOf(EPD_BUSY_PIN);
    }
    // A negative level means that the line could not be read, which says nothing about the wire,
    // so it is told apart from a BUSY that stayed low.
    if (level < 0) return problem(linkFailed());
    if (level == LOW) {
        return problem("BUSY did not rise within " + std::to_string(kBusyRiseBound.count()) +
                       " ms of the controller's software reset: check the BUSY wire (GPIO24, header pin 18) and the "
                       "panel's supply (3.3 V on pin 1 or 17, ground)");
    }
    // Each read of a high BUSY waits a little for its falling edge.
    bool fell = false;
    while (!fell && now(kernel) - start < kBusyFallBound) fell = digitalRead(EPD_BUSY_PIN) == LOW;
    // Asked before fell is looked at, so that a broken link is not reported as a fault of the
    // panel's supply or wiring.
    if (linux_link::linkFailed()) return problem(linkFailed());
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
    EPD_Use_Link(linux_link::link());
    // On failure the function returns before any command is sent, so the steps that put the panel
    // to sleep are left out too.
    if (wiringPiSetup() < 0 || wiringPiSPISetup(EPD_SPI_CHANNEL, EPD_SPI_SPEED) < 0) {
        return problem(std::string("the link cannot start: ") + linux_link::linkError());
    }
    // Kept and not returned at once, because the deep sleep and the idle levels below must follow
    // a bad answer as well as a good one.
    Finding answer = panelAnswer(kernel);
    EPD_DeepSleep();
    digitalWrite(EPD_CS_PIN, HIGH);
    digitalWrite(EPD_RST_PIN, HIGH);
    digitalWrite(EPD_DC_PIN, LOW);
    // The sleep command and the line changes can fail after a good answer, and that turns the
    // finding into a problem. An earlier problem is kept, as it is nearer to the cause.
    if (answer.ok && linux_link::linkFailed()) return problem(linkFailed());
    if (answer.ok) answer.text += "; it is in deep sleep now";
    return answer;
}

// Makes the checks' kernel the link's, and releases what the link took through it at the end.
class LinkKernel {
public:
    explicit LinkKernel(const Kernel &kernel) : kernel_(kernel) { linux_link::useKernel(&kernel_); }
    // The same call as in the constructor, made for its release of what the link holds. The kernel
    // is held by reference and must outlive this object.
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
        // std::endl flushes each line, which a plain newline need not do.
        out_ << (finding.ok ? "ok: " : "problem: ") << finding.text << std::endl;
        failed_ = failed_ || !finding.ok;
        // Both flags only ever go from false to true, so a later good finding cannot hide an
        // earlier problem.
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
    // --help does not end the loop, so a wrong argument after it is still refused.
    while (!args.done()) {
        const std::string_view option = args.next();
        if (args.isHelp()) {
            command.help = true;
        } else if (option == "--panel") {
            args.noValue();
            command.panel = true;
        } else {
            cli::unknownOption(option);
        }
    }
    return command;
}

int check(const Command &command, const Kernel &kernel, std::ostream &out) {
    // Constructed before any check: gpioLines() and the panel's functions reach the kernel through
    // the link, not through the parameter. Its destructor runs after the status is worked out.
    const LinkKernel link(kernel);
    Report report(out);
    report.add(spiDevice(kernel));
    report.add(groups(kernel));
    report.add(gpioLines());
    report.add(spidevBuffer(kernel));
    // The panel's reset is not tried on a machine that cannot reach it; one more problem line
    // tells the user why --panel gave no answer.
    if (command.panel && report.panelOutOfReach()) {
        report.add(problem("the panel was not checked, because of the problems above: mend them, then run again"));
    } else if (command.panel) {
        report.add(panel(kernel));
    }
    return report.failed() ? 1 : 0;
}

}  // namespace epd::doctor

/*
 * Drives four GPIO lines and one SPI device through kernel ioctls, behind C functions named like
 * wiringPi's. A successful wiringPiSetup leaves one open request per line in g_lines, and pin
 * calls look their line up there; wiringPiSPISetup likewise fills g_spi for the transfers. Until
 * its set-up has succeeded, a pin write or mode change does nothing, a pin read gives low and a
 * transfer returns -1. Set-up failures go through report, which prints the reason and keeps it for
 * EPD_Link_Error. The state is global and has no lock, so calls must not overlap between threads.
 */
#include "linux_link.h"

#include "epd_link.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace epd::linux_link {
namespace {

// The system's open and ioctl are variadic, so their addresses do not fit the table's pointer
// types; these two wrappers give them fixed signatures.
int systemOpen(const char *path, int flags) { return ::open(path, flags); }
int systemIoctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }

constexpr Kernel kSystemKernel{systemOpen, ::close, systemIoctl, ::opendir, ::readdir, ::closedir};
// Descriptors in g_lines and g_spi belong to the table that opened them, so this pointer may
// change only after both have been released.
const Kernel *g_kernel = &kSystemKernel;

constexpr const char *kConsumer = "epd2in13";
constexpr const char *kConfigFiles = "/boot/firmware/config.txt (/boot/config.txt on older systems)";
// Masks for clearing a whole group of flags before one of it is set. The kernel refuses a line
// flagged as both input and output, or with more than one bias.
constexpr uint64_t kDirectionFlags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT;
constexpr uint64_t kBiasFlags =
    GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN | GPIO_V2_LINE_FLAG_BIAS_DISABLED;

// One of the four control lines: its wiringPi pin number, as the driver calls it, and its name on
// the GPIO chip. Some device trees (Debian's on the Pi 3 and 4) name GPIO 8 after its SPI role.
// An output must be given a level when it becomes one; it gets its idle level (chip select
// inactive, reset released), which the driver's first byte and first reset pulse would set anyway.
struct Line {
    int pin;
    const char *name;
    const char *alias;
    int idleLevel;
    // A value of -1 means not held; requested, releaseLines and the search for missing lines all
    // rely on it.
    int fd = -1;  // the granted line request
    // The configuration last asked for. Each configuration call replaces the line's whole set of
    // flags, so direction and bias are remembered here and changed separately.
    uint64_t flags = GPIO_V2_LINE_FLAG_INPUT;
};

std::array<Line, 4> g_lines{{
    {10, "GPIO8", "SPI_CE0_N", HIGH},
    {0, "GPIO17", nullptr, HIGH},
    {6, "GPIO25", nullptr, LOW},
    {5, "GPIO24", nullptr, LOW},
}};
// Must stay equal to the pin of the GPIO8 entry above, since reportBusy uses it to pick the advice
// about the SPI driver.
constexpr int kChipSelectPin = 10;

struct Spi {
    int fd = -1;
    int channel = -1;
    uint32_t speed = 0;
};
Spi g_spi;
std::string g_error;  // the last explanation, for EPD_Link_Error

// The show's own lines go first, so that the explanation follows them even when both streams go to one file.
void report(const std::string &message) {
    g_error = message;
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
}

std::string quoted(const char *text) { return std::string("\"") + text + '"'; }

bool permissionDenied(int error) { return error == EACCES || error == EPERM; }

// Can be called at any time, also twice in a row, because lines without a descriptor are skipped.
// The flags go back to plain input, so a later request does not inherit an old direction or bias.
void releaseLines() {
    for (Line &line : g_lines) {
        if (line.fd >= 0) g_kernel->close(line.fd);
        line.fd = -1;
        line.flags = GPIO_V2_LINE_FLAG_INPUT;
    }
}

void releaseSpi() {
    if (g_spi.fd >= 0) g_kernel->close(g_spi.fd);
    g_spi = Spi{};
}

// A request that was granted; nullptr for unknown pins and for lines the set-up could not get.
Line *requested(int pin) {
    const auto found = std::find_if(g_lines.begin(), g_lines.end(), [pin](const Line &line) { return line.pin == pin; });
    return found != g_lines.end() && found->fd >= 0 ? &*found : nullptr;
}

// Accepts "gpiochip0" and "gpiochip12"; refuses "gpiochip", which has no number, and "gpiochip0a".
// The size test comes first because all_of is true for an empty range.
bool isChipDevice(std::string_view name) {
    constexpr std::string_view kPrefix = "gpiochip";
    return name.size() > kPrefix.size() && name.starts_with(kPrefix) &&
           std::all_of(name.begin() + kPrefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The GPIO chip devices in the order of their numbers.
std::vector<std::string> gpioChips() {
    std::vector<std::string> chips;
    DIR *dev = g_kernel->opendir("/dev");
    if (dev == nullptr) return chips;
    while (const dirent *entry = g_kernel->readdir(dev)) {
        if (isChipDevice(entry->d_name)) chips.push_back(std::string("/dev/") + entry->d_name);
    }
    g_kernel->closedir(dev);
    // A shorter name has a smaller number, and names of equal length compare correctly as text. So
    // gpiochip2 comes before gpiochip10, which plain text order would reverse.
    std::sort(chips.begin(), chips.end(), [](const std::string &a, const std::string &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return chips;
}

std::string joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string lineAt(const Line &line, const std::string &chip, uint32_t offset) {
    return std::string("GPIO line ") + line.name + " (" + chip + " line " + std::to_string(offset) + ")";
}

void reportBusy(const Line &line, const std::string &chip, uint32_t offset, const char *consumer) {
    std::string message = lineAt(line, chip, offset) + " is in use" +
                          (consumer[0] != '\0' ? " by " + quoted(consumer) : std::string()) + ". ";
    if (line.pin == kChipSelectPin) {
        message += std::string("The SPI driver claims it as its chip select, but this program drives chip select itself. "
                               "Free it: add the line dtoverlay=spi0-0cs to ") +
                   kConfigFiles + " and reboot.";
    } else {
        message += "Stop the program or driver that holds it, then try again.";
    }
    report(message);
}

void reportNoPermission(const std::string &device, const char *group) {
    report("No permission to open " + device + ". Add your user to the " + group + " group (sudo usermod -aG " +
           group + " $USER, then log out and in again), or run as root.");
}

// Requests one line as an input; the driver's pinMode and pullUpDnControl configure it further.
bool requestLine(Line &line, int chipFd, const std::string &chip, const gpio_v2_line_info &info) {
    // Asking first gives the name of the holder, which a refused request does not. The EBUSY case
    // below still covers a line taken between the two calls.
    if ((info.flags & GPIO_V2_LINE_FLAG_USED) != 0) {
        reportBusy(line, chip, info.offset, info.consumer);
        return false;
    }
    gpio_v2_line_request request{};
    request.offsets[0] = info.offset;
    request.num_lines = 1;
    // The request starts zeroed and the last byte is never written, so the name stays terminated.
    std::strncpy(request.consumer, kConsumer, sizeof request.consumer - 1);
    request.config.flags = line.flags;
    if (g_kernel->ioctl(chipFd, GPIO_V2_GET_LINE_IOCTL, &request) < 0) {
        // Copied at once, because the calls made while building the message may change errno.
        const int error = errno;
        if (error == EBUSY) {
            reportBusy(line, chip, info.offset, "");
        } else if (permissionDenied(error)) {
            reportNoPermission(chip, "gpio");
        } else {
            report("Cannot request " + lineAt(line, chip, info.offset) + ": " + std::strerror(error) + ".");
        }
        return false;
    }
    // This descriptor is separate from the chip's and holds the line until it is closed.
    line.fd = request.fd;
    return true;
}

bool matches(const Line &line, const char *name) {
    return std::strcmp(name, line.name) == 0 || (line.alias != nullptr && std::strcmp(name, line.alias) == 0);
}

// Looks through one chip for the lines still missing and requests those it carries.
bool requestLinesOn(const std::string &chip, int chipFd) {
    gpiochip_info chipInfo{};
    if (g_kernel->ioctl(chipFd, GPIO_GET_CHIPINFO_IOCTL, &chipInfo) < 0) {
        report("Cannot read " + chip + ": " + std::strerror(errno) + ".");
        return false;
    }
    for (uint32_t offset = 0; offset < chipInfo.lines; ++offset) {
        gpio_v2_line_info info{};
        info.offset = offset;
        if (g_kernel->ioctl(chipFd, GPIO_V2_GET_LINEINFO_IOCTL, &info) < 0) continue;
        for (Line &line : g_lines) {
            // Only lines without a descriptor are considered, so the first match in chip and
            // offset order wins and a later line of the same name is left alone.
            if (line.fd < 0 && matches(line, info.name) && !requestLine(line, chipFd, chip, info)) return false;
        }
    }
    return true;
}

bool requestAllLines() {
    const std::vector<std::string> chips = gpioChips();
    if (chips.empty()) {
        report("No GPIO chip found: /dev has no gpiochip devices. This program needs the Linux GPIO character "
               "device of a Raspberry Pi (Raspberry Pi OS or Debian).");
        return false;
    }
    std::vector<std::string> denied;
    for (const std::string &chip : chips) {
        const int chipFd = g_kernel->open(chip.c_str(), O_RDWR | O_CLOEXEC);
        if (chipFd < 0) {
            // A chip that cannot be opened is no error yet, as the lines may all be on others.
            // Refusals are kept to explain a line that is still missing at the end.
            if (permissionDenied(errno)) denied.push_back(chip);
            continue;
        }
        const bool granted = requestLinesOn(chip, chipFd);
        // The granted lines stay held, since each has its own descriptor.
        g_kernel->close(chipFd);
        if (!granted) return false;
    }
    for (const Line &line : g_lines) {
        if (line.fd >= 0) continue;
        // A refused chip may be the one carrying the missing line, so permission is named before
        // concluding that the line does not exist.
        if (!denied.empty()) {
            reportNoPermission(joined(denied), "gpio");
        } else {
            report(std::string("GPIO line ") + line.name + " was not found on any GPIO chip (" + joined(chips) +
                   "). Is this a Raspberry Pi?");
        }
        return false;
    }
    return true;
}

// Sends the complete configuration. For an output, bit 0 of values and mask stands for the
// request's only line: chip select, idle high, sends values 1 and mask 1. Any call on an output
// line, including one that only changes the bias, therefore drives it to its idle level again.
void applyConfig(Line &line, uint64_t flags) {
    line.flags = flags;
    gpio_v2_line_config config{};
    config.flags = flags;
    if ((flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0) {
        config.num_attrs = 1;
        config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
        config.attrs[0].attr.values = static_cast<uint64_t>(line.idleLevel);
        config.attrs[0].mask = 1;
    }
    g_kernel->ioctl(line.fd, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config);
}

bool configureSpi(const std::string &device, uint32_t speed) {
    uint8_t mode = SPI_MODE_0;
    uint8_t bits = 8;
    const struct {
        unsigned long request;
        void *value;
        const char *what;
    } settings[] = {
        {SPI_IOC_WR_MODE, &mode, "mode 0"},
        {SPI_IOC_WR_BITS_PER_WORD, &bits, "8-bit words"},
        {SPI_IOC_WR_MAX_SPEED_HZ, &speed, "the speed"},
    };
    for (const auto &setting : settings) {
        if (g_kernel->ioctl(g_spi.fd, setting.request, setting.value) < 0) {
            report("Cannot set " + std::string(setting.what) + " on " + device + ": " + std::strerror(errno) + ".");
            return false;
        }
    }
    return true;
}

}  // namespace

// The release must come before the switch, so that each descriptor is closed by the table that
// opened it.
void useKernel(const Kernel *kernel) {
    releaseLines();
    releaseSpi();
    g_kernel = kernel != nullptr ? kernel : &kSystemKernel;
}

}  // namespace epd::linux_link

using namespace epd::linux_link;

extern "C" {

// Ends with all four lines held or none: a failure part of the way gives back those already
// granted. Calling it again drops the old requests first; otherwise the program would find its own
// lines in use.
int wiringPiSetup(void) {
    g_error.clear();
    releaseLines();
    if (requestAllLines()) return 0;
    releaseLines();
    return -1;
}

// Any mode other than OUTPUT makes an input. The bias is kept: input with pull-down becomes output
// with pull-down.
void pinMode(int pin, int mode) {
    Line *line = requested(pin);
    if (line == nullptr) return;
    const uint64_t direction = mode == OUTPUT ? GPIO_V2_LINE_FLAG_OUTPUT : GPIO_V2_LINE_FLAG_INPUT;
    applyConfig(*line, (line->flags & ~kDirectionFlags) | direction);
}

// Any value other than PUD_DOWN and PUD_UP switches the bias off; the direction is kept.
void pullUpDnControl(int pin, int pud) {
    Line *line = requested(pin);
    if (line == nullptr) return;
    const uint64_t bias = pud == PUD_DOWN ? GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN
                          : pud == PUD_UP ? GPIO_V2_LINE_FLAG_BIAS_PULL_UP
                                          : GPIO_V2_LINE_FLAG_BIAS_DISABLED;
    applyConfig(*line, (line->flags & ~kBiasFlags) | bias);
}

void digitalWrite(int pin, int value) {
    Line *line = requested(pin);
    if (line == nullptr) return;
    gpio_v2_line_values values{};
    values.mask = 1;
    values.bits = value != LOW ? 1 : 0;
    g_kernel->ioctl(line->fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
}

// A line that cannot be read reads low, as an idle panel's pulled-down busy line does, so the
// show still comes to its end after a failed set-up.
int digitalRead(int pin) {
    Line *line = requested(pin);
    if (line == nullptr) return LOW;
    gpio_v2_line_values values{};
    values.mask = 1;
    if (g_kernel->ioctl(line->fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) < 0) return LOW;
    return (values.bits & 1) != 0 ? HIGH : LOW;
}

// The device held before is closed first, so after a failure no SPI device is open, not even the
// earlier one. Returns the descriptor, which stays owned here and must not be closed by the
// caller.
int wiringPiSPISetup(int channel, int speed) {
    releaseSpi();
    if (channel < 0 || channel > 1 || speed <= 0) {
        report("SPI channel " + std::to_string(channel) + " at " + std::to_string(speed) +
               " Hz: only channels 0 and 1 with a positive speed exist.");
        return -1;
    }
    const std::string device = "/dev/spidev0." + std::to_string(channel);
    g_spi.fd = g_kernel->open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (g_spi.fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            report("No SPI device " + device + ": SPI is not enabled. Enable it with sudo raspi-config (Interface "
                   "Options, SPI) or the line dtparam=spi=on in " + kConfigFiles +
                   ", and add the line dtoverlay=spi0-0cs there so that the SPI driver leaves chip select (GPIO8) to "
                   "this program; then reboot.");
        } else if (permissionDenied(error)) {
            reportNoPermission(device, "spi");
        } else {
            report("Cannot open " + device + ": " + std::strerror(error) + ".");
        }
        g_spi = Spi{};
        return -1;
    }
    g_spi.channel = channel;
    g_spi.speed = static_cast<uint32_t>(speed);
    if (!configureSpi(device, g_spi.speed)) {
        releaseSpi();
        return -1;
    }
    return g_spi.fd;
}

// One full-duplex transfer; the bytes clocked back replace those sent, as the library does.
int wiringPiSPIDataRW(int channel, unsigned char *data, int len) {
    // The length is checked here because it is cast to unsigned below, where -1 would become
    // 4294967295.
    if (g_spi.fd < 0 || channel != g_spi.channel || data == nullptr || len < 0) return -1;
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(data);
    transfer.rx_buf = reinterpret_cast<uintptr_t>(data);
    transfer.len = static_cast<uint32_t>(len);
    transfer.speed_hz = g_spi.speed;
    transfer.bits_per_word = 8;
    // Gives the ioctl's own result: the number of bytes transferred, or a negative value on
    // failure, which is not reported through g_error.
    return g_kernel->ioctl(g_spi.fd, SPI_IOC_MESSAGE(1), &transfer);
}

}  // extern "C"

// The pause is the driver's own busy-wait; the hardware has nothing to observe.
void EPD_Link_Observe_Delay(uint32_t /*count*/) {}

// Empty if nothing has failed since the last wiringPiSetup, which alone clears it; a successful
// wiringPiSPISetup leaves an older text in place. The pointer is into g_error, so copy the text
// before the next set-up call.
const char *EPD_Link_Error(void) { return g_error.c_str(); }

#include "link/linux_link.h"

#include "linux_provider.h"

#include "epd_link.h"
#include "link/spidev_rules.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace epd::linux_link {
namespace {

int systemOpen(const char *path, int flags) { return ::open(path, flags); }
int systemIoctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }

constexpr Kernel kSystemKernel{systemOpen,  ::close,    systemIoctl,     ::read,   ::poll,    ::nanosleep,
                               ::opendir,   ::readdir,  ::closedir,      ::access, ::geteuid, ::getegid,
                               ::getgroups, ::getgrnam, ::clock_gettime, ::stat};
const Kernel *g_kernel = &kSystemKernel;

constexpr const char *kConsumer = "epd2in13";
constexpr const char *kConfigFiles = "/boot/firmware/config.txt (/boot/config.txt on older systems)";
constexpr uint64_t kDirectionFlags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT;
constexpr uint64_t kBiasFlags =
    GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN | GPIO_V2_LINE_FLAG_BIAS_DISABLED;

// The ioctl number of an SPI message of n transfers; spidev's own macro needs n known at compile time.
constexpr unsigned long messageRequest(std::size_t transfers) {
    return _IOC(_IOC_WRITE, SPI_IOC_MAGIC, 0, transfers * sizeof(spi_ioc_transfer));
}
static_assert(messageRequest(1) == SPI_IOC_MESSAGE(1));

// One of the four control lines: its wiringPi pin number, as the driver calls it, its name on the
// GPIO chip, and how it is requested. Some device trees (Debian's on the Pi 3 and 4) name GPIO 8
// after its SPI role. Outputs start at their idle level (chip select inactive, reset released),
// which the driver's first byte and first reset pulse would set anyway.
//
// Each output is also pulled towards its idle level, for the time after the program: whether a
// released output stays driven is the pin controller's choice. Mainline's pinctrl-bcm2835 makes it
// an input (bcm2835_pmx_gpio_disable_free() in drivers/pinctrl/bcm/pinctrl-bcm2835.c) and leaves its
// pull as set; gpiod_direction_output() (drivers/gpio/gpiolib.c) sets the bias of an output through
// gpio_set_bias(), which a v2 request may ask for with either direction (gpio_v2_line_flags_validate()
// in gpiolib-cdev.c).
struct Role {
    int pin;
    const char *name;
    const char *alias;
    uint64_t flags;
    int idleLevel;
};

constexpr uint64_t kBusyFlags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
constexpr uint64_t kRestsHigh = GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
constexpr uint64_t kRestsLow = GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
constexpr std::array<Role, 4> kRoles{{
    {10, "GPIO8", "SPI_CE0_N", kRestsHigh, HIGH},
    {0, "GPIO17", nullptr, kRestsHigh, HIGH},
    {6, "GPIO25", nullptr, kRestsLow, LOW},
    {5, "GPIO24", nullptr, kBusyFlags, LOW},
}};
constexpr int kChipSelectPin = 10;
constexpr int kBusyPin = 5;

struct Line {
    explicit Line(const Role &of) : role(&of) {}
    const Role *role;
    int fd = -1;             // the granted line request
    bool heldBySpi = false;  // chip select that spidev drives
    bool edges = false;      // granted with falling-edge detection
    uint64_t flags = 0;      // direction and bias as configured, without the edge flag
    int level = LOW;         // as an output: the level the line has now
    std::string where;       // for messages
};

std::array<Line, 4> g_lines{Line(kRoles[0]), Line(kRoles[1]), Line(kRoles[2]), Line(kRoles[3])};

struct Spi {
    int fd = -1;
    int channel = -1;
    uint32_t speed = 0;
    std::string device;
    bool unbatched = false;
    std::size_t bufferSize = kDefaultSpidevBufferSize;
    // The most transfers a message has; lowered for the rest of the run when spidev refuses one as too long.
    std::size_t batchLimit = kMaxTransfersPerMessage;
    bool toldOfLimit = false;
};
Spi g_spi;

// Transfers waiting to go out as one message: their bytes back to back, the length of each, and the
// room they take in spidev's buffer.
struct Queue {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> lengths;
    std::size_t room = 0;
    std::vector<spi_ioc_transfer> message;  // built when sent, kept to spare the allocation

    void drop() {
        bytes.clear();
        lengths.clear();
        room = 0;
    }
};
Queue g_queue;

bool g_gpioUp = false;
bool g_failed = false;  // something failed since the last start; nothing more reaches the panel
std::string g_error;    // the last explanation, for linkError()
void (*g_told)(const char *reason) = nullptr;
bool g_exiting = false;  // no caller is left to say a failure

// The show's own lines go first, so that the explanation follows them even when both streams go to one file.
void say(const std::string &message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
}

// A failure while running is the caller's to say (it may raise it instead), except at the program's end.
void report(const std::string &message) {
    g_error = message;
    if (g_told != nullptr) g_told(g_error.c_str());
    if (g_exiting) say(message);
}

// A set-up that fails is told through linkError(), for the caller to say in its own words.
void refuse(const std::string &message) { g_error = message; }

std::string because(int error) { return std::string(": ") + std::strerror(error) + "."; }

bool writeLevel(Line &line, int level) {
    gpio_v2_line_values values{};
    values.mask = 1;
    values.bits = static_cast<uint64_t>(level);
    if (g_kernel->ioctl(line.fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) < 0) return false;
    line.level = level;
    return true;
}

// Chip select inactive, reset released and the command level, in that order: a kernel that keeps a
// released output driven keeps it at the level it had, so the lines must be left so that the panel
// is deselected and out of reset, whatever ended the run.
bool leaveIdle() {
    bool idle = true;
    for (Line &line : g_lines) {
        if (line.fd < 0 || (line.flags & GPIO_V2_LINE_FLAG_OUTPUT) == 0 || line.level == line.role->idleLevel) continue;
        if (!writeLevel(line, line.role->idleLevel)) {
            const int error = errno;
            report("Cannot leave " + line.where + " idle" + because(error));
            g_failed = true;
            idle = false;
        }
    }
    return idle;
}

// Ends all traffic after a failure, saying why once, and leaves the lines idle.
void fail(const std::string &message) {
    if (!g_failed) report(message + " Nothing more is sent to the panel.");
    g_failed = true;
    g_queue.drop();
    leaveIdle();
}

bool live() { return g_gpioUp && g_spi.fd >= 0 && !g_failed; }

std::string quoted(const char *text) { return std::string("\"") + text + '"'; }

bool permissionDenied(int error) { return error == EACCES || error == EPERM; }

void transferFailed(std::size_t bytes, int error) {
    fail("SPI transfer of " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") + " on " + g_spi.device +
         " failed" + because(error));
}

// The kernel writes the bytes clocked in through received.
// NOLINTNEXTLINE(readability-non-const-parameter)
spi_ioc_transfer transferOf(const uint8_t *sent, uint8_t *received, uint32_t length) {
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(sent);
    transfer.rx_buf = reinterpret_cast<uintptr_t>(received);
    transfer.len = length;
    transfer.speed_hz = g_spi.speed;
    transfer.bits_per_word = 8;
    return transfer;
}

// One message of the given queued transfers, chip select rising between them; on the last one the
// flag would keep it asserted.
int sendMessage(std::size_t first, std::size_t count, std::size_t at) {
    g_queue.message.clear();
    for (std::size_t i = first; i < first + count; ++i) {
        const uint32_t length = g_queue.lengths[i];
        const uint8_t *bytes = g_queue.bytes.data() + at;
        // Every transfer carries its bytes, zeros too: spi_transfer_one_message() (drivers/spi/spi.c)
        // hands the controller only a transfer with a buffer, and clocks nothing for one without.
        spi_ioc_transfer &transfer = g_queue.message.emplace_back(transferOf(bytes, nullptr, length));
        transfer.cs_change = i + 1 < first + count ? 1 : 0;
        at += length;
    }
    return g_kernel->ioctl(g_spi.fd, messageRequest(count), g_queue.message.data());
}

// spidev refuses a message too long for its buffer before it clocks anything, so the same transfers
// can go again in smaller messages.
void halveBatches(std::size_t refused) {
    g_spi.batchLimit = std::max<std::size_t>(1, refused / 2);
    if (g_spi.toldOfLimit) return;
    g_spi.toldOfLimit = true;
    say("spidev on " + g_spi.device + " refused a message of " + std::to_string(refused) +
        " transfers as too long; sending at most " + std::to_string(g_spi.batchLimit) + " a message from now on.");
}

bool sendQueue() {
    const std::size_t count = g_queue.lengths.size();
    std::size_t first = 0;
    std::size_t at = 0;
    while (first < count) {
        const std::size_t batch = std::min(count - first, g_spi.batchLimit);
        std::size_t bytes = 0;
        for (std::size_t i = first; i < first + batch; ++i) bytes += g_queue.lengths[i];
        if (sendMessage(first, batch, at) < 0) {
            const int error = errno;
            if (error == EMSGSIZE && batch > 1) {
                halveBatches(batch);
                continue;
            }
            g_queue.drop();
            transferFailed(bytes, error);
            return false;
        }
        first += batch;
        at += bytes;
    }
    g_queue.drop();
    return true;
}

// Everything the panel or the program can observe waits for the queued transfers.
bool flush() { return sendQueue() && !g_failed; }

void releaseLines() {
    leaveIdle();
    for (Line &line : g_lines) {
        if (line.fd >= 0) g_kernel->close(line.fd);
        line = Line(*line.role);
    }
    g_gpioUp = false;
}

void releaseSpi() {
    g_queue.drop();
    if (g_spi.fd >= 0) g_kernel->close(g_spi.fd);
    g_spi = Spi{};
}

// A request that was granted; nullptr for unknown pins and for lines the link does not drive.
Line *requested(int pin) {
    const auto found =
        std::find_if(g_lines.begin(), g_lines.end(), [pin](const Line &line) { return line.role->pin == pin; });
    return found != g_lines.end() && found->fd >= 0 ? &*found : nullptr;
}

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
    return std::string("GPIO line ") + line.role->name + " (" + chip + " line " + std::to_string(offset) + ")";
}

void reportBusy(const Line &line, const char *consumer) {
    refuse(line.where + " is in use" + (consumer[0] != '\0' ? " by " + quoted(consumer) : std::string()) +
           ". Stop the program or driver that holds it, then try again.");
}

// A member of the group who is still refused meets a node whose group or mode shuts the group out.
void reportNoPermission(const std::string &device, const char *group) {
    const ::group *entry = g_kernel->getgrnam(group);
    if (entry != nullptr && inGroup(*g_kernel, entry->gr_gid)) {
        refuse("No permission to open " + device + ", though you are in the " + group +
               " group: the device's group or mode shuts the group out. Give it to the group with a udev rule "
               "(docs/raspberry-pi.md, Device rules), or run as root.");
        return;
    }
    refuse("No permission to open " + device + ". Add your user to the " + group + " group (sudo usermod -aG " + group +
           " $USER, then log out and in again), or run as root.");
}

// An output is given its level in the same call that makes it one.
void setOutputLevel(gpio_v2_line_config &config, uint64_t flags, int level) {
    if ((flags & GPIO_V2_LINE_FLAG_OUTPUT) == 0) return;
    config.num_attrs = 1;
    config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    config.attrs[0].attr.values = static_cast<uint64_t>(level);
    config.attrs[0].mask = 1;
}

int askForLine(int chipFd, uint32_t offset, const Line &line, uint64_t flags) {
    gpio_v2_line_request request{};
    request.offsets[0] = offset;
    request.num_lines = 1;
    std::strncpy(request.consumer, kConsumer, sizeof request.consumer - 1);
    request.config.flags = flags;
    setOutputLevel(request.config, flags, line.role->idleLevel);
    return g_kernel->ioctl(chipFd, GPIO_V2_GET_LINE_IOCTL, &request) < 0 ? -1 : request.fd;
}

// Requests one line in its role, the busy line with falling-edge detection where the chip offers it.
bool requestLine(Line &line, int chipFd, const std::string &chip, const gpio_v2_line_info &info) {
    line.where = lineAt(line, chip, info.offset);
    if ((info.flags & GPIO_V2_LINE_FLAG_USED) != 0) {
        if (line.role->pin == kChipSelectPin && isSpiChipSelect(info.consumer)) {
            line.heldBySpi = true;
            return true;
        }
        reportBusy(line, info.consumer);
        return false;
    }
    const uint64_t flags = line.role->flags;
    int fd = -1;
    if (line.role->pin == kBusyPin) {
        fd = askForLine(chipFd, info.offset, line, flags | GPIO_V2_LINE_FLAG_EDGE_FALLING);
        line.edges = fd >= 0;
        if (fd < 0) {
            const int error = errno;
            fd = askForLine(chipFd, info.offset, line, flags);
            if (fd >= 0) {
                say(line.where + " cannot report edges" + because(error) +
                    " Waiting for the panel reads it every millisecond instead.");
            }
        }
    } else {
        fd = askForLine(chipFd, info.offset, line, flags);
    }
    if (fd < 0) {
        const int error = errno;
        if (error == EBUSY) {
            reportBusy(line, "");
        } else if (permissionDenied(error)) {
            reportNoPermission(chip, "gpio");
        } else {
            refuse("Cannot request " + line.where + because(error));
        }
        return false;
    }
    line.fd = fd;
    line.flags = flags;
    line.level = line.role->idleLevel;
    return true;
}

bool matches(const Line &line, const char *name) {
    return std::strcmp(name, line.role->name) == 0 ||
           (line.role->alias != nullptr && std::strcmp(name, line.role->alias) == 0);
}

bool found(const Line &line) { return line.fd >= 0 || line.heldBySpi; }

// Looks through one chip for the lines still missing and requests those it carries.
bool requestLinesOn(const std::string &chip, int chipFd) {
    gpiochip_info chipInfo{};
    if (g_kernel->ioctl(chipFd, GPIO_GET_CHIPINFO_IOCTL, &chipInfo) < 0) {
        const int error = errno;
        refuse("Cannot read " + chip + because(error));
        return false;
    }
    for (uint32_t offset = 0; offset < chipInfo.lines; ++offset) {
        gpio_v2_line_info info{};
        info.offset = offset;
        if (g_kernel->ioctl(chipFd, GPIO_V2_GET_LINEINFO_IOCTL, &info) < 0) continue;
        for (Line &line : g_lines) {
            if (!found(line) && matches(line, info.name) && !requestLine(line, chipFd, chip, info)) return false;
        }
    }
    return true;
}

bool requestAllLines() {
    const std::vector<std::string> chips = gpioChips();
    if (chips.empty()) {
        refuse("No GPIO chip found: /dev has no gpiochip devices. This program needs the Linux GPIO character "
               "device of a Raspberry Pi (Raspberry Pi OS or Debian).");
        return false;
    }
    std::vector<std::string> denied;
    for (const std::string &chip : chips) {
        const int chipFd = g_kernel->open(chip.c_str(), O_RDWR | O_CLOEXEC);
        if (chipFd < 0) {
            if (permissionDenied(errno)) denied.push_back(chip);
            continue;
        }
        const bool granted = requestLinesOn(chip, chipFd);
        g_kernel->close(chipFd);
        if (!granted) return false;
    }
    for (const Line &line : g_lines) {
        if (found(line)) continue;
        if (!denied.empty()) {
            reportNoPermission(joined(denied), "gpio");
        } else {
            refuse(std::string("GPIO line ") + line.role->name + " was not found on any GPIO chip (" + joined(chips) +
                   "). Is this a Raspberry Pi?");
        }
        return false;
    }
    return true;
}

// Changes a line's direction or bias; outputs keep the level they have.
void reconfigure(Line &line, uint64_t flags) {
    if (flags == line.flags || !flush()) return;
    gpio_v2_line_config config{};
    config.flags = flags | (line.edges && (flags & GPIO_V2_LINE_FLAG_INPUT) != 0 ? GPIO_V2_LINE_FLAG_EDGE_FALLING : 0);
    setOutputLevel(config, flags, line.level);
    if (g_kernel->ioctl(line.fd, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config) < 0) {
        const int error = errno;
        fail("Cannot configure " + line.where + because(error));
        return;
    }
    line.flags = flags;
}

bool configureSpi() {
    uint8_t mode = SPI_MODE_0;
    uint8_t bits = 8;
    const struct {
        unsigned long request;
        void *value;
        const char *what;
    } settings[] = {
        {SPI_IOC_WR_MODE, &mode, "mode 0"},
        {SPI_IOC_WR_BITS_PER_WORD, &bits, "8-bit words"},
        {SPI_IOC_WR_MAX_SPEED_HZ, &g_spi.speed, "the speed"},
    };
    for (const auto &setting : settings) {
        if (g_kernel->ioctl(g_spi.fd, setting.request, setting.value) < 0) {
            const int error = errno;
            refuse("Cannot set " + std::string(setting.what) + " on " + g_spi.device + because(error));
            return false;
        }
    }
    return true;
}

bool unbatchedByEnvironment() {
    const char *value = std::getenv(kUnbatchedVariable);
    return value != nullptr && value[0] != '\0' && std::string_view(value) != "0";
}

// A program that ends without a pause still gets its last bytes out and its lines left idle; if
// either fails, it must not end well.
void flushAtExit() {
    g_exiting = true;
    const bool sent = sendQueue();
    if (leaveIdle() && sent) return;
    std::fflush(nullptr);
    std::_Exit(1);
}

int readLevel(const Line &line) {
    gpio_v2_line_values values{};
    values.mask = 1;
    if (g_kernel->ioctl(line.fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) < 0) {
        const int error = errno;
        fail("Cannot read " + line.where + because(error));
        return LOW;
    }
    return (values.bits & 1) != 0 ? HIGH : LOW;
}

// Sleeps until the line falls, or a short while; the caller reads the level again either way.
void awaitFall(const Line &line) {
    if (!line.edges) {
        const timespec pause{0, kBusyPollPauseNs};
        g_kernel->nanosleep(&pause, nullptr);
        return;
    }
    pollfd watch{line.fd, POLLIN, 0};
    const int ready = g_kernel->poll(&watch, 1, kBusyEdgeWaitMs);
    if (ready < 0 && errno != EINTR) {
        const int error = errno;
        fail("Cannot wait on " + line.where + because(error));
        return;
    }
    if (ready <= 0 || (watch.revents & POLLIN) == 0) return;
    // The edges only wake the wait; the level read next is what counts.
    std::array<gpio_v2_line_event, 16> events{};
    if (g_kernel->read(line.fd, events.data(), sizeof events) < 0 && errno != EAGAIN && errno != EINTR) {
        const int error = errno;
        fail("Cannot read the edges of " + line.where + because(error));
    }
}

}  // namespace

void useKernel(const Kernel *kernel) {
    sendQueue();
    releaseLines();
    releaseSpi();
    g_failed = false;
    g_kernel = kernel != nullptr ? kernel : &kSystemKernel;
}

const Kernel &systemKernel() { return kSystemKernel; }

bool inGroup(const Kernel &kernel, gid_t wanted) {
    if (kernel.getegid() == wanted) return true;
    const int count = kernel.getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int filled = kernel.getgroups(count, groups.data());
    return filled > 0 && std::find(groups.begin(), groups.begin() + filled, wanted) != groups.begin() + filled;
}

LineSurvey surveyLines() {
    LineSurvey survey;
    for (const Role &role : kRoles) survey.lines.push_back({role.pin, role.name, {}, 0, false, {}});
    survey.chips = gpioChips();
    for (const std::string &chip : survey.chips) {
        const int chipFd = g_kernel->open(chip.c_str(), O_RDWR | O_CLOEXEC);
        if (chipFd < 0) {
            if (permissionDenied(errno)) survey.denied.push_back(chip);
            continue;
        }
        gpiochip_info chipInfo{};
        const uint32_t count = g_kernel->ioctl(chipFd, GPIO_GET_CHIPINFO_IOCTL, &chipInfo) < 0 ? 0 : chipInfo.lines;
        for (uint32_t offset = 0; offset < count; ++offset) {
            gpio_v2_line_info info{};
            info.offset = offset;
            if (g_kernel->ioctl(chipFd, GPIO_V2_GET_LINEINFO_IOCTL, &info) < 0) continue;
            for (std::size_t i = 0; i < kRoles.size(); ++i) {
                FoundLine &line = survey.lines[i];
                if (!line.chip.empty() || !matches(Line(kRoles[i]), info.name)) continue;
                line.chip = chip;
                line.offset = offset;
                line.used = (info.flags & GPIO_V2_LINE_FLAG_USED) != 0;
                line.consumer = info.consumer;
            }
        }
        g_kernel->close(chipFd);
    }
    return survey;
}

int levelOf(int pin) {
    const Line *line = requested(pin);
    if (line == nullptr || !live() || !flush()) return -1;
    const int level = readLevel(*line);
    return g_failed ? -1 : level;
}

}  // namespace epd::linux_link

// The entry points, with the GPIO library's signatures and values (epd_link.h).
namespace epd::linux_link {

// The explanation is cleared first: a queue that fails to go out here still leaves one.
int wiringPiSetup(void) {
    g_error.clear();
    sendQueue();
    g_failed = false;
    releaseLines();
    g_gpioUp = requestAllLines();
    if (g_gpioUp) return 0;
    releaseLines();
    return -1;
}

void pinMode(int pin, int mode) {
    Line *line = requested(pin);
    if (line == nullptr) return;
    const uint64_t direction = mode == OUTPUT ? GPIO_V2_LINE_FLAG_OUTPUT : GPIO_V2_LINE_FLAG_INPUT;
    reconfigure(*line, (line->flags & ~kDirectionFlags) | direction);
}

void pullUpDnControl(int pin, int pud) {
    Line *line = requested(pin);
    if (line == nullptr) return;
    const uint64_t bias = pud == PUD_DOWN ? GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN
                          : pud == PUD_UP ? GPIO_V2_LINE_FLAG_BIAS_PULL_UP
                                          : GPIO_V2_LINE_FLAG_BIAS_DISABLED;
    reconfigure(*line, (line->flags & ~kBiasFlags) | bias);
}

// A write that leaves the level as it is costs nothing; chip select held by spidev is spidev's to move.
void digitalWrite(int pin, int value) {
    Line *line = requested(pin);
    const int level = value != LOW ? HIGH : LOW;
    if (line == nullptr || !live() || (line->flags & GPIO_V2_LINE_FLAG_OUTPUT) == 0 || line->level == level) return;
    if (!flush()) return;
    if (!writeLevel(*line, level)) {
        const int error = errno;
        fail("Cannot set " + line->where + because(error));
    }
}

// A line that cannot be read reads low, as an idle panel's pulled-down busy line does, so the
// show still comes to its end after a failure. A busy line found high is read again once it falls
// or a few milliseconds have passed, so the driver's wait sleeps instead of spinning.
int digitalRead(int pin) {
    Line *line = requested(pin);
    if (line == nullptr || !live() || !flush()) return LOW;
    const int level = readLevel(*line);
    if (level == LOW || line->role->pin != kBusyPin) return level;
    awaitFall(*line);
    return g_failed ? LOW : readLevel(*line);
}

int wiringPiSPISetup(int channel, int speed) {
    sendQueue();
    releaseSpi();
    if (channel < 0 || channel > 1 || speed <= 0) {
        refuse("SPI channel " + std::to_string(channel) + " at " + std::to_string(speed) +
               " Hz: only channels 0 and 1 with a positive speed exist.");
        return -1;
    }
    const std::string device = "/dev/spidev0." + std::to_string(channel);
    const int fd = g_kernel->open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            refuse("No SPI device " + device +
                   ": SPI is not enabled. Enable it with sudo raspi-config (Interface "
                   "Options, SPI) or the line dtparam=spi=on in " +
                   kConfigFiles + ", then reboot.");
        } else if (permissionDenied(error)) {
            reportNoPermission(device, "spi");
        } else {
            refuse("Cannot open " + device + because(error));
        }
        return -1;
    }
    g_spi =
        Spi{fd, channel, static_cast<uint32_t>(speed), device, unbatchedByEnvironment(), spidevBufferSize(*g_kernel)};
    if (!configureSpi()) {
        releaseSpi();
        return -1;
    }
    // Registered once, with the first device that opens.
    static const int exitFlush = std::atexit(flushAtExit);
    static_cast<void>(exitFlush);
    return g_spi.fd;
}

// Unbatched, one full-duplex transfer whose bytes clocked back replace those sent, as the library
// does; batched, the bytes join the queue and nothing comes back.
int wiringPiSPIDataRW(int channel, unsigned char *data, int len) {
    if (g_spi.fd < 0 || channel != g_spi.channel || data == nullptr || len < 0) {
        flush();
        return -1;
    }
    if (!live()) return -1;
    const auto length = static_cast<uint32_t>(len);
    if (g_spi.unbatched) {
        if (!flush()) return -1;
        spi_ioc_transfer transfer = transferOf(data, data, length);
        const int result = g_kernel->ioctl(g_spi.fd, messageRequest(1), &transfer);
        if (result < 0) transferFailed(length, errno);
        return result;
    }
    // spidev's rule (spidev_message()): each transfer takes its length rounded up to the DMA
    // alignment of its bounce buffer.
    const std::size_t room = alignedLength(length);
    if (g_queue.lengths.size() >= g_spi.batchLimit || g_queue.room + room > g_spi.bufferSize) {
        if (!flush()) return -1;
    }
    g_queue.bytes.insert(g_queue.bytes.end(), data, data + length);
    g_queue.lengths.push_back(length);
    g_queue.room += room;
    return len;
}

// The pause is the driver's own busy-wait; the panel must have had every byte before it.
void observeDelay(uint32_t /*count*/) { flush(); }

const char *linkError(void) { return g_error.c_str(); }

bool linkFailed(void) { return g_failed; }

void tellFailures(void (*told)(const char *reason)) { g_told = told; }

void shutDown(void) {
    sendQueue();
    releaseLines();
    releaseSpi();
}

// The link as an epd::Link: a thin face over the entry points above.
namespace {

class LinuxLink final : public Link {
public:
    std::string_view name() const override { return "linux"; }
    int setUp() override { return wiringPiSetup(); }
    void setMode(int pin, PinMode mode) override { pinMode(pin, static_cast<int>(mode)); }
    void setPull(int pin, Pull pull) override { pullUpDnControl(pin, static_cast<int>(pull)); }
    int setUpSpi(int channel, int speed) override { return wiringPiSPISetup(channel, speed); }
    void write(int pin, int level) override { digitalWrite(pin, level); }
    int read(int pin) override { return digitalRead(pin); }
    int transfer(int channel, std::span<uint8_t> bytes) override {
        return wiringPiSPIDataRW(channel, bytes.data(), static_cast<int>(bytes.size()));
    }
    void pause(uint32_t count) override { observeDelay(count); }
    bool failed() const override { return linkFailed(); }
    std::string error() const override { return linkError(); }
    void shutdown() override { shutDown(); }
    std::chrono::nanoseconds monotonicNow() override {
        timespec now{};
        g_kernel->clock_gettime(CLOCK_MONOTONIC, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
};

}  // namespace

Link &link() {
    static LinuxLink provider;
    return provider;
}

}  // namespace epd::linux_link

/*
 * Plays the kernel's side of GPIO, SPI, timing and file access in memory, and keeps a text record
 * of what happens on the panel's wires. The constructor installs a table of functions that forward
 * to the one active instance; open() hands out made-up descriptors, and ioctl(), read() and
 * close() act by the kind of handle behind them. Line writes and SPI messages both end in WireLog,
 * so CS, DC, RST and the clocked bytes share one sequence of events. Commands that make the panel
 * busy set a state that line reads, poll() and nanosleep() later end.
 */
#include "stand_in_kernel.h"

#include "epd_classic_link.h"
#include "linux_provider.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace epd::test {

namespace {

constexpr std::string_view kBufsizPath = "/sys/module/spidev/parameters/bufsiz";
// message() compares each transfer's effective speed with this and counts a difference in
// misconfigured_.
constexpr uint32_t kPanelSpeed = 8000000;
constexpr int kGiveUpAfterReads = 50;  // a link that spins on a line busy until waited for still gets to the end
// _spi_transfer_cs_change_delay()'s default, spent when cs_change_delay is zero in microseconds.
constexpr std::chrono::microseconds kCsChangeDelay{10};

// Two digits and the terminator fit in the four bytes; 0x0a gives "0a", so every byte takes the
// same width in the log.
std::string hex(uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

// Either name stands for the same wire, so wireOf(), freeChipSelect() and message() treat a chip
// alike whichever way its lines are named.
bool isChipSelectName(const std::string &name) { return name == "GPIO8" || name == "SPI_CE0_N"; }

// The SPI driver's own chip select: named after the controller when the device tree gives it
// cs-gpios, "cs" or (older kernels) "spi-bcm2835" when the driver takes the line itself, or no name
// when the pin controller gave the pin to the SPI block.
bool isSpiDriverHolder(const std::string &consumer) {
    // An empty consumer still counts as held, since it is the entry in heldBy that marks a line as
    // taken and not the text in it.
    return consumer.empty() || consumer == "spi0 CS0" || consumer == "cs" || consumer == "spi-bcm2835";
}

// The flags a line may be requested or configured with, as gpio_v2_line_flags_validate()
// (drivers/gpio/gpiolib-cdev.c) takes them: one direction at most, bias and drive only with a
// direction (drive with output), edges only with input, one bias and one drive at most.
bool validLineFlags(uint64_t flags) {
    constexpr uint64_t kDirection = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT;
    constexpr uint64_t kBias =
        GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN | GPIO_V2_LINE_FLAG_BIAS_DISABLED;
    constexpr uint64_t kDrive = GPIO_V2_LINE_FLAG_OPEN_DRAIN | GPIO_V2_LINE_FLAG_OPEN_SOURCE;
    constexpr uint64_t kEdges = GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
    // A flag outside this set is refused, including GPIO_V2_LINE_FLAG_USED, which chipIoctl()
    // reports but no request may carry.
    constexpr uint64_t kKnown =
        GPIO_V2_LINE_FLAG_ACTIVE_LOW | kDirection | kBias | kDrive | kEdges | GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME;
    // Clearing the lowest set bit leaves zero when at most one was set: 0100 & 0011 is 0, while
    // 0110 & 0101 leaves 0100. With no bits the subtraction wraps to all ones, and the result is
    // still 0.
    const auto atMostOne = [](uint64_t bits) { return (bits & (bits - 1)) == 0; };
    return (flags & ~kKnown) == 0 && atMostOne(flags & kDirection) &&
           ((flags & kEdges) == 0 || (flags & GPIO_V2_LINE_FLAG_INPUT) != 0) &&
           ((flags & kDrive) == 0 || (flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0) &&
           ((flags & kBias) == 0 || (flags & kDirection) != 0) && atMostOne(flags & kBias) && atMostOne(flags & kDrive);
}

}  // namespace

void WireLog::add(std::string event) {
    events_.push_back(std::move(event));
    // Any other event ends a run of busy reads, so the next busyRead() starts a new entry instead
    // of extending an older one.
    lastWasBusy_ = false;
}

std::string WireLog::levels() const {
    // at() throws for a wire without an entry, so all three wires must be in levels_ before the
    // first event that prints them.
    return "[CS " + std::to_string(levels_.at("CS")) + " DC " + std::to_string(levels_.at("DC")) + " RST " +
           std::to_string(levels_.at("RST")) + "]";
}

// Turns level changes into events. RST is logged at once, DC shows only as the C or D before each
// byte, and CS leaving 0 closes the frame collected by byte().
void WireLog::level(const std::string &wire, int level) {
    int &now = levels_[wire];
    // Setting a level again is no event. message() relies on this: it selects the chip for each
    // transfer, and a chip that is still selected must not start a new frame.
    if (now == level) return;
    now = level;
    if (wire == "RST") add("RST " + std::to_string(level) + ' ' + levels());
    if (wire != "CS" || level == 0) return;
    // A lone byte is logged bare, as "C 12"; more bytes become "frame C 24 D ff". A selection in
    // which nothing was clocked is logged as "frame" alone.
    if (frame_.size() == 1) {
        add(frame_.front());
    } else {
        std::string event = "frame";
        for (const std::string &part : frame_) event += ' ' + part;
        add(event);
    }
    frame_.clear();
}

// Bytes are held back while CS is 0 and logged together when it rises; a byte clocked at another
// CS level is logged at once as unframed.
void WireLog::byte(uint8_t value) {
    const std::string part = (levels_.at("DC") != 0 ? "D " : "C ") + hex(value);
    if (levels_.at("CS") == 0) {
        frame_.push_back(part);
    } else {
        add("unframed " + part);
    }
}

// Folds a run of polls into one event that lists only the changes: reads of 1, 1, 1, 0 give "busy
// [...] 1 0". The levels in brackets are those at the first read of the run.
void WireLog::busyRead(int level) {
    if (!lastWasBusy_) {
        add("busy " + levels() + ' ' + std::to_string(level));
    } else if (level != lastBusy_) {
        events_.back() += ' ' + std::to_string(level);
    }
    lastWasBusy_ = true;
    lastBusy_ = level;
}

StandInKernel *StandInKernel::active_ = nullptr;

// Entries go by position, so their order must follow the members of linux_link::Kernel. The
// lambdas capture nothing and reach the instance through active_ at the time of the call, so one
// must be alive whenever the table is used.
const linux_link::Kernel StandInKernel::kTable{
    [](const char *path, int flags) { return active_->open(path, flags); },
    [](int fd) { return active_->close(fd); },
    [](int fd, unsigned long request, void *arg) { return active_->ioctl(fd, request, arg); },
    [](int fd, void *buffer, std::size_t size) -> ssize_t { return active_->read(fd, buffer, size); },
    [](pollfd *fds, nfds_t count, int timeoutMs) { return active_->poll(fds, count, timeoutMs); },
    [](const timespec *duration, timespec *) { return active_->nanosleep(duration); },
    [](const char *path) { return active_->opendir(path); },
    [](DIR *dir) { return active_->readdir(dir); },
    [](DIR *dir) {
        ++active_->calls_;
        // The DIR pointer from opendir() is only the address of dirToken_, used as a mark to
        // compare with and never followed.
        return dir == reinterpret_cast<DIR *>(&active_->dirToken_) ? 0 : active_->stray(EBADF);
    },
    [](const char *path, int mode) { return active_->access(path, mode); },
    []() {
        ++active_->calls_;
        return active_->uid;
    },
    []() {
        ++active_->calls_;
        return active_->gid;
    },
    [](int size, gid_t *list) { return active_->getgroups(size, list); },
    [](const char *name) { return active_->getgrnam(name); },
    [](clockid_t clock, timespec *now) { return active_->clockGettime(clock, now); },
    [](const char *path, struct stat *out) { return active_->statNode(path, out); },
};

StandInKernel::StandInKernel() : chips{pi4Chip()} {
    // Thrown before anything is changed. The destructor does not run for an object whose
    // constructor throws, so the first instance stays installed.
    if (active_ != nullptr) throw std::logic_error("only one StandInKernel at a time");
    active_ = this;
    linux_link::useKernel(&kTable);
    // The classic interface drives the linux link while the kernel is played.
    previous_ = &EPD_Current_Link();
    EPD_Use_Link(linux_link::link());
    // Leaves out of the count whatever calls the installation above made through the table.
    calls_ = 0;
}

StandInKernel::~StandInKernel() {
    // The table is taken out before active_ is cleared, because its functions dereference active_.
    linux_link::useKernel(nullptr);
    EPD_Use_Link(*previous_);
    active_ = nullptr;
}

// Installs the table again without touching the classic interface's link, the counters or the
// wires.
void StandInKernel::reinstall() { linux_link::useKernel(&kTable); }

// nth counts from 1 over the life of the instance, not from this call: with nth 3 the third call
// of that kind fails and the fourth works again. Setting a second fault for the same kind replaces
// the first.
void StandInKernel::failOn(Call call, int nth, int error) { faults_[call] = {nth, error}; }

// Counted like failOn(). When both name the same call, the signal is raised first and the call
// then fails.
void StandInKernel::signalOn(Call call, int nth, int signal) { signals_[call] = {nth, signal}; }

namespace {
std::string g_recordPath;
}  // namespace

void StandInKernel::recordAtExit(const std::string &path) {
    // The static makes the registration happen once, however often this is called; later calls
    // only change the path.
    static const int registered = std::atexit(writeRecord);
    static_cast<void>(registered);
    g_recordPath = path;
}

// The process's end closes every request it still holds.
void StandInKernel::writeRecord() {
    // An instance destroyed before the process exits leaves no record, since nothing is left to
    // read the wires from.
    if (active_ == nullptr || g_recordPath.empty()) return;
    // Done before the events and levels are printed, so the record shows the wires as they stand
    // once the lines are let go.
    for (const auto &[fd, handle] : active_->handles_) {
        if (handle.kind == Handle::Kind::Line) active_->release(active_->requests_[handle.index]);
    }
    std::FILE *file = std::fopen(g_recordPath.c_str(), "w");
    if (file == nullptr) return;
    for (const std::string &event : active_->wire_.events()) std::fprintf(file, "%s\n", event.c_str());
    const WireLog &wire = active_->wire_;
    std::fprintf(
        file, "clock %lld ms\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(active_->clock_).count()));
    std::fprintf(file, "levels CS %d DC %d RST %d\n", wire.levelOf("CS"), wire.levelOf("DC"), wire.levelOf("RST"));
    std::fclose(file);
}

// With the holder gone, chipIoctl() grants the chip select line to a request, and message() stops
// driving CS on its behalf.
void StandInKernel::freeChipSelect() {
    for (Chip &chip : chips) {
        for (uint32_t offset = 0; offset < chip.lineNames.size(); ++offset) {
            if (isChipSelectName(chip.lineNames[offset])) chip.heldBy.erase(offset);
        }
    }
}

bool StandInKernel::spiOpen() const { return spiDescriptor() >= 0; }

// Gives -1 while no SPI device is open. open() refuses a second one, so there is at most one to
// find.
int StandInKernel::spiDescriptor() const {
    const auto spi = std::find_if(handles_.begin(), handles_.end(),
                                  [](const auto &handle) { return handle.second.kind == Handle::Kind::Spi; });
    return spi != handles_.end() ? spi->first : -1;
}

// Counts the call, raises a signal due on it, then reports whether it must fail, with errno
// already set. Callers ask after checking their arguments and before changing any state, so a
// refused call is not counted and a failed one leaves no mark on the wires.
bool StandInKernel::injected(Call call) {
    const long count = ++counts_[call];
    if (const auto signal = signals_.find(call); signal != signals_.end() && count == signal->second.first) {
        ::raise(signal->second.second);
    }
    const auto fault = faults_.find(call);
    if (fault == faults_.end() || count != fault->second.first) return false;
    // These snapshots let what follows the fault be told from what came before. The failing call
    // itself is already included in both the total and the count of its kind.
    callsAtFault_ = calls_;
    wireAtFault_ = wire_.events().size();
    countsAtFault_ = counts_;
    // Set last, because the copies above allocate and may change errno.
    errno = fault->second.second;
    return true;
}

int StandInKernel::fail(int error) {
    errno = error;
    return -1;
}

// For calls the link should not make, such as one on an unknown descriptor or with a malformed
// argument. Refusals that a correct caller can meet, such as EBUSY or EACCES, go through fail()
// and are not counted.
int StandInKernel::stray(int error) {
    ++strayCalls_;
    return fail(error);
}

// Numbers only rise and are not reused, so a descriptor used after close() is found out as EBADF
// instead of reaching a newer handle.
int StandInKernel::handOut(Handle handle) {
    handles_[nextFd_] = handle;
    return nextFd_++;
}

// Plays what a wire does once nobody drives it. An output follows the bias in its last
// configuration: pull-up gives 1, pull-down gives 0, none leaves it floating. With persistOutputs
// the level stays, and a line last configured as input changes nothing.
void StandInKernel::release(Request &line) {
    line.released = true;
    const std::string wire = wireOf(line.name);
    if (persistOutputs || wire.empty() || line.configs.empty() || (line.configs.back() & GPIO_V2_LINE_FLAG_OUTPUT) == 0)
        return;
    const uint64_t flags = line.configs.back();
    wire_.level(wire, (flags & GPIO_V2_LINE_FLAG_BIAS_PULL_UP) != 0     ? 1
                      : (flags & GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN) != 0 ? 0
                                                                        : WireLog::kFloating);
}

// An empty result means a line whose level is not logged as a wire, such as GPIO24, whose reads go
// to busyRead() instead.
std::string StandInKernel::wireOf(const std::string &lineName) const {
    if (isChipSelectName(lineName)) return "CS";
    if (lineName == "GPIO25") return "DC";
    if (lineName == "GPIO17") return "RST";
    return "";
}

int StandInKernel::open(const char *path, int flags) {
    ++calls_;
    const std::string_view name(path);
    // Runs first, so that the permission check applies to devices too; an empty result means a
    // device or an unknown path, settled below.
    if (const std::optional<int> opened = openNode(name, flags)) return *opened;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        if (name != "/dev/" + chips[i].device) continue;
        if (chips[i].openError != 0) return fail(chips[i].openError);
        return handOut({Handle::Kind::Chip, i});
    }
    if (name == "/dev/spidev0.0" && spiPresent) {
        if (spiOpenError != 0) return fail(spiOpenError);
        // Refused for as long as the earlier descriptor is open, so a link that opens again must
        // close first.
        if (spiOpen()) return fail(EBUSY);
        // spidev allocates its bounce buffers as it opens, of the size the module was loaded with.
        spidevBuffer_ = spidevBufsiz ? std::stoul(*spidevBufsiz) : 4096;
        return handOut({Handle::Kind::Spi, 0});
    }
    if (name == kBufsizPath && spidevBufsiz) return handOut({Handle::Kind::Bufsiz, 0});
    return fail(ENOENT);
}

int StandInKernel::close(int fd) {
    ++calls_;
    const auto handle = handles_.find(fd);
    if (handle == handles_.end()) return stray(EBADF);
    // Only the handle goes. The Request stays in requests_, marked as released, so the indexes in
    // other handles remain valid and its history can still be read.
    if (handle->second.kind == Handle::Kind::Line) release(requests_[handle->second.index]);
    handles_.erase(handle);
    return 0;
}

int StandInKernel::ioctl(int fd, unsigned long request, void *arg) {
    ++calls_;
    const auto handle = handles_.find(fd);
    if (handle == handles_.end()) return stray(EBADF);
    switch (handle->second.kind) {
    case Handle::Kind::Chip: return chipIoctl(handle->second.index, request, arg);
    case Handle::Kind::Line: return lineIoctl(handle->second.index, request, arg);
    case Handle::Kind::Spi: return spiIoctl(request, arg);
    // Falls out to the stray() below, so an ioctl on the parameter file is counted as a stray
    // call, unlike one on an ordinary file.
    case Handle::Kind::Bufsiz: break;
    // A file that is no device takes no ioctl (fs/ioctl.c, vfs_ioctl()).
    case Handle::Kind::File: return fail(ENOTTY);
    }
    return stray(ENOTTY);
}

int StandInKernel::chipIoctl(std::size_t index, unsigned long request, void *arg) {
    const Chip &chip = chips[index];
    const auto lineCount = static_cast<uint32_t>(chip.lineNames.size());
    if (request == GPIO_GET_CHIPINFO_IOCTL) {
        auto &info = *static_cast<gpiochip_info *>(arg);
        info = {};
        std::snprintf(info.name, sizeof info.name, "%s", chip.device.c_str());
        info.lines = lineCount;
        return 0;
    }
    if (request == GPIO_V2_GET_LINEINFO_IOCTL) {
        auto &info = *static_cast<gpio_v2_line_info *>(arg);
        // Question and answer share one struct, so the offset must be read before the struct is
        // cleared.
        const uint32_t offset = info.offset;
        if (offset >= lineCount) return stray(EINVAL);
        info = {};
        info.offset = offset;
        std::snprintf(info.name, sizeof info.name, "%s", chip.lineNames[offset].c_str());
        // A free line is reported as an input without a consumer; an entry in heldBy turns that
        // into a used output under the holder's name.
        info.flags = GPIO_V2_LINE_FLAG_INPUT;
        if (const auto holder = chip.heldBy.find(offset); holder != chip.heldBy.end()) {
            info.flags = GPIO_V2_LINE_FLAG_USED | GPIO_V2_LINE_FLAG_OUTPUT;
            std::snprintf(info.consumer, sizeof info.consumer, "%s", holder->second.c_str());
        }
        return 0;
    }
    if (request == GPIO_V2_GET_LINE_IOCTL) {
        auto &asked = *static_cast<gpio_v2_line_request *>(arg);
        // One line per request: the rest of the class looks only at bit 0 of masks and values.
        if (asked.num_lines != 1 || asked.offsets[0] >= lineCount) return stray(EINVAL);
        const uint32_t offset = asked.offsets[0];
        // Checked before requestError and the flags, so a held line answers EBUSY whatever else is
        // wrong with the request.
        if (chip.heldBy.contains(offset)) return fail(EBUSY);
        if (const auto refusal = chip.requestError.find(offset); refusal != chip.requestError.end()) {
            return fail(refusal->second);
        }
        const uint64_t flags = asked.config.flags;
        if (!validLineFlags(flags)) return stray(EINVAL);
        // Refuses only requests for falling edges; the same line asked for without them is still
        // granted.
        if ((flags & GPIO_V2_LINE_FLAG_EDGE_FALLING) != 0 && edgeError != 0) return fail(edgeError);
        // The consumer may fill its array with no terminator, hence the bounded length.
        requests_.push_back({"/dev/" + chip.device,
                             chip.lineNames[offset],
                             std::string(asked.consumer, strnlen(asked.consumer, sizeof asked.consumer)),
                             {},
                             {}});
        asked.fd = handOut({Handle::Kind::Line, requests_.size() - 1});
        // The first configuration takes the same path as later ones, so configs starts with it and
        // an output's initial level reaches the wire. The flags were checked above, so they cannot
        // be refused here.
        const int configured = lineIoctl(requests_.size() - 1, GPIO_V2_LINE_SET_CONFIG_IOCTL, &asked.config);
        if (configured < 0) return configured;
        // busyFalls() queues an edge only when this is set, so a link that polls the level finds
        // no events.
        if (chip.lineNames[offset] == "GPIO24") edgesRequested_ = (flags & GPIO_V2_LINE_FLAG_EDGE_FALLING) != 0;
        return 0;
    }
    return stray(ENOTTY);
}

int StandInKernel::lineIoctl(std::size_t index, unsigned long request, void *arg) {
    Request &line = requests_[index];
    const std::string wire = wireOf(line.name);
    if (request == GPIO_V2_LINE_SET_CONFIG_IOCTL) {
        const auto &config = *static_cast<const gpio_v2_line_config *>(arg);
        if (!validLineFlags(config.flags)) return stray(EINVAL);
        // An output without a value for it starts low, as the kernel's do.
        int level = 0;
        for (uint32_t i = 0; i < config.num_attrs; ++i) {
            const gpio_v2_line_config_attribute &attribute = config.attrs[i];
            // Bit 0 stands for the request's only line; an attribute that does not cover it leaves
            // the level at 0.
            if (attribute.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES && (attribute.mask & 1) != 0) {
                level = static_cast<int>(attribute.attr.values & 1);
            }
        }
        // configs and levels grow together, so entry i of each comes from the same call.
        line.configs.push_back(config.flags);
        line.levels.push_back(level);
        line.level = level;
        // Switching to input leaves the logged level of the wire as it was.
        if ((config.flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0 && !wire.empty()) wire_.level(wire, level);
        return 0;
    }
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL) {
        const auto &values = *static_cast<const gpio_v2_line_values *>(arg);
        // A write needs the latest configuration to be an output and a mask of exactly 1.
        if (line.configs.empty() || (line.configs.back() & GPIO_V2_LINE_FLAG_OUTPUT) == 0 || values.mask != 1) {
            return stray(EPERM);
        }
        if (injected(Call::LineWrite)) return -1;
        line.level = static_cast<int>(values.bits & 1);
        if (wire.empty()) return 0;
        if (echoBytes) std::fprintf(stderr, "%s %d\n", wire.c_str(), line.level);
        // Counts repeated writes of the same level too, which WireLog drops.
        ++writes_[wire];
        wire_.level(wire, static_cast<int>(values.bits & 1));
        return 0;
    }
    if (request == GPIO_V2_LINE_GET_VALUES_IOCTL) {
        auto &values = *static_cast<gpio_v2_line_values *>(arg);
        if (values.mask != 1) return stray(EINVAL);
        if (injected(Call::LineRead)) return -1;
        // The name is tested first because busyHigh() counts reads and may end the busy state;
        // reading another line must not do so.
        const int level = line.name == "GPIO24" && busyHigh() ? 1 : 0;
        values.bits = static_cast<uint64_t>(level);
        wire_.busyRead(level);
        return 0;
    }
    return stray(ENOTTY);
}

int StandInKernel::spiIoctl(unsigned long request, void *arg) {
    if (request == SPI_IOC_WR_MODE) {
        // Kept without judgement here; message() checks the settings at each transfer, so a wrong
        // one shows only if something is sent with it.
        mode_ = *static_cast<const uint8_t *>(arg);
        return 0;
    }
    if (request == SPI_IOC_WR_BITS_PER_WORD) {
        bits_ = *static_cast<const uint8_t *>(arg);
        return 0;
    }
    if (request == SPI_IOC_WR_MAX_SPEED_HZ) {
        speed_ = *static_cast<const uint32_t *>(arg);
        return 0;
    }
    // Any number of transfers: the size field carries their total size.
    const std::size_t size = _IOC_SIZE(request);
    // The request number of SPI_IOC_MESSAGE(N) holds N times the 32 bytes of a transfer, so a size
    // of 96 means three. A size that is no multiple is not a message.
    if (_IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 && _IOC_DIR(request) == _IOC_WRITE && size > 0 &&
        size % sizeof(spi_ioc_transfer) == 0) {
        return message(size / sizeof(spi_ioc_transfer), arg);
    }
    return stray(ENOTTY);
}

// spidev's message: the controller selects the chip for each transfer; cs_change deselects it between
// transfers, and on the last one leaves it selected after the message.
int StandInKernel::message(std::size_t count, const void *arg) {
    const auto *transfers = static_cast<const spi_ioc_transfer *>(arg);
    // Each transfer with bytes to send or to receive takes its length, rounded up to the DMA
    // alignment, of the matching bounce buffer.
    std::size_t total = 0;
    std::size_t sending = 0;
    std::size_t receiving = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Rounding can fill the buffer before the bytes do. With an alignment of 64, transfers of
        // 1 and 4033 bytes take 64 + 4096 = 4160, over a buffer of 4096, though they send only
        // 4034.
        const std::size_t room = (transfers[i].len + dmaAlignment - 1) / dmaAlignment * dmaAlignment;
        total += transfers[i].len;
        if (transfers[i].tx_buf != 0) sending += room;
        if (transfers[i].rx_buf != 0) receiving += room;
        // Sending and receiving have a limit each. The whole message is measured before any of it
        // is clocked, so one that is too long leaves the wires untouched.
        if (sending > spidevBuffer_ || receiving > spidevBuffer_) return fail(EMSGSIZE);
    }
    if (injected(Call::SpiMessage)) return -1;
    longestMessage_ = std::max(longestMessage_, count);
    messageSizes_.push_back(count);
    mostBufferUsed_ = std::max(mostBufferUsed_, sending);
    // When the SPI driver does not hold the line, CS keeps whatever level the link wrote through
    // its own request, and cs_change moves nothing.
    const bool controllerSelects = std::any_of(chips.begin(), chips.end(), [](const Chip &chip) {
        return std::any_of(chip.heldBy.begin(), chip.heldBy.end(), [&chip](const auto &holder) {
            // Held by the SPI driver, or given to the SPI block by the pin controller.
            return isChipSelectName(chip.lineNames[holder.first]) && isSpiDriverHolder(holder.second);
        });
    });
    for (std::size_t i = 0; i < count; ++i) {
        const spi_ioc_transfer &transfer = transfers[i];
        // Zero in a transfer means the setting made for the device by ioctl.
        const uint32_t speed = transfer.speed_hz != 0 ? transfer.speed_hz : speed_;
        const uint8_t bits = transfer.bits_per_word != 0 ? transfer.bits_per_word : bits_;
        // Only counted; the bytes are clocked all the same, so the log still shows what was sent.
        if (mode_ != SPI_MODE_0 || bits != 8 || speed != kPanelSpeed) ++misconfigured_;
        if (controllerSelects) wire_.level("CS", 0);
        clock(transfer);
        spiCoreWaits_ += std::chrono::microseconds(transfer.delay_usecs);
        const bool last = i + 1 == count;
        if (!last && transfer.cs_change != 0) {
            // Spent between transfers only. These waits add up in spiCoreWaits_ and do not advance
            // clock_.
            ++csChangeDelays_;
            spiCoreWaits_ += kCsChangeDelay;
        }
        // cs_change means the opposite on the last transfer. For three transfers with 1, 0, 0, CS
        // rises after the first and the third: the first is a frame of its own and the other two
        // share one.
        if (controllerSelects && (last ? transfer.cs_change == 0 : transfer.cs_change != 0)) wire_.level("CS", 1);
    }
    return static_cast<int>(total);
}

// The controller is handed only a transfer with a buffer to send or to fill; with none, the core
// clocks nothing, but for a controller that asks for a dummy buffer of zeros.
void StandInKernel::clock(const spi_ioc_transfer &transfer) {
    if (transfer.tx_buf == 0 && transfer.rx_buf == 0 && !controllerMustTx) {
        // Logged only for a length above zero; an empty transfer passes in silence.
        if (transfer.len != 0) kernelLog_.push_back("Bufferless transfer has length " + std::to_string(transfer.len));
        return;
    }
    // The field is a 64-bit integer even where pointers are 32 bits wide, hence the step through
    // uintptr_t.
    const auto *sent = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(transfer.tx_buf));
    for (uint32_t b = 0; b < transfer.len; ++b) {
        // Without a send buffer the panel takes zeros, one for each byte of the length.
        panelTakes(sent != nullptr ? sent[b] : 0);
        if (echoBytes) std::fprintf(stderr, "clocked %02x\n", sent != nullptr ? sent[b] : 0);
    }
    // The panel clocks nothing back.
    if (transfer.rx_buf != 0)
        std::memset(reinterpret_cast<void *>(static_cast<uintptr_t>(transfer.rx_buf)), 0, transfer.len);
}

// A reset or refresh command keeps the panel busy for a while.
void StandInKernel::panelTakes(uint8_t value) {
    wire_.byte(value);
    // The same values sent with DC high are data and start nothing, nor does a byte clocked while
    // CS is not low.
    const bool command = wire_.levelOf("CS") == 0 && wire_.levelOf("DC") == 0;
    if (!command || busy == Busy::Idle || (value != 0x12 && value != 0x20)) return;
    busyHigh_ = true;
    // Measured on the real clock, not on clock_, which is why ForDuration makes poll() and
    // nanosleep() really sleep.
    busyUntil_ = std::chrono::steady_clock::now() + busyFor;
    readsWhileBusy_ = 0;
}

// Reading the line also moves the state: StuckHigh forces it high, ForDuration drops it once its
// real time is over, and UntilWaited drops it when the reads run out.
bool StandInKernel::busyHigh() {
    if (busy == Busy::StuckHigh) busyHigh_ = true;
    if (busyHigh_ && busy == Busy::ForDuration && std::chrono::steady_clock::now() >= busyUntil_) busyFalls();
    // The count goes up before the mode is tested, so mostReadsWhileBusy_ covers every mode. Under
    // UntilWaited, reads 1 to 50 see the line high and read 51 sees it fall.
    if (busyHigh_ && ++readsWhileBusy_ > kGiveUpAfterReads && busy == Busy::UntilWaited) busyFalls();
    mostReadsWhileBusy_ = std::max(mostReadsWhileBusy_, readsWhileBusy_);
    return busyHigh_;
}

// Callers check that the line is high first, so one busy spell yields at most one edge. With a
// queue of 2, a third edge that finds both unread is dropped and counted.
void StandInKernel::busyFalls() {
    busyHigh_ = false;
    if (!edgesRequested_) return;
    if (static_cast<std::size_t>(pendingEdges_) < eventQueueSize) {
        ++pendingEdges_;
    } else {
        ++droppedEdges_;
    }
}

long StandInKernel::read(int fd, void *buffer, std::size_t size) {
    ++calls_;
    const auto handle = handles_.find(fd);
    if (handle == handles_.end()) return stray(EBADF);
    if (handle->second.kind == Handle::Kind::File) {
        FileRead &file = fileReads_[handle->second.index];
        if (file.folder) return fail(EISDIR);
        // The offset moves with each read, so a caller that reads on gets 0 at the end of the
        // contents.
        const std::size_t length = std::min(size, file.contents.size() - file.offset);
        std::memcpy(buffer, file.contents.data() + file.offset, length);
        file.offset += length;
        return static_cast<long>(length);
    }
    if (handle->second.kind == Handle::Kind::Bufsiz) {
        // The value is looked up here and not when the file was opened, so spidevBufsiz must stay
        // set while such a handle is open.
        const std::size_t length = std::min(size, spidevBufsiz->size());
        std::memcpy(buffer, spidevBufsiz->data(), length);
        return static_cast<long>(length);
    }
    if (handle->second.kind != Handle::Kind::Line || requests_[handle->second.index].name != "GPIO24")
        return stray(EINVAL);
    // Only whole events are handed over, and a buffer too small for one is refused.
    const auto fits = static_cast<int>(size / sizeof(gpio_v2_line_event));
    if (fits == 0) return stray(EINVAL);
    // With no event waiting, a blocking read would never return: the link reads edges only after
    // poll said there were some.
    if (pendingEdges_ == 0) return stray(EINTR);
    // What does not fit waits for the next read: with 3 pending and room for 2, this returns two
    // events and leaves one.
    const int taken = std::min(fits, pendingEdges_);
    pendingEdges_ -= taken;
    auto *events = static_cast<gpio_v2_line_event *>(buffer);
    for (int i = 0; i < taken; ++i) events[i] = gpio_v2_line_event{0, GPIO_V2_LINE_EVENT_FALLING_EDGE, 24, 0, 0, {}};
    return static_cast<long>(taken * sizeof(gpio_v2_line_event));
}

int StandInKernel::poll(pollfd *fds, nfds_t count, int timeoutMs) {
    ++calls_;
    if (count != 1 || !handles_.contains(fds[0].fd) || fds[0].events != POLLIN) return stray(EINVAL);
    if (injected(Call::EdgeWait)) return -1;
    fds[0].revents = 0;
    // An edge already queued is reported at once, with no wait and no change to clock_.
    if (pendingEdges_ == 0 && busyHigh_) {
        if (busy == Busy::ForDuration) {
            // Sleeps for the timeout or the rest of the busy time, whichever is shorter: with 100
            // ms left and a timeout of 30 ms it sleeps 30 and reports none.
            const auto wait = std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(timeoutMs), busyUntil_ - std::chrono::steady_clock::now());
            std::this_thread::sleep_for(wait);
            clock_ += wait;
            if (std::chrono::steady_clock::now() >= busyUntil_) busyFalls();
            // Returns here because the time is already on clock_; going on would add the timeout a
            // second time. This also covers a line that fell with no edges requested.
            if (pendingEdges_ == 0) return 0;
        } else if (busy == Busy::UntilWaited) {
            // The wait ends at once, without moving clock_. If edges were requested there is now
            // one to report, otherwise the call times out below.
            busyFalls();
        }
    }
    if (pendingEdges_ == 0) {
        // The timeout is played and not slept: 5000 ms adds five seconds to clock_ and takes no
        // real time.
        clock_ += std::chrono::milliseconds(timeoutMs);
        return 0;
    }
    fds[0].revents = POLLIN;
    return 1;
}

int StandInKernel::nanosleep(const timespec *duration) {
    ++calls_;
    if (injected(Call::Sleep)) return -1;
    clock_ += std::chrono::seconds(duration->tv_sec) + std::chrono::nanoseconds(duration->tv_nsec);
    // The busy time runs on the real clock in this mode, so the sleep must be real as well;
    // otherwise only clock_ moves.
    if (busy == Busy::ForDuration) {
        std::this_thread::sleep_for(std::chrono::seconds(duration->tv_sec) +
                                    std::chrono::nanoseconds(duration->tv_nsec));
        return 0;
    }
    // A sleep counts as waiting too, so a link that polls with pauses sees the line fall after its
    // first one.
    if (busyHigh_ && busy == Busy::UntilWaited) busyFalls();
    return 0;
}

DIR *StandInKernel::opendir(const char *path) {
    ++calls_;
    if (std::string_view(path) != "/dev") {
        fail(ENOENT);
        return nullptr;
    }
    // The list is fixed when the folder is opened and there is one position for it, so opening
    // again starts over. The first names stand beside the devices that chips and spiPresent
    // provide.
    listing_ = {"null", "zero", "gpiomem", "spidev0.1"};
    for (const Chip &chip : chips) listing_.push_back(chip.device);
    if (spiPresent) listing_.push_back("spidev0.0");
    listed_ = 0;
    return reinterpret_cast<DIR *>(&dirToken_);
}

dirent *StandInKernel::readdir(DIR *dir) {
    ++calls_;
    if (dir != reinterpret_cast<DIR *>(&dirToken_)) {
        stray(EBADF);
        return nullptr;
    }
    // The end of the list leaves errno alone, which is how a caller tells it from an error.
    if (listed_ == listing_.size()) return nullptr;
    entry_ = {};
    std::snprintf(entry_.d_name, sizeof entry_.d_name, "%s", listing_[listed_++].c_str());
    // The entry is shared, so its contents last only until the next call.
    return &entry_;
}

int StandInKernel::access(const char *path, int mode) {
    ++calls_;
    const std::string_view name(path);
    const std::optional<Node> node = nodeAt(name);
    // Permission bits decide before openError and spiOpenError, in the same order as in open(), so
    // both calls give the same reason.
    if (node && refusal(*node, mode) != 0) return fail(refusal(*node, mode));
    for (const Chip &chip : chips) {
        if (name == "/dev/" + chip.device) return chip.openError != 0 ? fail(chip.openError) : 0;
    }
    if (name == "/dev/spidev0.0" && spiPresent) return spiOpenError != 0 ? fail(spiOpenError) : 0;
    if (name == kBufsizPath && spidevBufsiz) return 0;
    return node ? 0 : fail(ENOENT);
}

// As the kernel's: a size of 0 asks for the count, one too small for the list is refused.
int StandInKernel::getgroups(int size, gid_t *list) {
    ++calls_;
    const auto count = static_cast<int>(groups.size());
    if (size == 0) return count;
    if (size < count) return fail(EINVAL);
    std::copy(groups.begin(), groups.end(), list);
    return count;
}

group *StandInKernel::getgrnam(const char *name) {
    ++calls_;
    const auto found = groupIds.find(name);
    if (found == groupIds.end()) return nullptr;
    static char *noMembers[] = {nullptr};
    // gr_name needs a writable string, so the name is copied. Name and entry belong to the
    // instance and are overwritten by the next successful lookup.
    groupName_ = found->first;
    groupEntry_ = {};
    groupEntry_.gr_name = groupName_.data();
    groupEntry_.gr_gid = found->second;
    groupEntry_.gr_mem = noMembers;
    return &groupEntry_;
}

int StandInKernel::clockGettime(clockid_t clock, timespec *now) {
    ++calls_;
    if (clock != CLOCK_MONOTONIC) return stray(EINVAL);
    // Whole seconds go to tv_sec and the rest to tv_nsec: 1.5 s on clock_ gives 1 and 500000000.
    // Only sleeps and waits move this clock, so a timeout can be tested without real delay.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_);
    now->tv_sec = static_cast<time_t>(seconds.count());
    now->tv_nsec = static_cast<long>((clock_ - seconds).count());
    return 0;
}

int StandInKernel::statNode(const char *path, struct stat *out) {
    ++calls_;
    const std::optional<Node> node = nodeAt(path);
    if (!node) return fail(ENOENT);
    *out = {};
    // Only type, permissions, owner and group are filled in; the other fields stay zero.
    out->st_mode = node->mode;
    out->st_uid = node->owner;
    out->st_gid = node->group;
    return 0;
}

// Also serves as the test for whether a device stands behind a path: openNode() takes an empty
// result to mean that there is none.
std::optional<gid_t> StandInKernel::deviceGroup(std::string_view path) const {
    if (path == "/dev/spidev0.0" && spiPresent) return kSpiGroup;
    for (const Chip &chip : chips) {
        if (path == "/dev/" + chip.device) return kGpioGroup;
    }
    return std::nullopt;
}

std::optional<StandInKernel::Node> StandInKernel::nodeAt(std::string_view path) const {
    // An entry in nodes comes first, so it can give a device other permissions, or another type,
    // than the defaults below.
    if (const auto named = nodes.find(path); named != nodes.end()) return named->second;
    if (const std::optional<gid_t> group = deviceGroup(path)) return Node{S_IFCHR | 0660, 0, *group};
    if (files.contains(path) || (path == kBufsizPath && spidevBufsiz)) return Node{S_IFREG | 0444, 0, 0};
    return std::nullopt;
}

// As acl_permission_check() and generic_permission() (fs/namei.c) on a file system without ACLs: the
// owner's bits for the owner, the group's for a member where they differ from the others', else the
// others'; reading and writing are always allowed to root (CAP_DAC_OVERRIDE). The user is real and
// effective alike, so access() and open() agree.
int StandInKernel::refusal(const Node &node, int wanted) const {
    if (uid == 0) return 0;
    const auto asked = static_cast<mode_t>(wanted & (R_OK | W_OK | X_OK));
    // The bits asked for are compared with the lowest three, so the right class is shifted down to
    // them. With mode 0660, a group member asking to read and write (6) gets 066 and passes;
    // anyone else is left with the others' 0 and gets EACCES.
    mode_t bits = node.mode;
    if (uid == node.owner) {
        bits >>= 6;
    } else if ((asked & (bits ^ (bits >> 3))) != 0 &&
               (gid == node.group || std::find(groups.begin(), groups.end(), node.group) != groups.end())) {
        bits >>= 3;
    }
    return (asked & ~bits & 07) != 0 ? EACCES : 0;
}

// Opens what nodes and files name that no device stands behind, after the permission check every open
// makes; nullopt leaves a device to open() itself. A folder cannot be opened for writing (fs/namei.c,
// may_open()), nor read (fs/libfs.c, generic_read_dir()); a character device node with no driver
// behind it does not open (fs/char_dev.c, chrdev_open()).
std::optional<int> StandInKernel::openNode(std::string_view path, int flags) {
    const std::optional<Node> node = nodeAt(path);
    if (!node) return std::nullopt;
    const int accessMode = flags & O_ACCMODE;
    const int wanted = accessMode == O_RDONLY ? R_OK : accessMode == O_WRONLY ? W_OK : R_OK | W_OK;
    if (const int refused = refusal(*node, wanted); refused != 0) return fail(refused);
    if (S_ISDIR(node->mode) && accessMode != O_RDONLY) return fail(EISDIR);
    // A device goes back to open() only after the permission check above has let it through.
    if (S_ISCHR(node->mode)) return deviceGroup(path) ? std::nullopt : std::optional<int>(fail(ENXIO));
    if (path == kBufsizPath) return std::nullopt;
    const auto file = files.find(path);
    // Contents are copied at each open, with an offset of their own, so later changes to files do
    // not reach this handle. A node without an entry in files reads as empty.
    fileReads_.push_back({file != files.end() ? file->second : std::string(), 0, S_ISDIR(node->mode)});
    return handOut({Handle::Kind::File, fileReads_.size() - 1});
}

// The terminator is part of the string's size, as in a device tree property: "ab" gives three
// bytes.
std::string devicetreeString(std::string_view text) { return std::string(text) + '\0'; }

// A name's position is its line offset, so GPIO0 to GPIO27 sit at 0 to 27 and the extra names
// follow from 28.
std::vector<std::string> headerLineNames(const std::vector<std::string> &extra) {
    std::vector<std::string> names;
    for (int gpio = 0; gpio < 28; ++gpio) names.push_back("GPIO" + std::to_string(gpio));
    names.insert(names.end(), extra.begin(), extra.end());
    return names;
}

StandInKernel::Chip pi4Chip() {
    // Offset 8 is GPIO8, held by the SPI driver: the controller moves CS itself, and a request for
    // the line gets EBUSY until freeChipSelect().
    return {"gpiochip0", headerLineNames({"SD_CLK_R", "SD_CMD_R"}), {{8, "spi0 CS0"}}, {}, 0};
}

}  // namespace epd::test

/*
 * Answers the provider's open, close, ioctl and directory calls in memory, so a test can inspect
 * what was requested and sent without hardware. The constructor installs a table of functions that
 * forward to the single live instance. An open hands out a descriptor, and ioctl looks it up and
 * passes the request to the chip, line or SPI code. A line granted through a chip gets its own
 * descriptor, and line writes, line reads and SPI transfers share one log, so their relative order
 * can be checked. Planned errors just set errno, while calls that break the protocol are also
 * counted.
 */
#include "fake_kernel.h"

#include <linux/gpio.h>
#include <linux/spi/spidev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace epd::test {

FakeKernel *FakeKernel::active_ = nullptr;

// The entries are plain function pointers and cannot capture an instance, so each goes through
// active_, which must be set while the table is installed. The flags given to open are dropped.
// Closing a directory succeeds only for the token that opendir returned.
const linux_link::Kernel FakeKernel::kTable{
    [](const char *path, int) { return active_->open(path); },
    [](int fd) { return active_->close(fd); },
    [](int fd, unsigned long request, void *arg) { return active_->ioctl(fd, request, arg); },
    [](const char *path) { return active_->opendir(path); },
    [](DIR *dir) { return active_->readdir(dir); },
    [](DIR *dir) { return dir == reinterpret_cast<DIR *>(&active_->dirToken_) ? 0 : active_->stray(EBADF); },
};

FakeKernel::FakeKernel() {
    // Throwing before anything is assigned leaves the first instance installed and working.
    if (active_ != nullptr) throw std::logic_error("only one FakeKernel at a time");
    active_ = this;
    linux_link::useKernel(&kTable);
}

FakeKernel::~FakeKernel() {
    // The table is withdrawn before active_ is cleared, because its entries dereference active_
    // without a check.
    linux_link::useKernel(nullptr);
    active_ = nullptr;
}

int FakeKernel::fail(int error) {
    errno = error;
    return -1;
}

int FakeKernel::stray(int error) {
    ++strayCalls_;
    return fail(error);
}

int FakeKernel::handOut(Handle handle) {
    // Numbers start at 100 and are not reused, so a descriptor used after its close is recognised
    // instead of reaching a newer handle.
    handles_[nextFd_] = handle;
    return nextFd_++;
}

int FakeKernel::open(const char *path) {
    const std::string_view name = std::string_view(path).starts_with("/dev/") ? std::string_view(path).substr(5) : "";
    for (std::size_t i = 0; i < chips.size(); ++i) {
        if (chips[i].device != name) continue;
        if (chips[i].openError != 0) return fail(chips[i].openError);
        return handOut({Handle::Kind::Chip, i});
    }
    if (name == "spidev0.0" && spiPresent) {
        if (spiOpenError != 0) return fail(spiOpenError);
        // The SPI device admits one opener at a time: a second open without a close in between
        // gets EBUSY, whereas a chip can be opened repeatedly.
        if (spi_.open) return fail(EBUSY);
        spi_.open = true;
        return handOut({Handle::Kind::Spi, 0});
    }
    return fail(ENOENT);
}

int FakeKernel::close(int fd) {
    const auto handle = handles_.find(fd);
    if (handle == handles_.end()) return stray(EBADF);
    // The request stays in the list, merely marked, so that tests can still see it and the indices
    // held by other handles remain valid.
    if (handle->second.kind == Handle::Kind::Line) requests_[handle->second.index].released = true;
    if (handle->second.kind == Handle::Kind::Spi) spi_.open = false;
    handles_.erase(handle);
    return 0;
}

int FakeKernel::ioctl(int fd, unsigned long request, void *arg) {
    const auto handle = handles_.find(fd);
    if (handle == handles_.end()) return stray(EBADF);
    switch (handle->second.kind) {
    case Handle::Kind::Chip: return chipIoctl(chips[handle->second.index], request, arg);
    case Handle::Kind::Line: return lineIoctl(requests_[handle->second.index], request, arg);
    case Handle::Kind::Spi: return spiIoctl(request, arg);
    }
    return stray(ENOTTY);
}

int FakeKernel::chipIoctl(const Chip &chip, unsigned long request, void *arg) {
    const auto lineCount = static_cast<uint32_t>(chip.lineNames.size());
    if (request == GPIO_GET_CHIPINFO_IOCTL) {
        auto &info = *static_cast<gpiochip_info *>(arg);
        info = {};
        std::snprintf(info.name, sizeof info.name, "%s", chip.device.c_str());
        std::snprintf(info.label, sizeof info.label, "fake-%s", chip.device.c_str());
        info.lines = lineCount;
        return 0;
    }
    if (request == GPIO_V2_GET_LINEINFO_IOCTL) {
        auto &info = *static_cast<gpio_v2_line_info *>(arg);
        // The caller passes the offset in the same structure that receives the answer, so it is
        // saved before the structure is cleared.
        const uint32_t offset = info.offset;
        if (offset >= lineCount) return stray(EINVAL);
        info = {};
        info.offset = offset;
        std::snprintf(info.name, sizeof info.name, "%s", chip.lineNames[offset].c_str());
        const auto holder = chip.heldBy.find(offset);
        info.flags = GPIO_V2_LINE_FLAG_INPUT;
        if (holder != chip.heldBy.end()) {
            info.flags |= GPIO_V2_LINE_FLAG_USED;
            std::snprintf(info.consumer, sizeof info.consumer, "%s", holder->second.c_str());
        }
        return 0;
    }
    if (request == GPIO_V2_GET_LINE_IOCTL) {
        auto &line = *static_cast<gpio_v2_line_request *>(arg);
        // One line per request is the rule here, which is why the value masks further down may
        // only have bit 0 set.
        if (line.num_lines != 1 || line.offsets[0] >= lineCount) return stray(EINVAL);
        const uint32_t offset = line.offsets[0];
        // A line with a holder is refused with EBUSY first; an error from requestError applies
        // only to a line that looks free in its line info.
        if (chip.heldBy.contains(offset)) return fail(EBUSY);
        if (const auto refusal = chip.requestError.find(offset); refusal != chip.requestError.end()) {
            return fail(refusal->second);
        }
        // The consumer field may be filled to its last byte without a terminator, so strnlen
        // bounds the copy.
        requests_.push_back({"/dev/" + chip.device, offset, chip.lineNames[offset],
                             std::string(line.consumer, strnlen(line.consumer, sizeof line.consumer)),
                             line.config.flags});
        // The handle stores an index and not a pointer, since a later push_back may move the
        // requests.
        line.fd = handOut({Handle::Kind::Line, requests_.size() - 1});
        return 0;
    }
    return stray(ENOTTY);
}

int FakeKernel::lineIoctl(Request &line, unsigned long request, void *arg) {
    if (request == GPIO_V2_LINE_SET_CONFIG_IOCTL) {
        const auto &config = *static_cast<const gpio_v2_line_config *>(arg);
        // A new configuration replaces flags and level without a wire event; setting or getting
        // values is what gets logged.
        line.flags = config.flags;
        // An output without an output-values attribute for it starts low, as the kernel's do.
        line.level = 0;
        for (uint32_t i = 0; i < config.num_attrs; ++i) {
            const gpio_v2_line_config_attribute &attribute = config.attrs[i];
            if (attribute.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES && (attribute.mask & 1) != 0) {
                line.level = static_cast<int>(attribute.attr.values & 1);
            }
        }
        return 0;
    }
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL) {
        const auto &values = *static_cast<const gpio_v2_line_values *>(arg);
        // Writing to a line that is not configured as an output, or with a mask other than 1,
        // counts as stray.
        if ((line.flags & GPIO_V2_LINE_FLAG_OUTPUT) == 0 || values.mask != 1) return stray(EPERM);
        line.level = static_cast<int>(values.bits & 1);
        wire_.push_back({WireEvent::Kind::Write, line.name, line.level, {}, 0, 0});
        return 0;
    }
    if (request == GPIO_V2_LINE_GET_VALUES_IOCTL) {
        auto &values = *static_cast<gpio_v2_line_values *>(arg);
        if (values.mask != 1) return stray(EINVAL);
        // Nothing drives the lines from outside: an idle panel, its busy line pulled down.
        values.bits = 0;
        wire_.push_back({WireEvent::Kind::Read, line.name, 0, {}, 0, 0});
        return 0;
    }
    return stray(ENOTTY);
}

int FakeKernel::spiIoctl(unsigned long request, void *arg) {
    if (request == SPI_IOC_WR_MODE) {
        spi_.mode = *static_cast<const uint8_t *>(arg);
        return 0;
    }
    if (request == SPI_IOC_WR_BITS_PER_WORD) {
        spi_.bits = *static_cast<const uint8_t *>(arg);
        return 0;
    }
    if (request == SPI_IOC_WR_MAX_SPEED_HZ) {
        spi_.speed = *static_cast<const uint32_t *>(arg);
        return 0;
    }
    // The request number encodes the size of the argument, so a message of two or more transfers
    // does not match and ends as a stray call.
    if (request == SPI_IOC_MESSAGE(1)) {
        const auto &transfer = *static_cast<const spi_ioc_transfer *>(arg);
        const auto *sent = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(transfer.tx_buf));
        // The sent bytes are copied before the receive buffer is cleared, because both may be the
        // same memory; in the other order the log would show zeros.
        wire_.push_back({WireEvent::Kind::Transfer, {}, 0, std::vector<uint8_t>(sent, sent + transfer.len),
                         transfer.speed_hz, transfer.bits_per_word});
        // The panel clocks nothing back.
        if (transfer.rx_buf != 0) std::memset(reinterpret_cast<void *>(static_cast<uintptr_t>(transfer.rx_buf)), 0, transfer.len);
        return static_cast<int>(transfer.len);
    }
    return stray(ENOTTY);
}

DIR *FakeKernel::opendir(const char *path) {
    if (std::string_view(path) != "/dev") {
        fail(ENOENT);
        return nullptr;
    }
    // The listing is a snapshot with a single read position, so a further opendir restarts a walk
    // already under way.
    listing_ = otherDevices;
    for (const Chip &chip : chips) listing_.push_back(chip.device);
    if (spiPresent) listing_.push_back("spidev0.0");
    listed_ = 0;
    return reinterpret_cast<DIR *>(&dirToken_);
}

dirent *FakeKernel::readdir(DIR *dir) {
    if (dir != reinterpret_cast<DIR *>(&dirToken_)) {
        stray(EBADF);
        return nullptr;
    }
    // The end of the listing returns null and leaves errno alone, which is how a caller tells it
    // from an error.
    if (listed_ == listing_.size()) return nullptr;
    entry_ = {};
    std::snprintf(entry_.d_name, sizeof entry_.d_name, "%s", listing_[listed_++].c_str());
    // The same entry is overwritten by the next call, so its name has to be used or copied before
    // then.
    return &entry_;
}

std::vector<std::string> headerLineNames(const std::vector<std::string> &extra) {
    std::vector<std::string> names;
    // The position in the list is the line's offset, so GPIO8 sits at offset 8 and the first extra
    // name at offset 28.
    for (int gpio = 0; gpio < 28; ++gpio) names.push_back("GPIO" + std::to_string(gpio));
    names.insert(names.end(), extra.begin(), extra.end());
    return names;
}

}  // namespace epd::test

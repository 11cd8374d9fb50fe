/*
 * Reads spidev's buffer size through the given Kernel, with a default when opening, reading or
 * parsing fails, and matches consumer names against the SPI chip-select list.
 */
#include "link/spidev_rules.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>

#include <algorithm>
#include <charconv>

namespace epd::linux_link {

// An ioctl request holds its argument's size in _IOC_SIZEBITS bits: with 14 bits and 32-byte
// transfers, 16383 / 32 gives 511.
static_assert(kMaxTransfersPerMessage == ((1u << _IOC_SIZEBITS) - 1) / sizeof(spi_ioc_transfer));

// An empty consumer name counts as a chip select too.
bool isSpiChipSelect(std::string_view consumer) {
    return consumer.empty() || std::find(kSpiChipSelectConsumers.begin(), kSpiChipSelectConsumers.end(), consumer) !=
                                   kSpiChipSelectConsumers.end();
}

std::size_t spidevBufferSize(const Kernel &kernel) {
    const int fd = kernel.open(kSpidevBufferSizePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kDefaultSpidevBufferSize;
    std::array<char, 32> text{};
    const ssize_t length = kernel.read(fd, text.data(), text.size());
    kernel.close(fd);
    if (length <= 0) return kDefaultSpidevBufferSize;
    return bufferSizeOf(std::string_view(text.data(), static_cast<std::size_t>(length)))
        .value_or(kDefaultSpidevBufferSize);
}

std::optional<std::size_t> bufferSizeOf(std::string_view text) {
    std::size_t size = 0;
    // Parsing stops at the first non-digit, so "4096\n" gives 4096; empty, overflowing or zero
    // text gives nullopt.
    if (std::from_chars(text.data(), text.data() + text.size(), size).ec != std::errc{} || size == 0) {
        return std::nullopt;
    }
    return size;
}

}  // namespace epd::linux_link

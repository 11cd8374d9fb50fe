// What the kernel's SPI side allows, as the linux link and the set-up checks need it: which
// consumers of GPIO 8 are the SPI driver's own chip select, how large spidev's bounce buffer is, and
// how many transfers of a length fit in one message.
#pragma once

#include "link/linux_link.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace epd::linux_link {

// The SPI driver holds GPIO 8 as its chip select 0 under the name of its controller ("spi0 CS0",
// when the device tree gives spi0 cs-gpios), or, with the chip select left to the driver itself,
// "cs" on current kernels and "spi-bcm2835" on older ones.
inline constexpr std::array<std::string_view, 3> kSpiChipSelectConsumers{"spi0 CS0", "cs", "spi-bcm2835"};

// One of those names, or none at all: a pin the pin controller gave to the SPI block shows as used
// with no consumer.
bool isSpiChipSelect(std::string_view consumer);

// spidev's module parameter: the size of each of its bounce buffers, one for sending and one for
// receiving, allocated when the device is opened.
inline constexpr const char *kSpidevBufferSizePath = "/sys/module/spidev/parameters/bufsiz";
inline constexpr std::size_t kDefaultSpidevBufferSize = 4096;

// The parameter as the module was loaded with it, read through the kernel's calls; the default when
// the file is missing or holds no positive number.
std::size_t spidevBufferSize(const Kernel &kernel);
// The parameter's text as a size; nullopt when it holds no positive number.
std::optional<std::size_t> bufferSizeOf(std::string_view text);

// spidev places each transfer of a message at the next DMA-aligned spot of its buffer. User space
// cannot ask for the alignment: 128 bytes on arm64, 64 on 32-bit ARM, so 128 is safe on both.
inline constexpr std::size_t kDmaAlignment = 128;

// The size field of the message ioctl has 14 bits, each transfer takes 32 of them.
inline constexpr std::size_t kMaxTransfersPerMessage = ((std::size_t{1} << 14) - 1) / 32;

// The room a transfer of the given length takes in a bounce buffer.
constexpr std::size_t alignedLength(std::size_t length, std::size_t alignment = kDmaAlignment) {
    return (length + alignment - 1) / alignment * alignment;
}

// How many transfers of the given length one message may carry: their aligned lengths within the
// buffer, and no more than the ioctl can describe. Zero when not even one fits.
constexpr std::size_t transfersPerMessage(std::size_t bufsiz, std::size_t transferLength,
                                          std::size_t alignment = kDmaAlignment) {
    const std::size_t room = alignedLength(transferLength, alignment);
    if (room == 0) return kMaxTransfersPerMessage;
    return bufsiz / room < kMaxTransfersPerMessage ? bufsiz / room : kMaxTransfersPerMessage;
}

}  // namespace epd::linux_link

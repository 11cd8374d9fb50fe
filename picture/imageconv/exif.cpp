/*
 * Walks the entries of a TIFF block's first directory to the orientation tag, in place, through
 * two readers that follow the block's byte order. Malformed input gives 1 rather than an
 * exception.
 */
#include "decode.h"

#include <cstddef>

namespace epd::image::detail {

int exifOrientation(std::span<const uint8_t> tiff) {
    if (tiff.size() < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    const auto u16 = [&](std::size_t at) -> uint32_t {
        return little ? uint32_t{tiff[at]} | uint32_t{tiff[at + 1]} << 8 : uint32_t{tiff[at]} << 8 | tiff[at + 1];
    };
    const auto u32 = [&](std::size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    if (u16(2) != 42) return 1;
    const std::size_t ifd = u32(4);
    // The size is at least 8 here, so the subtraction cannot wrap, and both bytes of the count lie
    // inside the block.
    if (ifd > tiff.size() - 2) return 1;
    const std::size_t count = u16(ifd);
    constexpr std::size_t kEntryBytes = 12;
    constexpr uint32_t kOrientationTag = 0x0112;
    constexpr uint32_t kShort = 3;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t entry = ifd + 2 + k * kEntryBytes;
        if (entry + kEntryBytes > tiff.size()) return 1;
        if (u16(entry) != kOrientationTag) continue;
        if (u16(entry + 2) != kShort || u32(entry + 4) != 1) return 1;
        // A single SHORT fills the value field's first two bytes in either byte order.
        const uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

}  // namespace epd::image::detail

// Files for the fuzz targets whose readers open a file by name: the input held in a memory file,
// and PNG chunk checksums made right so that mutations get past them to the chunk contents.
#pragma once

#include "fuzz_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace epd::fuzz {

inline constexpr std::size_t kSignatureBytes = 8;

inline constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < table.size(); ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

inline uint32_t crcOf(std::span<const uint8_t> bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (const uint8_t byte : bytes) c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline uint32_t bigEndian(const uint8_t *bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Rewrites the checksum of every whole chunk after the signature.
inline void fixChecksums(std::vector<uint8_t> &file) {
    std::size_t at = kSignatureBytes;
    while (at + 12 <= file.size()) {
        const uint32_t length = bigEndian(&file[at]);
        if (length > file.size() - at - 12) return;
        const uint32_t crc = crcOf(std::span(file).subspan(at + 4, length + 4));
        for (int k = 0; k < 4; ++k) file[at + 8 + length + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
        at += 12 + length;
    }
}

// The input as a file the reader can open by name: a memory file, rewritten for each input.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("epd-fuzz-input", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
        require(fd_ >= 0, "a memory file can be made");
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    const std::string &path() const { return path_; }

    void hold(std::span<const uint8_t> bytes) {
        require(ftruncate(fd_, 0) == 0, "the memory file can be emptied");
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = pwrite(fd_, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
            require(n > 0, "the memory file takes the input");
            written += static_cast<std::size_t>(n);
        }
    }

private:
    int fd_;
    std::string path_;
};

}  // namespace epd::fuzz

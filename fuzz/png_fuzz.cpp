// The emulator's PNG reader (readPng, readPicture) on arbitrary files. When the first input byte
// is odd, the chunk checksums of the rest are made right before it is read, so that mutations get
// past them to the chunk contents.
#include "fuzz_input.h"
#include "picture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace epd {
namespace {

using fuzz::require;

// Chunks start right after the eight signature bytes, so a file shorter than this has none to
// mend.
constexpr std::size_t kSignatureBytes = 8;

// Built at compile time: entry n is what the byte n leaves after eight shifts through the
// reflected CRC-32 polynomial, the checksum PNG uses.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < table.size(); ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Starts from all ones and inverts at the end, as PNG's CRC-32 requires; an empty span gives 0.
uint32_t crcOf(std::span<const uint8_t> bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (const uint8_t byte : bytes) c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t bigEndian(const uint8_t *bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Rewrites the checksum of every whole chunk after the signature.
void fixChecksums(std::vector<uint8_t> &file) {
    std::size_t at = kSignatureBytes;
    // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum: 12 bytes besides the
    // data.
    while (at + 12 <= file.size()) {
        const uint32_t length = bigEndian(&file[at]);
        // Subtracting on the file's side avoids overflow for a huge length. A chunk that runs past
        // the end is not whole, and nothing after it can be located.
        if (length > file.size() - at - 12) return;
        // The checksum covers type and data but not the length. For 13 data bytes at 8 it reads
        // bytes 12 to 28, is stored at 29 to 32, and the next chunk starts at 33.
        const uint32_t crc = crcOf(std::span(file).subspan(at + 4, length + 4));
        for (int k = 0; k < 4; ++k) file[at + 8 + length + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
        at += 12 + length;
    }
}

// The input as a file the reader can open by name: a memory file, rewritten for each input.
class MemoryFile {
public:
    // fd_ must stay declared before path_: members are initialised in that order, and the path is
    // built from the descriptor.
    MemoryFile() : fd_(memfd_create("epd-png-fuzz", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
        require(fd_ >= 0, "a memory file can be made");
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    const std::string &path() const { return path_; }

    // Emptying first keeps the tail of a longer earlier input out of this one. A write may take
    // only part of the bytes, hence the loop.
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

void run(std::span<const uint8_t> data) {
    // Static, so one descriptor serves all inputs of the process.
    static MemoryFile file;
    if (data.empty()) return;
    std::vector<uint8_t> bytes(data.begin() + 1, data.end());
    if ((data.front() & 1) != 0) fixChecksums(bytes);
    file.hold(bytes);

    std::string error;
    const std::optional<emulator::RgbImage> image = emulator::readPng(file.path(), error);
    require(image.has_value() == error.empty(), "a failed read says why, and only a failed one");
    if (image) {
        require(image->width() > 0 && image->height() > 0, "a picture read has pixels");
        // Multiplied in 64 bits, so that large sides cannot wrap to a small product and pass.
        require(uint64_t(image->width()) * uint64_t(image->height()) <= uint64_t{1} << 28, "a picture read is bounded");
    }
    std::string pictureError;
    const std::optional<emulator::Picture> picture = emulator::readPicture(file.path(), pictureError);
    require(picture.has_value() == pictureError.empty(), "a failed picture read says why, and only a failed one");
    if (!picture) return;
    // Ties the two readers together: whatever readPicture accepts, readPng must have accepted too,
    // at exactly the panel's size.
    require(image && image->width() == emulator::Picture::kWidth && image->height() == emulator::Picture::kHeight,
            "a panel picture is a PNG of the panel's size");
    for (int row = 0; row < emulator::Picture::kHeight; ++row) {
        for (int column = 0; column < emulator::Picture::kWidth; ++column) {
            require(emulator::rgbOf(picture->at(column, row)) == image->at(column, row), "a panel picture shows the file");
        }
    }
}

}  // namespace
}  // namespace epd

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    epd::run({data, size});
    return 0;
}

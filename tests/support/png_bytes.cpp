/*
 * Builds PNG files from chunks and splits them again, with its own checksum and big-endian
 * helpers. Both directions take the checksum over type and data together, leaving the length out.
 * Reading gives up with an empty list at the first thing that does not fit, even if earlier chunks
 * were good.
 */
#include "png_bytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace epd::test {
namespace {

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t crc32(const std::vector<uint8_t> &bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied only when that bit is set.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

void appendBigEndian(std::vector<uint8_t> &out, uint32_t value) {
    for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t bigEndianAt(const std::vector<uint8_t> &bytes, std::size_t at) {
    // Widened before the shift: a byte of 0x80 or more would overflow a signed int at 24 bits.
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

}  // namespace

std::vector<uint8_t> pngOf(const std::vector<PngChunk> &chunks) {
    std::vector<uint8_t> png(std::begin(kSignature), std::end(kSignature));
    for (const PngChunk &chunk : chunks) {
        appendBigEndian(png, static_cast<uint32_t>(chunk.data.size()));
        std::vector<uint8_t> typed(chunk.type.begin(), chunk.type.end());
        typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
        png.insert(png.end(), typed.begin(), typed.end());
        appendBigEndian(png, crc32(typed));
    }
    return png;
}

std::vector<uint8_t> emptyPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    return pngOf({{"IHDR", header}, {"IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}}, {"IEND", {}}});
}

std::vector<PngChunk> chunksOf(const std::vector<uint8_t> &png) {
    if (png.size() < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()))
        return {};
    std::vector<PngChunk> chunks;
    for (std::size_t at = sizeof kSignature; at != png.size();) {
        if (png.size() - at < 12) return {};
        const uint32_t length = bigEndianAt(png, at);
        // Subtracting keeps a huge length from wrapping a sum. With 20 bytes left beyond the 12 of
        // length, type and checksum, a length of 21 is refused.
        if (png.size() - at - 12 < length) return {};
        const std::vector<uint8_t> typed(png.begin() + static_cast<long>(at) + 4,
                                         png.begin() + static_cast<long>(at) + 8 + static_cast<long>(length));
        if (crc32(typed) != bigEndianAt(png, at + 8 + length)) return {};
        chunks.push_back({std::string(typed.begin(), typed.begin() + 4), {typed.begin() + 4, typed.end()}});
        at += 12 + length;
    }
    return chunks;
}

std::filesystem::path writeFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    // The temporary stream closes with this statement, so its buffer is flushed before the path is
    // returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace epd::test

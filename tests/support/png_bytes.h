// PNG files taken apart and put together byte by byte, independently of libpng.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace epd::test {

struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
};

// A PNG of the signature and these chunks, each with its length and checksum.
std::vector<uint8_t> pngOf(const std::vector<PngChunk> &chunks);
// A well-formed 8-bit RGB PNG of the given size whose image data is an empty zlib stream.
std::vector<uint8_t> emptyPng(uint32_t width, uint32_t height);
// The chunks of a PNG, their checksums checked; empty when the bytes are not a whole PNG.
std::vector<PngChunk> chunksOf(const std::vector<uint8_t> &png);

// The bytes as the file's content; the path.
std::filesystem::path writeFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);

}  // namespace epd::test

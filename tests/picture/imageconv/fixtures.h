// Test pictures written by the tests themselves with libpng and libjpeg.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace epd::test {

// Samples of 0..65535 (RGBA); writers of fewer bits keep the top bits.
using Pixel = std::array<uint16_t, 4>;
using PixelAt = std::function<Pixel(int x, int y)>;

constexpr uint16_t kFull = 65535;
// An 8-bit sample widened to 16 bits.
constexpr uint16_t wide(uint8_t v) { return static_cast<uint16_t>(v * 257); }
constexpr Pixel opaque(uint8_t r, uint8_t g, uint8_t b) { return {wide(r), wide(g), wide(b), kFull}; }

struct PngSpec {
    int colorType;  // PNG_COLOR_TYPE_*
    int bitDepth;
    bool interlaced = false;
    std::vector<uint8_t> exif{};  // an eXIf chunk's body (a TIFF header and IFD0), if any
};

// Grey types take the red sample; a palette holds the picture's distinct colours (with tRNS
// where one is not opaque).
void writePng(const std::filesystem::path &file, int width, int height, const PngSpec &spec, const PixelAt &pixel);

// JPEGs of four channels, which convert() refuses: each pixel as its 8-bit RGB and K = 0.
enum class FourChannels : uint8_t { None, Cmyk, Ycck };

struct JpegSpec {
    bool grey = false;
    bool progressive = false;
    int quality = 95;
    FourChannels fourChannels = FourChannels::None;
    // The bodies of APP1 markers, in order.
    std::vector<std::vector<uint8_t>> app1{};
};

void writeJpeg(const std::filesystem::path &file, int width, int height, const JpegSpec &spec, const PixelAt &pixel);

// An EXIF APP1 body ("Exif\0\0", then a TIFF header in either byte order and IFD0 with the orientation).
std::vector<uint8_t> exifWithOrientation(int orientation, bool bigEndian);

// A PNG of only the signature and an IHDR chunk claiming width x height (8-bit RGB).
void writePngHeaderOnly(const std::filesystem::path &file, uint32_t width, uint32_t height);

std::vector<uint8_t> readBytes(const std::filesystem::path &file);
void writeBytes(const std::filesystem::path &file, std::span<const uint8_t> bytes);

}  // namespace epd::test

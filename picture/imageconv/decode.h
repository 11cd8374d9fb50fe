// Decoders behind convert(): the header first, then the rows one at a time, as bytes.
#pragma once

#include "imageio/file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace epd::image {
struct Pixels;
struct PixelRows;
}  // namespace epd::image

namespace epd::image::detail {

// One decoded row: `channels` samples a pixel (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA) of 8 bits,
// or of 16 bits most significant byte first when wide.
struct Row {
    std::span<const uint8_t> bytes;
    int channels = 3;
    bool wide = false;
};

class RowSink {
public:
    virtual void row(int y, const Row &row) = 0;

protected:
    ~RowSink() = default;
};

struct Size {
    int width = 0;
    int height = 0;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // The stored picture's size and its EXIF orientation (1..8, 1 when it has none).
    virtual Size size() const = 0;
    virtual int orientation() const = 0;
    // Permission to decode at 1/factor of the size or more where the format can; returns the size
    // the rows will then have.
    virtual Size reduce(double factor) = 0;
    virtual void decode(RowSink &sink) = 0;
};

// The decoder for the file's format, its header read; ImageError when the file is not a PNG or
// JPEG, cannot be read, or claims a size of 0 or above kMaxPixels. openPng and openJpeg take the
// file opened (named `file` in messages), openPng also its first bytes for the size they claim.
std::unique_ptr<Decoder> openPng(const std::filesystem::path &file, imageio::File stream,
                                 std::span<const uint8_t> head);
std::unique_ptr<Decoder> openJpeg(const std::filesystem::path &file, imageio::File stream);
std::unique_ptr<Decoder> openImage(const std::filesystem::path &file);
// The same of a file's bytes in memory, or of a stream opened, named `name` or `file` in messages.
std::unique_ptr<Decoder> openEncoded(const std::filesystem::path &name, std::span<const uint8_t> encoded);
std::unique_ptr<Decoder> openStream(const std::filesystem::path &file, imageio::File opened);
// Pixels in memory as rows; ImageError when they do not hold what they claim.
std::unique_ptr<Decoder> openPixels(const Pixels &pixels);
std::unique_ptr<Decoder> openPixels(const PixelRows &rows);

// The orientation in an EXIF block (a TIFF header and IFD0, as after "Exif\0\0" in a JPEG APP1
// marker or in a PNG eXIf chunk); 1 when it holds none or is malformed.
int exifOrientation(std::span<const uint8_t> tiff);

}  // namespace epd::image::detail

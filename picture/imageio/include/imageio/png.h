// PNG files: written from an RGB image or from rows of palette indices, read whole as RGB or a
// row at a time in any of PNG's formats.
#pragma once

#include "imageio/decode_error.h"
#include "imageio/file.h"
#include "imageio/rgb_image.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace epd::imageio {

// Writes a PNG of the image, each pixel enlarged to a scale x scale square; returns an error text,
// empty on success. An image of at most 256 colours is written with a palette (the leading colours
// first, in their order, then the image's others as they first appear) of as few bits a pixel as
// hold it, any other as 8-bit RGB. The enlarged rows are made one at a time as they are written,
// so the cost is in proportion to the pixels written and the memory to one row besides a byte per
// image pixel. The file is an OutputFile: on failure a replaced path is left as it was.
std::string writePng(const std::filesystem::path &path, const RgbImage &image, std::span<const Rgb> leading,
                     int scale = 1);
// The same PNG into an open stream (the error text naming path), for a writer that places the file
// itself.
std::string writePng(std::FILE *stream, const std::filesystem::path &path, const RgbImage &image,
                     std::span<const Rgb> leading, int scale = 1);

// Fills indices (width of them, each below the palette's size) with the palette indices of row y.
using IndexRow = std::function<void(int y, std::span<uint8_t> indices)>;
// Writes a palette PNG (at most 256 colours) of width x height pixels given row by row, enlarged
// and replacing the file as writePng does.
std::string writePalettePng(const std::filesystem::path &path, int width, int height, std::span<const Rgb> palette,
                            const IndexRow &rowOf, int scale = 1);

// The error text refusing a picture of this size, empty to read it.
using SizeCheck = std::function<std::string(uint32_t width, uint32_t height)>;
// The largest picture readPng takes by default: above the 16 times enlarged contact sheet of the
// show (25312 x 7552), and small enough that width x height and every offset fit in an int.
inline constexpr uint64_t kMaxPngPixels = uint64_t{1} << 28;

// Reads an 8-bit RGB or a palette PNG, such as writePng writes; nullopt (and an error text) when it
// cannot. The size in the header is judged by accept, by default refusing more than kMaxPngPixels,
// before any row is read; rows are kept as they are decoded, so a header that claims more than the
// file holds costs no more memory than the rows really there.
std::optional<RgbImage> readPng(const std::filesystem::path &path, std::string &error, const SizeCheck &accept = {});

enum class PngColor : uint8_t { Grey, GreyAlpha, Rgb, RgbAlpha, Palette };

struct PngSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    PngColor color = PngColor::Rgb;
    int bitDepth = 8;
    bool interlaced = false;
};

// How the rows come once decoding starts.
struct PngRows {
    std::size_t bytes = 0;  // a row's bytes
    int channels = 3;       // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    bool wide = false;      // 16 bits a sample, most significant byte first
    int passes = 1;         // an interlaced picture's rows come once in each of 7 passes
};

// A PNG decoded a row at a time. Every libpng failure is a DecodeError.
class PngReader {
public:
    // Reads the file's chunks up to the image data.
    explicit PngReader(File file);
    ~PngReader();
    PngReader(PngReader &&) noexcept;
    PngReader &operator=(PngReader &&) noexcept;

    const PngHeader &header() const;
    // The body of the eXIf chunk (a TIFF header and IFD0), empty when there is none.
    std::span<const uint8_t> exif() const;
    // Starts decoding: palettes and grey of fewer bits to 8 bits, transparency to an alpha
    // channel (or dropped, with any alpha, unless keepAlpha), 16 bits kept.
    PngRows start(bool keepAlpha);
    // The bytes of a row as start(keepAlpha) will give them, known before it makes libpng's own
    // two rows of that size.
    std::size_t rowBytes(bool keepAlpha) const;
    // The next row of the current pass; row holds PngRows::bytes, and in later passes of an
    // interlaced picture the row's earlier passes.
    void readRow(std::span<uint8_t> row);
    // Reads the chunks after the image data.
    void finish();

    // The bytes claimedSize looks at: the signature and the IHDR chunk's start.
    static constexpr std::size_t kClaimBytes = 24;
    // The size a PNG's IHDR claims, from the file's first bytes, before libpng reads on; nullopt
    // when they do not hold one.
    static std::optional<PngSize> claimedSize(std::span<const uint8_t> head);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace epd::imageio

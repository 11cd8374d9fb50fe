// Pixels a picture library decoded already, handed to the pipeline row by row as the file
// decoders hand theirs.
#include "decode.h"
#include "imageconv.h"

#include <string>
#include <utility>

namespace epd::image::detail {
namespace {

// Wide samples take two bytes each: 250 pixels of 3 wide samples are 250 * 3 * 2 = 1500 bytes. The
// width is cast first, so the product is never worked out in int.
std::size_t rowBytes(int width, int channels, bool wide) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * (wide ? 2U : 1U);
}

// Holds rows whose layout checkLayout has passed. Both openPixels functions call it before
// building one, so the constructor checks nothing itself.
class MemoryDecoder final : public Decoder {
public:
    explicit MemoryDecoder(PixelRows rows) : rows_(std::move(rows)) {}
    Size size() const override { return {rows_.width, rows_.height}; }
    int orientation() const override { return rows_.orientation; }
    // Ignores the factor: the pixels are decoded already, so the size stays whole.
    Size reduce(double) override { return size(); }

    // A row's length is known only once the callable returns it, so it is checked here and not on
    // opening. The rows before a short one have reached the sink by the time this throws.
    void decode(RowSink &sink) override {
        const std::size_t bytes = rowBytes(rows_.width, rows_.channels, rows_.wide);
        for (int y = 0; y < rows_.height; ++y) {
            const std::span<const uint8_t> row = rows_.row(y);
            if (row.size() < bytes)
                throw ImageError("row " + std::to_string(y) + " has " + std::to_string(row.size()) + " bytes, not " +
                                 std::to_string(bytes));
            // A longer row is cut, so the sink gets exactly width * channels samples.
            sink.row(y, {row.first(bytes), rows_.channels, rows_.wide});
        }
    }

private:
    PixelRows rows_;
};

void checkLayout(int width, int height, int channels, int orientation) {
    if (width <= 0 || height <= 0)
        throw ImageError("the picture is empty: " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    // Both sides are positive by now, so the casts keep their values. An int product would
    // overflow from 46341 x 46341 on.
    if (static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) > kMaxPixels)
        throw ImageError("the picture is too large: " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels, more than " + std::to_string(kMaxPixels));
    if (channels < 1 || channels > 4) throw ImageError("a pixel has 1 to 4 samples, not " + std::to_string(channels));
    if (orientation < 1 || orientation > 8)
        throw ImageError("the EXIF orientation is 1 to 8, not " + std::to_string(orientation));
}

}  // namespace

std::unique_ptr<Decoder> openPixels(const PixelRows &rows) {
    checkLayout(rows.width, rows.height, rows.channels, rows.orientation);
    // The decoder copies the callable, but whatever that refers to has to last until decoding
    // ends.
    return std::make_unique<MemoryDecoder>(rows);
}

std::unique_ptr<Decoder> openPixels(const Pixels &pixels) {
    checkLayout(pixels.width, pixels.height, pixels.channels, pixels.orientation);
    const std::size_t row = rowBytes(pixels.width, pixels.channels, pixels.wide);
    // The last row needs no padding after it: 4 rows of 30 bytes, 32 apart, need 32 * 3 + 30 = 126
    // bytes, not 128.
    if (pixels.stride < row || pixels.bytes.size() < pixels.stride * static_cast<std::size_t>(pixels.height - 1) + row)
        throw ImageError("the pixels' " + std::to_string(pixels.bytes.size()) + " bytes do not hold " +
                         std::to_string(pixels.height) + " rows of " + std::to_string(row) + " bytes, " +
                         std::to_string(pixels.stride) + " apart");
    // Only a view is captured, so the caller's pixels must outlive the decoder.
    const std::span<const uint8_t> bytes = pixels.bytes;
    const std::size_t stride = pixels.stride;
    return std::make_unique<MemoryDecoder>(
        PixelRows{pixels.width, pixels.height, pixels.channels, pixels.wide,
                  [bytes, stride, row](int y) { return bytes.subspan(static_cast<std::size_t>(y) * stride, row); },
                  pixels.orientation});
}

}  // namespace epd::image::detail

// Pixels a picture library decoded already, handed to the pipeline row by row as the file
// decoders hand theirs.
#include "decode.h"
#include "imageconv.h"

#include <string>

namespace epd::image::detail {
namespace {

// Does no checking of its own: openPixels must have accepted the pixels, as decode cuts its rows
// from the span unchecked.
class MemoryDecoder final : public Decoder {
public:
    explicit MemoryDecoder(const Pixels &pixels) : pixels_(pixels) {}
    Size size() const override { return {pixels_.width, pixels_.height}; }
    int orientation() const override { return 1; }
    // Samples in memory cannot be had at a smaller scale, so the factor is ignored and the full
    // size returned.
    Size reduce(double) override { return size(); }

    void decode(RowSink &sink) override {
        const std::size_t bytes = rowBytes(pixels_);
        for (int y = 0; y < pixels_.height; ++y) {
            // Rows are found by stride, but only the bytes that hold samples are passed on,
            // without any padding.
            const std::size_t at = static_cast<std::size_t>(y) * pixels_.stride;
            sink.row(y, {pixels_.bytes.subspan(at, bytes), pixels_.channels, pixels_.wide});
        }
    }

    static std::size_t rowBytes(const Pixels &pixels) {
        return static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.channels) *
               (pixels.wide ? 2U : 1U);
    }

private:
    // A copy of the description only: the span still points at the caller's bytes, which must
    // outlive the decoder.
    Pixels pixels_;
};

}  // namespace

std::unique_ptr<Decoder> openPixels(const Pixels &pixels) {
    // Comes first because the unsigned conversions below rely on positive sides.
    if (pixels.width <= 0 || pixels.height <= 0)
        throw ImageError("the picture is empty: " + std::to_string(pixels.width) + " x " +
                         std::to_string(pixels.height) + " pixels");
    if (static_cast<unsigned long long>(pixels.width) * static_cast<unsigned long long>(pixels.height) > kMaxPixels)
        throw ImageError("the picture is too large: " + std::to_string(pixels.width) + " x " +
                         std::to_string(pixels.height) + " pixels, more than " + std::to_string(kMaxPixels));
    if (pixels.channels < 1 || pixels.channels > 4)
        throw ImageError("a pixel has 1 to 4 samples, not " + std::to_string(pixels.channels));
    const std::size_t row = MemoryDecoder::rowBytes(pixels);
    // The last row needs no padding after it: 3 rows of 30 bytes, 32 apart, need 32 * 2 + 30 = 94
    // bytes, not 96.
    if (pixels.stride < row || pixels.bytes.size() < pixels.stride * static_cast<std::size_t>(pixels.height - 1) + row)
        throw ImageError("the pixels' " + std::to_string(pixels.bytes.size()) + " bytes do not hold " +
                         std::to_string(pixels.height) + " rows of " + std::to_string(row) + " bytes, " +
                         std::to_string(pixels.stride) + " apart");
    return std::make_unique<MemoryDecoder>(pixels);
}

}  // namespace epd::image::detail

// A JPEG through imageio's reader; its failures become ImageErrors naming the file.
#include "decode.h"
#include "file_util.h"
#include "imageconv.h"
#include "imageio/jpeg.h"

#include <string>
#include <vector>

namespace epd::image::detail {
namespace {

// Adapts imageio's reader to Decoder. The constructor reads the header and refuses what cannot be
// decoded; reduce(), if wanted, comes before decode(), because the scale settles the size of the
// rows.
class JpegDecoder final : public Decoder {
public:
    JpegDecoder(const std::filesystem::path &file, File stream) : path_(file), reader_(open(file, std::move(stream))) {
        const imageio::JpegSize stored = reader_.size();
        checkSize(path_, stored.width, stored.height);
        switch (reader_.color()) {
        case imageio::JpegColor::Cmyk:
            throw ImageError(path_, "a CMYK JPEG: only greyscale and colour (YCbCr or RGB) JPEGs are supported");
        case imageio::JpegColor::Ycck:
            throw ImageError(path_, "a YCCK JPEG: only greyscale and colour (YCbCr or RGB) JPEGs are supported");
        case imageio::JpegColor::Grey:
        case imageio::JpegColor::Color: break;
        }
        // Without an EXIF block the orientation keeps its initial 1.
        if (const std::span<const uint8_t> exif = reader_.exif(); !exif.empty()) orientation_ = exifOrientation(exif);
    }
    Size size() const override {
        const imageio::JpegSize stored = reader_.size();
        // JPEG stores each side in 16 bits, so the casts to int lose nothing.
        return {static_cast<int>(stored.width), static_cast<int>(stored.height)};
    }
    int orientation() const override { return orientation_; }

    // The DCT decodes at 1/2, 1/4 or 1/8 for little more than the cost of the smaller picture.
    Size reduce(double factor) override {
        unsigned denominator = 1;
        // Largest first, so the first match is the strongest reduction allowed: a factor of 5
        // gives 4, 8 or more gives 8, and 1.9 leaves 1, the full size.
        for (const unsigned candidate : {8U, 4U, 2U}) {
            if (factor >= candidate) {
                denominator = candidate;
                break;
            }
        }
        try {
            const imageio::JpegSize scaled = reader_.scale(denominator);
            return {static_cast<int>(scaled.width), static_cast<int>(scaled.height)};
        } catch (const imageio::DecodeError &failed) {
            throw errorOf(path_, failed);
        }
    }

    void decode(RowSink &sink) override {
        try {
            const imageio::JpegRows rows = reader_.start();
            // One buffer serves every row, so the bytes a sink is given hold only until its row()
            // returns; a sink that needs them later must copy them.
            std::vector<uint8_t> row(static_cast<std::size_t>(rows.size.width) *
                                     static_cast<std::size_t>(rows.channels));
            for (int y = 0; y < static_cast<int>(rows.size.height); ++y) {
                reader_.readRow(row);
                sink.row(y, {row, rows.channels, false});
            }
            // Inside the try, so a DecodeError raised after the last row is also turned into an
            // ImageError. Exceptions of other types from the sink pass through unchanged.
            reader_.finish();
        } catch (const imageio::DecodeError &failed) {
            // Sorted out before errorOf(), whose wording knows only truncated and corrupt.
            if (failed.failure() == imageio::DecodeFailure::OutOfMemory) {
                const Size stored = size();
                throw outOfMemory(path_, stored.width, stored.height);
            }
            throw errorOf(path_, failed);
        }
    }

private:
    // A static function because it runs in the constructor's initialiser list, before the members
    // exist and where the constructor's body could not catch the DecodeError; hence the path is
    // passed in too.
    static imageio::JpegReader open(const std::filesystem::path &path, File file) {
        try {
            return imageio::JpegReader(std::move(file));
        } catch (const imageio::DecodeError &failed) {
            throw errorOf(path, failed);
        }
    }

    static ImageError errorOf(const std::filesystem::path &path, const imageio::DecodeError &failed) {
        const bool truncated = failed.failure() == imageio::DecodeFailure::Truncated;
        return {path, std::string(truncated ? "truncated JPEG: " : "corrupt JPEG: ") + failed.what()};
    }

    std::filesystem::path path_;
    imageio::JpegReader reader_;
    int orientation_ = 1;
};

}  // namespace

// The header, size and colour checks run in the constructor, so a decoder returned from here has
// passed them.
std::unique_ptr<Decoder> openJpeg(const std::filesystem::path &file, File stream) {
    return std::make_unique<JpegDecoder>(file, std::move(stream));
}

}  // namespace epd::image::detail

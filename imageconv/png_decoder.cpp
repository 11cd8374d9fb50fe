// A PNG through imageio's reader; its failures become ImageErrors naming the file.
#include "decode.h"
#include "file_util.h"
#include "imageconv.h"
#include "imageio/png.h"

#include <optional>
#include <string>
#include <vector>

namespace epd::image::detail {
namespace {

// The constructor settles size and orientation, so both are known before any pixel is decoded.
// decode() then pulls rows from reader_ and hands each to the sink once, from top to bottom,
// whether or not the PNG is interlaced.
class PngDecoder final : public Decoder {
public:
    PngDecoder(const std::filesystem::path &file, File stream, std::span<const uint8_t> head)
        : path_(file), reader_(open(file, std::move(stream), head)) {
        const imageio::PngHeader &header = reader_.header();
        // Checked here as well because open() can judge the size only when claimedSize() finds one
        // in head. The check precedes the narrowing to int.
        checkSize(path_, header.width, header.height);
        size_ = {static_cast<int>(header.width), static_cast<int>(header.height)};
        if (const std::span<const uint8_t> exif = reader_.exif(); !exif.empty()) orientation_ = exifOrientation(exif);
    }
    Size size() const override { return size_; }
    int orientation() const override { return orientation_; }
    // The argument is ignored: the picture keeps its full size, and decode() delivers rows of that
    // size.
    Size reduce(double) override { return size_; }

    void decode(RowSink &sink) override {
        // Only DecodeError is translated here; other exceptions from the sink pass through.
        try {
            const imageio::PngRows rows = reader_.start(true);
            const Row format{{}, rows.channels, rows.wide};
            if (rows.passes == 1) {
                // One buffer serves every row, so the sink must be done with a row's bytes when
                // row() returns.
                std::vector<uint8_t> row(rows.bytes);
                for (int y = 0; y < size_.height; ++y) {
                    reader_.readRow(row);
                    sink.row(y, {row, format.channels, format.wide});
                }
            } else {
                // Each pass adds to the rows of the ones before, so an interlaced picture is held
                // whole (its rows allocated as the first pass reaches them), within a bound.
                const unsigned long long heldBytes = static_cast<unsigned long long>(rows.bytes) * size_.height;
                // Computed in unsigned long long before anything is allocated. For example, 4000
                // rows of 18000 bytes make 72000000 bytes, which the message's shift by 20 rounds
                // down to 68 MiB.
                if (heldBytes > kMaxHeldBytes)
                    throw outOfMemory(path_, size_.width, size_.height,
                                      "an interlaced PNG is held whole, and this one takes " +
                                          std::to_string(heldBytes >> 20) + " MiB, more than the " +
                                          std::to_string(kMaxHeldBytes >> 20) + " MiB taken");
                std::vector<std::vector<uint8_t>> held(static_cast<std::size_t>(size_.height));
                for (int pass = 0; pass < rows.passes; ++pass) {
                    for (auto &row : held) {
                        // Later passes must get the same buffer back with its contents, or the
                        // pixels of earlier passes would be lost.
                        if (row.empty()) row.resize(rows.bytes);
                        reader_.readRow(row);
                    }
                }
                for (int y = 0; y < size_.height; ++y)
                    sink.row(y, {held[static_cast<std::size_t>(y)], format.channels, format.wide});
            }
            // Comes after the last row, so a DecodeError here fails the decode although the sink
            // already has the whole picture.
            reader_.finish();
        } catch (const imageio::DecodeError &failed) {
            // Handled apart from errorOf() because the size is known by now and can go into the
            // message.
            if (failed.failure() == imageio::DecodeFailure::OutOfMemory)
                throw outOfMemory(path_, size_.width, size_.height);
            throw errorOf(path_, failed);
        }
    }

private:
    // The size in IHDR, which comes first, is judged before libpng reads on to the chunks after it.
    static imageio::PngReader open(const std::filesystem::path &path, File file, std::span<const uint8_t> head) {
        if (const std::optional<imageio::PngSize> claimed = imageio::PngReader::claimedSize(head))
            checkSize(path, claimed->width, claimed->height);
        try {
            return imageio::PngReader(std::move(file));
        } catch (const imageio::DecodeError &failed) {
            throw errorOf(path, failed);
        }
    }

    // Static, since open() needs it while the members are still being initialised.
    static ImageError errorOf(const std::filesystem::path &path, const imageio::DecodeError &failed) {
        switch (failed.failure()) {
        case imageio::DecodeFailure::Truncated: return {path, "truncated PNG: the file ends before the picture does"};
        case imageio::DecodeFailure::Unreadable: return {path, "cannot read the file"};
        // Reached only from open(), as decode() deals with this failure itself.
        case imageio::DecodeFailure::OutOfMemory: return {path, "out of memory"};
        case imageio::DecodeFailure::Corrupt: break;
        }
        return {path, std::string("corrupt PNG: ") + failed.what()};
    }

    std::filesystem::path path_;
    imageio::PngReader reader_;
    Size size_;
    // 1 is EXIF's upright orientation, kept when the PNG carries no EXIF data.
    int orientation_ = 1;
};

}  // namespace

std::unique_ptr<Decoder> openPng(const std::filesystem::path &file, File stream, std::span<const uint8_t> head) {
    return std::make_unique<PngDecoder>(file, std::move(stream), head);
}

}  // namespace epd::image::detail

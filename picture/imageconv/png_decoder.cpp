// A PNG through imageio's reader; its failures become ImageErrors naming the file.
#include "decode.h"
#include "file_util.h"
#include "imageconv.h"
#include "imageio/png.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace epd::image::detail {
namespace {

// An interlaced picture's rows, in blocks of about a MiB, each made as the first pass reaches it:
// a file that ends early costs only the rows it reached, and a tall narrow picture costs no
// allocation for each row.
class HeldRows {
public:
    HeldRows(std::size_t rowBytes, int height)
        : bytes_(rowBytes), height_(static_cast<std::size_t>(height)),
          perBlock_(std::max<std::size_t>(1, kBlockBytes / rowBytes)), blocks_((height_ + perBlock_ - 1) / perBlock_) {}

    std::span<uint8_t> row(int y) {
        const std::size_t at = static_cast<std::size_t>(y);
        std::vector<uint8_t> &block = blocks_[at / perBlock_];
        if (block.empty()) block.resize(std::min(perBlock_, height_ - at / perBlock_ * perBlock_) * bytes_);
        return std::span(block).subspan(at % perBlock_ * bytes_, bytes_);
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    std::size_t bytes_;
    std::size_t height_;
    std::size_t perBlock_;
    std::vector<std::vector<uint8_t>> blocks_;
};

class PngDecoder final : public Decoder {
public:
    PngDecoder(const std::filesystem::path &file, File stream, std::span<const uint8_t> head)
        : path_(file), reader_(open(file, std::move(stream), head)) {
        const imageio::PngHeader &header = reader_.header();
        checkSize(path_, header.width, header.height);
        size_ = {static_cast<int>(header.width), static_cast<int>(header.height)};
        if (const std::span<const uint8_t> exif = reader_.exif(); !exif.empty()) orientation_ = exifOrientation(exif);
    }
    Size size() const override { return size_; }
    int orientation() const override { return orientation_; }
    Size reduce(double) override { return size_; }

    void decode(RowSink &sink) override {
        checkHeld();
        try {
            const imageio::PngRows rows = reader_.start(true);
            const Row format{{}, rows.channels, rows.wide};
            if (rows.passes == 1) {
                std::vector<uint8_t> row(rows.bytes);
                for (int y = 0; y < size_.height; ++y) {
                    reader_.readRow(row);
                    sink.row(y, {row, format.channels, format.wide});
                }
            } else {
                // Each pass adds to the rows of the ones before, so an interlaced picture is held whole.
                HeldRows held(rows.bytes, size_.height);
                for (int pass = 0; pass < rows.passes; ++pass) {
                    for (int y = 0; y < size_.height; ++y) reader_.readRow(held.row(y));
                }
                for (int y = 0; y < size_.height; ++y) sink.row(y, {held.row(y), format.channels, format.wide});
            }
            reader_.finish();
        } catch (const imageio::DecodeError &failed) {
            if (failed.failure() == imageio::DecodeFailure::OutOfMemory)
                throw outOfMemory(path_, size_.width, size_.height);
            throw errorOf(path_, failed);
        }
    }

private:
    // What decoding holds, judged before libpng makes its rows: they, the converter's row and an
    // interlaced picture's rows held whole take at most kMaxHeldBytes.
    void checkHeld() const {
        const unsigned long long row = reader_.rowBytes(true);
        const auto mib = [](unsigned long long bytes) {
            return std::to_string(bytes >> 20) + " MiB, more than the " + std::to_string(kMaxHeldBytes >> 20) +
                   " MiB taken";
        };
        if (reader_.header().interlaced) {
            const unsigned long long held = row * (static_cast<unsigned long long>(size_.height) + 2);
            if (held > kMaxHeldBytes)
                throw outOfMemory(path_, size_.width, size_.height,
                                  "an interlaced PNG is held whole, and this one takes " + mib(held));
        } else if (3 * row > kMaxHeldBytes) {
            throw outOfMemory(path_, size_.width, size_.height,
                              "a PNG is decoded through three of its rows, and this one's take " + mib(3 * row));
        }
    }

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

    static ImageError errorOf(const std::filesystem::path &path, const imageio::DecodeError &failed) {
        switch (failed.failure()) {
        case imageio::DecodeFailure::Truncated: return {path, "truncated PNG: the file ends before the picture does"};
        case imageio::DecodeFailure::Unreadable: return {path, "cannot read the file"};
        case imageio::DecodeFailure::OutOfMemory: return {path, "out of memory"};
        case imageio::DecodeFailure::Corrupt: break;
        }
        return {path, std::string("corrupt PNG: ") + failed.what()};
    }

    std::filesystem::path path_;
    imageio::PngReader reader_;
    Size size_;
    int orientation_ = 1;
};

}  // namespace

std::unique_ptr<Decoder> openPng(const std::filesystem::path &file, File stream, std::span<const uint8_t> head) {
    return std::make_unique<PngDecoder>(file, std::move(stream), head);
}

}  // namespace epd::image::detail

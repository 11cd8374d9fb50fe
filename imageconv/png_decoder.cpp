// libpng leaves by longjmp on errors. Every libpng call that can fail runs in a guarded function of
// its own, whose locals are trivial, so the jump never crosses a C++ object; the message is kept
// and turned into an ImageError by the caller.
#include "decode.h"
#include "file_util.h"
#include "imageconv.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace epd::image::detail {
namespace {

void onError(png_structp png, png_const_charp message) {
    *static_cast<std::string *>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

bool guardedReadInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_read_info(png, info);
    return true;
}

// Palette and low-depth grey to 8 bits, transparency to an alpha channel, 16 bits kept.
bool guardedSetUp(png_structp png, png_infop info, int *passes) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_expand(png);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool guardedReadRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_read_row(png, row, nullptr);
    return true;
}

bool guardedReadEnd(png_structp png) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_read_end(png, nullptr);
    return true;
}

// Destroyed also when the decoder's constructor throws.
struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit ReadStruct(std::string *error)
        : png(png_create_read_struct(PNG_LIBPNG_VER_STRING, error, onError, onWarning)),
          info(png != nullptr ? png_create_info_struct(png) : nullptr) {}
    ~ReadStruct() { png_destroy_read_struct(&png, &info, nullptr); }
    ReadStruct(const ReadStruct &) = delete;
    ReadStruct &operator=(const ReadStruct &) = delete;
};

class PngDecoder final : public Decoder {
public:
    explicit PngDecoder(const std::filesystem::path &file) : path_(file), file_(openForReading(file)) {
        if (info_ == nullptr) throw ImageError(path_, "out of memory");
        checkClaimedSize();
        png_init_io(png_, file_.get());
        if (!guardedReadInfo(png_, info_)) fail();
        const png_uint_32 width = png_get_image_width(png_, info_);
        const png_uint_32 height = png_get_image_height(png_, info_);
        checkSize(path_, width, height);
        size_ = {static_cast<int>(width), static_cast<int>(height)};
        png_uint_32 exifBytes = 0;
        png_bytep exif = nullptr;
        if (png_get_eXIf_1(png_, info_, &exifBytes, &exif) != 0 && exif != nullptr)
            orientation_ = exifOrientation({exif, exifBytes});
    }
    Size size() const override { return size_; }
    int orientation() const override { return orientation_; }
    Size reduce(double) override { return size_; }

    void decode(RowSink &sink) override {
        int passes = 1;
        if (!guardedSetUp(png_, info_, &passes)) fail();
        const auto rowBytes = static_cast<std::size_t>(png_get_rowbytes(png_, info_));
        const int channels = png_get_channels(png_, info_);
        const bool wide = png_get_bit_depth(png_, info_) == 16;
        if (passes == 1) {
            std::vector<png_byte> row(rowBytes);
            for (int y = 0; y < size_.height; ++y) {
                if (!guardedReadRow(png_, row.data())) fail();
                sink.row(y, {row, channels, wide});
            }
        } else {
            // Each pass adds to the rows of the ones before, so an interlaced picture is held whole
            // (its rows allocated as the first pass reaches them).
            std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(size_.height));
            for (int pass = 0; pass < passes; ++pass) {
                for (auto &row : rows) {
                    if (row.empty()) row.resize(rowBytes);
                    if (!guardedReadRow(png_, row.data())) fail();
                }
            }
            for (int y = 0; y < size_.height; ++y) sink.row(y, {rows[static_cast<std::size_t>(y)], channels, wide});
        }
        if (!guardedReadEnd(png_)) fail();
    }

private:
    // The size in IHDR, which comes first, judged before libpng reads on to the chunks after it.
    void checkClaimedSize() {
        std::array<uint8_t, 24> head{};
        if (std::fread(head.data(), 1, head.size(), file_.get()) == head.size() &&
            std::memcmp(&head[12], "IHDR", 4) == 0) {
            const auto u32 = [&](std::size_t at) {
                return uint32_t{head[at]} << 24 | uint32_t{head[at + 1]} << 16 | uint32_t{head[at + 2]} << 8 |
                       head[at + 3];
            };
            checkSize(path_, u32(16), u32(20));
        }
        std::rewind(file_.get());
    }

    [[noreturn]] void fail() const {
        if (std::feof(file_.get()) != 0)
            throw ImageError(path_, "truncated PNG: the file ends before the picture does");
        if (std::ferror(file_.get()) != 0) throw ImageError(path_, "cannot read the file");
        throw ImageError(path_, "corrupt PNG: " + error_);
    }

    std::filesystem::path path_;
    File file_;
    std::string error_;
    ReadStruct read_{&error_};
    png_structp png_ = read_.png;
    png_infop info_ = read_.info;
    Size size_;
    int orientation_ = 1;
};

}  // namespace

std::unique_ptr<Decoder> openPng(const std::filesystem::path &file) { return std::make_unique<PngDecoder>(file); }

}  // namespace epd::image::detail

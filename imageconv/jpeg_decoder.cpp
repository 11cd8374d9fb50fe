// libjpeg leaves by error_exit, which here jumps back with longjmp. As with libpng, every call that
// can fail runs in a guarded function of its own with trivial locals, so the jump crosses no C++
// object. Warnings (a file cut short, corrupt data) count as errors: a picture is taken whole or not.
#include "decode.h"
#include "file_util.h"
#include "imageconv.h"

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace epd::image::detail {
namespace {

struct Errors {
    jpeg_error_mgr manager;  // first, so that libjpeg's pointer to it is one to the whole
    std::jmp_buf jump;
    std::array<char, JMSG_LENGTH_MAX> message;
    bool warned;
    int warning;  // the code of the first warning
};

Errors &errorsOf(j_common_ptr info) { return *reinterpret_cast<Errors *>(info->err); }

void onError(j_common_ptr info) {
    Errors &errors = errorsOf(info);
    (*info->err->format_message)(info, errors.message.data());
    std::longjmp(errors.jump, 1);
}

// A warning means lost or made-up picture data, and so an error, except for stray bytes between
// segments, which many cameras write and which cost nothing of the picture.
void onMessage(j_common_ptr info, int level) {
    Errors &errors = errorsOf(info);
    if (level >= 0 || errors.warned || info->err->msg_code == JWRN_EXTRANEOUS_DATA) return;
    (*info->err->format_message)(info, errors.message.data());
    errors.warned = true;
    errors.warning = info->err->msg_code;
}

constexpr unsigned kExifMarker = JPEG_APP0 + 1;
constexpr unsigned kMaxMarkerBytes = 0xFFFF;
// Enough for a progressive 100-megapixel picture's coefficients; past it libjpeg stops with an error.
constexpr long kMaxMemory = 1L << 30;

bool guardedCreate(jpeg_decompress_struct *info, Errors *errors) {
    if (setjmp(errors->jump) != 0) return false;
    jpeg_create_decompress(info);
    return true;
}

bool guardedReadHeader(jpeg_decompress_struct *info, Errors *errors, std::FILE *file) {
    if (setjmp(errors->jump) != 0) return false;
    info->mem->max_memory_to_use = kMaxMemory;
    jpeg_stdio_src(info, file);
    jpeg_save_markers(info, kExifMarker, kMaxMarkerBytes);
    jpeg_read_header(info, TRUE);
    return true;
}

bool guardedCalculate(jpeg_decompress_struct *info, Errors *errors) {
    if (setjmp(errors->jump) != 0) return false;
    jpeg_calc_output_dimensions(info);
    return true;
}

bool guardedStart(jpeg_decompress_struct *info, Errors *errors) {
    if (setjmp(errors->jump) != 0) return false;
    jpeg_start_decompress(info);
    return true;
}

bool guardedReadLine(jpeg_decompress_struct *info, Errors *errors, JSAMPROW row) {
    if (setjmp(errors->jump) != 0) return false;
    return jpeg_read_scanlines(info, &row, 1) == 1;
}

bool guardedFinish(jpeg_decompress_struct *info, Errors *errors) {
    if (setjmp(errors->jump) != 0) return false;
    jpeg_finish_decompress(info);
    return true;
}

// Destroyed also when the decoder's constructor throws.
struct Decompress {
    jpeg_decompress_struct info{};
    bool created = false;

    Decompress() = default;
    ~Decompress() {
        if (created) jpeg_destroy_decompress(&info);
    }
    Decompress(const Decompress &) = delete;
    Decompress &operator=(const Decompress &) = delete;
};

class JpegDecoder final : public Decoder {
public:
    explicit JpegDecoder(const std::filesystem::path &file) : path_(file), file_(openForReading(file)) {
        info_.err = jpeg_std_error(&errors_.manager);
        errors_.manager.error_exit = onError;
        errors_.manager.emit_message = onMessage;
        if (!guardedCreate(&info_, &errors_)) fail();
        decompress_.created = true;
        if (!guardedReadHeader(&info_, &errors_, file_.get()) || errors_.warned) fail();
        checkSize(path_, info_.image_width, info_.image_height);
        switch (info_.jpeg_color_space) {
        case JCS_GRAYSCALE: info_.out_color_space = JCS_GRAYSCALE; break;
        case JCS_CMYK:
            throw ImageError(path_, "a CMYK JPEG: only greyscale and colour (YCbCr or RGB) JPEGs are supported");
        case JCS_YCCK:
            throw ImageError(path_, "a YCCK JPEG: only greyscale and colour (YCbCr or RGB) JPEGs are supported");
        default: info_.out_color_space = JCS_RGB; break;
        }
        for (jpeg_saved_marker_ptr marker = info_.marker_list; marker != nullptr; marker = marker->next) {
            static constexpr std::array<uint8_t, 6> kExif{'E', 'x', 'i', 'f', 0, 0};
            if (marker->marker != kExifMarker || marker->data_length < kExif.size() ||
                std::memcmp(marker->data, kExif.data(), kExif.size()) != 0)
                continue;
            orientation_ =
                exifOrientation(std::span<const uint8_t>(marker->data, marker->data_length).subspan(kExif.size()));
            break;
        }
    }
    Size size() const override { return {static_cast<int>(info_.image_width), static_cast<int>(info_.image_height)}; }
    int orientation() const override { return orientation_; }

    // The DCT decodes at 1/2, 1/4 or 1/8 for little more than the cost of the smaller picture.
    Size reduce(double factor) override {
        info_.scale_num = 1;
        info_.scale_denom = 1;
        for (const unsigned denominator : {8U, 4U, 2U}) {
            if (factor >= denominator) {
                info_.scale_denom = denominator;
                break;
            }
        }
        if (!guardedCalculate(&info_, &errors_)) fail();
        return {static_cast<int>(info_.output_width), static_cast<int>(info_.output_height)};
    }

    void decode(RowSink &sink) override {
        if (!guardedStart(&info_, &errors_)) fail();
        const int channels = info_.output_components;
        std::vector<JSAMPLE> row(static_cast<std::size_t>(info_.output_width) * static_cast<std::size_t>(channels));
        for (int y = 0; y < static_cast<int>(info_.output_height); ++y) {
            if (!guardedReadLine(&info_, &errors_, row.data()) || errors_.warned) fail();
            sink.row(y, {row, channels, false});
        }
        if (!guardedFinish(&info_, &errors_) || errors_.warned) fail();
    }

private:
    [[noreturn]] void fail() const {
        const std::string message = errors_.message.data();
        const int code = errors_.warned ? errors_.warning : errors_.manager.msg_code;
        if (code == JWRN_JPEG_EOF || code == JERR_INPUT_EMPTY) throw ImageError(path_, "truncated JPEG: " + message);
        throw ImageError(path_, "corrupt JPEG: " + message);
    }

    std::filesystem::path path_;
    File file_;
    Errors errors_{};
    Decompress decompress_;
    jpeg_decompress_struct &info_ = decompress_.info;
    // 1 is EXIF's value for a picture stored upright, needing no turn.
    int orientation_ = 1;
};

}  // namespace

std::unique_ptr<Decoder> openJpeg(const std::filesystem::path &file) { return std::make_unique<JpegDecoder>(file); }

}  // namespace epd::image::detail

// The one place where libjpeg's errors are caught: its error_exit jumps back with longjmp into
// jpegGuard, and every call that can fail runs inside it, crossing only frames without C++
// objects to destroy.
#include "imageio/jpeg.h"

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <string>

namespace epd::imageio {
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

void onMessage(j_common_ptr info, int level) {
    Errors &errors = errorsOf(info);
    if (level >= 0 || errors.warned || info->err->msg_code == JWRN_EXTRANEOUS_DATA) return;
    (*info->err->format_message)(info, errors.message.data());
    errors.warned = true;
    errors.warning = info->err->msg_code;
}

// Runs call(context): false when libjpeg failed inside it. Whatever call runs must hold no
// object with a destructor: a failure skips the rest of it.
bool jpegGuard(Errors &errors, void (*call)(void *context), void *context) {
    if (setjmp(errors.jump) != 0) return false;
    call(context);
    return true;
}

// jpegGuard over a lambda, which captures by reference and does only libjpeg's calls; false
// also when the step warned.
template <typename Step>
bool guarded(Errors &errors, const Step &step) {
    return jpegGuard(
               errors, [](void *context) { (*static_cast<const Step *>(context))(); }, const_cast<Step *>(&step)) &&
           !errors.warned;
}

constexpr unsigned kExifMarker = JPEG_APP0 + 1;
constexpr unsigned kMaxMarkerBytes = 0xFFFF;
// The most libjpeg may take for one picture; past it (a progressive picture's coefficients are held
// whole, some 3 bytes a pixel) it stops with an error of memory.
constexpr long kMaxMemory = 64L << 20;

}  // namespace

struct JpegReader::State {
    File file;
    Errors errors{};
    jpeg_decompress_struct info{};
    bool created = false;
    std::span<const uint8_t> exif;

    explicit State(File opened) : file(std::move(opened)) {}
    ~State() {
        if (created) jpeg_destroy_decompress(&info);
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    [[noreturn]] void fail() const {
        const int code = errors.warned ? errors.warning : errors.manager.msg_code;
        const bool truncated = code == JWRN_JPEG_EOF || code == JERR_INPUT_EMPTY;
        // Past kMaxMemory libjpeg would need a backing store for its whole-picture arrays.
        if (!errors.warned && (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE))
            throw DecodeError(DecodeFailure::OutOfMemory, errors.message.data());
        throw DecodeError(truncated ? DecodeFailure::Truncated : DecodeFailure::Corrupt, errors.message.data());
    }
};

JpegReader::JpegReader(File file) : state_(std::make_unique<State>(std::move(file))) {
    State &s = *state_;
    jpeg_decompress_struct *const info = &s.info;
    std::FILE *const in = s.file.get();
    info->err = jpeg_std_error(&s.errors.manager);
    s.errors.manager.error_exit = onError;
    s.errors.manager.emit_message = onMessage;
    if (!guarded(s.errors, [&] { jpeg_create_decompress(info); })) s.fail();
    s.created = true;
    if (!guarded(s.errors, [&] {
            info->mem->max_memory_to_use = kMaxMemory;
            jpeg_stdio_src(info, in);
            jpeg_save_markers(info, kExifMarker, kMaxMarkerBytes);
            jpeg_read_header(info, TRUE);
        }))
        s.fail();
    if (info->jpeg_color_space == JCS_GRAYSCALE)
        info->out_color_space = JCS_GRAYSCALE;
    else if (info->jpeg_color_space != JCS_CMYK && info->jpeg_color_space != JCS_YCCK)
        info->out_color_space = JCS_RGB;
    for (jpeg_saved_marker_ptr marker = info->marker_list; marker != nullptr; marker = marker->next) {
        static constexpr std::array<uint8_t, 6> kExif{'E', 'x', 'i', 'f', 0, 0};
        if (marker->marker != kExifMarker || marker->data_length < kExif.size() ||
            std::memcmp(marker->data, kExif.data(), kExif.size()) != 0)
            continue;
        s.exif = std::span<const uint8_t>(marker->data, marker->data_length).subspan(kExif.size());
        break;
    }
}

JpegReader::~JpegReader() = default;
JpegReader::JpegReader(JpegReader &&) noexcept = default;
JpegReader &JpegReader::operator=(JpegReader &&) noexcept = default;

JpegSize JpegReader::size() const { return {state_->info.image_width, state_->info.image_height}; }

JpegColor JpegReader::color() const {
    switch (state_->info.jpeg_color_space) {
    case JCS_GRAYSCALE: return JpegColor::Grey;
    case JCS_CMYK: return JpegColor::Cmyk;
    case JCS_YCCK: return JpegColor::Ycck;
    default: return JpegColor::Color;
    }
}

std::span<const uint8_t> JpegReader::exif() const { return state_->exif; }

JpegSize JpegReader::scale(unsigned denominator) {
    jpeg_decompress_struct *const info = &state_->info;
    info->scale_num = 1;
    info->scale_denom = denominator;
    if (!guarded(state_->errors, [&] { jpeg_calc_output_dimensions(info); })) state_->fail();
    return {info->output_width, info->output_height};
}

JpegRows JpegReader::start() {
    jpeg_decompress_struct *const info = &state_->info;
    if (!guarded(state_->errors, [&] { jpeg_start_decompress(info); })) state_->fail();
    return {{info->output_width, info->output_height}, info->output_components};
}

void JpegReader::readRow(std::span<uint8_t> row) {
    jpeg_decompress_struct *const info = &state_->info;
    JSAMPROW samples = row.data();
    bool one = false;
    if (!guarded(state_->errors, [&] { one = jpeg_read_scanlines(info, &samples, 1) == 1; }) || !one) state_->fail();
}

void JpegReader::finish() {
    jpeg_decompress_struct *const info = &state_->info;
    if (!guarded(state_->errors, [&] { jpeg_finish_decompress(info); })) state_->fail();
}

}  // namespace epd::imageio

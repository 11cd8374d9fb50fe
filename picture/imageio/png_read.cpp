/*
 * Decodes a PNG through libpng a row at a time and, on top of that, reads a plain RGB or palette
 * file whole into an RgbImage. The constructor parses up to the image data and records the header,
 * start() fixes the row format, and readRow then runs height times for each pass. When a guarded
 * libpng call fails, State::fail throws a DecodeError, which readPng hands back as error text.
 */
#include "imageio/png.h"
#include "png_guard.h"
#include "quoted.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace epd::imageio {

struct PngReader::State {
    File file;
    // Declared before png, whose creation takes its address for the error text; the State stays
    // put on the heap, so that address holds when a reader is moved.
    std::string message;
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngHeader header;
    bool transparency = false;  // a tRNS chunk, which start() makes an alpha channel
    // A view into memory that info owns, so it ends with the State.
    std::span<const uint8_t> exif;

    explicit State(File opened)
        : file(std::move(opened)), png(detail::createReadStruct(&message)),
          info(png != nullptr ? png_create_info_struct(png) : nullptr) {}
    ~State() { png_destroy_read_struct(&png, &info, nullptr); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    // What a failed call met: the end of the file, a read error, or libpng's complaint.
    [[noreturn]] void fail() const {
        // A short file and a read error both reach libpng as too few bytes, so its message cannot
        // tell them apart; the stream's flags do.
        if (std::feof(file.get()) != 0) throw DecodeError(DecodeFailure::Truncated, message);
        if (std::ferror(file.get()) != 0) throw DecodeError(DecodeFailure::Unreadable, message);
        throw DecodeError(DecodeFailure::Corrupt, message);
    }
};

namespace {

PngColor colorOf(int type) {
    switch (type) {
    case PNG_COLOR_TYPE_GRAY: return PngColor::Grey;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return PngColor::GreyAlpha;
    case PNG_COLOR_TYPE_RGB_ALPHA: return PngColor::RgbAlpha;
    case PNG_COLOR_TYPE_PALETTE: return PngColor::Palette;
    default: return PngColor::Rgb;
    }
}

}  // namespace

PngReader::PngReader(File file) : state_(std::make_unique<State>(std::move(file))) {
    State &s = *state_;
    // A null info also covers a failed png, since the State then asks for no info struct.
    if (s.info == nullptr) throw DecodeError(DecodeFailure::OutOfMemory, "out of memory");
    const png_structp png = s.png;
    const png_infop info = s.info;
    std::FILE *const in = s.file.get();
    if (!detail::guarded(png, [&] {
            png_init_io(png, in);
            // The size is for the caller to judge (by the pixels, and by the memory of a row), not
            // libpng's default of a million pixels across or down.
            png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
            png_read_info(png, info);
        }))
        s.fail();
    // Taken now, because start() updates info to the converted format, while rowBytes and
    // readRgbRows need the format as stored.
    s.header = {png_get_image_width(png, info), png_get_image_height(png, info), colorOf(png_get_color_type(png, info)),
                png_get_bit_depth(png, info), png_get_interlace_type(png, info) != PNG_INTERLACE_NONE};
    s.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_uint_32 exifBytes = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifBytes, &exif) != 0 && exif != nullptr) s.exif = {exif, exifBytes};
}

PngReader::~PngReader() = default;
PngReader::PngReader(PngReader &&) noexcept = default;
PngReader &PngReader::operator=(PngReader &&) noexcept = default;

const PngHeader &PngReader::header() const { return state_->header; }

std::span<const uint8_t> PngReader::exif() const { return state_->exif; }

PngRows PngReader::start(bool keepAlpha) {
    const png_structp png = state_->png;
    const png_infop info = state_->info;
    int passes = 1;
    if (!detail::guarded(png, [&] {
            // The conversions must be set before png_read_update_info, which makes info describe
            // the converted rows that the getters below report.
            png_set_expand(png);
            if (!keepAlpha) png_set_strip_alpha(png);
            passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
        }))
        state_->fail();
    return {png_get_rowbytes(png, info), png_get_channels(png, info), png_get_bit_depth(png, info) == 16, passes};
}

// Works out by arithmetic what start() sets up: samples below 8 bits widen to a byte and a palette
// becomes RGB. A palette picture 100 wide with a tRNS chunk gives 400 bytes with alpha kept and
// 300 without; 16-bit RGBA gives 800 and 600.
std::size_t PngReader::rowBytes(bool keepAlpha) const {
    const PngHeader &header = state_->header;
    int channels = 3;
    switch (header.color) {
    case PngColor::Grey: channels = 1; break;
    case PngColor::GreyAlpha: channels = keepAlpha ? 2 : 1; break;
    case PngColor::RgbAlpha: channels = keepAlpha ? 4 : 3; break;
    case PngColor::Rgb:
    case PngColor::Palette: break;
    }
    const bool opaque =
        header.color == PngColor::Grey || header.color == PngColor::Rgb || header.color == PngColor::Palette;
    if (keepAlpha && opaque && state_->transparency) ++channels;
    return std::size_t{header.width} * static_cast<std::size_t>(channels) * (header.bitDepth == 16 ? 2U : 1U);
}

void PngReader::readRow(std::span<uint8_t> row) {
    const png_structp png = state_->png;
    png_bytep const bytes = row.data();
    // Passed as the first row pointer, the buffer gets only the current pass's pixels and keeps
    // the others, which is why an interlaced row must come back with its earlier passes.
    if (!detail::guarded(png, [&] { png_read_row(png, bytes, nullptr); })) state_->fail();
}

void PngReader::finish() {
    const png_structp png = state_->png;
    if (!detail::guarded(png, [&] { png_read_end(png, nullptr); })) state_->fail();
}

std::optional<PngSize> PngReader::claimedSize(std::span<const uint8_t> head) {
    // The 8 signature bytes and the chunk's 4 length bytes put the type at 12, the width at 16 and
    // the height at 20; the size test comes first to keep these indices in range.
    if (head.size() < kClaimBytes || std::memcmp(&head[12], "IHDR", 4) != 0) return std::nullopt;
    const auto u32 = [&](std::size_t at) {
        return uint32_t{head[at]} << 24 | uint32_t{head[at + 1]} << 16 | uint32_t{head[at + 2]} << 8 | head[at + 3];
    };
    return PngSize{u32(16), u32(20)};
}

namespace {

std::string defaultLimit(const std::filesystem::path &path, uint32_t width, uint32_t height) {
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits. Exactly kMaxPngPixels,
    // such as 16384 x 16384, still passes.
    if (uint64_t{width} * height <= kMaxPngPixels) return {};
    return quoted(path) + " claims " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the " + std::to_string(kMaxPngPixels) + " a picture may have";
}

// The rows of an 8-bit RGB or palette PNG as RGB bytes; nullopt and the error text when not one.
std::optional<std::vector<uint8_t>> readRgbRows(PngReader &reader, const std::filesystem::path &path,
                                                std::string &error, const SizeCheck &accept) {
    const PngHeader &header = reader.header();
    const bool rgb = header.color == PngColor::Rgb && header.bitDepth == 8;
    // Interlaced files are refused because the loop below reads each row once, enough for a single
    // pass.
    if ((!rgb && header.color != PngColor::Palette) || header.interlaced) {
        error = "reading " + quoted(path) + ": not an 8-bit RGB or a palette PNG";
        return std::nullopt;
    }
    error = accept ? accept(header.width, header.height) : defaultLimit(path, header.width, header.height);
    if (!error.empty()) return std::nullopt;
    // Palette entries expand to RGB; the alpha that a transparency chunk would add is dropped.
    const std::size_t rowBytes = static_cast<std::size_t>(header.width) * 3;
    if (reader.start(false).bytes != rowBytes) {
        error = "reading " + quoted(path) + ": a palette PNG that does not expand to 8-bit RGB";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < header.height; ++y) {
        // Resized before the span is taken, since growing may move the bytes.
        bytes.resize(bytes.size() + rowBytes);
        reader.readRow(std::span(bytes).last(rowBytes));
    }
    return bytes;
}

}  // namespace

std::optional<RgbImage> readPng(const std::filesystem::path &path, std::string &error, const SizeCheck &accept) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot read " + quoted(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> bytes;
    PngSize size;
    try {
        PngReader reader(std::move(file));
        bytes = readRgbRows(reader, path, error, accept);
        // Copied out because header() refers into the reader, which ends with this block.
        size = {reader.header().width, reader.header().height};
    } catch (const DecodeError &failed) {
        error = "reading " + quoted(path) + ": " + failed.what();
        return std::nullopt;
    }
    if (!bytes) return std::nullopt;
    // Neither cast can overflow: libpng refuses a side above 2^31 - 1 when it reads the header.
    RgbImage image(static_cast<int>(size.width), static_cast<int>(size.height), {0, 0, 0});
    const uint8_t *in = bytes->data();
    for (int y = 0; y < image.height(); ++y) {
        for (Rgb &pixel : image.row(y)) {
            pixel = {in[0], in[1], in[2]};
            in += 3;
        }
    }
    return image;
}

}  // namespace epd::imageio

#include "imageio/png.h"
#include "png_guard.h"
#include "quoted.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace epd::imageio {
namespace {

// The most colours a PNG palette holds.
constexpr std::size_t kPaletteSize = 256;
// The fastest compression: flat colours, rows like the ones above and the enlarged copies of a
// row give zlib long matches at any level.
constexpr int kCompressionLevel = 1;

// How a PNG stores its pixels: as indices of bitDepth bits into the palette, or as 8-bit RGB when
// there is no palette.
struct PngFormat {
    std::vector<png_color> palette;
    int bitDepth = 8;
};

// The palette of the colours at the fewest bits a pixel that PNG allows for it.
PngFormat paletteFormat(std::span<const Rgb> colors) {
    PngFormat format;
    for (const Rgb rgb : colors) format.palette.push_back({rgb.r, rgb.g, rgb.b});
    const std::size_t count = colors.size();
    format.bitDepth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
    return format;
}

// Each pixel's index among colours, row by row, adding the colours not yet there in the order
// they appear; nullopt when they are more than a palette holds.
std::optional<std::vector<uint8_t>> paletteIndices(const RgbImage &image, std::vector<Rgb> &colors) {
    std::vector<uint8_t> indices(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    auto out = indices.begin();
    std::optional<Rgb> last;
    uint8_t lastIndex = 0;
    const auto changes = [&last](Rgb rgb) { return rgb != last; };
    for (int y = 0; y < image.height(); ++y) {
        const std::span<const Rgb> row = image.row(y);
        // Run by run of one colour: the palette is searched only where the colour changes.
        for (auto at = row.begin(); at != row.end();) {
            if (*at != last) {
                auto found = std::ranges::find(colors, *at);
                if (found == colors.end()) {
                    if (colors.size() == kPaletteSize) return std::nullopt;
                    found = colors.insert(found, *at);
                }
                last = *at;
                lastIndex = static_cast<uint8_t>(found - colors.begin());
            }
            const auto runEnd = std::find_if(at, row.end(), changes);
            out = std::fill_n(out, runEnd - at, lastIndex);
            at = runEnd;
        }
    }
    return indices;
}

// Packs palette indices 8 / kBitDepth to a byte, the first in the most significant bits; a last
// byte short of indices is padded with zeros.
template <int kBitDepth>
class BitPacker {
public:
    explicit BitPacker(png_byte *out) : out_(out) {}
    void put(unsigned index) {
        byte_ = byte_ << kBitDepth | index;
        if (++filled_ == kPerByte) {
            *out_++ = static_cast<png_byte>(byte_);
            byte_ = 0;
            filled_ = 0;
        }
    }
    void finish() const {
        if (filled_ != 0) *out_ = static_cast<png_byte>(byte_ << (8 - filled_ * kBitDepth));
    }

private:
    static constexpr int kPerByte = 8 / kBitDepth;
    png_byte *out_;
    unsigned byte_ = 0;
    int filled_ = 0;
};

template <typename Packer>
void pack(std::span<const uint8_t> indices, int scale, Packer packer) {
    for (const uint8_t index : indices) {
        for (int copy = 0; copy < scale; ++copy) packer.put(index);
    }
    packer.finish();
}

// A row of palette indices, each scale times, bitDepth bits a pixel.
void packRow(std::span<const uint8_t> indices, int scale, int bitDepth, png_byte *out) {
    switch (bitDepth) {
    case 1: return pack(indices, scale, BitPacker<1>(out));
    case 2: return pack(indices, scale, BitPacker<2>(out));
    case 4: return pack(indices, scale, BitPacker<4>(out));
    default: return pack(indices, scale, BitPacker<8>(out));
    }
}

std::string cannotWrite(const std::filesystem::path &path, int code) {
    return "cannot write " + quoted(path) + ": " + failureText(code);
}

// libpng's output, keeping the reason of the first failed write.
struct PngSink {
    std::FILE *file;
    int error;
};

void writeToSink(png_structp png, png_bytep data, png_size_t length) {
    auto *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->error = errno;
        png_error(png, std::strerror(sink->error));
    }
}

void flushSink(png_structp png) {
    auto *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    if (std::fflush(sink->file) != 0) {
        sink->error = errno;
        png_error(png, std::strerror(sink->error));
    }
}

struct WriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit WriteStruct(std::string *message)
        : png(detail::createWriteStruct(message)), info(png != nullptr ? png_create_info_struct(png) : nullptr) {}
    ~WriteStruct() { png_destroy_write_struct(&png, &info); }
    WriteStruct(const WriteStruct &) = delete;
    WriteStruct &operator=(const WriteStruct &) = delete;
};

// The PNG goes to the stream, named path in messages. Each of the height rows is made once,
// enlarged, by makeRow(y, out) and written scale times.
template <typename MakeRow>
std::string writeRows(std::FILE *stream, const std::filesystem::path &path, int width, int height, int scale,
                      const PngFormat &format, MakeRow makeRow) {
    PngSink sink{stream, 0};
    std::string message;
    const bool rgb = format.palette.empty();
    const std::size_t rowBits = static_cast<std::size_t>(width) * scale * (rgb ? 24 : format.bitDepth);
    std::vector<png_byte> row((rowBits + 7) / 8);
    const WriteStruct write(&message);
    if (write.info == nullptr) return "writing " + quoted(path) + ": out of memory";
    const png_structp png = write.png;
    const png_infop info = write.info;
    bool written = detail::guarded(png, [&] {
        png_set_write_fn(png, &sink, writeToSink, flushSink);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width * scale), static_cast<png_uint_32>(height * scale),
                     format.bitDepth, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!rgb) png_set_PLTE(png, info, format.palette.data(), static_cast<int>(format.palette.size()));
        // One fixed filter spares libpng's search of every row.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, kCompressionLevel);
        // Every index is in the palette by construction: libpng need not check each pixel again.
        png_set_check_for_invalid_index(png, 0);
        png_write_info(png, info);
    });
    png_bytep const bytes = row.data();
    for (int y = 0; written && y < height; ++y) {
        makeRow(y, bytes);
        written = detail::guarded(png, [&] {
            for (int copy = 0; copy < scale; ++copy) png_write_row(png, bytes);
        });
    }
    written = written && detail::guarded(png, [&] { png_write_end(png, nullptr); });
    if (sink.error != 0) return cannotWrite(path, sink.error);
    if (!written) return "writing " + quoted(path) + ": " + message;
    return {};
}

// Through an OutputFile, so a failed write never leaves a cut-off picture under the target's name.
template <typename Write>
std::string writeFile(const std::filesystem::path &path, const Write &write) {
    OutputFile file(path);
    if (const int code = file.open(); code != 0) return cannotWrite(path, code);
    if (std::string error = write(file.stream()); !error.empty()) return error;
    if (const int code = file.commit(); code != 0) return cannotWrite(path, code);
    return {};
}

}  // namespace

std::string writePng(std::FILE *stream, const std::filesystem::path &path, const RgbImage &image,
                     std::span<const Rgb> leading, int scale) {
    std::vector<Rgb> colors(leading.begin(), leading.end());
    const std::optional<std::vector<uint8_t>> indices = paletteIndices(image, colors);
    if (!indices) {
        return writeRows(stream, path, image.width(), image.height(), scale, PngFormat{}, [&](int y, png_byte *out) {
            for (const Rgb rgb : image.row(y)) {
                for (int copy = 0; copy < scale; ++copy) {
                    *out++ = rgb.r;
                    *out++ = rgb.g;
                    *out++ = rgb.b;
                }
            }
        });
    }
    const PngFormat format = paletteFormat(colors);
    const auto width = static_cast<std::size_t>(image.width());
    return writeRows(stream, path, image.width(), image.height(), scale, format, [&](int y, png_byte *out) {
        packRow(std::span<const uint8_t>(*indices).subspan(static_cast<std::size_t>(y) * width, width), scale,
                format.bitDepth, out);
    });
}

std::string writePng(const std::filesystem::path &path, const RgbImage &image, std::span<const Rgb> leading,
                     int scale) {
    return writeFile(path, [&](std::FILE *stream) { return writePng(stream, path, image, leading, scale); });
}

std::string writePalettePng(const std::filesystem::path &path, int width, int height, std::span<const Rgb> palette,
                            const IndexRow &rowOf, int scale) {
    const PngFormat format = paletteFormat(palette);
    std::vector<uint8_t> indices(static_cast<std::size_t>(width));
    return writeFile(path, [&](std::FILE *stream) {
        return writeRows(stream, path, width, height, scale, format, [&](int y, png_byte *out) {
            rowOf(y, indices);
            packRow(indices, scale, format.bitDepth, out);
        });
    });
}

}  // namespace epd::imageio

#include "picture.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <span>

namespace epd::emulator {
namespace {

// The largest picture read: above the 16 times enlarged contact sheet of the show (25312 x 7552),
// and small enough that width x height and every offset fit in an int.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// For files only read: a failed close loses nothing.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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

// libpng reports errors by longjmp; these keep the message and let the caller unwind plainly.
void onPngError(png_structp png, png_const_charp message) {
    *static_cast<std::string *>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

// The panel's colours in the order of Colour, which is their order in every palette written.
constexpr std::array kPanelColours{kPaper, kInk, kRed};

// A Colour's place in kPanelColours; paper for a value that is none of them.
std::size_t paletteIndex(Colour colour) {
    const auto index = static_cast<std::size_t>(colour);
    return index < kPanelColours.size() ? index : 0;
}

}  // namespace

Rgb rgbOf(Colour colour) { return kPanelColours[paletteIndex(colour)]; }

std::optional<Colour> colourOf(Rgb rgb) {
    for (const Colour colour : {Colour::White, Colour::Black, Colour::Red}) {
        if (rgbOf(colour) == rgb) return colour;
    }
    return std::nullopt;
}

RgbImage::RgbImage(int width, int height, Rgb fill)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

void RgbImage::draw(const Picture &picture, int x, int y) {
    for (int row = 0; row < Picture::kHeight; ++row) {
        std::ranges::transform(picture.row(row), pixels_.begin() + static_cast<std::ptrdiff_t>(index(x, y + row)),
                               [](Colour colour) { return rgbOf(colour); });
    }
}

RgbImage render(const Picture &picture) {
    RgbImage image(Picture::kWidth, Picture::kHeight, kPaper);
    image.draw(picture, 0, 0);
    return image;
}

namespace {

// The most colours a PNG palette holds.
constexpr std::size_t kPaletteSize = 256;
// The fastest compression: the panel's few flat colours, rows like the ones above and the
// enlarged copies of a row give zlib long matches at any level.
constexpr int kCompressionLevel = 1;

// How a PNG stores its pixels: as indices of bitDepth bits into the palette, or as 8-bit RGB when
// there is no palette.
struct PngFormat {
    std::vector<png_color> palette;
    int bitDepth = 8;
};

// The palette of the colours at the fewest bits a pixel that PNG allows for it; every palette
// written has the panel's three first, so 2 bits at the least.
PngFormat paletteFormat(std::span<const Rgb> colours) {
    PngFormat format;
    for (const Rgb rgb : colours) format.palette.push_back({rgb.r, rgb.g, rgb.b});
    format.bitDepth = colours.size() <= 4 ? 2 : colours.size() <= 16 ? 4 : 8;
    return format;
}

// Each pixel's index among colours, row by row, adding the colours not yet there in the order
// they appear; nullopt when they are more than a palette holds.
std::optional<std::vector<uint8_t>> paletteIndices(const RgbImage &image, std::vector<Rgb> &colours) {
    std::vector<uint8_t> indices(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    auto out = indices.begin();
    Rgb last = colours.front();
    uint8_t lastIndex = 0;
    const auto changes = [&last](Rgb rgb) { return rgb != last; };
    for (int y = 0; y < image.height(); ++y) {
        const std::span<const Rgb> row = image.row(y);
        // Run by run of one colour: the palette is searched only where the colour changes.
        for (auto at = row.begin(); at != row.end();) {
            if (*at != last) {
                auto found = std::ranges::find(colours, *at);
                if (found == colours.end()) {
                    if (colours.size() == kPaletteSize) return std::nullopt;
                    found = colours.insert(found, *at);
                }
                last = *at;
                lastIndex = static_cast<uint8_t>(found - colours.begin());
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

template <typename Pixel, typename IndexOf, typename Packer>
void pack(std::span<const Pixel> row, IndexOf indexOf, int scale, Packer packer) {
    for (const Pixel pixel : row) {
        const auto index = static_cast<unsigned>(indexOf(pixel));
        for (int copy = 0; copy < scale; ++copy) packer.put(index);
    }
    packer.finish();
}

// Packs a row of pixels, each scale times, bitDepth bits a pixel, as their palette indices
// indexOf(pixel). It allocates nothing, since it runs between libpng's calls, which may longjmp.
template <typename Pixel, typename IndexOf>
void packRow(std::span<const Pixel> row, IndexOf indexOf, int scale, int bitDepth, png_byte *out) {
    switch (bitDepth) {
    case 2: return pack(row, indexOf, scale, BitPacker<2>(out));
    case 4: return pack(row, indexOf, scale, BitPacker<4>(out));
    default: return pack(row, indexOf, scale, BitPacker<8>(out));
    }
}

// libpng leaves by longjmp on errors: everything that lives across its calls is set up before setjmp.
// The picture goes to a temporary file beside the target, renamed over it once complete, so a
// failed write never leaves a cut-off picture under the target's name. Each of the height rows is
// made once, enlarged, by makeRow(y, out) and written scale times.
template <typename MakeRow>
std::string writeRows(const std::filesystem::path &path, int width, int height, int scale, const PngFormat &format,
                      MakeRow makeRow) {
    const std::string temporary = path.string() + "." + std::to_string(getpid()) + ".tmp";
    const auto failed = [&](int code) {
        std::remove(temporary.c_str());
        return "cannot write '" + path.string() + "': " + std::strerror(code);
    };
    PngSink sink{std::fopen(temporary.c_str(), "wbx"), 0};
    if (sink.file == nullptr) return "cannot write '" + path.string() + "': " + std::strerror(errno);
    std::string error;
    const bool rgb = format.palette.empty();
    const std::size_t rowBits = static_cast<std::size_t>(width) * scale * (rgb ? 24 : format.bitDepth);
    std::vector<png_byte> row((rowBits + 7) / 8);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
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
        for (int y = 0; y < height; ++y) {
            makeRow(y, row.data());
            for (int copy = 0; copy < scale; ++copy) png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    const int flushed = std::fflush(sink.file) == 0 ? 0 : errno;
    const int closed = std::fclose(sink.file) == 0 ? 0 : errno;
    if (sink.error != 0) return failed(sink.error);
    if (!error.empty()) {
        std::remove(temporary.c_str());
        return "writing '" + path.string() + "': " + error;
    }
    if (flushed != 0) return failed(flushed);
    if (closed != 0) return failed(closed);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return failed(errno);
    return {};
}

}  // namespace

std::string writePng(const std::filesystem::path &path, const RgbImage &image, int scale) {
    std::vector<Rgb> colours(kPanelColours.begin(), kPanelColours.end());
    const std::optional<std::vector<uint8_t>> indices = paletteIndices(image, colours);
    if (!indices) {
        return writeRows(path, image.width(), image.height(), scale, PngFormat{}, [&](int y, png_byte *out) {
            for (const Rgb rgb : image.row(y)) {
                for (int copy = 0; copy < scale; ++copy) {
                    *out++ = rgb.r;
                    *out++ = rgb.g;
                    *out++ = rgb.b;
                }
            }
        });
    }
    const PngFormat format = paletteFormat(colours);
    const auto width = static_cast<std::size_t>(image.width());
    return writeRows(path, image.width(), image.height(), scale, format, [&](int y, png_byte *out) {
        const auto row = std::span<const uint8_t>(*indices).subspan(static_cast<std::size_t>(y) * width, width);
        packRow(row, std::identity{}, scale, format.bitDepth, out);
    });
}

std::string writePng(const std::filesystem::path &path, const Picture &picture, int scale) {
    const PngFormat format = paletteFormat(kPanelColours);
    return writeRows(path, Picture::kWidth, Picture::kHeight, scale, format, [&](int y, png_byte *out) {
        packRow(
            picture.row(y), [](Colour colour) { return paletteIndex(colour); }, scale, format.bitDepth, out);
    });
}

namespace {

// Reads an 8-bit RGB or a palette PNG whose size `accept` takes: it returns the error text, empty to go on.
// Rows are stored as they are decoded, so a header that claims more than the file holds costs no
// more memory than the rows that are really there.
template <typename Accept>
std::optional<RgbImage> readRgbPng(const std::filesystem::path &path, std::string &error, Accept accept) {
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot read '" + path.string() + "': " + std::strerror(errno);
        return std::nullopt;
    }
    std::string pngError;
    std::string refusal;
    std::vector<png_byte> bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError, onPngError, onPngWarning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file.get());
        png_read_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        const int colourType = png_get_color_type(png, info);
        const bool rgb = colourType == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8;
        if ((!rgb && colourType != PNG_COLOR_TYPE_PALETTE) || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
            pngError = "not an 8-bit RGB or a palette PNG";
        } else {
            refusal = accept(width, height);
        }
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
        if (pngError.empty() && refusal.empty() && !rgb) {
            // Palette entries expand to RGB; the alpha that a transparency chunk would add is dropped.
            png_set_palette_to_rgb(png);
            png_set_strip_alpha(png);
            png_read_update_info(png, info);
            if (png_get_rowbytes(png, info) != rowBytes) pngError = "a palette PNG that does not expand to 8-bit RGB";
        }
        for (png_uint_32 y = 0; pngError.empty() && refusal.empty() && y < height; ++y) {
            bytes.resize(bytes.size() + rowBytes);
            png_read_row(png, &bytes[bytes.size() - rowBytes], nullptr);
        }
    }
    const bool read = pngError.empty() && refusal.empty();
    const png_uint_32 width = read ? png_get_image_width(png, info) : 0;
    const png_uint_32 height = read ? png_get_image_height(png, info) : 0;
    png_destroy_read_struct(&png, &info, nullptr);
    if (!pngError.empty()) {
        error = "reading '" + path.string() + "': " + pngError;
        return std::nullopt;
    }
    if (!refusal.empty()) {
        error = refusal;
        return std::nullopt;
    }
    RgbImage image(static_cast<int>(width), static_cast<int>(height), kPaper);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const png_byte *in = &bytes[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 3];
            image.set(x, y, {in[0], in[1], in[2]});
        }
    }
    return image;
}

}  // namespace

std::optional<RgbImage> readPng(const std::filesystem::path &path, std::string &error) {
    return readRgbPng(path, error, [&path](png_uint_32 width, png_uint_32 height) -> std::string {
        if (uint64_t{width} * height <= kMaxPixels) return {};
        return "'" + path.string() + "' claims " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, more than the " + std::to_string(kMaxPixels) + " a picture may have";
    });
}

std::optional<Picture> readPicture(const std::filesystem::path &path, std::string &error) {
    const std::optional<RgbImage> image =
        readRgbPng(path, error, [&path](png_uint_32 width, png_uint_32 height) -> std::string {
            if (width == Picture::kWidth && height == Picture::kHeight) return {};
            return "'" + path.string() + "' is not " + std::to_string(Picture::kWidth) + " x " +
                   std::to_string(Picture::kHeight) + " pixels";
        });
    if (!image) return std::nullopt;
    Picture picture;
    for (int row = 0; row < Picture::kHeight; ++row) {
        for (int column = 0; column < Picture::kWidth; ++column) {
            const std::optional<Colour> colour = colourOf(image->at(column, row));
            if (!colour) {
                error = std::string("'") + path.string() + "' has a colour that is not the panel's at (" +
                        std::to_string(column) + ", " + std::to_string(row) + ")";
                return std::nullopt;
            }
            picture.set(column, row, *colour);
        }
    }
    return picture;
}

}  // namespace epd::emulator

#include "picture.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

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

}  // namespace

Rgb rgbOf(Colour colour) {
    switch (colour) {
        case Colour::White: return kPaper;
        case Colour::Black: return kInk;
        case Colour::Red: return kRed;
    }
    return kPaper;
}

std::optional<Colour> colourOf(Rgb rgb) {
    for (const Colour colour : {Colour::White, Colour::Black, Colour::Red}) {
        if (rgbOf(colour) == rgb) return colour;
    }
    return std::nullopt;
}

RgbImage::RgbImage(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), fill) {}

void RgbImage::draw(const Picture &picture, int x, int y, int scale) {
    for (int row = 0; row < Picture::kHeight * scale; ++row) {
        for (int column = 0; column < Picture::kWidth * scale; ++column) {
            set(x + column, y + row, rgbOf(picture.at(column / scale, row / scale)));
        }
    }
}

RgbImage render(const Picture &picture, int scale) {
    RgbImage image(Picture::kWidth * scale, Picture::kHeight * scale, kPaper);
    image.draw(picture, 0, 0, scale);
    return image;
}

// libpng leaves by longjmp on errors: everything that lives across its calls is set up before setjmp.
// The picture goes to a temporary file beside the target, renamed over it once complete, so a
// failed write never leaves a cut-off picture under the target's name.
std::string writePng(const std::filesystem::path &path, const RgbImage &image, int scale) {
    const std::string temporary = path.string() + "." + std::to_string(getpid()) + ".tmp";
    const auto failed = [&](int code) {
        std::remove(temporary.c_str());
        return "cannot write '" + path.string() + "': " + std::strerror(code);
    };
    PngSink sink{std::fopen(temporary.c_str(), "wbx"), 0};
    if (sink.file == nullptr) return "cannot write '" + path.string() + "': " + std::strerror(errno);
    std::string error;
    const int width = image.width() * scale;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &sink, writeToSink, flushSink);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(image.height() * scale), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Each image row, enlarged once, is written scale times.
        for (int y = 0; y < image.height(); ++y) {
            png_byte *out = row.data();
            for (int x = 0; x < image.width(); ++x) {
                const Rgb rgb = image.at(x, y);
                for (int copy = 0; copy < scale; ++copy) {
                    *out++ = rgb.r;
                    *out++ = rgb.g;
                    *out++ = rgb.b;
                }
            }
            png_write_row(png, row.data());
            if (scale > 1) {
                // A copy of the row above is filtered to zeros by Up, the filter libpng's search
                // would pick for it anyway: naming it spares the search and leaves the bytes the same.
                png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
                for (int copy = 1; copy < scale; ++copy) png_write_row(png, row.data());
                png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
            }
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

namespace {

// Reads an 8-bit RGB PNG whose size `accept` takes: it returns the error text, empty to go on.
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
        if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8 ||
            png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
            pngError = "not an 8-bit RGB PNG";
        } else {
            refusal = accept(width, height);
        }
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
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
                error = std::string("'") + path.string() + "' has a colour that is not the panel's at (" + std::to_string(column) +
                        ", " + std::to_string(row) + ")";
                return std::nullopt;
            }
            picture.set(column, row, *colour);
        }
    }
    return picture;
}

}  // namespace epd::emulator

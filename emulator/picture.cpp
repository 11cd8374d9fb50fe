#include "picture.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace epd::emulator {
namespace {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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

RgbImage RgbImage::scaled(int scale) const {
    RgbImage out(width_ * scale, height_ * scale, kPaper);
    for (int y = 0; y < out.height_; ++y) {
        for (int x = 0; x < out.width_; ++x) out.set(x, y, at(x / scale, y / scale));
    }
    return out;
}

RgbImage render(const Picture &picture, int scale) {
    RgbImage image(Picture::kWidth * scale, Picture::kHeight * scale, kPaper);
    image.draw(picture, 0, 0, scale);
    return image;
}

// libpng leaves by longjmp on errors: everything that lives across its calls is set up before setjmp.
std::string writePng(const std::filesystem::path &path, const RgbImage &image) {
    const File file(std::fopen(path.c_str(), "wb"));
    if (!file) return "cannot write '" + path.string() + "'";
    std::string error;
    std::vector<png_byte> row(static_cast<std::size_t>(image.width()) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file.get());
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const Rgb rgb = image.at(x, y);
                png_byte *out = &row[static_cast<std::size_t>(x) * 3];
                out[0] = rgb.r;
                out[1] = rgb.g;
                out[2] = rgb.b;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    if (!error.empty()) return "writing '" + path.string() + "': " + error;
    if (std::fflush(file.get()) != 0) return "writing '" + path.string() + "' failed";
    return {};
}

std::optional<RgbImage> readPng(const std::filesystem::path &path, std::string &error) {
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot read '" + path.string() + "'";
        return std::nullopt;
    }
    std::string pngError;
    std::vector<png_byte> bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError, onPngError, onPngWarning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file.get());
        png_read_info(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8 &&
            png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
            const png_uint_32 width = png_get_image_width(png, info);
            const png_uint_32 height = png_get_image_height(png, info);
            bytes.resize(static_cast<std::size_t>(width) * height * 3);
            for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, &bytes[y * width * 3], nullptr);
        } else {
            pngError = "not an 8-bit RGB PNG";
        }
    }
    const png_uint_32 width = pngError.empty() ? png_get_image_width(png, info) : 0;
    const png_uint_32 height = pngError.empty() ? png_get_image_height(png, info) : 0;
    png_destroy_read_struct(&png, &info, nullptr);
    if (!pngError.empty()) {
        error = "reading '" + path.string() + "': " + pngError;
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

std::optional<Picture> readPicture(const std::filesystem::path &path, std::string &error) {
    const std::optional<RgbImage> image = readPng(path, error);
    if (!image) return std::nullopt;
    if (image->width() != Picture::kWidth || image->height() != Picture::kHeight) {
        error = std::string("'") + path.string() + "' is not " + std::to_string(Picture::kWidth) + " x " +
                std::to_string(Picture::kHeight) + " pixels";
        return std::nullopt;
    }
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

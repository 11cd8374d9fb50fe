/*
 * Builds image files for tests from a per-pixel callback, plus raw Exif and header bytes. The PNG
 * and JPEG writers ask the callback for 16-bit channel values, reduce them to the depth the format
 * stores and hand rows to libpng or libjpeg. Exif bytes are assembled separately and reach a
 * picture through the spec: `exif` for PNG, `app1` for JPEG. The header-only PNG bypasses libpng
 * and is written as plain bytes. The functions share no state; each opens and closes its own file.
 */
#include "fixtures.h"

#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace epd::test {

void writePng(const std::filesystem::path &file, int width, int height, const PngSpec &spec, const PixelAt &pixel) {
    std::FILE *out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + file.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), spec.bitDepth,
                 spec.colorType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<Pixel> palette;
    if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
        // Entries are collected in first-seen order, and that position is the index written for
        // each pixel later. The callback runs again when the rows are packed, so it must return
        // the same value for the same coordinates. Full 16-bit pixels are compared, so two that
        // differ only in their low bytes take separate entries.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (std::find(palette.begin(), palette.end(), pixel(x, y)) == palette.end())
                    palette.push_back(pixel(x, y));
            }
        }
        std::vector<png_color> colors;
        std::vector<png_byte> alpha;
        for (const Pixel &p : palette) {
            colors.push_back(
                {static_cast<png_byte>(p[0] >> 8), static_cast<png_byte>(p[1] >> 8), static_cast<png_byte>(p[2] >> 8)});
            alpha.push_back(static_cast<png_byte>(p[3] >> 8));
        }
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
        // An opaque palette gets no tRNS chunk at all.
        if (std::any_of(alpha.begin(), alpha.end(), [](png_byte a) { return a != 255; }))
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    }
    if (!spec.exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(spec.exif.size()), const_cast<png_bytep>(spec.exif.data()));
    // Palette, transparency and Exif have to be set before this call, which writes the chunks that
    // precede the image data.
    png_write_info(png, info);
    const int channels = spec.colorType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                         : spec.colorType == PNG_COLOR_TYPE_RGB        ? 3
                         : spec.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                       : 1;
    // Every row stays in memory because png_write_image takes the whole image, and Adam7 goes over
    // it in several passes.
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::vector<png_byte> &row = rows[static_cast<std::size_t>(y)];
        // Bits are rounded up to whole bytes: 5 grey pixels at 2 bits are 10 bits, so (10 + 7) / 8
        // = 2 bytes. The zero fill matters, as shallow samples are ORed in.
        row.assign(static_cast<std::size_t>((width * channels * spec.bitDepth + 7) / 8), 0);
        std::size_t bit = 0;
        // Appends one sample at the bit cursor. 16-bit samples go high byte first, as PNG stores
        // them; shallower ones fill each byte from its top bits. At depth 2 the second sample has
        // bit = 2 and shifts left by 8 - 2 - 2 = 4.
        const auto put = [&](unsigned value) {
            if (spec.bitDepth == 16) {
                row[bit / 8] = static_cast<png_byte>(value >> 8);
                row[bit / 8 + 1] = static_cast<png_byte>(value);
            } else {
                row[bit / 8] |= static_cast<png_byte>(value << (8 - spec.bitDepth - bit % 8));
            }
            bit += static_cast<std::size_t>(spec.bitDepth);
        };
        for (int x = 0; x < width; ++x) {
            const Pixel p = pixel(x, y);
            if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
                put(static_cast<unsigned>(std::find(palette.begin(), palette.end(), p) - palette.begin()));
                continue;
            }
            // Keeps the top bits of each channel: at depth 2, 0xFFFF >> 14 gives 3. Palette
            // indices skip this scaling.
            const unsigned shift = 16U - static_cast<unsigned>(spec.bitDepth);
            // Grey is taken from channel 0, and grey with alpha pairs it with channel 3.
            const std::array<unsigned, 4> order = channels == 1   ? std::array<unsigned, 4>{0, 0, 0, 0}
                                                  : channels == 2 ? std::array<unsigned, 4>{0, 3, 0, 0}
                                                                  : std::array<unsigned, 4>{0, 1, 2, 3};
            for (int c = 0; c < channels; ++c)
                put(static_cast<unsigned>(p[order[static_cast<std::size_t>(c)]]) >> shift);
        }
    }
    std::vector<png_bytep> pointers;
    for (auto &row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

void writeJpeg(const std::filesystem::path &file, int width, int height, const JpegSpec &spec, const PixelAt &pixel) {
    std::FILE *out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + file.string());
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    const bool four = spec.fourChannels != FourChannels::None;
    const int channels = four ? 4 : spec.grey ? 1 : 3;
    info.input_components = channels;
    info.in_color_space = four ? JCS_CMYK : spec.grey ? JCS_GRAYSCALE : JCS_RGB;
    // Defaults are derived from in_color_space, so that is set first, and the overrides below must
    // follow.
    jpeg_set_defaults(&info);
    if (four) jpeg_set_colorspace(&info, spec.fourChannels == FourChannels::Cmyk ? JCS_CMYK : JCS_YCCK);
    jpeg_set_quality(&info, spec.quality, TRUE);
    // The scan script depends on the component count and the file's colour space, so it comes
    // after both are settled.
    if (spec.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // Markers are accepted only between jpeg_start_compress and the first scanline.
    for (const std::vector<uint8_t> &body : spec.app1)
        jpeg_write_marker(&info, JPEG_APP0 + 1, body.data(), static_cast<unsigned>(body.size()));
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel p = pixel(x, y);
            // The first three channels lose their low byte; a fourth one is written as 0, and the
            // pixel's own fourth value is ignored.
            for (int c = 0; c < channels; ++c)
                row[static_cast<std::size_t>(x * channels + c)] =
                    c < 3 ? static_cast<JSAMPLE>(p[static_cast<std::size_t>(c)] >> 8) : 0;
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
}

// Returns an APP1 body: the Exif prefix, then a TIFF block whose numbers all follow the chosen
// byte order.
std::vector<uint8_t> exifWithOrientation(int orientation, bool bigEndian) {
    std::vector<uint8_t> bytes{'E', 'x', 'i', 'f', 0, 0};
    const auto u16 = [&](unsigned v) {
        const std::array<uint8_t, 2> b{static_cast<uint8_t>(bigEndian ? v >> 8 : v),
                                       static_cast<uint8_t>(bigEndian ? v : v >> 8)};
        bytes.insert(bytes.end(), b.begin(), b.end());
    };
    const auto u32 = [&](unsigned v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    bytes.push_back(bigEndian ? 'M' : 'I');
    bytes.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    // Offset of IFD0, counted from the byte order mark, not from the Exif prefix: 2 + 2 + 4 = 8.
    u32(8);
    // IFD0: a first entry of another tag, then the orientation (SHORT, one value), no next IFD.
    u16(2);
    u16(0x010F);  // Make, ASCII, 4 bytes in place
    u16(2);
    u32(4);
    bytes.insert(bytes.end(), {'e', 'p', 'd', 0});
    u16(0x0112);
    u16(3);
    u32(1);
    // A SHORT sits in the first two bytes of the four-byte value field in either byte order, so
    // padding follows it. Orientation 6 becomes 00 06 00 00 big-endian and 06 00 00 00
    // little-endian.
    u16(static_cast<unsigned>(orientation));
    u16(0);
    u32(0);
    return bytes;
}

// Produces 33 bytes that end after IHDR, so a file can declare huge dimensions without holding any
// pixels.
void writePngHeaderOnly(const std::filesystem::path &file, uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    // Marks the start of the chunk type, since the checksum covers type and data but not the
    // length before them.
    const std::size_t chunk = bytes.size();
    const auto u32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
    };
    bytes.insert(bytes.end(), {'I', 'H', 'D', 'R'});
    u32(width);
    u32(height);
    // 8 bits per channel, RGB, default compression and filter, no interlacing.
    bytes.insert(bytes.end(), {8, 2, 0, 0, 0});
    u32(static_cast<uint32_t>(crc32(0, &bytes[chunk], static_cast<uInt>(bytes.size() - chunk))));
    writeBytes(file, bytes);
}

// A file that can't be opened gives an empty vector.
std::vector<uint8_t> readBytes(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces any existing content; binary mode keeps newline bytes untranslated.
void writeBytes(const std::filesystem::path &file, std::span<const uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace epd::test

// Pictures of hostile shapes within the pixel bound -- very wide, very tall, interlaced at 16 bits --
// each converted in a child process whose address space is limited to what it had plus the 64 MiB
// a picture may take (and a little for the panel-sized picture and the libraries' state), or
// refused by that bound with a message naming the file and the size.
#include "fixtures.h"
#include "imageconv/imageconv.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using epd::Canvas;
using epd::Color;
using epd::image::ImageError;

// The bound, and room for the canvas, the reduced picture and libpng's and libjpeg's own state.
constexpr std::size_t kLimitBytes = (64U + 8U) << 20;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EPD_TEST_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(EPD_TEST_ADDRESS_SANITIZER)
// AddressSanitizer reserves terabytes of shadow memory, so no limit of the address space can hold:
// the conversions run unlimited there, their outcome checked all the same.
constexpr bool kLimited = false;
#else
constexpr bool kLimited = true;
#endif
// The tall pictures' heights: ones whose weights, one for each row, or whose rows, one allocation
// each, would pass the limit; under the sanitizers, where the limit does not hold and each row costs
// many times more (about 60 us), shorter ones that still take every path.
constexpr uint32_t kTall = kLimited ? 6'000'000 : 100'000;
constexpr uint32_t kTallInterlaced = kLimited ? 3'000'000 : 100'000;
// The widest pictures in memory: the pixel bound, or under the sanitizers a tenth of it.
constexpr uint32_t kWide = kLimited ? 100'000'000 : 10'000'000;

std::size_t addressSpace() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    }
    throw std::runtime_error("no VmSize in /proc/self/status");
}

// What a conversion in the child gave: the canvas, or the error's text.
struct Converted {
    std::optional<std::vector<uint8_t>> raw;
    std::string error;
};

// A conversion to run: made ready (its input in memory) before the limit, run under it.
using Conversion = std::function<Canvas()>;
using Prepare = std::function<Conversion()>;

// The child leaves its outcome in a file: "C" and the canvas's raw bytes, or "E" and the error.
Converted convertLimited(const Prepare &prepare, const fs::path &outcome) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::string out;
        try {
            const Conversion convert = prepare();
            if (kLimited) {
                const rlimit limit{addressSpace() + kLimitBytes, RLIM_INFINITY};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            const Canvas canvas = convert();
            const auto raw = canvas.raw();
            out = "C" + std::string(raw.begin(), raw.end());
        } catch (const ImageError &failed) {
            out = std::string("E") + failed.what();
        } catch (const std::exception &failed) {
            out = std::string("X") + failed.what();
        }
        std::ofstream(outcome, std::ios::binary) << out;
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::ifstream in(outcome, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.empty())
        return {std::nullopt, "the child ended with status " + std::to_string(status)};
    if (got[0] == 'C' && got.size() == 1 + 8000) {
        return {std::vector<uint8_t>(got.begin() + 1, got.end()), {}};
    }
    return {std::nullopt, got.substr(got[0] == 'E' ? 1 : 0)};
}

// Black to the left of the middle of the view, white from it, as a picture whose left half is
// black and right half white shows stretched; or black above the middle and white below.
enum class Halves : uint8_t { LeftBlack, TopBlack };

std::vector<uint8_t> expected(Halves halves) {
    Canvas canvas;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const bool black = halves == Halves::LeftBlack ? x < canvas.width() / 2 : y < canvas.height() / 2;
            canvas.pixel(x, y, black ? Color::Black : Color::White);
        }
    }
    return canvas.raw();
}

epd::image::Options stretched() {
    epd::image::Options options;
    options.fit = epd::image::Fit::Stretch;
    options.dither = epd::image::Dither::None;
    return options;
}

// A grey row (of 8 or 16 bits) whose left half is black and right half white.
std::vector<uint8_t> halvedRow(std::size_t width, int channels, int bytes) {
    std::vector<uint8_t> row(width * static_cast<std::size_t>(channels * bytes), 0);
    std::fill(row.begin() + static_cast<std::ptrdiff_t>(width / 2 * static_cast<std::size_t>(channels * bytes)),
              row.end(), 0xFF);
    return row;
}

// A PNG written a row at a time, so that a tall one costs the test no memory for each row.
void writeRows(const fs::path &file, uint32_t width, uint32_t height, int colorType, int bitDepth, bool interlaced,
               const std::function<std::span<const uint8_t>(uint32_t y)> &rowOf) {
    std::FILE *out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + file.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) png_write_row(png, rowOf(y).data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

// A grey PNG in halves: left and right when it is wider than tall, else top and bottom.
void writeHalvedGrey(const fs::path &file, uint32_t width, uint32_t height, int bitDepth, bool interlaced) {
    const int bytes = bitDepth / 8;
    if (width >= height) {
        const std::vector<uint8_t> row = halvedRow(width, 1, bytes);
        writeRows(file, width, height, PNG_COLOR_TYPE_GRAY, bitDepth, interlaced,
                  [&](uint32_t) { return std::span<const uint8_t>(row); });
        return;
    }
    const std::vector<uint8_t> black(std::size_t{width} * static_cast<std::size_t>(bytes), 0);
    const std::vector<uint8_t> white(black.size(), 0xFF);
    writeRows(file, width, height, PNG_COLOR_TYPE_GRAY, bitDepth, interlaced,
              [&](uint32_t y) { return std::span<const uint8_t>(y < height / 2 ? black : white); });
}

struct BoundCase {
    const char *name;
    // Writes the file, if the case has one, and gives the conversion.
    std::function<Prepare(const fs::path &file)> make;
    std::optional<Halves> shows;  // what the canvas shows when converted
    std::string refusal{};        // else the error, after "'FILE': "
};

void PrintTo(const BoundCase &c, std::ostream *out) { *out << c.name; }

class PictureMemoryBound : public epd::test::FolderTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(PictureMemoryBound, ConvertsWithinTheBoundOrIsRefusedNamingTheFileAndSize) {
    const BoundCase &c = GetParam();
    const Converted converted = convertLimited(c.make(file("hostile")), file("outcome"));
    if (c.shows) {
        ASSERT_TRUE(converted.raw) << converted.error;
        EXPECT_EQ(*converted.raw, expected(*c.shows));
    } else {
        EXPECT_EQ(converted.error, "'" + file("hostile").string() + "': " + c.refusal);
    }
}

// The picture in the file, converted stretched without dithering.
Prepare fromFile(const fs::path &file) {
    return [file] { return [file] { return epd::image::convert(file, stretched()); }; };
}

// A grey picture in memory, width x height, whose every row is halved.
Prepare inMemory(int width, int height) {
    return [width, height] {
        auto row = std::make_shared<std::vector<uint8_t>>(halvedRow(static_cast<std::size_t>(width), 1, 1));
        return Conversion([row, width, height] {
            return epd::image::convert(
                epd::image::PixelRows{width, height, 1, false, [row](int) { return std::span<const uint8_t>(*row); }},
                stretched());
        });
    };
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PictureMemoryBound,
    ::testing::Values(
        // Each source pixel is read where a panel pixel takes it: no row is held in linear light,
        // no weight kept for each source pixel.
        BoundCase{"WidestInMemory", [](const fs::path &) { return inMemory(kWide, 1); }, Halves::LeftBlack},
        BoundCase{"HalfAsWideByTwoInMemory", [](const fs::path &) { return inMemory(kWide / 2, 2); },
                  Halves::LeftBlack},
        BoundCase{"FiveMillionWidePng",
                  [](const fs::path &f) {
                      writeHalvedGrey(f, 5'000'000, 2, 8, false);
                      return fromFile(f);
                  },
                  Halves::LeftBlack},
        BoundCase{"TallPng",
                  [](const fs::path &f) {
                      writeHalvedGrey(f, 1, kTall, 8, false);
                      return fromFile(f);
                  },
                  Halves::TopBlack},
        // Held whole, in blocks rather than an allocation for each row.
        BoundCase{"TallInterlacedSixteenBitPng",
                  [](const fs::path &f) {
                      writeHalvedGrey(f, 1, kTallInterlaced, 16, true);
                      return fromFile(f);
                  },
                  Halves::TopBlack},
        // 22,400 bytes a row, 2,802 of them held with libpng's two: 62,764,800 bytes.
        BoundCase{"InterlacedSixteenBitRgbaJustWithinTheBound",
                  [](const fs::path &f) {
                      // Opaque black, then white.
                      std::vector<uint8_t> row = halvedRow(2800, 4, 2);
                      for (std::size_t x = 0; x < 1400; ++x) row[x * 8 + 6] = row[x * 8 + 7] = 0xFF;
                      writeRows(f, 2800, 2800, PNG_COLOR_TYPE_RGBA, 16, true,
                                [&](uint32_t) { return std::span<const uint8_t>(row); });
                      return fromFile(f);
                  },
                  Halves::LeftBlack},
        // libjpeg's rows at its widest, with the picture decoded at an eighth.
        BoundCase{"WidestJpeg",
                  [](const fs::path &f) {
                      epd::test::writeJpeg(f, 65'500, 16, {}, [](int x, int) {
                          return x < 32'750 ? epd::test::opaque(0, 0, 0) : epd::test::opaque(255, 255, 255);
                      });
                      return fromFile(f);
                  },
                  Halves::LeftBlack},
        // Three rows of 100,000,000 bytes.
        BoundCase{"HundredMillionWidePng",
                  [](const fs::path &f) {
                      writeHalvedGrey(f, 100'000'000, 1, 8, false);
                      return fromFile(f);
                  },
                  std::nullopt,
                  "not enough memory to decode (100000000 x 1): a PNG is decoded through three of its rows, and this "
                  "one's take 286 MiB, more than the 64 MiB taken"},
        BoundCase{"FiftyMillionByTwoSixteenBitPng",
                  [](const fs::path &f) {
                      writeHalvedGrey(f, 50'000'000, 2, 16, false);
                      return fromFile(f);
                  },
                  std::nullopt,
                  "not enough memory to decode (50000000 x 2): a PNG is decoded through three of its rows, and this "
                  "one's take 286 MiB, more than the 64 MiB taken"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

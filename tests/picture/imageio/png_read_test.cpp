// Reading PNGs: whole as RGB from files whose header cannot be trusted (an error text, never an
// exception, and no more memory than the rows really there), and a row at a time in every
// format, every libpng failure reaching the caller as a DecodeError of its kind.
#include "damage.h"
#include "fixtures.h"
#include "imageio/png.h"
#include "png_bytes.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace epd::test {
namespace {

namespace fs = std::filesystem;

using PngReading = FolderTest;

// The 65-byte file of the fault report: a million by a million pixels, with no pixel data.
TEST_F(PngReading, TheReportedFileIsTheEmptyPngOfAMillionByAMillion) {
    const std::vector<uint8_t> reported = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x0F, 0x42, 0x40, 0x00, 0x0F, 0x42, 0x40, 0x08, 0x02, 0x00, 0x00, 0x00, 0xD3, 0x0F, 0xAF, 0x2A, 0x00,
        0x00, 0x00, 0x08, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x48, 0x06,
        0x89, 0xD2, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // Ties emptyPng to these bytes, so the tests below can use it to make the same kind of file
    // with other sizes.
    EXPECT_EQ(emptyPng(1000000, 1000000), reported);
}

// A header's claimed size and what the refusal must contain. The texts beginning "reading '" stop
// before the path, which depends on the scratch folder.
struct Case {
    uint32_t width;
    uint32_t height;
    std::string error;  // a part of the expected error text
};

TEST_F(PngReading, HeadersThatClaimMoreThanTheFileHoldsGiveAnError) {
    // The limit is 16384 x 16384 = 268435456 and is itself allowed, so that case must get as far
    // as the missing rows. 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits and pass as
    // small if the product were not taken wider. A width of 0xFFFFFFFF is beyond the 2^31 - 1 that
    // PNG allows, so it fails as a reading error and not as a claim.
    const Case cases[] = {
        {1000000, 1000000, "claims 1000000 x 1000000 pixels, more than the 268435456 a picture may have"},
        {31232, 64000, "claims 31232 x 64000 pixels"},
        {0xFFFFFFFF, 1, "reading '"},
        {65536, 65536, "claims 65536 x 65536 pixels"},
        // Within the limit: refused at the first row that is not there.
        {16384, 16384, "reading '"},
        {25312, 7552, "reading '"},
        {250, 122, "reading '"},
    };
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        // Each case has a file named after its size, so none reads what another left.
        const fs::path path = writeFile(file(name + ".png"), emptyPng(c.width, c.height));
        std::string error;
        EXPECT_FALSE(imageio::readPng(path, error)) << name;
        EXPECT_NE(error.find(c.error), std::string::npos) << name << ": " << error;
    }
}

TEST_F(PngReading, TheSizeCheckGivenReplacesTheLimit) {
    const fs::path path = writeFile(file("claims.png"), emptyPng(1000000, 1000000));
    std::string error;
    // The default limit would refuse this file too, so only the text tells which check was asked.
    // What the function returns must come back as the whole error, with no path or prefix added.
    EXPECT_FALSE(imageio::readPng(path, error, [](uint32_t width, uint32_t height) {
        return "refused " + std::to_string(width) + " by " + std::to_string(height);
    }));
    EXPECT_EQ(error, "refused 1000000 by 1000000");
}

TEST_F(PngReading, AMissingFileGivesTheReason) {
    std::string error;
    // Nothing is written at this path, so opening it fails with ENOENT, whose system text ends the
    // message.
    const fs::path path = file("no-such.png");
    EXPECT_FALSE(imageio::readPng(path, error));
    EXPECT_EQ(error, "cannot read '" + path.string() + "': No such file or directory");
}

// Three colours, few enough for a palette of 2 bits. The left five columns are plain and the rest
// alternate by row, so swapped axes or shifted rows show up as wrong pixels.
Pixel scene(int x, int y) {
    if (x < 5) return opaque(0xEC, 0xE9, 0xDF);
    return y % 2 == 0 ? opaque(0xB8, 0x1E, 0x2A) : opaque(0x22, 0x21, 0x26);
}

TEST_F(PngReading, PalettesAndRgbReadAsTheirColorsAndOtherFormatsAreRefused) {
    struct Format {
        const char *name;
        PngSpec spec;
        // Whether readPng takes the format; if not, the one refusal text below is expected.
        bool taken;
    };
    const Format formats[] = {
        {"Rgb8", {PNG_COLOR_TYPE_RGB, 8}, true},
        {"Palette8", {PNG_COLOR_TYPE_PALETTE, 8}, true},
        {"Palette2", {PNG_COLOR_TYPE_PALETTE, 2}, true},
        {"Rgb16", {PNG_COLOR_TYPE_RGB, 16}, false},
        {"RgbAlpha8", {PNG_COLOR_TYPE_RGB_ALPHA, 8}, false},
        {"Grey8", {PNG_COLOR_TYPE_GRAY, 8}, false},
        {"InterlacedRgb8", {PNG_COLOR_TYPE_RGB, 8, true}, false},
    };
    for (const Format &format : formats) {
        const fs::path path = file(std::string(format.name) + ".png");
        // Nine pixels at 2 bits are 18 bits, so a packed row ends in a partly used third byte.
        writePng(path, 9, 4, format.spec, scene);
        std::string error;
        const std::optional<imageio::RgbImage> image = imageio::readPng(path, error);
        if (!format.taken) {
            EXPECT_FALSE(image) << format.name;
            EXPECT_EQ(error, "reading '" + path.string() + "': not an 8-bit RGB or a palette PNG") << format.name;
            // A refused format has no image to compare.
            continue;
        }
        // The image is dereferenced and indexed below, so a missing one or a wrong size must end
        // the test here.
        ASSERT_TRUE(image) << format.name << ": " << error;
        ASSERT_EQ(image->width(), 9);
        ASSERT_EQ(image->height(), 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 9; ++x) {
                const Pixel want = scene(x, y);
                const imageio::Rgb got = image->at(x, y);
                // A Pixel holds widened channels, so the 8-bit value read goes through wide()
                // before it is compared.
                EXPECT_EQ(wide(got.r), want[0]) << format.name << " at " << x << ", " << y;
                EXPECT_EQ(wide(got.g), want[1]) << format.name << " at " << x << ", " << y;
                EXPECT_EQ(wide(got.b), want[2]) << format.name << " at " << x << ", " << y;
            }
        }
    }
}

// What PngReader reports of a format, and the rows it then gives.
struct RowFormat {
    const char *name;
    PngSpec spec;
    // Handed to start(). It changes the rows only: the header expected for a format is the same
    // with and without alpha.
    bool keepAlpha;
    imageio::PngHeader header;  // of a 10 x 3 picture
    imageio::PngRows rows;
};

class PngReaderFormats : public FolderTest, public ::testing::WithParamInterface<RowFormat> {};

TEST_P(PngReaderFormats, HeaderAndRowsAreTheFormatsOwn) {
    const RowFormat &c = GetParam();
    const fs::path path = file("format.png");
    // Four colours, one of them half transparent.
    writePng(path, 10, 3, c.spec, [](int x, int) -> Pixel {
        // Reds of 0, 80, 160 and 240 repeat every four columns, so the picture fits the 2-bit
        // palette cases, and the fourth colour gives that palette a transparency to keep or drop.
        return {wide(static_cast<uint8_t>(x % 4 * 80)), 0, kFull, x % 4 == 3 ? wide(0x80) : kFull};
    });
    imageio::PngReader reader(imageio::File(std::fopen(path.c_str(), "rb")));
    // The header is read before start() and describes the file; the rows from start() describe
    // what readRow() will deliver, which may differ.
    const imageio::PngHeader &header = reader.header();
    EXPECT_EQ(header.width, c.header.width);
    EXPECT_EQ(header.height, c.header.height);
    EXPECT_EQ(header.color, c.header.color);
    EXPECT_EQ(header.bitDepth, c.header.bitDepth);
    EXPECT_EQ(header.interlaced, c.header.interlaced);
    const imageio::PngRows rows = reader.start(c.keepAlpha);
    EXPECT_EQ(rows.bytes, c.rows.bytes);
    EXPECT_EQ(rows.channels, c.rows.channels);
    EXPECT_EQ(rows.wide, c.rows.wide);
    EXPECT_EQ(rows.passes, c.rows.passes);
    // Sized from what start() reports, since the file's own bit depth does not give the length of
    // a delivered row.
    std::vector<uint8_t> row(rows.bytes);
    // An interlaced picture is read in seven passes, each asking for all 3 rows, so 21 calls come
    // before finish(); the others need 3.
    for (int pass = 0; pass < rows.passes; ++pass) {
        for (int y = 0; y < 3; ++y) reader.readRow(row);
    }
    EXPECT_NO_THROW(reader.finish());
}

using imageio::PngColor;

// Ten 1-bit grey pixels come as 10 bytes, one for each, not packed into 2. Grey with alpha at 16
// bits takes 10 x 2 channels x 2 bytes = 40. Palette pixels come as colours, 30 bytes without
// alpha and 40 with it, although the header still says Palette at 2 bits.
INSTANTIATE_TEST_SUITE_P(
    Formats, PngReaderFormats,
    ::testing::Values(
        RowFormat{"Grey1", {PNG_COLOR_TYPE_GRAY, 1}, true, {10, 3, PngColor::Grey, 1, false}, {10, 1, false, 1}},
        RowFormat{"GreyAlpha16",
                  {PNG_COLOR_TYPE_GRAY_ALPHA, 16},
                  true,
                  {10, 3, PngColor::GreyAlpha, 16, false},
                  {40, 2, true, 1}},
        RowFormat{
            "Rgb8Interlaced", {PNG_COLOR_TYPE_RGB, 8, true}, true, {10, 3, PngColor::Rgb, 8, true}, {30, 3, false, 7}},
        RowFormat{"RgbAlphaKept",
                  {PNG_COLOR_TYPE_RGB_ALPHA, 8},
                  true,
                  {10, 3, PngColor::RgbAlpha, 8, false},
                  {40, 4, false, 1}},
        RowFormat{"RgbAlphaDropped",
                  {PNG_COLOR_TYPE_RGB_ALPHA, 8},
                  false,
                  {10, 3, PngColor::RgbAlpha, 8, false},
                  {30, 3, false, 1}},
        RowFormat{"PaletteTransparency",
                  {PNG_COLOR_TYPE_PALETTE, 2},
                  true,
                  {10, 3, PngColor::Palette, 2, false},
                  {40, 4, false, 1}},
        RowFormat{"PaletteOpaque",
                  {PNG_COLOR_TYPE_PALETTE, 2},
                  false,
                  {10, 3, PngColor::Palette, 2, false},
                  {30, 3, false, 1}}),
    [](const ::testing::TestParamInfo<RowFormat> &info) { return std::string(info.param.name); });

class PngReaderDamage : public FolderTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(PngReaderDamage, IsADecodeErrorOfItsKind) {
    const fs::path path = file("damaged.png");
    // At 60 x 40 the channels reach at most 236, 234 and 63 x 3 = 189, so none overflows a byte.
    writePng(path, 60, 40, {PNG_COLOR_TYPE_RGB, 8}, [](int x, int y) { return opaque(x * 4, y * 6, (x ^ y) * 3); });
    expectDecodeError(path, GetParam(), [](const fs::path &damaged) {
        imageio::PngReader reader(imageio::File(std::fopen(damaged.c_str(), "rb")));
        // The file has no alpha to keep, so a row is 60 x 3 = 180 bytes even with true given.
        std::vector<uint8_t> row(reader.start(true).bytes);
        for (int y = 0; y < 40; ++y) reader.readRow(row);
        // Part of the read under test: the IEND chunk comes after the rows, so a file that lacks
        // it needs the read to go on to the end.
        reader.finish();
    });
}

// A PNG opens with 8 bytes of signature, then the IHDR chunk: length at 8, type at 12, data at 16
// and checksum at 29. So 20 bytes end inside the header's data, b[29] is the first byte of its
// checksum, and b[1] is the 'P' of the signature. The last 12 bytes are the whole IEND chunk:
// length, type and checksum, with no data.
INSTANTIATE_TEST_SUITE_P(
    Files, PngReaderDamage,
    ::testing::Values(
        Damage{"CutInTheHeader", [](auto &b) { b.resize(20); }, imageio::DecodeFailure::Truncated, "Read Error"},
        Damage{"CutInTheImageData", [](auto &b) { b.resize(200); }, imageio::DecodeFailure::Truncated, "Read Error"},
        Damage{"NoEnd", [](auto &b) { b.resize(b.size() - 12); }, imageio::DecodeFailure::Truncated, "Read Error"},
        Damage{"HeaderChecksum", [](auto &b) { b[29] ^= 1; }, imageio::DecodeFailure::Corrupt, "IHDR: CRC error"},
        Damage{"ImageDataOverwritten", [](auto &b) { std::fill_n(b.begin() + 60, 8, 0x55); },
               imageio::DecodeFailure::Corrupt, "IDAT: invalid code -- missing end-of-block"},
        Damage{"NotAPng", [](auto &b) { b[1] = 'Q'; }, imageio::DecodeFailure::Corrupt, "Not a PNG file"}),
    damageName);

}  // namespace
}  // namespace epd::test

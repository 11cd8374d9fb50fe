// Reading JPEGs a row at a time: the header's facts, reduced decoding, and every libjpeg error
// or warning of lost data reaching the caller as a DecodeError of its kind.
#include "damage.h"
#include "fixtures.h"
#include "imageio/jpeg.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace epd::test {
namespace {

namespace fs = std::filesystem;
using imageio::JpegColor;

// Builds small JPEGs with writeJpeg, reads them back through imageio::JpegReader and checks what
// comes out. Intact pictures are asked for their size, colour and Exif first, then go through
// scale(), start(), one readRow() for each row and finish(). Damaged ones are spoiled byte by byte
// and handed to expectDecodeError, which compares the kind and text of the error. The scene's red
// grows with x and its green with y; at 60 x 41 they end at 236 and 240, still within a byte.
Pixel jpegScene(int x, int y) { return opaque(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 6), 0x80); }

// The handle from fopen goes straight into a File and that into the reader, so a test keeps none
// of its own.
imageio::JpegReader readerOf(const fs::path &path) {
    return imageio::JpegReader(imageio::File(std::fopen(path.c_str(), "rb")));
}

struct Stored {
    const char *name;
    JpegSpec spec;
    JpegColor color;
    unsigned denominator;
    imageio::JpegRows rows;  // of a 60 x 41 picture at 1/denominator
};

class JpegReaderPictures : public FolderTest, public ::testing::WithParamInterface<Stored> {};

TEST_P(JpegReaderPictures, GiveTheirSizeColorAndRows) {
    const Stored &c = GetParam();
    const fs::path path = file("stored.jpg");
    writeJpeg(path, 60, 41, c.spec, jpegScene);
    imageio::JpegReader reader = readerOf(path);
    EXPECT_EQ(reader.size().width, 60U);
    EXPECT_EQ(reader.size().height, 41U);
    EXPECT_EQ(reader.color(), c.color);
    EXPECT_TRUE(reader.exif().empty());
    // Scaling comes before start(), whose rows must already have the reduced size.
    const imageio::JpegSize scaled = reader.scale(c.denominator);
    EXPECT_EQ(scaled.width, c.rows.size.width);
    EXPECT_EQ(scaled.height, c.rows.size.height);
    // Four-channel pictures stop here: their colour and scaled size are checked, but start() is
    // not called, so the channel count given for them is not compared.
    if (c.color == JpegColor::Cmyk || c.color == JpegColor::Ycck) return;
    const imageio::JpegRows rows = reader.start();
    EXPECT_EQ(rows.size.width, c.rows.size.width);
    EXPECT_EQ(rows.size.height, c.rows.size.height);
    EXPECT_EQ(rows.channels, c.rows.channels);
    // One row's bytes, reused for each row: 60 x 3 = 180 at full size in colour, 30 x 3 = 90 at a
    // half.
    std::vector<uint8_t> row(rows.size.width * static_cast<std::size_t>(rows.channels));
    for (uint32_t y = 0; y < rows.size.height; ++y) reader.readRow(row);
    EXPECT_NO_THROW(reader.finish());
}

// A half of 41 rows is 20.5 and gives 21; an eighth of 60 x 41 is 7.5 x 5.125 and gives 8 x 6.
INSTANTIATE_TEST_SUITE_P(
    Pictures, JpegReaderPictures,
    ::testing::Values(Stored{"Colour", {}, JpegColor::Color, 1, {{60, 41}, 3}},
                      Stored{"Grey", {.grey = true}, JpegColor::Grey, 1, {{60, 41}, 1}},
                      // Reduced sizes round up.
                      Stored{"ColourAtAHalf", {}, JpegColor::Color, 2, {{30, 21}, 3}},
                      Stored{"ProgressiveAtAnEighth", {.progressive = true}, JpegColor::Color, 8, {{8, 6}, 3}},
                      Stored{"Cmyk", {.fourChannels = FourChannels::Cmyk}, JpegColor::Cmyk, 1, {{60, 41}, 4}},
                      Stored{"Ycck", {.fourChannels = FourChannels::Ycck}, JpegColor::Ycck, 1, {{60, 41}, 4}}),
    [](const ::testing::TestParamInfo<Stored> &info) { return std::string(info.param.name); });

TEST(JpegReaderExif, IsTheFirstExifMarkersTiffBlock) {
    const ScratchFolder folder("jpeg-exif");
    const fs::path path = folder / "turned.jpg";
    // An APP1 marker that is not Exif comes first and must be passed over. The second Exif block
    // has another orientation, so taking the last instead of the first would show.
    const std::vector<uint8_t> other = {'h', 't', 't', 'p', ':', '/', '/', 0};
    const std::vector<uint8_t> exif = exifWithOrientation(6, true);
    writeJpeg(path, 16, 16, {.app1 = {other, exif, exifWithOrientation(3, false)}}, jpegScene);
    const imageio::JpegReader reader = readerOf(path);
    const std::span<const uint8_t> tiff = reader.exif();
    // Exif data in an APP1 marker starts with the six bytes "Exif", 0, 0; the reader's span must
    // begin after them.
    EXPECT_EQ(std::vector<uint8_t>(tiff.begin(), tiff.end()), std::vector<uint8_t>(exif.begin() + 6, exif.end()));
}

// The byte after the first SOF0 marker's, which begins the frame header.
std::size_t frameAt(const std::vector<uint8_t> &bytes) {
    // Starts after the two bytes of the SOI marker. The bound keeps the header fields read from
    // the result inside the file.
    for (std::size_t k = 2; k + 10 < bytes.size(); ++k) {
        if (bytes[k] == 0xFF && bytes[k + 1] == 0xC0) return k + 2;
    }
    // Callers add their offsets without testing for 0, so the files they damage must have a
    // baseline frame; a progressive one is marked 0xC2 instead.
    return 0;
}

class JpegReaderDamage : public FolderTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(JpegReaderDamage, IsADecodeErrorOfItsKind) {
    const fs::path path = file("damaged.jpg");
    writeJpeg(path, 60, 40, {}, jpegScene);
    // Goes all the way from opening to finish(), so a case holds whichever step throws.
    expectDecodeError(path, GetParam(), [](const fs::path &damaged) {
        imageio::JpegReader reader = readerOf(damaged);
        const imageio::JpegRows rows = reader.start();
        std::vector<uint8_t> row(rows.size.width * 3);
        for (uint32_t y = 0; y < rows.size.height; ++y) reader.readRow(row);
        reader.finish();
    });
}

// From frameAt, two bytes of length come first, then the precision at 2 and the height at 3 and 4.
// The cuts need a file longer than 700 bytes, as resize would pad a shorter one with zeros. The
// overwritten scan keeps its last 140 bytes, so the file still has its end.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegReaderDamage,
    ::testing::Values(Damage{"Empty", [](auto &b) { b.clear(); }, imageio::DecodeFailure::Truncated,
                             "Empty input file"},
                      Damage{"CutInTheHeader", [](auto &b) { b.resize(100); }, imageio::DecodeFailure::Truncated,
                             "JPEG datastream contains no image"},
                      Damage{"CutInTheScan", [](auto &b) { b.resize(700); }, imageio::DecodeFailure::Truncated,
                             "Premature end of JPEG file"},
                      Damage{"Precision", [](auto &b) { b[frameAt(b) + 2] = 7; }, imageio::DecodeFailure::Corrupt,
                             "Unsupported JPEG data precision 7"},
                      Damage{"NoHeight", [](auto &b) { b[frameAt(b) + 3] = b[frameAt(b) + 4] = 0; },
                             imageio::DecodeFailure::Corrupt, "Empty JPEG image (DNL not supported)"},
                      Damage{"ScanOverwritten", [](auto &b) { std::fill_n(b.end() - 200, 60, 0xFF); },
                             imageio::DecodeFailure::Corrupt, "Corrupt JPEG data: premature end of data segment"}),
    damageName);

}  // namespace
}  // namespace epd::test

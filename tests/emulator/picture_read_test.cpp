// Reading PNG files whose header cannot be trusted: every one gives an error text, never an
// exception, and none costs more than the rows the file really holds.
#include "picture.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace epd::test {
namespace {

namespace fs = std::filesystem;

// Bitwise CRC-32 as PNG chunks use it: reflected polynomial, all ones at the start, inverted at
// the end. The term 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
// polynomial is applied without a branch. Over the four letters IEND it gives AE 42 60 82, the
// last bytes of the file spelled out below.
uint32_t crc32(const std::vector<uint8_t> &bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores its integers: 1000000 is 0x000F4240 and becomes 00 0F
// 42 40.
void appendBigEndian(std::vector<uint8_t> &out, uint32_t value) {
    for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length field counts the data alone, while the checksum covers type and data but not the
// length. That is why the two are joined in one buffer first.
void appendChunk(std::vector<uint8_t> &out, const std::string &type, const std::vector<uint8_t> &data) {
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    appendBigEndian(out, crc32(typed));
}

// A well-formed 8-bit RGB PNG of the given size whose image data is an empty zlib stream.
std::vector<uint8_t> emptyPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // Bit depth 8 and colour type 2 (RGB), then the standard compression and filter methods and no
    // interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    // A zlib header (78 9C), one final deflate block holding nothing (03 00), and the Adler-32
    // checksum of no data, which is 1. Signature and chunks add up to 8 + 25 + 20 + 12 = 65 bytes,
    // whatever size the header claims.
    appendChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    appendChunk(png, "IEND", {});
    return png;
}

// The stream is a temporary, closed at the end of its statement, so the bytes are on file before
// the path is handed back to a reader.
fs::path writeFile(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The 65-byte file of the fault report: a million by a million pixels, with no pixel data.
using PictureReading = FolderTest;

// Ties the builder to literal bytes, checksums included. The other tests can then rely on emptyPng
// giving a well-formed file, not one refused for a bad chunk.
TEST_F(PictureReading, TheReportedFileIsTheEmptyPngOfAMillionByAMillion) {
    const std::vector<uint8_t> reported = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x0F, 0x42, 0x40, 0x00, 0x0F, 0x42, 0x40, 0x08, 0x02, 0x00, 0x00, 0x00, 0xD3, 0x0F, 0xAF, 0x2A, 0x00,
        0x00, 0x00, 0x08, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x48, 0x06,
        0x89, 0xD2, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(emptyPng(1000000, 1000000), reported);
}

struct Case {
    uint32_t width;
    uint32_t height;
    std::string error;  // a part of the expected error text
};

TEST_F(PictureReading, HeadersThatClaimMoreThanTheFileHoldsGiveAnError) {
    // The limit 268435456 is 16384 x 16384, so that size is just allowed and must fail later, for
    // want of rows. 65536 x 65536 is 2^32, a product that would wrap to 0 in 32 bits and slip
    // under the limit.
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
        const fs::path path = writeFile(file(name + ".png"), emptyPng(c.width, c.height));
        std::string error;
        EXPECT_FALSE(emulator::readPng(path, error)) << name;
        EXPECT_NE(error.find(c.error), std::string::npos) << name << ": " << error;
        // Emptied so that the last check sees the text readPicture sets, not what readPng left
        // behind.
        error.clear();
        EXPECT_FALSE(emulator::readPicture(path, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

// The same file gives the pixel limit as its error through readPng. Here the whole text is
// compared, so the fixed picture size has to be what readPicture reports.
TEST_F(PictureReading, APictureOfAnotherSizeIsRefusedFromItsHeader) {
    const fs::path path = writeFile(file("wide.png"), emptyPng(1000000, 1000000));
    std::string error;
    EXPECT_FALSE(emulator::readPicture(path, error));
    EXPECT_EQ(error, "'" + path.string() + "' is not 250 x 122 pixels");
}

TEST_F(PictureReading, AMissingFileGivesTheReason) {
    std::string error;
    EXPECT_FALSE(emulator::readPng(file("no-such.png"), error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST_F(PictureReading, AWrittenPictureReadsBack) {
    emulator::Picture picture;
    picture.set(3, 4, emulator::Colour::Red);
    // The last column and row, so an image cut short or shifted by one would not read back equal.
    picture.set(249, 121, emulator::Colour::Black);
    const fs::path path = file("round-trip.png");
    // An empty string from writePng means success; otherwise the returned text shows up in the
    // failure.
    ASSERT_EQ(emulator::writePng(path, emulator::render(picture)), "");
    std::string error;
    const std::optional<emulator::Picture> read = emulator::readPicture(path, error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(*read == picture);
}

}  // namespace
}  // namespace epd::test

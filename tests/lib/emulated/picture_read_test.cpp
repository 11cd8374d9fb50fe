// Reading the panel's pictures from PNG files whose header cannot be trusted: every one gives an
// error text, never an exception, and none of another size is read past its header.
#include "picture.h"
#include "png_bytes.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace epd::test {
namespace {

namespace fs = std::filesystem;

using PictureReading = FolderTest;

TEST_F(PictureReading, HeadersThatClaimMoreThanTheFileHoldsGiveAnError) {
    const struct {
        uint32_t width;
        uint32_t height;
    } cases[] = {{1000000, 1000000}, {31232, 64000}, {0xFFFFFFFF, 1}, {65536, 65536},
                 {16384, 16384},     {25312, 7552},  {250, 122}};
    for (const auto &c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        const fs::path path = writeFile(file(name + ".png"), emptyPng(c.width, c.height));
        std::string error;
        EXPECT_FALSE(emulated::readPicture(path, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST_F(PictureReading, APictureOfAnotherSizeIsRefusedFromItsHeader) {
    const fs::path path = writeFile(file("wide.png"), emptyPng(1000000, 1000000));
    std::string error;
    EXPECT_FALSE(emulated::readPicture(path, error));
    EXPECT_EQ(error, "'" + path.string() + "' is not 250 x 122 pixels");
}

TEST_F(PictureReading, AWrittenPictureReadsBack) {
    emulated::Picture picture;
    picture.set(3, 4, epd::Color::Red);
    picture.set(249, 121, epd::Color::Black);
    const fs::path path = file("round-trip.png");
    ASSERT_EQ(emulated::writePng(path, emulated::render(picture)), "");
    std::string error;
    const std::optional<emulated::Picture> read = emulated::readPicture(path, error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(*read == picture);
}

}  // namespace
}  // namespace epd::test

// The stored pictures as data: the clock's windows land on white, every picture uses both inks,
// and the clock figures are ten different images.
#include "pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

// Pixel p of row r of a plane; row r is landscape column r on the panel, pixel p is row p.
bool inkAt(const uint8_t *plane, int row, int pixel) {
    return ((plane[16 * row + pixel / 8] >> (7 - pixel % 8)) & 1) == 0;
}

int inkCount(const uint8_t *plane) {
    int count = 0;
    for (int row = 0; row < 250; ++row)
        for (int pixel = 0; pixel < 122; ++pixel) count += inkAt(plane, row, pixel) ? 1 : 0;
    return count;
}

struct Picture {
    const char *name;
    const uint8_t *black;
    const uint8_t *red;
};
const std::vector<Picture> kPictures = {
    {"fast", gImage_0, gImage_1}, {"full", gImage_2, gImage_3}, {"clock base", gImage_basemap0, gImage_basemap1}};

TEST(StoredPictures, UseBlackAndRedButNeverBothOnOnePixel) {
    for (const Picture &picture : kPictures) {
        EXPECT_GT(inkCount(picture.black), 500) << picture.name;
        EXPECT_GT(inkCount(picture.red), 200) << picture.name;
        for (int row = 0; row < 250; ++row)
            for (int pixel = 0; pixel < 122; ++pixel)
                ASSERT_FALSE(inkAt(picture.black, row, pixel) && inkAt(picture.red, row, pixel))
                    << picture.name << " row " << row << " pixel " << pixel;
    }
}

TEST(StoredPictures, BitsPastTheLastPixelAreWhite) {
    for (const Picture &picture : kPictures)
        for (int row = 0; row < 250; ++row) {
            EXPECT_EQ(picture.black[16 * row + 15] & 0x3F, 0x3F) << picture.name << " row " << row;
            EXPECT_EQ(picture.red[16 * row + 15] & 0x3F, 0x3F) << picture.name << " row " << row;
        }
}

// Each window covers its first line and the 32 after it (one more than its content), pixels 34 to
// 97: units of seconds from 187, tens from 155, colon from 113, minutes from 73 and 41.
TEST(StoredPictures, ClockBaseIsWhiteUnderEveryWindow) {
    for (const int first : {187, 155, 113, 73, 41})
        for (int row = first; row <= first + 32; ++row)
            for (int pixel = 34; pixel <= 97; ++pixel) {
                ASSERT_FALSE(inkAt(gImage_basemap0, row, pixel)) << "black at row " << row << " pixel " << pixel;
                ASSERT_FALSE(inkAt(gImage_basemap1, row, pixel)) << "red at row " << row << " pixel " << pixel;
            }
}

TEST(StoredPictures, ClockFiguresAreTenDistinctImagesAndAColon) {
    std::set<std::vector<uint8_t>> images;
    for (int d = 0; d < 10; ++d) images.insert(std::vector<uint8_t>(Num + 256 * d, Num + 256 * (d + 1)));
    images.insert(std::vector<uint8_t>(gImage_numdot, gImage_numdot + 256));
    EXPECT_EQ(images.size(), 11u);
    EXPECT_EQ(images.count(std::vector<uint8_t>(256, 0xFF)), 0u) << "a blank figure";
}

}  // namespace

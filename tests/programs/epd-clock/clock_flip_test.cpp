// epd-clock --flip: the face on a panel mounted the other way up is the landscape face turned
// half a turn, plane bit for plane bit, the turn worked out here.
#include "epd_clock/clock_face.h"
#include "epd_clock/options.h"
#include "face_reading.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace epd::clock {
namespace {

using Raw = std::vector<uint8_t>;

// Plane row r, column c to row 249 - r, column 121 - c (column c is bit 7 - c % 8 of byte c / 8).
Raw turned(const Raw &raw) {
    Raw out(8000, 0xFF);
    for (std::size_t plane = 0; plane < 2; ++plane) {
        for (std::size_t row = 0; row < 250; ++row) {
            for (std::size_t column = 0; column < 122; ++column) {
                if ((raw[plane * 4000 + row * 16 + column / 8] & (0x80 >> column % 8)) != 0) continue;
                const std::size_t toColumn = 121 - column;
                uint8_t &to = out[plane * 4000 + (249 - row) * 16 + toColumn / 8];
                to = static_cast<uint8_t>(to & ~(0x80 >> toColumn % 8));
            }
        }
    }
    return out;
}

TEST(ClockFlip, IsAnOptionOfTheFace) {
    EXPECT_EQ(parseOptions(std::vector<std::string_view>{"--flip"}).face, (FaceStyle{.flipped = true}));
    EXPECT_EQ(parseOptions(std::vector<std::string_view>{"--red-date", "--flip"}).face,
              (FaceStyle{.redDate = true, .flipped = true}));
}

TEST(ClockFlip, RendersTheLandscapeFaceTurnedHalfATurn) {
    test::useZone();
    for (const FaceStyle style : {FaceStyle{}, FaceStyle{.twelveHour = true, .seconds = true, .redColons = true}}) {
        FaceStyle flippedStyle = style;
        flippedStyle.flipped = true;
        const LocalTime time = localTime(test::utc(2026, 12, 21, 17, 42, 9));
        const Canvas face = test::dejaVuFace(style).render(time);
        const Canvas flipped = test::dejaVuFace(flippedStyle).render(time);
        EXPECT_EQ(face.orientation(), Orientation::Landscape);
        EXPECT_EQ(flipped.orientation(), Orientation::LandscapeFlipped);
        EXPECT_EQ(flipped.raw(), turned(face.raw()));
    }
}

}  // namespace
}  // namespace epd::clock

// Whole-picture transfers: which bytes follow commands 0x24 and 0x26, and which trigger closes each.
#include "2in13_epd.h"
#include "link_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using epd::test::Command;
using epd::test::LinkCapture;
using Bytes = std::vector<uint8_t>;
using Plane = std::array<uint8_t, 4000>;

Plane filled(uint8_t value) {
    Plane plane;
    plane.fill(value);
    return plane;
}

Bytes repeated(uint8_t value, std::size_t count) { return Bytes(count, value); }

// Row r of a plane, bytes 0..15.
void setRow(Plane &plane, std::size_t r, const Bytes &row) {
    std::copy(row.begin(), row.end(), plane.begin() + r * 16);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<Command> kFullTrigger = {{0x22, {0xF7}}, {0x20, {}}};

TEST(WhiteScreen, ClearsBothMemoriesThenRefreshesInFull) {
    LinkCapture capture;
    EPD_WhiteScreen_White();
    const std::vector<Command> expected = {
        {0x24, repeated(0xFF, 4000)}, {0x26, repeated(0x00, 4000)}, {0x22, {0xF7}}, {0x20, {}}};
    EXPECT_EQ(capture.commands(), expected);
    EXPECT_EQ(capture.lines().back(), "digitalRead 5 -> 0");
}

// Rows worked out by hand: a row moves six pixels towards its end, six white pixels enter at its start
// and the last six bits of byte 15 (outside the picture) fall off.
struct RealignCase {
    Bytes source, black, red;
};

const RealignCase kRealignCases[] = {
    // The example row: 0x81, fourteen 0xFF, 0xC0.
    {concat({{0x81}, repeated(0xFF, 14), {0xC0}}), concat({{0xFE, 0x07}, repeated(0xFF, 14)}),
     concat({{0x01, 0xF8}, repeated(0x00, 14)})},
    // All ink: only the six filler bits stay white.
    {repeated(0x00, 16), concat({{0xFC}, repeated(0x00, 15)}), concat({{0x03}, repeated(0xFF, 15)})},
    // Ink in byte 0 reaches into byte 1.
    {concat({{0x00}, repeated(0xFF, 15)}), concat({{0xFC, 0x03}, repeated(0xFF, 14)}),
     concat({{0x03, 0xFC}, repeated(0x00, 14)})},
    // Of byte 15 only its top two pixels survive, in byte 15's low bits.
    {concat({repeated(0xFF, 15), {0x3F}}), concat({repeated(0xFF, 15), {0xFC}}), concat({repeated(0x00, 15), {0x03}})},
    {concat({repeated(0xFF, 15), {0xC0}}), repeated(0xFF, 16), repeated(0x00, 16)},
};

// A picture whose rows 0..4 are the cases above, every other row white.
Plane realignPicture() {
    Plane plane = filled(0xFF);
    for (std::size_t r = 0; r < std::size(kRealignCases); ++r) setRow(plane, r, kRealignCases[r].source);
    return plane;
}

Bytes realignedPlane(bool red) {
    Bytes all;
    for (std::size_t r = 0; r < 250; ++r) {
        const Bytes row = r < std::size(kRealignCases) ? (red ? kRealignCases[r].red : kRealignCases[r].black)
                                                       : repeated(red ? 0x00 : 0xFF, 16);
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

TEST(StoredPicture, RowsAreRealignedAndTheRedPlaneInverted) {
    const Plane picture = realignPicture();
    struct Case {
        void (*send)(const uint8_t *, const uint8_t *);
        uint8_t code;
    };
    for (const Case c : {Case{EPD_WhiteScreen_ALL, 0xF7}, Case{EPD_WhiteScreen_ALL_Fast, 0xC7}}) {
        LinkCapture capture;
        c.send(picture.data(), picture.data());
        const std::vector<Command> expected = {
            {0x24, realignedPlane(false)}, {0x26, realignedPlane(true)}, {0x22, {c.code}}, {0x20, {}}};
        EXPECT_EQ(capture.commands(), expected) << "trigger " << int(c.code);
    }
}

TEST(StoredPicture, AllWhitePictureIsSentWhiteAndWithoutRed) {
    const Plane white = filled(0xFF);
    LinkCapture capture;
    EPD_WhiteScreen_ALL(white.data(), white.data());
    const std::vector<Command> expected = {
        {0x24, repeated(0xFF, 4000)}, {0x26, repeated(0x00, 4000)}, kFullTrigger[0], kFullTrigger[1]};
    EXPECT_EQ(capture.commands(), expected);
}

TEST(CanvasPlanes, BlackIsSentAsItIsAndRedInvertedByteForByte) {
    Plane black;
    Plane red;
    Bytes invertedRed;
    for (std::size_t i = 0; i < 4000; ++i) {
        black[i] = static_cast<uint8_t>(i * 7);
        red[i] = static_cast<uint8_t>(i >> 4);
        invertedRed.push_back(static_cast<uint8_t>(~(i >> 4)));
    }
    LinkCapture capture;
    EPD_Display(black.data(), red.data());
    const std::vector<Command> expected = {
        {0x24, Bytes(black.begin(), black.end())}, {0x26, invertedRed}, kFullTrigger[0], kFullTrigger[1]};
    EXPECT_EQ(capture.commands(), expected);
}

TEST(CanvasPlanes, AllWhiteRedPlaneIsSentAsZeros) {
    const Plane white = filled(0xFF);
    LinkCapture capture;
    EPD_Display(white.data(), white.data());
    EXPECT_EQ(capture.commands().at(1), (Command{0x26, repeated(0x00, 4000)}));
}

TEST(BaseImage, ThreeTransfersWithTheBaseTriggerBetweenAndNoneAfter) {
    const Plane image = realignPicture();
    const Plane red = filled(0x00);  // all red: realigned, then inverted, every bit but the filler is 1
    Bytes redSent;
    for (std::size_t r = 0; r < 250; ++r) {
        const Bytes row = concat({{0x03}, repeated(0xFF, 15)});
        redSent.insert(redSent.end(), row.begin(), row.end());
    }
    LinkCapture capture;
    EPD_SetRAMValue_BaseMap(image.data(), red.data());
    const std::vector<Command> expected = {
        {0x24, realignedPlane(false)}, {0x26, redSent}, {0x22, {0xF4}}, {0x20, {}}, {0x26, realignedPlane(false)}};
    EXPECT_EQ(capture.commands(), expected);

    // Two busy waits follow the trigger's activation, and nothing at all follows the last byte.
    const std::vector<std::string> events = capture.events();
    const auto activation = std::find(events.begin(), events.end(), "C 20");
    ASSERT_NE(activation, events.end());
    EXPECT_EQ(*(activation + 1), "digitalRead 5 -> 0");
    EXPECT_EQ(*(activation + 2), "digitalRead 5 -> 0");
    EXPECT_EQ(*(activation + 3), "C 26");
    EXPECT_EQ(events.back(), "D ff");
}

}  // namespace

// A second model, 128 sources by 296 gate lines on the same controller: a Canvas of its size draws
// on planes of its layout, an epd::Panel of it sends its own set-up and windows whose line numbers
// take their high bytes, and the emulated panel of it shows what was drawn. Bytes and pictures are
// worked out by hand from the model's geometry.
#include "epd2in13/panel.hpp"

#include "emulated_panel.h"
#include "expect_picture.h"
#include "host_link.h"
#include "link_capture.h"
#include "panel_test_128x296.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <vector>

namespace epd::test {
namespace {

using namespace std::chrono_literals;
using epd::Color;
using models::kTest128x296;

constexpr std::size_t kPlane = 16 * 296;

// Byte b of plane row r.
constexpr std::size_t at(std::size_t row, std::size_t byte) { return row * 16 + byte; }

TEST(SecondModel, ACanvasOfItsSizeDrawsOnPlanesOfItsLayout) {
    Canvas landscape(kTest128x296);
    EXPECT_EQ(&landscape.model(), &kTest128x296);
    EXPECT_EQ(landscape.bounds(), (Rect{0, 0, 296, 128}));
    EXPECT_EQ(Canvas(kTest128x296, Orientation::Portrait).bounds(), (Rect{0, 0, 128, 296}));
    ASSERT_EQ(landscape.black().size(), kPlane);
    ASSERT_EQ(landscape.raw().size(), 2 * kPlane);
    // Landscape (x, y) is plane row 295 - x, column 127 - y: every source of a row is the panel's.
    landscape.pixel(0, 0, Color::Black);
    landscape.pixel(295, 127, Color::Red);
    landscape.pixel(300, 5, Color::Black);  // past the view
    std::vector<uint8_t> black(kPlane, 0xFF);
    std::vector<uint8_t> red(kPlane, 0xFF);
    black[at(295, 15)] = 0xFE;
    red[at(0, 0)] = 0x7F;
    EXPECT_EQ(std::vector(landscape.black().begin(), landscape.black().end()), black);
    EXPECT_EQ(std::vector(landscape.red().begin(), landscape.red().end()), red);
    EXPECT_EQ(landscape.at(295, 127), Color::Red);
    // A raw canvas is this model's size, no other.
    EXPECT_EQ(Canvas::fromRaw(kTest128x296, landscape.raw()), landscape);
    EXPECT_THROW(Canvas::fromRaw(kTest128x296, Canvas().raw()), std::invalid_argument);
    EXPECT_FALSE(Canvas() == Canvas(kTest128x296));
}

// The window of plane rows first..last (memory lines 295 - row) across all 16 bytes.
std::vector<Command> window(int first, int last) {
    const int top = 295 - first;
    const int bottom = 295 - last;
    const auto low = [](int line) { return static_cast<uint8_t>(line & 0xFF); };
    const auto high = [](int line) { return static_cast<uint8_t>(line >> 8); };
    return {{0x44, {0x00, 0x0F}},
            {0x45, {low(top), high(top), low(bottom), high(bottom)}},
            {0x4E, {0x00}},
            {0x4F, {low(top), high(top)}}};
}

std::vector<Command> &operator+=(std::vector<Command> &commands, const std::vector<Command> &more) {
    commands.insert(commands.end(), more.begin(), more.end());
    return commands;
}

TEST(SecondModel, APanelOfItSendsItsSetUpAndTheEmulatedPanelShowsTheCanvas) {
    emulated::EmulatedPanel panel({.model = &kTest128x296});
    std::ostringstream trace;
    host::HostLink link("second", {.trace = &trace, .panel = &panel});
    Canvas canvas(kTest128x296);
    canvas.fillRect({260, 120, 36, 8}, Color::Black);  // lines 260..295, sources 0..7
    canvas.pixel(3, 0, Color::Red);                    // line 3, source 127
    Canvas partial = canvas;
    partial.fillRect({256, 0, 2, 128}, Color::Black);  // lines 256, 257, every source
    {
        Panel shown({.link = &link, .busyPoll = 1ms, .model = &kTest128x296});
        EXPECT_EQ(&shown.model(), &kTest128x296);
        shown.show(canvas);
        shown.showPartial(partial, {256, 0, 2, 128});
        try {
            shown.show(Canvas());
            FAIL() << "a canvas of the default model went to the second model's panel";
        } catch (const PanelError &error) {
            EXPECT_STREQ(error.what(), "a canvas of the 2in13-bwr model cannot go to a test-128x296 panel");
        }
    }

    // Plane row r is line 295 - r, column c source c: the black rectangle is rows 0..35, byte 0;
    // red is row 292, the last bit of byte 15, sent as a 1 bit.
    std::vector<uint8_t> black(kPlane, 0xFF);
    for (std::size_t row = 0; row < 36; ++row) black[at(row, 0)] = 0x00;
    std::vector<uint8_t> red(kPlane, 0x00);
    red[at(292, 15)] = 0x01;
    std::vector<Command> expected{
        {0x12, {}}, {0x21, {0x00, 0x00}}, {0x01, {0x27, 0x01, 0x00}}, {0x11, {0x01}}, {0x18, {0x80}}};
    expected += window(0, 295);
    expected += {{0x24, black}};
    expected += window(0, 295);
    expected += {{0x26, red}, {0x22, {0xF7}}, {0x20, {}}};
    expected += window(0, 295);
    // What the panel shows in black and white only: red, as white, adds nothing to the black.
    expected += {{0x26, black}};
    // The partial refresh: rows 38, 39 (lines 257, 256), all 16 bytes, black everywhere.
    expected += {{0x3C, {0x80}}};
    expected += window(38, 39);
    expected += {{0x24, std::vector<uint8_t>(32, 0x00)}, {0x22, {0xFF}}, {0x20, {}}};
    expected += window(38, 39);
    expected += {{0x26, std::vector<uint8_t>(32, 0x00)}, {0x10, {0x01}}};
    EXPECT_EQ(groupCommands(tracePanelBytes(trace.str())), expected);

    emulated::Picture picture(kTest128x296);
    ASSERT_EQ(picture.width(), 296);
    ASSERT_EQ(picture.height(), 128);
    for (int x = 260; x < 296; ++x) {
        for (int y = 120; y < 128; ++y) picture.set(x, y, Color::Black);
    }
    picture.set(3, 0, Color::Red);
    ASSERT_EQ(panel.refreshes().size(), 2u);
    EXPECT_PICTURE_EQ(panel.refreshes()[0].picture(), picture);
    for (int x = 256; x < 258; ++x) {
        for (int y = 0; y < 128; ++y) picture.set(x, y, Color::Black);
    }
    EXPECT_PICTURE_EQ(panel.shown(), picture);
    EXPECT_EQ(panel.faultCount(), 0u);
    EXPECT_TRUE(panel.asleep());
}

}  // namespace
}  // namespace epd::test

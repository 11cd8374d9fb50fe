// Thin lines: which pixels are found on them, and that the conversion draws them whole while the
// area around them keeps its mean light.
#include "colour_counts.h"
#include "fixtures.h"
#include "imageconv/imageconv.h"
#include "panel_light.h"
#include "picture.h"
#include "pipeline.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using epd::Canvas;
using epd::Color;
using epd::image::Dither;
using epd::image::Options;
using epd::image::detail::Ridge;
using epd::test::linear;
using epd::test::opaque;
using epd::test::reflectance;

// The panel's ink and paper reflect 0.0157 and 0.8144.
constexpr float kInk = 0.0157F;
constexpr float kPaper = 0.8144F;

// A small picture drawn in letters, a reflectance each: '.' the ground, '#' a dark pixel, 'o' a
// light one (or a less dark one); and what is to be found: 'D' on a dark line, 'L' on a light one, '.' on none.
struct LinesCase {
    const char *name;
    float ground, dark, light;
    std::vector<std::string> picture;
    std::vector<std::string> lines;
};

class ThinLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ThinLines, AreFoundWhereTheyRunOnAndCanBeMadeUpFor) {
    const LinesCase &c = GetParam();
    const int height = static_cast<int>(c.picture.size());
    const int width = static_cast<int>(c.picture[0].size());
    std::vector<float> light;
    for (const std::string &row : c.picture) {
        for (const char p : row) light.push_back(p == '#' ? c.dark : p == 'o' ? c.light : c.ground);
    }
    const std::vector<Ridge> found = epd::image::detail::thinLines(light, width, height, kInk, kPaper);
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const Ridge r = found[static_cast<std::size_t>(y * width + x)];
            row += r == Ridge::Dark ? 'D' : r == Ridge::Light ? 'L' : '.';
        }
        EXPECT_EQ(row, c.lines[static_cast<std::size_t>(y)]) << "row " << y;
    }
}

// Reflectances: 0.30 is L* 61.7, 0.05 is L* 26.7, 0.02 is L* 15.5, 0.6 is L* 81.8.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ThinLines,
    ::testing::Values(
        // Drawn in ink, the line takes away 0.0043 of light a pixel; beside it there is 2.06 to give.
        LinesCase{
            "DarkRowOnGrey", 0.30F, 0.02F, 0.6F, {".......", "#######", "......."}, {".......", "DDDDDDD", "......."}},
        LinesCase{"LightColumnOnGrey",
                  0.30F,
                  0.02F,
                  0.6F,
                  {"..o..", "..o..", "..o..", "..o.."},
                  {"..L..", "..L..", "..L..", "..L.."}},
        // A pixel on the picture's edge has nothing beyond it to be darker than.
        LinesCase{"Slanting",
                  0.30F,
                  0.02F,
                  0.6F,
                  {"#.....", ".#....", "..#...", "...#..", "....#."},
                  {"......", ".D....", "..D...", "...D..", "....D."}},
        // Two pixels are a speck, not a line.
        LinesCase{"TooShort", 0.30F, 0.02F, 0.6F, {"......", ".##...", "......"}, {"......", "......", "......"}},
        // 0.30 against 0.6 is L* 20 apart; 0.30 against 0.35 only 4.1.
        LinesCase{"TooFaint", 0.30F, 0.02F, 0.35F, {".....", "ooooo", "....."}, {".....", ".....", "....."}},
        // A line over two pixels is drawn in the darker one.
        LinesCase{"OverTwoPixels",
                  0.30F,
                  0.02F,
                  0.1F,
                  {".....", "ooooo", "#####", "....."},
                  {".....", ".....", "DDDDD", "....."}},
        // A line three pixels wide is drawn by the dithering as any area.
        LinesCase{"TooWide",
                  0.30F,
                  0.02F,
                  0.6F,
                  {".....", "#####", "#####", "#####", "....."},
                  {".....", ".....", ".....", ".....", "....."}},
        // Paper adds 0.76 of light a pixel; the dark ground beside it (0.05) has only 0.14 to take
        // back, so the line is left to the dithering.
        LinesCase{
            "LightLineOnDarkGround", 0.05F, 0.02F, 0.6F, {".....", "ooooo", "....."}, {".....", ".....", "....."}}),
    [](const ::testing::TestParamInfo<LinesCase> &info) { return std::string(info.param.name); });

struct LineCase {
    const char *name;
    uint8_t ground, line;  // sRGB greys
    Color drawn;
    Dither dither;
};

class OneLine : public epd::test::FolderTest, public ::testing::WithParamInterface<LineCase> {};

// A picture three times the view's size with a line one pixel wide across it in view row 60
// (picture row 181 of 180 to 182) and one down it in view column 120 (picture column 361): in the
// view, lines a third as strong. They are drawn whole (but near where they cross), and the rows
// within two of the line keep their mean light: what the line takes, its sides give back.
TEST_P(OneLine, IsDrawnWholeAndTheToneAroundItKept) {
    const LineCase &c = GetParam();
    epd::test::writePng(file("line.png"), 750, 366, {PNG_COLOR_TYPE_GRAY, 8}, [&](int x, int y) {
        const uint8_t v = y == 181 || x == 361 ? c.line : c.ground;
        return opaque(v, 0, 0);
    });
    Options options;
    options.dither = c.dither;
    const Canvas canvas = epd::image::convert(file("line.png"), options);
    for (int x = 0; x < canvas.width(); ++x) {
        if (std::abs(x - 120) > 2) {
            EXPECT_EQ(canvas.at(x, 60), c.drawn) << "row 60, column " << x;
        }
    }
    for (int y = 0; y < canvas.height(); ++y) {
        if (std::abs(y - 60) > 2) {
            EXPECT_EQ(canvas.at(120, y), c.drawn) << "column 120, row " << y;
        }
    }
    // The band of rows 58 to 62 away from the column: its mean reflectance is that of a third of
    // the line's light and four fifths of the ground's (as the panel maps them), within 0.03.
    const double ground = epd::image::detail::mappedReflectance(static_cast<float>(linear(c.ground / 255.0)), {});
    const double line = epd::image::detail::mappedReflectance(
        static_cast<float>((2 * linear(c.ground / 255.0) + linear(c.line / 255.0)) / 3), {});
    double sum = 0;
    int count = 0;
    for (int y = 58; y <= 62; ++y) {
        for (int x = 10; x < 100; ++x) {
            sum += reflectance(canvas.at(x, y) == Color::White ? epd::emulated::kPaper : epd::emulated::kInk);
            ++count;
        }
    }
    EXPECT_NEAR(sum / count, (4 * ground + line) / 5, 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OneLine,
    ::testing::Values(LineCase{"BlackOnGreySearch", 160, 0, Color::Black, Dither::Search},
                      LineCase{"BlackOnGreyFloydSteinberg", 160, 0, Color::Black, Dither::FloydSteinberg},
                      LineCase{"WhiteOnDarkGreySearch", 100, 255, Color::White, Dither::Search},
                      LineCase{"WhiteOnDarkGreyAtkinson", 100, 255, Color::White, Dither::Atkinson}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

}  // namespace

// Characters, wrapped strings, numbers and times on the show's canvas (250 x 122 view). Glyph ink
// is read from the font tables; where it lands follows from the pen and wrap rules.
#include "epd_gui.h"
#include "plane_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace epd::test;

struct Placed {
    uint8_t c;
    int x, y;
};

Pixels inkOfGlyphs(const GuiFont &font, const std::vector<Placed> &glyphs) {
    Pixels ink;
    for (const Placed &g : glyphs) {
        ink.merge(glyphInk(font, g.c, g.x, g.y));
    }
    return ink;
}

void expectBlackText(const GuiFont &font, const std::vector<Placed> &glyphs) {
    EXPECT_EQ(inkOf(BWimage), inkOfGlyphs(font, glyphs));
    EXPECT_EQ(inkOf(RWimage), Pixels{});
}

TEST(Text, StringOfSevenGlyphsOnOneLine) {
    showCanvas();
    Gui_Draw_Str(20, 50, "abcdefg", Font12, GUI_TRANSPARENT, GUI_BLACK);
    EXPECT_EQ(inkOf(BWimage), textInk(Font12, "abcdefg", 20, 50));
    EXPECT_EQ(inkOf(RWimage), Pixels{});
}

TEST(Text, OpaqueBackgroundPaintsTheWholeCell) {
    showCanvas();
    Gui_Draw_Char(30, 40, 'A', Font12, GUI_BLACK, GUI_RED);
    const Pixels glyph = glyphInk(Font12, 'A', 30, 40);
    Pixels background = box(30, 40, 36, 51);
    std::erase_if(background, [&](const auto &p) { return glyph.contains(p); });
    EXPECT_EQ(inkOf(RWimage), glyph);
    EXPECT_EQ(inkOf(BWimage), background);
}

// The line wrap returns to the string's start column, the bottom wrap to its start row.
TEST(Text, WrapsReturnToTheStringsOwnStart) {
    struct Case {
        std::string name;
        int x, y;
        std::string text;
        const GuiFont *font;
        std::vector<Placed> glyphs;
    };
    const Case cases[] = {
        // The fifth glyph goes to (257, 0), outside the view; the sixth back to (240, 24).
        {"right edge",
         240,
         0,
         "ABCDEF",
         &Font24,
         {{'A', 240, 24}, {'B', 240, 48}, {'C', 240, 72}, {'D', 240, 96}, {'F', 240, 24}}},
        {"right and bottom edge", 240, 95, "ABC", &Font24, {}},
        // The twelfth glyph would wrap to (60, 104), which crosses the bottom.
        {"thirteen glyphs",
         60,
         80,
         "ABCDEFGHIJKLM",
         &Font24,
         {{'A', 60, 80},
          {'B', 77, 80},
          {'C', 94, 80},
          {'D', 111, 80},
          {'E', 128, 80},
          {'F', 145, 80},
          {'G', 162, 80},
          {'H', 179, 80},
          {'I', 196, 80},
          {'J', 213, 80},
          {'K', 230, 80},
          {'L', 77, 80},
          {'M', 94, 80}}},
        {"first line crossing the bottom",
         10,
         115,
         "ABCD",
         &Font12,
         {{'A', 17, 115}, {'B', 31, 115}, {'C', 45, 115}, {'D', 59, 115}}},
        // A glyph ending exactly on the view edge stays on the line: 233 + 17 = 250.
        {"ending on the edge", 216, 98, "AB", &Font24, {{'A', 216, 98}, {'B', 233, 98}}},
    };
    for (const Case &c : cases) {
        showCanvas();
        Gui_Draw_Str(c.x, c.y, c.text.c_str(), *c.font, GUI_TRANSPARENT, GUI_BLACK);
        EXPECT_EQ(inkOf(BWimage), inkOfGlyphs(*c.font, c.glyphs)) << c.name;
    }
}

TEST(Text, TextStartingOutsideTheViewIsDropped) {
    showCanvas();
    Gui_Draw_Char(251, 0, 'A', Font12, GUI_BLACK, GUI_BLACK);
    Gui_Draw_Char(0, 123, 'A', Font12, GUI_BLACK, GUI_BLACK);
    Gui_Draw_Num(251, 0, 7, Font12, GUI_BLACK, GUI_BLACK);
    expectBlackText(Font12, {});
}

// Codes without a glyph draw nothing and still take their cell in a string.
TEST(Text, CodesOutsideTheTableAreSkipped) {
    showCanvas();
    for (const int c : {0, 31, 127, 128, 255}) {
        Gui_Draw_Char(10, 10, static_cast<uint8_t>(c), Font24, GUI_BLACK, GUI_BLACK);
    }
    expectBlackText(Font24, {});
    Gui_Draw_Str(10, 10,
                 "A\x01\x7f\xff"
                 "B",
                 Font16, GUI_TRANSPARENT, GUI_BLACK);
    expectBlackText(Font16, {{'A', 10, 10}, {'B', 54, 10}});
}

TEST(Text, Numbers) {
    const std::pair<int32_t, std::string> cases[] = {
        {305, "305"},
        {0, "0"},
        {7, "7"},
        {-42, "-42"},
        {std::numeric_limits<int32_t>::max(), "2147483647"},
        {std::numeric_limits<int32_t>::min(), "-2147483648"},
    };
    for (const auto &[number, text] : cases) {
        showCanvas();
        Gui_Draw_Num(3, 60, number, Font8, GUI_TRANSPARENT, GUI_BLACK);
        EXPECT_EQ(inkOf(BWimage), textInk(Font8, text, 3, 60)) << number;
    }
}

TEST(Text, TimeColumns) {
    const GuiTime time{{0, 0, 0, 0}, 9, 5, 30};
    struct Case {
        const GuiFont *font;
        std::vector<int> x;  // of the eight glyphs, drawn at x = 10
    };
    const Case cases[] = {
        {&Font24, {10, 27, 39, 52, 69, 82, 95, 112}},
        {&Font12, {10, 17, 21, 27, 34, 40, 45, 52}},
        {&Font16, {10, 21, 28, 37, 48, 57, 65, 76}},
    };
    for (const Case &c : cases) {
        showCanvas();
        Gui_draw_time(10, 30, time, *c.font, GUI_TRANSPARENT, GUI_BLACK);
        const std::string glyphs = "09:05:30";
        std::vector<Placed> placed;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            placed.push_back({static_cast<uint8_t>(glyphs[i]), c.x[i], 30});
        }
        EXPECT_EQ(inkOf(BWimage), inkOfGlyphs(*c.font, placed)) << c.font->width;
    }
}

// Each glyph's opaque background overwrites the columns it shares with the glyph before it.
TEST(Text, TimeGlyphsOverlapInDrawingOrder) {
    showCanvas();
    const GuiTime time{{0, 0, 0, 0}, 12, 34, 56};
    Gui_draw_time(10, 30, time, Font24, GUI_WHITE, GUI_BLACK);
    const std::string glyphs = "12:34:56";
    const int x[] = {10, 27, 39, 52, 69, 82, 95, 112};
    Pixels expected;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        std::erase_if(expected, [&](const auto &p) {
            return p.first >= x[i] && p.first < x[i] + 17 && p.second >= 30 && p.second < 54;
        });
        expected.merge(glyphInk(Font24, static_cast<uint8_t>(glyphs[i]), x[i], 30));
    }
    EXPECT_EQ(inkOf(BWimage), expected);
}

// Only the last two decimal digits of a field of 100 or more are shown.
TEST(Text, TimeFieldsOf100OrMoreShowTheirLastTwoDigits) {
    showCanvas();
    Gui_draw_time(10, 30, GuiTime{{0, 0, 0, 0}, 123, 200, 255}, Font12, GUI_TRANSPARENT, GUI_BLACK);
    const Pixels large = inkOf(BWimage);
    showCanvas();
    Gui_draw_time(10, 30, GuiTime{{0, 0, 0, 0}, 23, 0, 55}, Font12, GUI_TRANSPARENT, GUI_BLACK);
    EXPECT_EQ(large, inkOf(BWimage));
}

}  // namespace

// Fonts whose glyphs are far larger than their size: drawn as a box of known size, said once, and
// kept in a bounded cache; fonts whose hinting programs would take seconds: never run.
#include "epd2in13/canvas.hpp"
#include "epd2in13/text.hpp"

#include "font_face.h"
#include "scratch_folder.h"
#include "test_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using epd::Canvas;
using epd::Color;
using epd::Font;
using epd::Orientation;
using epd::Rect;

// The test font (tests/lib/text/make_test_fonts.py) has 16 units to the em and an ascender of 14, so
// its ascent is 7/8 of the pixel size, rounded half up. Its glyphs: 'H' and the missing-glyph
// glyph 2000 em across, over any size bound; 'a' a square 6 em on a side, 'c' one of 3 em, 'b'
// one of 1/2 em, each standing on the baseline at the pen.
int ascentAt(int pixelSize) { return (7 * pixelSize + 4) / 8; }

class HostileFontFile {
public:
    HostileFontFile() : folder_("hostile-font"), file_(folder_ / "hostile.ttf") {
        std::ofstream(file_, std::ios::binary)
            .write(reinterpret_cast<const char *>(epd::test::kHostileFont), sizeof epd::test::kHostileFont);
    }
    const std::filesystem::path &file() const { return file_; }

    // The font with a warning that counts its calls and keeps the last message.
    Font open(int pixelSize) {
        return Font::open(file_, pixelSize, [this](const std::string &message) {
            ++warnings;
            lastWarning = message;
        });
    }

    int warnings = 0;
    std::string lastWarning;

private:
    epd::test::ScratchFolder folder_;
    std::filesystem::path file_;
};

// Sets the view pixels of a rectangle, filled or as a one-pixel outline; those outside the view
// are left out.
void paint(Canvas &canvas, const Rect &box, bool filled) {
    for (int y = box.y; y < box.y + box.height; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) {
            const bool edge = x == box.x || y == box.y || x == box.x + box.width - 1 || y == box.y + box.height - 1;
            if ((filled || edge) && x >= 0 && y >= 0 && x < canvas.width() && y < canvas.height())
                canvas.pixel(x, y, Color::Black);
        }
    }
}

struct GlyphCase {
    const char *name;
    const char *text;  // one code point
    int pixelSize;
    int square;  // the side of the square drawn, 0 for the box
    Orientation orientation;
    int x;
    int y;
};

void PrintTo(const GlyphCase &c, std::ostream *out) { *out << c.name; }

// Bounds: 4 x size + 16, at most 500. The box: (size + 1) / 2 by (3 x size + 3) / 4.
const GlyphCase kGlyphCases[] = {
    {"HugeAt1", "H", 1, 0, Orientation::Landscape, 20, 10},
    {"HugeAt8", "H", 8, 0, Orientation::Landscape, 20, 10},
    {"HugeAt40Portrait", "H", 40, 0, Orientation::Portrait, 30, 100},
    {"HugeAt1000Clipped", "H", 1000, 0, Orientation::Landscape, -100, -700},
    {"MissingIsTheHugeGlyph", "\xC3\xA9", 8, 0, Orientation::Landscape, 20, 10},
    {"InvalidUtf8IsMissing", "\xFF", 20, 0, Orientation::Portrait, 3, 3},
    {"SixEmAtItsBound", "a", 8, 48, Orientation::Landscape, 20, 10},
    {"SixEmOverItsBound", "a", 9, 0, Orientation::Landscape, 20, 10},
    {"ThreeEmUnderTheScreenCap", "c", 100, 300, Orientation::Portrait, -40, 20},
    {"ThreeEmOverTheScreenCap", "c", 200, 0, Orientation::Portrait, -20, 10},
    {"HalfEm", "b", 40, 20, Orientation::Landscape, 100, 30},
};

class OversizedGlyphs : public testing::TestWithParam<GlyphCase> {};

TEST_P(OversizedGlyphs, AreDrawnAsTheBoxAndSaidOnce) {
    const GlyphCase &c = GetParam();
    HostileFontFile file;
    const Font font = file.open(c.pixelSize);
    const int ascent = ascentAt(c.pixelSize);
    ASSERT_EQ(font.ascent(), ascent);
    const int bound = std::min(4 * c.pixelSize + 16, 500);
    EXPECT_EQ(font.glyphBound(), bound);

    const bool box = c.square == 0;
    const int width = box ? (c.pixelSize + 1) / 2 : c.square;
    const int height = box ? (3 * c.pixelSize + 3) / 4 : c.square;
    const Rect ink{box ? 1 : 0, ascent - height, width, height};
    Canvas expected(c.orientation);
    paint(expected, {c.x + ink.x, c.y + ink.y, width, height}, !box);

    Canvas canvas(c.orientation);
    for (int time = 0; time < 3; ++time) {
        const epd::TextExtent extent = canvas.text(c.x, c.y, c.text, font, Color::Black);
        EXPECT_EQ(extent.ink, (Rect{c.x + ink.x, c.y + ink.y, width, height}));
        if (box) {
            EXPECT_EQ(extent.advance, width + 2);
        }
    }
    EXPECT_EQ(canvas, expected);
    EXPECT_EQ(file.warnings, box ? 1 : 0);
    if (box) {
        EXPECT_NE(file.lastWarning.find(file.file().string()), std::string::npos) << file.lastWarning;
        EXPECT_NE(file.lastWarning.find("drawn as a box"), std::string::npos) << file.lastWarning;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OversizedGlyphs, testing::ValuesIn(kGlyphCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every size made from the font shares its one warning.
TEST(OversizedGlyphWarning, IsSaidOnceForTheFontAndItsSizes) {
    HostileFontFile file;
    const Font font = file.open(8);
    EXPECT_EQ(epd::measure("abc", font).advance, 48 + 4 + 24);
    EXPECT_EQ(file.warnings, 0);
    Canvas canvas;
    canvas.text(0, 0, "HH\xC3\xA9", font, Color::Black);
    EXPECT_EQ(file.warnings, 1);
    EXPECT_NE(file.lastWarning.find("at 8 px"), std::string::npos) << file.lastWarning;
    const Font larger = font.withSize(30);
    canvas.textBox({0, 0, 250, 122}, "H a \xE2\x82\xAC", larger, Color::Red);
    epd::measure("Ha", font.withSize(9).withSize(1000));
    EXPECT_EQ(file.warnings, 1);
}

// All that the font lacks is its one missing-glyph glyph, and one box stands for every glyph over
// the bound: the cache holds an entry for each glyph index, but the box's image only once.
TEST(GlyphCache, HoldsOneBoxForEveryMissingCodePoint) {
    HostileFontFile file;
    const Font font = file.open(12);
    std::string text;
    for (char32_t codePoint = 0x100; codePoint < 0x140; ++codePoint) {
        text += static_cast<char>(0xC0 | codePoint >> 6);
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    const epd::detail::FontFace &face = epd::detail::FontAccess::face(font);
    const epd::TextExtent extent = epd::measure(text, font);
    EXPECT_EQ(extent.advance, 64 * 8);
    EXPECT_EQ(face.cachedGlyphs(), 1u);
    EXPECT_EQ(face.cachedBytes(), sizeof(epd::detail::GlyphImage));
    epd::measure(text + "H", font);
    EXPECT_EQ(face.cachedGlyphs(), 2u);
    EXPECT_EQ(face.cachedBytes(), 2 * sizeof(epd::detail::GlyphImage));
}

// Large DejaVu glyphs take about 40 kB each: a few hundred of them fill the cache more than once,
// which is emptied and filled again without changing what is measured.
TEST(GlyphCache, StaysWithinItsBound) {
    const Font font = Font::dejaVu(400);
    std::string text;
    for (char32_t codePoint = 0x21; codePoint < 0x7F; ++codePoint) text += static_cast<char>(codePoint);
    for (char32_t codePoint = 0xA1; codePoint < 0x250; ++codePoint) {
        text += static_cast<char>(0xC0 | codePoint >> 6);
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    const epd::detail::FontFace &face = epd::detail::FontAccess::face(font);
    const epd::TextExtent first = epd::measure(text, font);
    EXPECT_LE(face.cachedBytes(), std::size_t{8} << 20);
    EXPECT_LT(face.cachedGlyphs(), 500u);
    const epd::TextExtent again = epd::measure(text, font);
    EXPECT_EQ(again.ink, first.ink);
    EXPECT_EQ(again.advance, first.advance);
    EXPECT_LE(face.cachedBytes(), std::size_t{8} << 20);
}

// The font's programs would call a function some 260,000 times for every glyph and size (more than
// FreeType lets a program run, so the glyph would fail), and lift 'a' by 4 pixels: fitted by
// FreeType's auto-hinter instead, 'a' stands on the baseline, a square 8 pixels on a side at 16 px,
// and a line of its glyphs and of a 30,000-point one is measured whole.
TEST(SlowHintingPrograms, AreNeverRun) {
    const epd::test::ScratchFolder folder("slow-programs");
    const std::filesystem::path file = folder / "slow.ttf";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(epd::test::kSlowProgramsFont), sizeof epd::test::kSlowProgramsFont);
    const Font font = Font::open(file, 16);
    Canvas canvas;
    canvas.text(0, 0, "a", font, Color::Black);
    Canvas expected;
    expected.fillRect({0, ascentAt(16) - 8, 8, 8}, Color::Black);
    EXPECT_EQ(canvas, expected);
    std::string line;
    for (int i = 0; i < 50; ++i) line += "az";
    EXPECT_EQ(epd::measure(line, font).advance, 100 * 10);
}

}  // namespace

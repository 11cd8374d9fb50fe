// Text boxes: line spacing that never sets a line outside the box, vertical alignment, and text
// over a background (Font8: 5 pixels a character, 8 a line; "..." is 15 pixels).
#include "epd2in13/canvas.hpp"
#include "epd2in13/text.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using epd::Canvas;
using epd::Color;
using epd::Font;
using epd::Rect;
using epd::TextBoxOptions;
using epd::VerticalAlign;

// One layout of a Font8 text in a box 40 pixels wide, room for eight characters, so no line of the
// table wraps and only the height, the spacing and the vertical alignment decide the result.
struct PlacementCase {
    const char *name;
    std::string text;
    int height;
    TextBoxOptions options;
    std::vector<std::pair<std::string, int>> lines;  // text and y
    // False when the height leaves out text; the last line kept then ends in "...".
    bool complete;
};

void PrintTo(const PlacementCase &c, std::ostream *out) { *out << c.name; }

// Lines are 8 + lineSpacing apart, but at least 1: spacing -20 at height 9 gives y 0 and 1, and a
// third line would end at 10, so "b" takes the ellipsis. What is left of the height goes above the
// text: two lines at spacing 3 take 8 + 3 + 8 = 19 of 30, so Bottom starts at 11. Middle takes
// half, rounded down: 15 / 2 = 7 at height 31. The INT_MIN and INT_MAX rows need the spacing added
// without overflow.
const PlacementCase kPlacementCases[] = {
    {"NegativeSpacingSetsLinesCloser", "a\nb\nc", 16, {.lineSpacing = -5}, {{"a", 0}, {"b", 3}, {"c", 6}}, true},
    {"SpacingOfMinusTheLineHeightKeepsAPixel",
     "a\nb\nc",
     10,
     {.lineSpacing = -8},
     {{"a", 0}, {"b", 1}, {"c", 2}},
     true},
    {"FarNegativeSpacingKeepsAPixel", "a\nb\nc", 9, {.lineSpacing = -20}, {{"a", 0}, {"b...", 1}}, false},
    {"MostNegativeSpacing", "a\nb", 8, {.lineSpacing = INT_MIN}, {{"a...", 0}}, false},
    {"LargestSpacing", "a\nb", 100, {.lineSpacing = INT_MAX}, {{"a...", 0}}, false},
    {"Top", "a\nb", 30, {.verticalAlign = VerticalAlign::Top}, {{"a", 0}, {"b", 8}}, true},
    {"Middle", "a\nb", 30, {.verticalAlign = VerticalAlign::Middle}, {{"a", 7}, {"b", 15}}, true},
    {"MiddleLeavesTheOddPixelBelow", "a\nb", 31, {.verticalAlign = VerticalAlign::Middle}, {{"a", 7}, {"b", 15}}, true},
    {"Bottom", "a\nb", 30, {.verticalAlign = VerticalAlign::Bottom}, {{"a", 14}, {"b", 22}}, true},
    {"BottomWithSpacing",
     "a\nb",
     30,
     {.lineSpacing = 3, .verticalAlign = VerticalAlign::Bottom},
     {{"a", 11}, {"b", 22}},
     true},
    {"BottomWithCloseLines",
     "a\nb\nc",
     20,
     {.lineSpacing = -6, .verticalAlign = VerticalAlign::Bottom},
     {{"a", 8}, {"b", 10}, {"c", 12}},
     true},
    {"FullBoxMiddle", "a\nb\nc", 17, {.verticalAlign = VerticalAlign::Middle}, {{"a", 0}, {"b...", 8}}, false},
};

class TextPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(TextPlacement, LinesLieWithinTheBox) {
    const PlacementCase &c = GetParam();
    const epd::TextLayout layout =
        epd::layoutText(c.text, Font::builtin(epd::BuiltinFont::Font8), 40, c.height, c.options);
    // This stops the test on a mismatch, because the loop indexes both lists by the expected
    // count.
    ASSERT_EQ(layout.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(layout.lines[i].text, c.lines[i].first) << i;
        EXPECT_EQ(layout.lines[i].y, c.lines[i].second) << i;
        // These two bounds hold for each row whatever y the table gives: a line is 8 pixels high
        // and has to lie whole inside the box.
        EXPECT_GE(layout.lines[i].y, 0) << i;
        EXPECT_LE(layout.lines[i].y + 8, c.height) << i;
    }
    EXPECT_EQ(layout.complete, c.complete);
}

INSTANTIATE_TEST_SUITE_P(Table, TextPlacement, testing::ValuesIn(kPlacementCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Whatever the spacing, no ink lands outside the box.
TEST(TextPlacement, NoInkAboveOrBelowTheBox) {
    // Font12 lines are 12 pixels high, so at spacing 0 the box of 30 holds two of the five lines.
    const Font font = Font::builtin(epd::BuiltinFont::Font12);
    const Rect box{20, 40, 100, 30};
    // -12 cancels the line height and -11 leaves lines one pixel apart, so these values lie on
    // both sides of the smallest step; the two extremes would overflow a plain sum of spacing and
    // line height.
    for (int spacing : {INT_MIN, -100, -12, -11, -1, 0, 5, INT_MAX}) {
        for (VerticalAlign align : {VerticalAlign::Top, VerticalAlign::Middle, VerticalAlign::Bottom}) {
            Canvas canvas;
            canvas.textBox(box, "Hello\nwide\nworld\nof\nlines", font, Color::Black,
                           {.lineSpacing = spacing, .verticalAlign = align});
            // Counted so that a text box which draws nothing at all cannot pass: with no ink the
            // check inside the loop would never run.
            int ink = 0;
            for (int y = 0; y < canvas.height(); ++y) {
                for (int x = 0; x < canvas.width(); ++x) {
                    if (canvas.at(x, y) == Color::White) continue;
                    ++ink;
                    EXPECT_TRUE(box.contains(x, y)) << spacing << ": ink at " << x << "," << y;
                }
            }
            EXPECT_GT(ink, 0) << spacing;
        }
    }
}

// A text drawn at (x, y) in one colour over a background of another, compared with the canvas
// pixel by pixel.
struct BackgroundCase {
    const char *name;
    int x;
    int y;
    std::string text;
    Color color;
    Color background;
};

void PrintTo(const BackgroundCase &c, std::ostream *out) { *out << c.name; }

// The clipped case starts at (240, 118) with a line box of 15 by 8 pixels, of which 10 by 4 lie in
// the view. An empty text has advance 0, so its box is empty and no background is painted; three
// spaces have no ink but still fill 15 by 8 pixels.
const BackgroundCase kBackgroundCases[] = {
    {"BlackOnRed", 30, 40, "ab", Color::Black, Color::Red},
    {"WhiteOnBlack", 100, 10, "Hi there", Color::White, Color::Black},
    {"ClippedAtTheCorner", 240, 118, "xyz", Color::Red, Color::Black},
    {"NoTextNoBackground", 50, 50, "", Color::Black, Color::Red},
    {"Spaces", 10, 100, "   ", Color::Black, Color::Red},
};

class TextBackground : public testing::TestWithParam<BackgroundCase> {};

// The line box (advance by line height from (x, y)) takes the background, the glyphs' ink the
// text's colour; the ink is where the same text drawn plainly has it.
TEST_P(TextBackground, FillsTheLineBoxUnderTheInk) {
    const BackgroundCase &c = GetParam();
    const Font font = Font::builtin(epd::BuiltinFont::Font8);
    // This canvas serves as a mask: black where the glyphs have ink, whatever colours the case
    // uses.
    Canvas plain;
    plain.text(c.x, c.y, c.text, font, Color::Black);
    Canvas canvas;
    // A red frame one pixel wide around a white field gives the canvas two colours beforehand,
    // which shows that pixels outside the line box keep what they had and that the background
    // replaces what was under it.
    canvas.fillRect(canvas.bounds(), Color::Red);
    canvas.fillRect(canvas.bounds().inset(1), Color::White);
    const epd::TextExtent extent = canvas.text(c.x, c.y, c.text, font, c.color, c.background);
    EXPECT_EQ(extent.advance, 5 * static_cast<int>(c.text.size()));
    const Rect box{c.x, c.y, extent.advance, 8};
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const bool frame = x == 0 || y == 0 || x == canvas.width() - 1 || y == canvas.height() - 1;
            // The order matters, since the regions overlap: ink lies inside the line box, and the
            // line box can cover part of the frame, as in the clipped case.
            const Color expected = plain.at(x, y) == Color::Black ? c.color
                                   : box.contains(x, y)           ? c.background
                                   : frame                        ? Color::Red
                                                                  : Color::White;
            ASSERT_EQ(canvas.at(x, y), expected) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TextBackground, testing::ValuesIn(kBackgroundCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct GreedyCase {
    const char *name;
    std::string text;
    int width;
};

void PrintTo(const GreedyCase &c, std::ostream *out) { *out << c.name; }

class GreedyBreaking : public testing::TestWithParam<GreedyCase> {};

// With a kerned font, each line's advance is what measuring the line whole gives, it fits, and
// the next line's first word (or its first character, for a word broken up: these texts are ASCII) would not have
// fitted after it.
TEST_P(GreedyBreaking, LinesAreMeasuredWholeAndFilledAsFarAsTheyGo) {
    const GreedyCase &c = GetParam();
    const Font font = Font::dejaVu(16);
    // The height of 1000 is there so that no line is left out; an ellipsis would put characters
    // into a line that the source text does not have.
    const epd::TextLayout layout = epd::layoutText(c.text, font, c.width, 1000);
    ASSERT_TRUE(layout.complete);
    // With a single line the loop would end before checking any break.
    ASSERT_GT(layout.lines.size(), 1u);
    // Where the search for the next line starts in the source text. Lines can repeat, as the
    // pieces of "AVAVAV" may, and searching from the start again would find an earlier one.
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const epd::TextLine &line = layout.lines[i];
        EXPECT_EQ(line.advance, epd::measure(line.text, font).advance) << line.text;
        EXPECT_LE(line.advance, c.width) << line.text;
        if (i + 1 == layout.lines.size()) break;
        // The spaces typed between this line and the next; none where a word was broken up.
        cursor = c.text.find(line.text, cursor) + line.text.size();
        // After "Wave" in "Wave  To" the gap is two spaces; in the middle of a word the next
        // character is no space, so the gap is empty.
        const std::string gap = c.text.substr(cursor, c.text.find_first_not_of(' ', cursor) - cursor);
        const std::string &next = layout.lines[i + 1].text;
        // The shortest text the line could have been extended by. If the next line has no space,
        // find gives npos and the whole line is taken, which also covers the first piece of a
        // broken word.
        const std::string more = line.text + gap + (gap.empty() ? next.substr(0, 1) : next.substr(0, next.find(' ')));
        EXPECT_GT(epd::measure(more, font).advance, c.width) << more;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GreedyBreaking,
                         testing::Values(GreedyCase{"KernedPairs", "AVA To Wa Yo LT AV Tv P. Ty VA WA Av yo", 60},
                                         GreedyCase{"KernedPairsWider", "AVA To Wa Yo LT AV Tv P. Ty VA WA Av yo", 97},
                                         GreedyCase{"SeveralSpaces", "Wave  To   AV  Yo Ty  LT", 70},
                                         GreedyCase{"WordsBrokenUp", "AVAVAVAVAVAVAVAV ToToToToToTo", 50}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

// Screen documents: each element kind drawn as the canvas calls it stands for would draw it, the
// values filled in, and bad documents refused whole with the pointer of the field at fault.
#include "screen/screen.h"

#include "document.h"
#include "icons.h"

#include "epd2in13/epd2in13.hpp"
#include "imageconv/imageconv.h"
#include "picture.h"
#include "png_bytes.h"
#include "run_program.h"
#include "scratch_folder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

using epd::Canvas;
using epd::Color;
using epd::Font;
using epd::Rect;
namespace screen = epd::screen;

// Wraps the elements in a whole document, parses it and renders it in one step. The head goes
// straight in front of "elements", so a head that isn't empty must end with its own comma, as in
// "background":"red", with the comma last. A refused document throws out of here and fails the
// calling test.
Canvas rendered(const std::string &elements, const std::string &head = "", const screen::Values &values = {}) {
    return screen::Screen::parse("{" + head + "\"elements\":[" + elements + "]}").render(values);
}

// Where a canvas has ink, as a rectangle around it (Rect{} for none).
Rect inked(const Canvas &canvas) {
    // Starts empty and grows by one pixel at a time. This relies on united() taking nothing from
    // an empty rectangle; if the start counted as a point at the origin, the icon test could not
    // find its ink at x 10.
    Rect box;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // Black and red both count as ink, so a document with a red background would give the
            // whole view.
            if (canvas.at(x, y) != Color::White) box = box.united({x, y, 1, 1});
        }
    }
    return box;
}

// One row of the drawing table: elements as JSON without the array's brackets, and the canvas
// calls that must give the same picture. The head comes last with a default, so rows that need
// only the elements can leave it out; it follows the comma rule of rendered().
struct DrawCase {
    const char *name;
    std::string elements;
    std::function<void(Canvas &)> expected;
    std::string head = "";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints. A failing row is then reported by its name instead of as raw bytes.
void PrintTo(const DrawCase &row, std::ostream *out) { *out << row.name; }

// The expected positions below rest on the cell sizes of these two fonts: 7 x 12 pixels for Font12
// and 11 x 16 for Font16.
const Font kFont12 = Font::builtin(epd::BuiltinFont::Font12);
const Font kFont16 = Font::builtin(epd::BuiltinFont::Font16);

// The coordinates in the expected calls are worked out by hand for a landscape view of 250 x 122
// unless the head turns it. A row's name becomes part of its test's name, so it must be unique in
// the table and hold only letters, digits and underscores.
const DrawCase kDrawCases[] = {
    // 10 % of 250 is 25, 50 % of 122 is 61.
    {"LineInPercentOfTheView", R"({"type":"line","from":["10%","50%"],"to":[200,61],"thickness":3,"color":"red"})",
     [](Canvas &c) { c.line(25, 61, 200, 61, Color::Red, 3); }},
    {"RectangleOutlinedInBlackByDefault", R"({"type":"rectangle","x":10,"y":10,"width":50,"height":30})",
     [](Canvas &c) {
         c.rect({10, 10, 50, 30}, Color::Black);
     }},
    {"RoundRectangleFilledThenOutlined",
     R"({"type":"rectangle","x":10,"y":10,"width":50,"height":30,"radius":6,"fill":"red","outline":"black","thickness":2})",
     [](Canvas &c) {
         // The fill has to come first: the outline lies on the same edge pixels, and drawn the
         // other way round the red would cover its two black pixels.
         c.fillRoundRect({10, 10, 50, 30}, 6, Color::Red);
         c.roundRect({10, 10, 50, 30}, 6, Color::Black, 2);
     }},
    {"CircleFilledOnly", R"({"type":"circle","x":60,"y":60,"radius":20,"fill":"black"})",
     [](Canvas &c) { c.fillCircle(60, 60, 20, Color::Black); }},
    {"EllipseOutlined", R"({"type":"ellipse","x":120,"y":60,"radius_x":40,"radius_y":20,"outline":"red"})",
     [](Canvas &c) { c.ellipse(120, 60, 40, 20, Color::Red); }},
    {"Arc", R"({"type":"arc","x":60,"y":60,"radius":30,"start":-90,"end":90,"thickness":4})",
     [](Canvas &c) { c.arc(60, 60, 30, -90, 90, Color::Black, 4); }},
    {"PolygonFilled", R"({"type":"polygon","points":[[0,0],["100%",0],[125,"100%"]],"fill":"red"})",
     [](Canvas &c) {
         // 100 % is the full width or height, 250 or 122, which is one past the last column 249
         // and the last row 121. The points are expected unclamped.
         const epd::Point points[] = {{0, 0}, {250, 0}, {125, 122}};
         c.fillPolygon(points, Color::Red);
     }},
    {"TextAtItsTopLeftCorner", R"({"type":"text","x":5,"y":7,"text":"Hi","font":"font12"})",
     [](Canvas &c) { c.text(5, 7, "Hi", kFont12, Color::Black); }},
    // Three cells of 11 x 16 ending at the view's bottom-right corner.
    {"TextByItsBottomRightCorner",
     R"({"type":"text","x":"100%","y":"100%","anchor":"bottom-right","text":"abc","font":"font16","color":"red"})",
     [](Canvas &c) { c.text(217, 106, "abc", kFont16, Color::Red); }},
    // Each line 14 pixels of the 30 wide box, centred 8 pixels in; lines 12 apart.
    {"TextWrappedAndCentredInItsWidth",
     R"({"type":"text","x":0,"y":0,"text":"aa bb","font":"font12","max_width":30,"align":"center"})",
     [](Canvas &c) {
         // "aa bb" is five cells of 7, 35 pixels, so it doesn't fit in 30 and breaks at the space.
         // Each half is 14 wide and starts at (30 - 14) / 2 = 8.
         c.text(8, 0, "aa", kFont12, Color::Black);
         c.text(8, 12, "bb", kFont12, Color::Black);
     }},
    {"TextOverItsBackground",
     R"({"type":"text","x":"50%","y":0,"anchor":"top","text":"On","font":"font12","color":"white","background":"red"})",
     [](Canvas &c) {
         // Two cells of 7 make the text 14 wide, so anchored by its top middle at 125 it starts at
         // 125 - 7 = 118. The background is just the text's own box and must be drawn before it,
         // or it would hide the white letters.
         c.fillRect({118, 0, 14, 12}, Color::Red);
         c.text(118, 0, "On", kFont12, Color::White);
     }},
    // The outline, then half of the 100 pixels inside it.
    {"ProgressBarHalfFull", R"({"type":"progress_bar","x":10,"y":10,"width":102,"height":12,"progress":50})",
     [](Canvas &c) {
         // The one-pixel outline leaves columns 11 to 110 and rows 11 to 20 for the fill, so 50 %
         // covers columns 11 to 60.
         c.fillRect({11, 11, 50, 10}, Color::Black);
         c.rect({10, 10, 102, 12}, Color::Black);
     }},
    // A quarter of the 10 pixels inside, 2.5, rounds to 3, from the bottom.
    {"ProgressBarUpwards",
     R"({"type":"progress_bar","x":10,"y":10,"width":102,"height":12,"progress":25,"direction":"up","fill":"red"})",
     [](Canvas &c) {
         // The inside is rows 11 to 20, so the lowest three are 18, 19 and 20. The fill colour is
         // for the bar alone; the outline stays black.
         c.fillRect({11, 18, 100, 3}, Color::Red);
         c.rect({10, 10, 102, 12}, Color::Black);
     }},
    // Three bars of 4 columns (one left as a gap) over 12 rows: 0 at row 11, 1 at row 5 (5.5
    // rounded up), 2 at the top.
    {"PlotBars",
     R"({"type":"plot","x":0,"y":0,"width":12,"height":12,"data":[0,1,2],"min":0,"max":2,"style":"bars","axis":"none"})",
     [](Canvas &c) {
         // All three bars stand on the bottom row 11, with heights of 1, 7 and 12. The smallest
         // value still gets one row, so a zero can be told from a missing bar.
         c.fillRect({0, 11, 3, 1}, Color::Black);
         c.fillRect({4, 5, 3, 7}, Color::Black);
         c.fillRect({8, 0, 3, 12}, Color::Black);
     }},
    // The axes on the left and bottom edges, the line in the 20 x 10 pixels left beside them.
    {"PlotLineOverItsAxes", R"({"type":"plot","x":0,"y":0,"width":22,"height":12,"data":[0,10],"axis":"red"})",
     [](Canvas &c) {
         c.line(0, 0, 0, 11, Color::Red);
         c.line(0, 11, 21, 11, Color::Red);
         // The axes take column 0 and row 11, and a gap of one pixel follows each, which leaves
         // columns 2 to 21 and rows 0 to 9. With no min or max in the document the data's own
         // range is used: 0 lies on row 9 and 10 on row 0.
         c.line(2, 9, 21, 0, Color::Black);
     }},
    // The view of the document: 100 % across is 122 in portrait.
    {"PortraitView", R"({"type":"rectangle","x":0,"y":0,"width":"100%","height":"100%"})",
     [](Canvas &c) {
         c.rect({0, 0, 122, 250}, Color::Black);
     },
     R"("orientation":"portrait",)"},
    {"BackgroundThenElementsInOrder",
     R"({"type":"circle","x":20,"y":20,"radius":10,"fill":"black"},{"type":"circle","x":25,"y":20,"radius":10,"fill":"white"})",
     [](Canvas &c) {
         // The background must be laid down before the elements or it would wipe them. White is a
         // colour that covers, not a hole: the second circle hides part of the first and of the
         // red around it.
         c.clear(Color::Red);
         c.fillCircle(20, 20, 10, Color::Black);
         c.fillCircle(25, 20, 10, Color::White);
     },
     R"("background":"red",)"},
};

class Drawn : public testing::TestWithParam<DrawCase> {};

TEST_P(Drawn, AsTheCanvasCallsItStandsFor) {
    const DrawCase &c = GetParam();
    // The document is parsed here and not through rendered(), because the expected canvas needs
    // the orientation that the document asks for.
    const screen::Screen shown = screen::Screen::parse("{" + c.head + "\"elements\":[" + c.elements + "]}");
    Canvas expected(shown.orientation());
    c.expected(expected);
    // The whole canvases are compared, so a stray pixel far from the element fails the row just as
    // a missing one does.
    EXPECT_TRUE(shown.render() == expected);
}

// The last argument names each test after its row, giving for example
// Elements/Drawn.AsTheCanvasCallsItStandsFor/Arc, so one row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Elements, Drawn, testing::ValuesIn(kDrawCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Icon, IsTheNamedGlyphWithItsInkAtTheAnchor) {
    const screen::detail::IconSet &icons = screen::detail::iconSet();
    // The icons come from a package on the machine. An empty problem means its list was read;
    // without it the test ends here, since the drawings below would have no glyphs.
    ASSERT_EQ(icons.problem, "");
    // A name of the package's list, and the same with Home Assistant's prefix.
    ASSERT_TRUE(icons.codes.contains("thermometer"));
    // No anchor is given, so the point is the top left corner. It is the corner of the ink itself,
    // not of the glyph's cell, and therefore the ink must begin at exactly 10, 20.
    const Canvas plain = rendered(R"({"type":"icon","x":10,"y":20,"name":"thermometer","size":32})");
    EXPECT_TRUE(plain == rendered(R"({"type":"icon","x":10,"y":20,"name":"mdi:thermometer","size":32})"));
    const Rect ink = inked(plain);
    EXPECT_EQ(ink.x, 10);
    EXPECT_EQ(ink.y, 20);
    // These are only lower bounds, because the exact size of the ink belongs to the font that is
    // installed.
    EXPECT_GT(ink.width, 8);
    EXPECT_GT(ink.height, 16);
    const Canvas centred =
        rendered(R"({"type":"icon","x":125,"y":61,"anchor":"center","name":"thermometer","size":32,"color":"red"})");
    const Rect moved = inked(centred);
    EXPECT_EQ(moved.width, ink.width);
    EXPECT_EQ(moved.height, ink.height);
    // The halves are whole-number divisions, so an odd size rounds towards the left and top: ink
    // 15 wide would start at 125 - 7 = 118.
    EXPECT_EQ(moved.x, 125 - ink.width / 2);
    EXPECT_EQ(moved.y, 61 - ink.height / 2);
    // Samples the middle column one row above the last row of ink, inside the thermometer's bulb.
    // Another icon might have no ink there, so a change of name needs another sample point.
    EXPECT_EQ(centred.at(moved.x + moved.width / 2, moved.y + moved.height - 2), Color::Red);
}

TEST(Icon, NamesAreReadFromThePackagesOwnList) {
    // Stands in for the share folder that readIconSet() takes as its root, with the font and the
    // list at their places below it.
    const epd::test::ScratchFolder share("icon-list");
    std::filesystem::create_directories(share / "fonts/truetype/materialdesignicons-webfont");
    std::filesystem::create_directories(share / "fonts-materialdesignicons-webfont/scss");
    // The content is no font, yet the set is expected without a problem, so reading the list does
    // not depend on the font being usable. The unnamed stream closes at the end of the statement,
    // which puts the bytes on disk before the set is read.
    std::ofstream(share / "fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf") << "font";
    // Two entries are good, one with four hex digits and one with five. The others must be left
    // out: a name with capitals and a space, the code 41, and an entry after the bracket that
    // closes the list.
    std::ofstream(share / "fonts-materialdesignicons-webfont/scss/_variables.scss")
        << "$mdi-version: \"1.6.50\" !default;\n$mdi-icons: (\n    \"access-point\": F002,\n"
           "    \"trash\": F1A2B,\n    \"Bad Name\": F003,\n    \"ascii\": 41,\n);\n    \"after\": F004,\n";
    const screen::detail::IconSet set = screen::detail::readIconSet(share.path());
    EXPECT_EQ(set.problem, "");
    const std::map<std::string, char32_t, std::less<>> expected{{"access-point", 0xF002}, {"trash", 0xF1A2B}};
    EXPECT_EQ(set.codes, expected);
    // A folder that is not there does not throw: the set comes back without codes, and its problem
    // names the package that is needed.
    const screen::detail::IconSet none = screen::detail::readIconSet(share / "nowhere");
    EXPECT_TRUE(none.codes.empty());
    EXPECT_NE(none.problem.find("fonts-materialdesignicons-webfont"), std::string::npos) << none.problem;
}

TEST(Image, IsConvertedAsEpdImgConvertsIt) {
    const epd::test::ScratchFolder folder("screen-image");
    // A red square on blue, 40 x 20: converted into the whole view, then into a box of it.
    std::vector<uint8_t> rgb(40 * 20 * 3);
    // Columns 10 to 29 of each row are the red square and the rest is blue. A row is 40 pixels of
    // 3 bytes, which is the stride of 120 given below.
    for (std::size_t i = 0; i < 40 * 20; ++i) {
        const bool square = (i % 40) >= 10 && (i % 40) < 30;
        rgb[3 * i] = square ? 220 : 30;
        rgb[3 * i + 1] = 30;
        rgb[3 * i + 2] = square ? 30 : 200;
    }
    // Dithering happens once, here. The picture written from the result holds panel colours
    // already, so the later conversions run without dithering.
    epd::image::Options options;
    options.dither = epd::image::Dither::Atkinson;
    const Canvas converted = epd::image::convert(
        epd::image::Pixels{.width = 40, .height = 20, .channels = 3, .bytes = rgb, .stride = 120}, options);
    const std::filesystem::path file = folder / "picture.png";
    epd::image::writePreview(file, converted);
    // Opened as binary, because the PNG's bytes must reach the document unchanged.
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), {}};
    // Encodes the file as base64, the form in which a document carries a picture in its "data"
    // field.
    const std::string base64 = [&] {
        static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text;
        // Each three bytes make 24 bits, cut into four digits of 6 bits. Bytes past the end count
        // as zero bits and their digits become '='. A last single byte 0x4D gives 19 and 16, so
        // "TQ==".
        for (std::size_t i = 0; i < png.size(); i += 3) {
            const uint32_t bits = (uint32_t{png[i]} << 16) | (i + 1 < png.size() ? uint32_t{png[i + 1]} << 8 : 0) |
                                  (i + 2 < png.size() ? png[i + 2] : 0);
            text += kDigits[bits >> 18];
            text += kDigits[(bits >> 12) & 63];
            text += i + 1 < png.size() ? kDigits[(bits >> 6) & 63] : '=';
            text += i + 2 < png.size() ? kDigits[bits & 63] : '=';
        }
        return text;
    }();
    const std::string whole =
        R"({"type":"image","x":0,"y":0,"width":"100%","height":"100%","dither":"none","data":")" + base64 + "\"}";
    EXPECT_TRUE(rendered(whole) == epd::image::convert(file, {.dither = epd::image::Dither::None}));
    // Files must be allowed explicitly, and a name is then looked up in the folder given here.
    // With the default sources the same field is refused, as the PictureFile row further down
    // shows.
    const screen::Sources files{.files = true, .folder = folder.path()};
    const screen::Screen byFile = screen::Screen::parse(
        R"({"elements":[{"type":"image","x":0,"y":0,"width":250,"height":122,"dither":"none","file":"picture.png"}]})",
        files);
    // The same picture by file name and by base64, with the size in pixels and in percent, has to
    // give the same canvas.
    EXPECT_TRUE(byFile.render() == rendered(whole));
    // In a box, the picture is fitted there and the rest of the screen is left alone.
    const Canvas boxed =
        rendered(R"({"type":"image","x":100,"y":50,"width":50,"height":25,"dither":"none","data":")" + base64 + "\"}");
    // The fitted picture already lies at its place in the view, so the copy below takes the box
    // and puts it back at the same 100, 50. Only the box is taken over, and the rest of the
    // expected canvas stays blank.
    const Canvas fitted =
        epd::image::convertInto(png, "picture", {100, 50, 50, 25}, {.dither = epd::image::Dither::None});
    Canvas expected;
    expected.draw(fitted, {100, 50, 50, 25}, 100, 50);
    EXPECT_TRUE(boxed == expected);
    // Cutting the ink's rectangle to the box changes nothing only if all of the ink lies inside
    // the box.
    EXPECT_EQ(inked(boxed).intersect({100, 50, 50, 25}), inked(boxed));
}

TEST(Qrcode, ReadsBackAsItsDataWithAValueFilledIn) {
    const epd::test::ScratchFolder folder("screen-qr");
    screen::Values values;
    // The value has a space in it, so the decoded text shows that it was filled in before encoding
    // and kept as it was.
    values.set("password", "correct horse");
    const Canvas code = rendered(
        R"({"type":"qrcode","x":"50%","y":"50%","anchor":"center","data":"WIFI:S:Home;T:WPA;P:{password};;","scale":3})",
        R"("background":"red",)", values);
    const std::filesystem::path file = folder / "code.png";
    epd::image::writePreview(file, code, 2);
    // Needs zbarimg on the machine. With --raw it prints only the data, without the kind of code
    // in front, and ends it with a newline.
    const epd::test::Outcome read = epd::test::runShell("zbarimg --quiet --raw " + file.string());
    EXPECT_EQ(read.status, 0) << read.errors;
    EXPECT_EQ(read.output, "WIFI:S:Home;T:WPA;P:correct horse;;\n");
    // The quiet zone is white on the red background, two modules of three pixels each.
    int left = 0;
    // The loops below walk in from the left along row 61 and from the top along column 125. These
    // are the view's middle lines, so both cross the centred code and stop at the first pixel that
    // isn't red, the edge of the quiet zone. The red background is what makes that edge visible.
    int top = 0;
    while (code.at(left, 61) == Color::Red) ++left;
    while (code.at(125, top) == Color::Red) ++top;
    // Row top + 6 is the first row of the code proper, two modules of three pixels below the edge.
    // Its first six pixels still belong to the quiet zone on the left, and the seventh is the
    // code's black corner.
    for (int x = left; x < left + 6; ++x) EXPECT_EQ(code.at(x, top + 6), Color::White) << x;
    // The corner of the finder pattern.
    EXPECT_EQ(code.at(left + 6, top + 6), Color::Black);
}

// A text with its places for values, the values given, and the text that must appear in the end.
struct ValueCase {
    const char *name;
    std::string text;
    std::map<std::string, std::string> values;
    std::string shown;
};

void PrintTo(const ValueCase &row, std::ostream *out) { *out << row.name; }

// A place is {name}, with a format after ':' or a fallback after '|', and a doubled brace stands
// for one brace. "{{t}} {t}}}" reads as "{", "t", "}", a space, the value 1 and "}". The spaces
// around " 41.6 " are ignored and it rounds to 42; -0.2 without decimals would be a negative zero
// and loses its sign.
const ValueCase kValueCases[] = {
    {"AsReceived", "Out {t}", {{"t", "12.345"}}, "Out 12.345"},
    {"Decimals", "{t:.1f} C", {{"t", "12.345"}}, "12.3 C"},
    {"WholeNumber", "{t:d}%", {{"t", " 41.6 "}}, "42%"},
    {"NoNegativeZero", "{t:.0f}", {{"t", "-0.2"}}, "0"},
    {"MissingShowsTheFallback", "Bins: {bins|not known}", {}, "Bins: not known"},
    {"MissingWithoutFallback", "{bins}", {}, "--"},
    {"NotANumberForAFormat", "{t:.1f|?}", {{"t", "warm"}}, "?"},
    {"Braces", "{{t}} {t}}}", {{"t", "1"}}, "{t} 1}"},
    {"Several", "{a}/{b}/{a}", {{"a", "x"}, {"b", "y"}}, "x/y/x"},
};

class ValueShown : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueShown, AsItsFormatSays) {
    const ValueCase &c = GetParam();
    screen::Values values;
    for (const auto &[name, value] : c.values) values.set(name, value);
    // dump() adds the quotes and escapes, so any text in the table stays valid JSON.
    const Canvas shown = rendered(
        R"({"type":"text","x":0,"y":0,"font":"font12","text":)" + nlohmann::json(c.text).dump() + "}", "", values);
    Canvas expected;
    // The canvas draws this text as it stands, so braces left in it are drawn as braces.
    expected.text(0, 0, c.shown, kFont12, Color::Black);
    EXPECT_TRUE(shown == expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ValueShown, testing::ValuesIn(kValueCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Values, NamesTheDocumentUsesAndNumbersFromThem) {
    const screen::Screen shown = screen::Screen::parse(
        R"({"id":"washing","elements":[{"type":"text","x":0,"y":0,"text":"{state} {b} {state|?}"},)"
        R"({"type":"progress_bar","x":0,"y":100,"width":102,"height":12,"progress":"{done|25}"},)"
        R"({"type":"plot","x":0,"y":0,"width":12,"height":12,"data":"{series}","min":0,"max":2,"style":"bars","axis":"none"}]})");
    EXPECT_EQ(shown.id(), "washing");
    // Sorted and without repeats: "state" occurs twice in the text, once with a fallback, and is
    // listed once.
    EXPECT_EQ(shown.valueNames(), (std::vector<std::string>{"b", "done", "series", "state"}));
    // Counts black pixels along row 105, inside the bar's rows 101 to 110, starting after the
    // outline in column 0. It works for a bar that isn't full: at 100 % the count would run on
    // into the right-hand outline.
    const auto progressOf = [](const Canvas &c) {
        int filled = 0;
        while (c.at(1 + filled, 105) == Color::Black) ++filled;
        return filled;
    };
    screen::Values values;
    // No value is set yet, so the fallback of 25 in the document applies.
    EXPECT_EQ(progressOf(shown.render(values)), 25);
    values.set("done", "50");
    EXPECT_EQ(progressOf(shown.render(values)), 50);
    values.set("done", "lots");
    // A value that is there but isn't a number gives an empty bar, not the fallback of 25. Text
    // behaves differently: there a format that can't take the value shows the fallback.
    EXPECT_EQ(progressOf(shown.render(values)), 0);
    // A series as a list of numbers, the same as in the document.
    values.set("series", "[0, 1,2]");
    const Canvas bars = shown.render(values);
    // The same three bars as in the PlotBars row: 0 has only row 11, 1 reaches up to row 5 and no
    // further, and 2 reaches row 0.
    EXPECT_EQ(bars.at(1, 11), Color::Black);
    EXPECT_EQ(bars.at(5, 5), Color::Black);
    EXPECT_EQ(bars.at(5, 4), Color::White);
    EXPECT_EQ(bars.at(9, 0), Color::Black);
}

TEST(Values, AreBoundedAndChangedOnlyByANewValue) {
    screen::Values values;
    EXPECT_TRUE(values.set("t", "1"));
    // set() tells whether anything changed, so giving the same text again is false.
    EXPECT_FALSE(values.set("t", "1"));
    EXPECT_TRUE(values.set("t", "2"));
    EXPECT_THROW(values.set("a b", "1"), std::invalid_argument);
    // One byte over the limit, here for the name and in the next line for the value.
    EXPECT_THROW(values.set(std::string(screen::kMaxNameBytes + 1, 'a'), "1"), std::invalid_argument);
    EXPECT_THROW(values.set("t", std::string(screen::kMaxValueBytes + 1, '1')), std::invalid_argument);
    // Starts from the number already held, so the store ends up exactly full with "t" among its
    // values. An empty text takes a place like any other.
    for (std::size_t i = values.all().size(); i < screen::kMaxValues; ++i) values.set("v" + std::to_string(i), "");
    EXPECT_THROW(values.set("onemore", "1"), std::invalid_argument);
    // A full store refuses only new names; one it already holds can still be changed.
    EXPECT_TRUE(values.set("t", "3"));
}

TEST(Values, FromJsonEachKindAsText) {
    screen::Values values;
    values.set("gone", "x");
    // The names that changed come back sorted. Null removes a value: "gone" was held and is
    // reported, while "never" was not held and is left out.
    const std::vector<std::string> changed = screen::setValues(
        R"({"t":12.5,"n":-3,"s":"Tuesday","series":[1,2.5,-4],"on":true,"gone":null,"never":null})", values);
    EXPECT_EQ(changed, (std::vector<std::string>{"gone", "n", "on", "s", "series", "t"}));
    // Each kind is stored as text: numbers as JSON writes them, true as a word, and an array as
    // its numbers joined by commas without spaces.
    const std::map<std::string, std::string, std::less<>> expected{
        {"n", "-3"}, {"on", "true"}, {"s", "Tuesday"}, {"series", "1,2.5,-4"}, {"t", "12.5"}};
    EXPECT_EQ(values.all(), expected);
    // "t" has the same text as before, so only "s" is reported.
    EXPECT_EQ(screen::setValues(R"({"t":12.5,"s":"Wednesday"})", values), (std::vector<std::string>{"s"}));
}

// Here the message is compared whole, unlike RefusalCase below, which gives only a part of it.
struct ValuesRefusal {
    const char *name;
    std::string json;
    std::string says;
};

void PrintTo(const ValuesRefusal &row, std::ostream *out) { *out << row.name; }

class ValuesRefused : public testing::TestWithParam<ValuesRefusal> {};

// Several rows give "kept" a good new value next to the faulty one. It must still be 1 afterwards:
// the input is checked as a whole before anything is stored.
TEST_P(ValuesRefused, WholeWithNothingSet) {
    screen::Values values;
    values.set("kept", "1");
    try {
        screen::setValues(GetParam().json, values);
        // Reached only if nothing was thrown. An exception of another type isn't caught here and
        // fails the test through GoogleTest.
        FAIL() << "taken";
    } catch (const screen::DocumentError &error) {
        EXPECT_EQ(std::string(error.what()), GetParam().says);
    }
    const std::map<std::string, std::string, std::less<>> unchanged{{"kept", "1"}};
    EXPECT_EQ(values.all(), unchanged);
}

// A key in a pointer is escaped as in JSON Pointer, so "a/b" becomes a~1b. The oversized input is
// all spaces, which isn't JSON, so its message also shows that the size is checked before parsing.
INSTANTIATE_TEST_SUITE_P(
    Values, ValuesRefused,
    testing::Values(ValuesRefusal{"NotAnObject", "[1]", "the document: expected an object of values by name"},
                    ValuesRefusal{"BadName", R"({"kept":2,"a/b":1})",
                                  "/a~1b: not a value's name: expected 1 to 64 letters, digits, '_', '-' or '.'"},
                    ValuesRefusal{"Object", R"({"kept":2,"t":{}})",
                                  "/t: expected a text, a number, an array of numbers, true, false or null"},
                    ValuesRefusal{"SeriesOfText", R"({"kept":2,"s":[1,"2"]})", "/s/1: expected a number of the series"},
                    ValuesRefusal{"LongValue", R"({"kept":2,"t":")" + std::string(4097, 'a') + "\"}",
                                  "/t: over 4096 bytes, the most a value holds"},
                    ValuesRefusal{"TooLarge", std::string(screen::kMaxValuesBytes + 1, ' '),
                                  "the document: the values are 65537 bytes, over the 65536 taken"},
                    ValuesRefusal{"TooMany",
                                  [] {
                                      // 256 names, which would fit in an empty store. The "kept"
                                      // that is already there makes it 257, so the limit counts
                                      // what would be held afterwards, not what the input brings.
                                      std::string json = "{";
                                      for (std::size_t i = 0; i < screen::kMaxValues; ++i)
                                          json += (i ? "," : "") + std::string("\"v") + std::to_string(i) + "\":1";
                                      return json + "}";
                                  }(),
                                  "the document: that would hold more than 256 values, the most"}),
    [](const auto &info) { return std::string(info.param.name); });

// An empty pointer means the document as a whole is at fault, not one of its fields.
struct RefusalCase {
    const char *name;
    std::string document;
    std::string pointer;
    std::string problem;  // a part of what the refusal says
};

void PrintTo(const RefusalCase &row, std::ostream *out) { *out << row.name; }

// The element is the first and only one, so a fault in it has a pointer that begins with
// /elements/0.
std::string oneElement(const std::string &element) { return R"({"elements":[)" + element + "]}"; }

// Limits are tried just past their edge, such as 2001 bytes of text where 2000 are taken. Byte
// positions in the messages count from 0: in "Out {t" the open brace is at byte 4.
const RefusalCase kRefusals[] = {
    {"NotJson", R"({"elements":[)", "", "not JSON: parse error"},
    {"NumberPastADouble", oneElement("1e999"), "", "not JSON: number overflow parsing '1e999'"},
    {"TooLarge", std::string(screen::kMaxDocumentBytes + 1, ' '), "", "over the 1048576 taken"},
    {"TooDeep", oneElement(std::string(20, '[') + std::string(20, ']')), "", "deeper than 16 levels"},
    {"NotAnObject", "[]", "", "expected an object"},
    {"UnknownDocumentField", R"({"elements":[],"colour":"red"})", "/colour",
     "not a field of the document; its fields are id, orientation, background, elements"},
    {"NoElements", "{}", "/elements", "missing: expected an array of at most 128 elements"},
    {"TooManyElements",
     [] {
         std::string elements;
         // The <= makes one element more than the limit of 128. Each {} would also be refused for
         // its missing type, so the pointer /elements shows that the count is checked before the
         // elements.
         for (std::size_t i = 0; i <= screen::kMaxElements; ++i) elements += std::string(i ? "," : "") + "{}";
         return R"({"elements":[)" + elements + "]}";
     }(),
     "/elements", "expected an array of at most 128 elements"},
    {"BadOrientation", R"({"orientation":"sideways","elements":[]})", "/orientation",
     "expected one of landscape|portrait|landscape-flipped|portrait-flipped, not \"sideways\""},
    {"ElementNotAnObject", oneElement("3"), "/elements/0", "expected an element object, not 3"},
    {"NoType", oneElement("{}"), "/elements/0/type", "missing: expected one of text, line, rectangle"},
    {"UnknownType", oneElement(R"({"type":"star"})"), "/elements/0/type", "not \"star\""},
    {"UnknownField", oneElement(R"({"type":"rectangle","x":0,"y":0,"width":1,"height":1,"colour":"red"})"),
     "/elements/0/colour", "not a field of a rectangle element; its fields are type, x, y, width, height"},
    {"PointerKeyEscaped", oneElement(R"({"type":"line","a/b~":1})"), "/elements/0/a~1b~0", "not a field"},
    {"MissingField", oneElement(R"({"type":"circle","x":0,"y":0})"), "/elements/0/radius",
     "missing: expected a whole number from 0 to 1000"},
    {"BadColor", oneElement(R"({"type":"circle","x":0,"y":0,"radius":3,"fill":"blue"})"), "/elements/0/fill",
     "expected one of white|black|red, not \"blue\""},
    {"NotWhole", oneElement(R"({"type":"circle","x":0,"y":0,"radius":2.5})"), "/elements/0/radius",
     "expected a whole number from 0 to 1000, not 2.5"},
    {"BadPercentage", oneElement(R"({"type":"circle","x":"50 %","y":0,"radius":2})"), "/elements/0/x",
     "or a percentage of the view as \"50%\", not \"50 %\""},
    {"FarOffTheView", oneElement(R"({"type":"circle","x":10001,"y":0,"radius":2})"), "/elements/0/x",
     "a whole number from -10000 to 10000"},
    {"NegativeWidth", oneElement(R"({"type":"rectangle","x":0,"y":0,"width":-1,"height":1})"), "/elements/0/width",
     "from 0 to 10000"},
    {"PointOfOneCoordinate", oneElement(R"({"type":"line","from":[1],"to":[1,1]})"), "/elements/0/from",
     "expected a point [x, y]"},
    {"PointsSecondCoordinate", oneElement(R"({"type":"line","from":[1,1],"to":[1,"x"]})"), "/elements/0/to/1",
     "not \"x\""},
    {"PolygonOfTwoPoints", oneElement(R"({"type":"polygon","points":[[0,0],[1,1]]})"), "/elements/0/points",
     "an array of 3 to 64 points"},
    {"PolygonsPoint", oneElement(R"({"type":"polygon","points":[[0,0],[1,1],{}]})"), "/elements/0/points/2",
     "expected a point"},
    {"ValueNotClosed", oneElement(R"({"type":"text","x":0,"y":0,"text":"Out {t"})"), "/elements/0/text",
     "the '{' at byte 4 opens a value that no '}' closes"},
    {"StrayBrace", oneElement(R"({"type":"text","x":0,"y":0,"text":"a}"})"), "/elements/0/text",
     "a '}' at byte 1 closes no value"},
    {"UnknownFormat", oneElement(R"({"type":"text","x":0,"y":0,"text":"{t:x}"})"), "/elements/0/text",
     "has the format 'x': expected d (a whole number) or .0f to .6f"},
    {"BadValueName", oneElement(R"({"type":"text","x":0,"y":0,"text":"{out side}"})"), "/elements/0/text",
     "the value {out side} needs a name"},
    {"TextTooLong", oneElement(R"({"type":"text","x":0,"y":0,"text":")" + std::string(2001, 'a') + "\"}"),
     "/elements/0/text", "at most 2000 bytes, not one of 2001"},
    {"NoSuchFont", oneElement(R"({"type":"text","x":0,"y":0,"text":"a","font":"NoSuchFont.ttf"})"), "/elements/0/font",
     "NoSuchFont.ttf"},
    {"FontByPath", oneElement(R"({"type":"text","x":0,"y":0,"text":"a","font":"/etc/passwd"})"), "/elements/0/font",
     "may not name files by their path"},
    {"UnknownIcon", oneElement(R"({"type":"icon","x":0,"y":0,"name":"no-such-icon"})"), "/elements/0/name",
     "no icon is named \"no-such-icon\""},
    {"QrTooLong", oneElement(R"({"type":"qrcode","x":0,"y":0,"level":"H","data":")" + std::string(1500, 'a') + "\"}"),
     "/elements/0/data", "too long for a QR code at level H"},
    {"QrLevel", oneElement(R"({"type":"qrcode","x":0,"y":0,"level":"X","data":"a"})"), "/elements/0/level",
     "one of L|M|Q|H"},
    {"PictureFile", oneElement(R"({"type":"image","x":0,"y":0,"width":9,"height":9,"file":"/tmp/a.png"})"),
     "/elements/0/file", "may not name files"},
    {"PictureTwice", oneElement(R"({"type":"image","x":0,"y":0,"width":9,"height":9,"file":"a","data":""})"),
     "/elements/0", "one of \"file\" or \"data\""},
    {"PictureNotBase64", oneElement(R"({"type":"image","x":0,"y":0,"width":9,"height":9,"data":"iVB!"})"),
     "/elements/0/data", "byte 3 is not base64"},
    {"PictureNotAnImage", oneElement(R"({"type":"image","x":0,"y":0,"width":9,"height":9,"data":"aGVsbG8="})"),
     "/elements/0/data", "not a PNG or JPEG image"},
    {"PictureOption", oneElement(R"({"type":"image","x":0,"y":0,"width":9,"height":9,"data":"","dither":"x"})"),
     "/elements/0/dither", "one of none|floyd-steinberg"},
    {"ProgressOver100", oneElement(R"({"type":"progress_bar","x":0,"y":0,"width":9,"height":9,"progress":101})"),
     "/elements/0/progress", "a number from 0 to 100, or a value as \"{name}\""},
    {"ProgressText", oneElement(R"({"type":"progress_bar","x":0,"y":0,"width":9,"height":9,"progress":"{a} b"})"),
     "/elements/0/progress", "a number from 0 to 100"},
    {"PlotNumber", oneElement(R"({"type":"plot","x":0,"y":0,"width":9,"height":9,"data":[1,"2"]})"),
     "/elements/0/data/1", "expected a number, not \"2\""},
    {"PlotRange", oneElement(R"({"type":"plot","x":0,"y":0,"width":9,"height":9,"data":[],"min":2,"max":1})"),
     "/elements/0/max", "a number above min's 2"},
    {"TheFirstFaultAfterGoodElements",
     R"({"elements":[{"type":"circle","x":0,"y":0,"radius":3},{"type":"line","from":[0,0],"to":[1,1]},)"
     R"({"type":"arc","x":0,"y":0,"radius":3,"start":0}]})",
     "/elements/2/end", "missing"},
};

class Refused : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, WithThePointerAndWhatWasExpected) {
    const RefusalCase &c = GetParam();
    try {
        (void)screen::Screen::parse(c.document);
        FAIL() << "taken";
    } catch (const screen::DocumentError &error) {
        // The pointer is compared whole and the message only in part. The message must also begin
        // with the pointer, or with "the document" when the pointer is empty, so that it can be
        // understood by itself.
        EXPECT_EQ(error.pointer(), c.pointer) << error.what();
        const std::string what = error.what();
        EXPECT_TRUE(what.starts_with(c.pointer.empty() ? "the document: " : c.pointer + ": ")) << what;
        EXPECT_NE(what.find(c.problem), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, Refused, testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// The refusal has to come from parse(), before anything is rendered: 2001 x 2000 is 4002000
// pixels, 2000 over the limit.
TEST(Refused, APictureClaimingMorePixelsThanTaken) {
    // 2001 x 2000 claimed by a header alone, past the 4 megapixels an image may have.
    const std::vector<uint8_t> png = epd::test::emptyPng(2001, 2000);
    std::string base64;
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Only whole groups of three bytes are encoded, so no padding is needed and up to two bytes at
    // the end are dropped. That does no harm here: a PNG states its size in the header at its
    // start.
    for (std::size_t i = 0; i + 2 < png.size(); i += 3) {
        const uint32_t bits = (uint32_t{png[i]} << 16) | (uint32_t{png[i + 1]} << 8) | png[i + 2];
        // Shifts of 18, 12, 6 and 0 take the four digits from the highest bits down.
        for (int shift = 18; shift >= 0; shift -= 6) base64 += kDigits[(bits >> shift) & 63];
    }
    try {
        (void)screen::Screen::parse(
            oneElement(R"({"type":"image","x":0,"y":0,"width":9,"height":9,"data":")" + base64 + "\"}"));
        FAIL() << "taken";
    } catch (const screen::DocumentError &error) {
        EXPECT_EQ(error.pointer(), "/elements/0/data");
        EXPECT_NE(std::string(error.what()).find("2001 x 2000 pixels, more than the 4000000 taken"), std::string::npos)
            << error.what();
    }
}

// Reads a file's bytes unchanged. One that can't be opened gives an empty text, not an exception.
std::string contentOf(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The pictures of docs/screens.md are the examples with their values, as the emulated panel shows them.
TEST(Examples, AreTheDocsPictures) {
    const std::filesystem::path source(EPD_SOURCE_DIR);
    // Each name stands for a document, its values file and its picture in docs, and must also be
    // the document's id. A new example needs all of them.
    for (const std::string name : {"weather-and-bins", "calendar", "guest-wifi"}) {
        const std::filesystem::path document = source / "examples/documents" / (name + ".json");
        screen::Values values;
        screen::setValues(contentOf(source / "examples/documents" / (name + ".values.json")), values);
        // The folder is the document's own, so a picture it names is looked up next to it.
        const screen::Screen shown =
            screen::Screen::parse(contentOf(document), {.files = true, .folder = document.parent_path()});
        EXPECT_EQ(shown.id(), name);
        std::string error;
        const std::optional<epd::emulated::Picture> picture =
            epd::emulated::readPicture(source / "docs" / ("screen-" + name + ".png"), error);
        // Has to be an ASSERT: the next check dereferences the picture, which is empty when the
        // file couldn't be read.
        ASSERT_TRUE(picture) << error;
        EXPECT_TRUE(*picture == epd::image::pictureOf(shown.render(values)))
            << name << ": cmake --build build/default --target docs-pictures makes it again";
    }
}

// The schema in the tree names the fields the parser takes, kind by kind.
TEST(Schema, NamesEveryKindAndFieldThatTheParserTakes) {
    std::ifstream in(EPD_SCREEN_SCHEMA);
    const nlohmann::json schema = nlohmann::json::parse(in);
    std::set<std::string> documentFields;
    for (const auto &[key, value] : schema.at("properties").items()) documentFields.insert(key);
    // The function is called once for each end of the range, so both calls must refer to the same
    // list. As sets, the two sides are compared without regard to order.
    EXPECT_EQ(documentFields, std::set<std::string>(screen::documentFields().begin(), screen::documentFields().end()));
    // The schema has to refuse unknown fields because the parser does, as the UnknownDocumentField
    // and UnknownField rows show.
    EXPECT_FALSE(schema.at("additionalProperties").get<bool>());
    std::set<std::string> kinds;
    for (const screen::Kind &kind : screen::kinds()) {
        kinds.insert(std::string(kind.name));
        // at() throws on a missing key, so a kind without a definition in the schema fails the
        // test here.
        const nlohmann::json &definition = schema.at("$defs").at(std::string(kind.name));
        EXPECT_EQ(definition.at("properties").at("type").at("const"), kind.name);
        std::set<std::string> fields;
        for (const auto &[key, value] : definition.at("properties").items()) fields.insert(key);
        EXPECT_EQ(fields, std::set<std::string>(kind.fields.begin(), kind.fields.end())) << kind.name;
        EXPECT_FALSE(definition.at("additionalProperties").get<bool>()) << kind.name;
    }
    std::set<std::string> listed;
    for (const nlohmann::json &choice : schema.at("$defs").at("element").at("oneOf")) {
        const std::string reference = choice.at("$ref");
        // Keeps what follows the last slash, so a reference such as #/$defs/circle gives "circle".
        listed.insert(reference.substr(reference.rfind('/') + 1));
    }
    // Catches a kind that has a definition but was left out of the element's choices, and a choice
    // that the parser doesn't know.
    EXPECT_EQ(listed, kinds);
}

}  // namespace

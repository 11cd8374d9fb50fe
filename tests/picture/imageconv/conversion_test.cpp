// Conversion through the library: colours, tones, transparency, orientation, the formats' variants
// and the stored layout of the C++ output.
#include "colour_counts.h"
#include "decode.h"
#include "fixtures.h"
#include "imageconv/imageconv.h"
#include "panel_test_128x296.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using epd::Canvas;
using epd::Color;
using epd::image::Dither;
using epd::image::Fit;
using epd::image::Options;
using epd::image::Palette;
using epd::test::colorCounts;
using epd::test::Counts;
using epd::test::opaque;
using epd::test::Pixel;

using ImageConversion = epd::test::FolderTest;

const char *nameOf(Color color) { return color == Color::White ? "white" : color == Color::Black ? "black" : "red"; }

// --- pure fields ---

struct FieldCase {
    Pixel pixel;
    Color expected;
    Dither dither;
};

class ImagePureField : public ImageConversion, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(ImagePureField, LandsWhollyInItsPlane) {
    const FieldCase &c = GetParam();
    const fs::path png = file("field.png");
    // The field is 97 x 61 and the view 250 x 122, so their proportions differ. Stretch makes the
    // field cover the view all the same; with another fit, background pixels could enter the
    // counts.
    epd::test::writePng(png, 97, 61, {PNG_COLOR_TYPE_RGB, 8}, [&](int, int) { return c.pixel; });
    Options options;
    options.fit = Fit::Stretch;
    options.dither = c.dither;
    const Canvas canvas = epd::image::convert(png, options);
    const Counts counts = colorCounts(canvas, 0, canvas.width());
    const int expected = c.expected == Color::White   ? counts.white
                         : c.expected == Color::Black ? counts.black
                                                      : counts.red;
    EXPECT_EQ(expected, canvas.width() * canvas.height()) << nameOf(c.expected);
    // The planes themselves: ink only in the plane of the colour.
    for (std::size_t k = 0; k < 4000; ++k) {
        // A plane row is 16 bytes for 122 columns: 15 full bytes and 2 bits of the last one. At k
        // % 16 == 15 the mask 0xC0 keeps columns 120 and 121 and ignores the 6 padding bits.
        const uint8_t used = static_cast<uint8_t>(k % 16 == 15 ? 0xC0 : 0xFF);
        // A 0 bit is ink, so a plane wholly inked in the view reads 0 under the mask and a plane
        // without ink reads the mask itself. A white field must leave both planes without ink.
        ASSERT_EQ(canvas.black()[k] & used, c.expected == Color::Black ? 0 : used) << "black plane byte " << k;
        ASSERT_EQ(canvas.red()[k] & used, c.expected == Color::Red ? 0 : used) << "red plane byte " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, ImagePureField,
                         ::testing::Values(FieldCase{opaque(255, 255, 255), Color::White, Dither::FloydSteinberg},
                                           FieldCase{opaque(0, 0, 0), Color::Black, Dither::FloydSteinberg},
                                           FieldCase{opaque(255, 0, 0), Color::Red, Dither::FloydSteinberg},
                                           FieldCase{opaque(255, 0, 0), Color::Red, Dither::Atkinson},
                                           FieldCase{opaque(255, 0, 0), Color::Red, Dither::Ordered},
                                           FieldCase{opaque(0, 0, 0), Color::Black, Dither::Ordered},
                                           FieldCase{opaque(255, 0, 0), Color::Red, Dither::None},
                                           FieldCase{opaque(255, 255, 255), Color::White, Dither::None}));

// --- a grey ramp ---

struct RampCase {
    Dither dither;
    Palette palette;
};

class ImageGreyRamp : public ImageConversion, public ::testing::WithParamInterface<RampCase> {};

// Five bands of grey across the screen, 50 columns each. Dithering keeps each band's reflectance
// as the panel is to show it: the grey's L* brought into the panel's range from ink to paper
// (mid-tones kept, soft knees at the ends; worked out with the CIE formulas), made of that share
// of ink, the rest paper, and no red.
TEST_P(ImageGreyRamp, EachBandHasTheShareOfBlackOfItsReflectance) {
    constexpr std::array<int, 5> kGreys{0, 60, 128, 190, 255};
    // The shares are not linear in the grey value, because sRGB is not: grey 128 is only about
    // 0.216 of full linear light, so about three quarters of its band is ink rather than half.
    constexpr std::array<double, 5> kBlack{1, 0.9561, 0.7494, 0.3749, 0};
    const fs::path png = file("ramp.png");
    // The picture has the size of the view, so it is not scaled and column x of the picture is
    // column x of the canvas. Columns 0 to 249 divided by 50 give the bands 0 to 4.
    epd::test::writePng(png, 250, 122, {PNG_COLOR_TYPE_GRAY, 8}, [&](int x, int) {
        const auto g = static_cast<uint8_t>(kGreys[static_cast<std::size_t>(x / 50)]);
        return opaque(g, g, g);
    });
    Options options;
    options.dither = GetParam().dither;
    options.palette = GetParam().palette;
    const Canvas canvas = epd::image::convert(png, options);
    for (std::size_t band = 0; band < kGreys.size(); ++band) {
        // A few columns at each side are left out: error passes between bands there.
        const Counts counts = colorCounts(canvas, static_cast<int>(band) * 50 + 3, static_cast<int>(band) * 50 + 47);
        // Columns 3 to 46 of a band are counted, 44 x 122 = 5368 pixels, so the tolerance of 0.02
        // allows about 107 pixels more or fewer than the expected share.
        EXPECT_NEAR(double(counts.black) / counts.total(), kBlack[band], 0.02) << "grey " << kGreys[band];
        // Red must stay out with the three-colour palette as well, where the ditherer could choose
        // it. Without this check, red pixels could stand in for some of the black or white ones
        // unnoticed.
        EXPECT_EQ(counts.red, 0) << "grey " << kGreys[band];
    }
}

INSTANTIATE_TEST_SUITE_P(Ramps, ImageGreyRamp,
                         ::testing::Values(RampCase{Dither::FloydSteinberg, Palette::BlackWhiteRed},
                                           RampCase{Dither::FloydSteinberg, Palette::BlackWhite},
                                           RampCase{Dither::Ordered, Palette::BlackWhiteRed}));

// --- how red colours go ---

struct RednessCase {
    const char *name;
    Pixel pixel;
    double least;  // share of red pixels
    double most;
};

class ImageRedness : public ImageConversion, public ::testing::WithParamInterface<RednessCase> {};

// Red stays red, as much of it as the colour has; neutrals, skin, faintly warm colours, pink and
// yellow take none. The CIELAB values (L*, chroma, hue) are the sRGB colours' by the CIE formulas:
// the panel's red ink is L* 40, C* 68, h 30 degrees. Colours that are nearly it are red on at
// least 80% of their pixels; a darker one takes ink too.
TEST_P(ImageRedness, TakesRedOnlyFromRedColors) {
    const RednessCase &c = GetParam();
    // A single colour stretched over the whole view, so that the share of red pixels depends on
    // that colour and not on edges or background.
    epd::test::writePng(file("field.png"), 50, 30, {PNG_COLOR_TYPE_RGB, 8}, [&](int, int) { return c.pixel; });
    Options options;
    options.fit = Fit::Stretch;
    const Counts counts = colorCounts(epd::image::convert(file("field.png"), options), 0, 250);
    const double red = double(counts.red) / counts.total();
    // Both bounds are inclusive. A row with 0, 0 therefore demands that not one of the 250 x 122 =
    // 30500 pixels is red, and 0.97 lets at most 915 of them be another colour.
    EXPECT_GE(red, c.least) << c.name;
    EXPECT_LE(red, c.most) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Colors, ImageRedness,
                         ::testing::Values(RednessCase{"light skin", opaque(236, 190, 160), 0, 0},
                                           RednessCase{"darker skin", opaque(198, 140, 110), 0, 0},
                                           RednessCase{"yellow", opaque(240, 220, 60), 0, 0},
                                           RednessCase{"sky blue", opaque(110, 160, 230), 0, 0},
                                           RednessCase{"crimson", opaque(190, 30, 45), 0.6, 1},
                                           RednessCase{"orange", opaque(240, 120, 30), 0.2, 0.8},
                                           // L* 40.1, C* 68.3, h 30.3: the ink itself
                                           RednessCase{"the panel's red", opaque(184, 30, 42), 0.97, 1},
                                           // L* 42.6, C* 71.3, h 38.1
                                           RednessCase{"a red of the ink's lightness", opaque(190, 45, 30), 0.8, 1},
                                           // L* 55.2, C* 66.3, h 29.1
                                           RednessCase{"a lighter red", opaque(230, 80, 80), 0.8, 1},
                                           // L* 31.9, C* 62.6, h 35.6
                                           RednessCase{"a darker red", opaque(150, 20, 20), 0.5, 1},
                                           // L* 44.3, C* 43.6, h 40.0: between faint and saturated
                                           RednessCase{"brick", opaque(165, 80, 60), 0.05, 0.5},
                                           // L* 66.5, C* 21.4, h 36.0
                                           RednessCase{"pale rose", opaque(200, 150, 140), 0, 0},
                                           // L* 57.9, C* 18.0, h 39.2
                                           RednessCase{"faintly warm grey", opaque(170, 130, 120), 0, 0},
                                           // L* 52.6, C* 69.6, h 349.1
                                           RednessCase{"pink", opaque(220, 60, 150), 0, 0}));

// --- alpha ---

struct AlphaCase {
    Pixel pixel;
    // Shows through wherever the pixel is not fully opaque. With alpha 0 the pixel's own colour
    // must not matter: transparent black over red is expected to be all red.
    Color background;
    double black;  // share of black pixels
    double red;    // share of red pixels
};

class ImageAlpha : public ImageConversion, public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(ImageAlpha, ComposesOverTheBackgroundInLinearLight) {
    const AlphaCase &c = GetParam();
    const fs::path png = file("alpha.png");
    // Written with 16 bits a sample so that the alpha of 32768 out of 65535 is half coverage to
    // within 0.00001. With 8 bits the nearest values would be 127 and 128 out of 255.
    epd::test::writePng(png, 50, 30, {PNG_COLOR_TYPE_RGB_ALPHA, 16}, [&](int, int) { return c.pixel; });
    Options options;
    // The picture covers the whole view, so the background can only show through the alpha and
    // never beside the picture.
    options.fit = Fit::Stretch;
    options.background = c.background;
    const Canvas canvas = epd::image::convert(png, options);
    const Counts counts = colorCounts(canvas, 0, canvas.width());
    EXPECT_NEAR(double(counts.black) / counts.total(), c.black, 0.01);
    EXPECT_NEAR(double(counts.red) / counts.total(), c.red, 0.01);
}

// White at half coverage over black is linear light 0.5, L* 76.07, which the panel keeps: 0.3936
// of the way from paper's reflectance to ink's.
INSTANTIATE_TEST_SUITE_P(
    Alpha, ImageAlpha,
    ::testing::Values(AlphaCase{{0, 0, 0, 0}, Color::Red, 0, 1}, AlphaCase{{0, 0, 0, 0}, Color::Black, 1, 0},
                      AlphaCase{{0, 0, 0, epd::test::kFull}, Color::Red, 1, 0},
                      AlphaCase{
                          {epd::test::kFull, epd::test::kFull, epd::test::kFull, 32768}, Color::Black, 0.3936, 0}));

// --- Panel models ---

struct ModelCase {
    const char *name;
    // Compared by address with the model of the resulting canvas, so it has to point at the very
    // object that the canvas refers to, not at an equal copy.
    const epd::PanelModel *model;
    epd::Orientation orientation;
    int width;  // of the view
    int height;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const ModelCase &c, std::ostream *out) { *out << c.name; }

class ImageModel : public ImageConversion, public ::testing::WithParamInterface<ModelCase> {};

// Squares of 8 pixels in black, red and white along the diagonals.
Color checkOf(int x, int y) {
    constexpr std::array kColors{Color::Black, Color::Red, Color::White};
    // Squares with the same sum of column and row index share a colour: pixel (17, 9) is in square
    // (2, 1), whose sum 3 gives index 0, black. Neighbours across an edge always differ, so a
    // shift by one pixel shows.
    return kColors[static_cast<std::size_t>((x / 8 + y / 8) % 3)];
}

// A picture of the view's size in the three inks is the canvas, pixel for pixel, on each model.
TEST_P(ImageModel, APictureOfTheViewsSizeIsTheCanvas) {
    const ModelCase &c = GetParam();
    const fs::path png = file("checks.png");
    epd::test::writePng(png, c.width, c.height, {PNG_COLOR_TYPE_RGB, 8}, [](int x, int y) {
        const Color color = checkOf(x, y);
        return color == Color::Black ? opaque(0, 0, 0)
               : color == Color::Red ? opaque(255, 0, 0)
                                     : opaque(255, 255, 255);
    });
    Options options;
    options.orientation = c.orientation;
    // Dithering and sharpening both let a pixel be influenced by its neighbours. With both off and
    // a picture of the view's size, each pixel is decided by its own colour alone, which an exact
    // comparison needs.
    options.dither = Dither::None;
    options.sharpen = 0;
    options.model = c.model;
    const Canvas canvas = epd::image::convert(png, options);
    EXPECT_EQ(&canvas.model(), c.model);
    // The sizes are asserted because the loops below run over the size in the case and read the
    // canvas there. Going on with a canvas of another size would only bury the real cause under
    // wrong pixels.
    ASSERT_EQ(canvas.width(), c.width);
    ASSERT_EQ(canvas.height(), c.height);
    // Mismatches are summed and checked once, so that a wrong layout gives one failure and not one
    // for each of up to 296 x 128 = 37888 pixels.
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) wrong += canvas.at(x, y) != checkOf(x, y);
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ImageModel,
    ::testing::Values(ModelCase{"DefaultLandscape", &epd::defaultModel(), epd::Orientation::Landscape, 250, 122},
                      ModelCase{"DefaultPortrait", &epd::defaultModel(), epd::Orientation::Portrait, 122, 250},
                      ModelCase{"TestModelLandscape", &epd::models::kTest128x296, epd::Orientation::Landscape, 296,
                                128},
                      ModelCase{"TestModelPortrait", &epd::models::kTest128x296, epd::Orientation::Portrait, 128, 296}),
    [](const auto &info) { return info.param.name; });

// --- EXIF orientation ---

struct Quadrant {
    int column;  // 0 left, 1 right
    int row;     // 0 top, 1 bottom
};

struct OrientationCase {
    // The value of the EXIF tag. The standard defines 1 to 8; the case with 9 expects the same
    // picture as 1, which means no turn.
    int orientation;
    // Byte order of the TIFF block that carries the tag. The cases alternate it, so both orders
    // are read without doubling the table.
    bool bigEndian;
    Quadrant black;  // where the stored top-left quadrant shows
    Quadrant red;    // where the stored top-right quadrant shows
};

class ImageOrientation : public ImageConversion, public ::testing::WithParamInterface<OrientationCase> {};

// A 64 x 48 picture: its top-left quadrant black, top-right red, bottom half white.
Pixel quadrants(int x, int y) {
    // The lower half is decided first, so x only matters in the top 24 rows. Three different
    // colours in an unsymmetrical arrangement give each of the eight turns and mirrorings its own
    // result.
    if (y >= 24) return opaque(255, 255, 255);
    return x < 32 ? opaque(0, 0, 0) : opaque(255, 0, 0);
}

TEST_P(ImageOrientation, TurnsThePictureAsTheTagSays) {
    const OrientationCase &c = GetParam();
    const fs::path jpeg = file("turned.jpg");
    epd::test::writeJpeg(jpeg, 64, 48, {.app1 = {epd::test::exifWithOrientation(c.orientation, c.bigEndian)}},
                         quadrants);
    Options options;
    options.fit = Fit::Stretch;
    options.dither = Dither::None;
    const Canvas canvas = epd::image::convert(jpeg, options);
    const auto colorIn = [&](int column, int row) {
        // Samples the middle of a quadrant: in a 250 x 122 view the columns are 62 and 187 and the
        // rows 30 and 91. The middle is far from the edges, where JPEG compression and scaling mix
        // the colours.
        return canvas.at(canvas.width() * (2 * column + 1) / 4, canvas.height() * (2 * row + 1) / 4);
    };
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            // Orientation 6, for example, turns the picture a quarter clockwise: the stored top
            // left shows at the top right (1, 0) and the stored top right at the bottom right (1,
            // 1). The two quadrants that are neither must be white.
            const Color expected = column == c.black.column && row == c.black.row ? Color::Black
                                   : column == c.red.column && row == c.red.row   ? Color::Red
                                                                                  : Color::White;
            EXPECT_EQ(colorIn(column, row), expected) << "quadrant " << column << ", " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, ImageOrientation,
    ::testing::Values(OrientationCase{1, false, {0, 0}, {1, 0}}, OrientationCase{2, true, {1, 0}, {0, 0}},
                      OrientationCase{3, false, {1, 1}, {0, 1}}, OrientationCase{4, true, {0, 1}, {1, 1}},
                      OrientationCase{5, false, {0, 0}, {0, 1}}, OrientationCase{6, true, {1, 0}, {1, 1}},
                      OrientationCase{7, false, {1, 1}, {1, 0}}, OrientationCase{8, true, {0, 1}, {0, 0}},
                      OrientationCase{9, false, {0, 0}, {1, 0}}));

TEST_F(ImageConversion, APngsExifChunkTurnsItToo) {
    const std::vector<uint8_t> app1 = epd::test::exifWithOrientation(6, true);
    // A JPEG's APP1 data starts with the 6 bytes "Exif" and two zeros, but a PNG's eXIf chunk
    // holds the TIFF block alone. The copy therefore starts at byte 6.
    epd::test::writePng(file("turned.png"), 64, 48,
                        {PNG_COLOR_TYPE_RGB, 8, false, std::vector<uint8_t>(app1.begin() + 6, app1.end())}, quadrants);
    // The same turn done by hand: a quarter clockwise makes 64 x 48 into 48 x 64, and pixel (x, y)
    // comes from the stored (y, 47 - x). The top right pixel (47, 0) reads the stored (0, 0),
    // which is black.
    epd::test::writePng(file("upright.png"), 48, 64, {PNG_COLOR_TYPE_RGB, 8},
                        [&](int x, int y) { return quadrants(y, 47 - x); });
    EXPECT_EQ(epd::image::convert(file("turned.png")), epd::image::convert(file("upright.png")));
}

TEST(ImageExif, MalformedBlocksMeanNoTurn) {
    using epd::image::detail::exifOrientation;
    const std::vector<uint8_t> good = epd::test::exifWithOrientation(6, false);
    // The parser is given the TIFF block without the 6-byte "Exif" header. The span only refers to
    // the bytes of good, so good has to stay alive and unchanged while it is used.
    const std::span<const uint8_t> tiff = std::span(good).subspan(6);
    EXPECT_EQ(exifOrientation(tiff), 6);
    // Cuts the block after each possible number of bytes, from none to all but the last. A cut
    // behind the orientation entry may leave it readable and one before it cannot, so both 6 and 1
    // are accepted, but no other value.
    for (std::size_t cut = 0; cut < tiff.size(); ++cut) {
        const int found = exifOrientation(tiff.first(cut));
        EXPECT_TRUE(found == 1 || found == 6) << cut;
    }
    std::vector<uint8_t> far(tiff.begin(), tiff.end());
    // Bytes 4 to 7 of a TIFF header hold the offset of IFD0. This block is little-endian, so byte
    // 4 is the lowest one and the offset becomes at least 240. The change is made in a copy, as
    // tiff still refers to the good block.
    far[4] = 0xF0;  // IFD0 past the end
    EXPECT_EQ(exifOrientation(far), 1);
}

// IFD0 of exifWithOrientation(): its entry count at byte 8 of the TIFF block, the orientation
// entry's tag at byte 22.
TEST(ImageExif, OnlyAnOrientationEntryAmongTheCountedOnesTurns) {
    using epd::image::detail::exifOrientation;
    struct Case {
        const char *name;
        // Offset in the TIFF block of a 16-bit field, which the test overwrites with value in the
        // byte order of the block.
        std::size_t at;
        unsigned value;
    };
    // An IFD entry takes 12 bytes and the first follows the 2-byte count, so entries start at
    // bytes 10 and 22. With a count of 1 the orientation entry at 22 no longer belongs to the
    // directory. In the other case the entry is counted, but its tag is 0x0131 instead of 0x0112.
    const Case cases[] = {{"OtherTagInItsPlace", 22, 0x0131}, {"CountEndsBeforeIt", 8, 1}};
    for (const bool bigEndian : {false, true}) {
        const std::vector<uint8_t> exif = epd::test::exifWithOrientation(6, bigEndian);
        for (const Case &c : cases) {
            std::vector<uint8_t> tiff(exif.begin() + 6, exif.end());
            // Big-endian puts the high byte first: 0x0131 is written as 01 31, and as 31 01 in a
            // little-endian block. The casts drop the bits above the byte that is wanted.
            tiff[c.at] = static_cast<uint8_t>(bigEndian ? c.value >> 8 : c.value);
            tiff[c.at + 1] = static_cast<uint8_t>(bigEndian ? c.value : c.value >> 8);
            EXPECT_EQ(exifOrientation(tiff), 1) << c.name << (bigEndian ? " big-endian" : " little-endian");
        }
    }
}

// Other APP1 markers (XMP, or one too short for the EXIF header) may come before the EXIF one.
TEST_F(ImageConversion, TheExifMarkerIsFoundAfterOtherApp1Markers) {
    const std::vector<uint8_t> exif = epd::test::exifWithOrientation(6, false);
    static constexpr char kXmp[] = "http://ns.adobe.com/xap/1.0/";  // its terminating 0 included
    // Each element is a list of markers to put before the EXIF one. The second is just the 4
    // letters "Exif" without the two zeros that complete the header, so a reader that compares 6
    // bytes must check the length first.
    const std::vector<std::vector<uint8_t>> before[] = {{std::vector<uint8_t>(std::begin(kXmp), std::end(kXmp))},
                                                        {{'E', 'x', 'i', 'f'}}};
    epd::test::writeJpeg(file("exif.jpg"), 64, 48, {.app1 = {exif}}, quadrants);
    epd::test::writeJpeg(file("upright.jpg"), 64, 48, {}, quadrants);
    const Canvas turned = epd::image::convert(file("exif.jpg"));
    // Makes sure that the tag changes the picture at all. If the turned and the upright canvas
    // were equal, the comparisons below would pass even when the EXIF marker was not found.
    ASSERT_NE(turned, epd::image::convert(file("upright.jpg")));
    for (const auto &markers : before) {
        std::vector<std::vector<uint8_t>> app1 = markers;
        app1.push_back(exif);
        epd::test::writeJpeg(file("later.jpg"), 64, 48, {.app1 = app1}, quadrants);
        EXPECT_EQ(epd::image::convert(file("later.jpg")), turned) << markers.front().size() << "-byte marker first";
    }
}

// /proc/self/mem opens, but reading its first page fails: the failure is named, not taken for a
// short or foreign file.
TEST(ImageRead, AFileThatFailsToReadIsNamedWithTheReason) {
    // Pictures and raw canvas files are read through different functions, and both have to report
    // a failed read with the same text.
    const std::function<void(const fs::path &)> readers[] = {
        [](const fs::path &f) { epd::image::convert(f); },
        [](const fs::path &f) { epd::image::readRaw(f); },
    };
    for (const auto &read : readers) {
        try {
            // Nothing is mapped at address 0 of the process, so the read at offset 0 fails with
            // EIO, whose message ends the expected text. This depends on Linux and its /proc.
            read("/proc/self/mem");
            // Only reached when nothing was thrown. An exception of another type is not caught
            // here, and GoogleTest reports it as a failure of the test.
            ADD_FAILURE() << "no ImageError";
        } catch (const epd::image::ImageError &error) {
            EXPECT_STREQ(error.what(), "'/proc/self/mem': cannot read the file: Input/output error");
        }
    }
}

// --- format variants ---

// Black and white shapes that every variant can hold, reduced to the view so that greys appear.
Pixel shapes(int x, int y) {
    // Ink is a disc with a radius of just under 20 around (60, 30), stripes 7 pixels wide in every
    // 21 (columns 0 to 6, 21 to 27 and so on) and all rows from 51 down.
    const bool ink = (x - 60) * (x - 60) + (y - 30) * (y - 30) < 400 || (x / 7) % 3 == 0 || y > 50;
    return ink ? opaque(0, 0, 0) : opaque(255, 255, 255);
}

struct PngCase {
    const char *name;
    epd::test::PngSpec spec;
};

class ImagePngVariant : public ImageConversion, public ::testing::WithParamInterface<PngCase> {};

TEST_P(ImagePngVariant, DecodesToTheSamePictureAsPlainRgb) {
    const fs::path reference = file("reference.png");
    const fs::path variant = file("variant.png");
    epd::test::writePng(reference, 120, 61, {PNG_COLOR_TYPE_RGB, 8}, shapes);
    epd::test::writePng(variant, 120, 61, GetParam().spec, shapes);
    // Canvases are compared instead of decoded samples, so every variant has to give the same
    // black and white as 8-bit RGB: a 1-bit grey sample of 1 must become the same full white as
    // 255.
    EXPECT_EQ(epd::image::convert(variant), epd::image::convert(reference));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, ImagePngVariant,
    ::testing::Values(
        PngCase{"grey1", {PNG_COLOR_TYPE_GRAY, 1}}, PngCase{"grey2", {PNG_COLOR_TYPE_GRAY, 2}},
        PngCase{"grey4", {PNG_COLOR_TYPE_GRAY, 4}}, PngCase{"grey8", {PNG_COLOR_TYPE_GRAY, 8}},
        PngCase{"grey16", {PNG_COLOR_TYPE_GRAY, 16}}, PngCase{"greyAlpha8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}},
        PngCase{"greyAlpha16", {PNG_COLOR_TYPE_GRAY_ALPHA, 16}}, PngCase{"rgb16", {PNG_COLOR_TYPE_RGB, 16}},
        PngCase{"rgba8", {PNG_COLOR_TYPE_RGB_ALPHA, 8}}, PngCase{"rgba16", {PNG_COLOR_TYPE_RGB_ALPHA, 16}},
        PngCase{"palette1", {PNG_COLOR_TYPE_PALETTE, 1}}, PngCase{"palette4", {PNG_COLOR_TYPE_PALETTE, 4}},
        PngCase{"palette8", {PNG_COLOR_TYPE_PALETTE, 8}}, PngCase{"rgbInterlaced", {PNG_COLOR_TYPE_RGB, 8, true}},
        PngCase{"grey2Interlaced", {PNG_COLOR_TYPE_GRAY, 2, true}},
        PngCase{"rgba16Interlaced", {PNG_COLOR_TYPE_RGB_ALPHA, 16, true}},
        PngCase{"palette2Interlaced", {PNG_COLOR_TYPE_PALETTE, 2, true}}),
    [](const ::testing::TestParamInfo<PngCase> &info) { return std::string(info.param.name); });

// --- pixels in memory ---

// Colours, greys and partial transparency, so that every sample of every channel matters.
Pixel swatches(int x, int y) {
    // The divisors fit a picture of 120 x 61: x runs to 119 and y to 60, so red and green each
    // span 0 to 65535 exactly. A larger picture would overflow the 16 bits.
    const auto r = static_cast<uint16_t>(x * 65535 / 119);
    const auto g = static_cast<uint16_t>(y * 65535 / 60);
    // The remainder is at most 60, and 60 x 1074 = 64440 still fits in 16 bits. The product of x
    // and y makes blue vary in both directions, unlike red and green.
    const auto b = static_cast<uint16_t>((x * y) % 61 * 1074);
    // The left half is opaque. From column 60 on, alpha runs from 60 x 360 = 21600 to (119 + 60) x
    // 360 = 64440, so it is always partial there and never wraps.
    const auto a = static_cast<uint16_t>(x < 60 ? 65535 : (x + y) * 360);
    return {r, g, b, a};
}

struct PixelsCase {
    const char *name;
    // The PNG colour type whose samples are the same as the channels below; the file written with
    // it gives the canvas to compare with.
    int colorType;
    int bitDepth;
    int channels;
    std::size_t padding;  // bytes after each row
};

class ImageInMemory : public ImageConversion, public ::testing::WithParamInterface<PixelsCase> {};

// The rows as a decoder of the file gives them: the grey types take the red sample, 8 bits keep the top byte.
std::vector<uint8_t> rowsOf(const PixelsCase &c, int width, int height) {
    // Index of the swatch channel for each sample of a grey pixel: sample 0 is red, sample 1 is
    // alpha, at index 3. The table is consulted only for one or two channels, so k is 0 or 1
    // there.
    const std::array<int, 4> grey{0, 3, 0, 0};
    std::vector<uint8_t> bytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel p = swatches(x, y);
            for (int k = 0; k < c.channels; ++k) {
                const uint16_t v = c.channels < 3 ? p[static_cast<std::size_t>(grey[static_cast<std::size_t>(k)])]
                                                  : p[static_cast<std::size_t>(k)];
                // A 16-bit sample is stored high byte first, as in PNG: 0x1234 becomes 12 34. With
                // 8 bits only the 12 is kept.
                if (c.bitDepth == 16) bytes.push_back(static_cast<uint8_t>(v >> 8));
                bytes.push_back(static_cast<uint8_t>(c.bitDepth == 16 ? v & 0xFF : v >> 8));
            }
        }
        // The filler is not zero, so a reader that took the rows as adjacent would read it as
        // samples and every later row would be shifted.
        bytes.insert(bytes.end(), c.padding, 0xA5);
    }
    return bytes;
}

TEST_P(ImageInMemory, GivesTheCanvasOfTheFileWithThoseSamples) {
    const PixelsCase &c = GetParam();
    const int width = 120;
    const int height = 61;
    epd::test::writePng(file("picture.png"), width, height, {c.colorType, c.bitDepth}, swatches);
    const std::vector<uint8_t> bytes = rowsOf(c, width, height);
    // All rows have the same length, so dividing the total by the height gives the distance
    // between row starts exactly. With 5 bytes of padding that is 120 x 3 + 5 = 365 for RGB.
    const epd::image::Pixels pixels{
        width, height, c.channels, c.bitDepth == 16, bytes, bytes.size() / static_cast<std::size_t>(height)};
    // The second set changes orientation, fit, background and dithering together. The red
    // background matters because the right half of the picture is partly transparent and lets it
    // through.
    for (const Options &options : {Options{}, Options{.orientation = epd::Orientation::Portrait,
                                              .fit = Fit::Cover,
                                              .background = Color::Red,
                                              .dither = Dither::Atkinson}}) {
        EXPECT_EQ(epd::image::convert(pixels, options), epd::image::convert(file("picture.png"), options));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageInMemory,
                         ::testing::Values(PixelsCase{"grey8", PNG_COLOR_TYPE_GRAY, 8, 1, 0},
                                           PixelsCase{"greyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, 0},
                                           PixelsCase{"rgb8", PNG_COLOR_TYPE_RGB, 8, 3, 0},
                                           PixelsCase{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, 0},
                                           PixelsCase{"grey16", PNG_COLOR_TYPE_GRAY, 16, 1, 0},
                                           PixelsCase{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, 4, 0},
                                           PixelsCase{"rgbPaddedRows", PNG_COLOR_TYPE_RGB, 8, 3, 5}),
                         [](const ::testing::TestParamInfo<PixelsCase> &info) { return std::string(info.param.name); });

// Each EXIF orientation of pixels in memory turns them as the same tag in a PNG's eXIf chunk does.
TEST_F(ImageConversion, PixelsInMemoryTurnAsTheirFilesOrientationSays) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Pixel p = quadrants(x, y);
            // Keeps the top byte of red, green and blue, the same 8 bits that the RGB file holds.
            // Alpha can be left out because quadrants() gives only opaque pixels.
            for (std::size_t k = 0; k < 3; ++k) rgb.push_back(static_cast<uint8_t>(p[k] >> 8));
        }
    }
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // Even orientations are written big-endian and odd ones little-endian. The byte order
        // concerns the file alone, since the pixels in memory get the orientation as a plain
        // number.
        const std::vector<uint8_t> app1 = epd::test::exifWithOrientation(orientation, orientation % 2 == 0);
        epd::test::writePng(file("turned.png"), 64, 48,
                            {PNG_COLOR_TYPE_RGB, 8, false, std::vector<uint8_t>(app1.begin() + 6, app1.end())},
                            quadrants);
        // The samples stay as stored, 64 x 48, for all eight orientations; only the last member
        // changes. The conversion has to swap width and height itself for orientations 5 to 8.
        const epd::image::Pixels pixels{64, 48, 3, false, rgb, 64 * 3, orientation};
        EXPECT_EQ(epd::image::convert(pixels), epd::image::convert(file("turned.png"))) << orientation;
    }
}

struct BadPixelsCase {
    const char *name;
    epd::image::Pixels pixels;
    const char *message;
};

class ImageBadPixels : public ::testing::TestWithParam<BadPixelsCase> {};

// Exactly enough for 2 x 2 pixels of three 8-bit samples. The case with orientation 9 thus has
// nothing else wrong with it and can only be refused for the orientation.
const std::array<uint8_t, 12> kTwelveBytes{};

TEST_P(ImageBadPixels, AreRefusedWithTheReason) {
    try {
        // Each case has to be refused with exactly its own message, so the order of the checks
        // matters too: 100000 x 1001 pixels do not fit in 12 bytes either, but the size limit must
        // be reported.
        epd::image::convert(GetParam().pixels);
        ADD_FAILURE() << "no ImageError";
    } catch (const epd::image::ImageError &error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

// The last row needs no bytes after its samples: two rows of 6 bytes, 7 apart, take 7 + 6 = 13
// bytes, one more than there are. In the last case 16-bit samples make a row 2 x 3 x 2 = 12 bytes,
// so a distance of 6 would let rows overlap.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ImageBadPixels,
    ::testing::Values(
        BadPixelsCase{"noRows", {4, 0, 3, false, kTwelveBytes, 12}, "the picture is empty: 4 x 0 pixels"},
        BadPixelsCase{"tooLarge",
                      {100'000, 1'001, 3, false, kTwelveBytes, 12},
                      "the picture is too large: 100000 x 1001 pixels, more than 100000000"},
        BadPixelsCase{"fiveChannels", {1, 1, 5, false, kTwelveBytes, 12}, "a pixel has 1 to 4 samples, not 5"},
        BadPixelsCase{"shortBytes",
                      {2, 2, 3, false, kTwelveBytes, 7},
                      "the pixels' 12 bytes do not hold 2 rows of 6 bytes, 7 apart"},
        BadPixelsCase{"orientation", {2, 2, 3, false, kTwelveBytes, 6, 9}, "the EXIF orientation is 1 to 8, not 9"},
        BadPixelsCase{"narrowStride",
                      {2, 2, 3, true, kTwelveBytes, 6},
                      "the pixels' 12 bytes do not hold 2 rows of 12 bytes, 6 apart"}),
    [](const ::testing::TestParamInfo<BadPixelsCase> &info) { return std::string(info.param.name); });

// A damaged ancillary chunk is a libpng warning: the picture is still read, and nothing is printed.
TEST_F(ImageConversion, APngWithADamagedTextChunkIsReadQuietly) {
    epd::test::writePng(file("plain.png"), 120, 61, {PNG_COLOR_TYPE_RGB, 8}, shapes);
    std::vector<uint8_t> bytes = epd::test::readBytes(file("plain.png"));
    // After the signature (8 bytes) and IHDR (25): length 5, "tEXt", "a\0bcd", a CRC that is wrong.
    const std::vector<uint8_t> chunk{0, 0, 0, 5, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 'd', 0xDE, 0xAD, 0xBE, 0xEF};
    // A PNG must begin with its signature and IHDR, so offset 8 + 25 = 33 is the first place where
    // another chunk may stand.
    bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());
    epd::test::writeBytes(file("damaged.png"), bytes);
    // By default libpng writes its warnings to stderr. Capturing has to start before the damaged
    // file is converted; GetCapturedStderr() ends it again, so the output of the second conversion
    // is not part of the check.
    testing::internal::CaptureStderr();
    const Canvas damaged = epd::image::convert(file("damaged.png"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(damaged, epd::image::convert(file("plain.png")));
}

TEST_F(ImageConversion, ProgressiveJpegsDecodeAsBaselineOnes) {
    for (const bool grey : {false, true}) {
        const fs::path baseline = file("baseline.jpg");
        const fs::path progressive = file("progressive.jpg");
        epd::test::writeJpeg(baseline, 120, 61, {.grey = grey}, shapes);
        epd::test::writeJpeg(progressive, 120, 61, {.grey = grey, .progressive = true}, shapes);
        // Exact equality can be asked for although JPEG is lossy: a progressive file stores the
        // same quantised coefficients as a baseline one, only spread over several scans. The loss
        // is the same in both.
        EXPECT_EQ(epd::image::convert(progressive), epd::image::convert(baseline)) << (grey ? "grey" : "colour");
    }
}

// A large JPEG is decoded reduced; the picture stays that of the small one.
TEST_F(ImageConversion, AReducedDecodeGivesThePictureOfTheSmallOne) {
    const auto squares = [](int scale) {
        return [scale](int x, int y) {
            // Squares of 25 x scale pixels. Scale 1 in 250 x 125 and scale 8 in 2000 x 1000 both
            // give 10 x 5 squares, so the large file is the small picture enlarged eight times.
            return ((x / scale / 25 + y / scale / 25) % 2 == 0) ? opaque(0, 0, 0) : opaque(255, 0, 0);
        };
    };
    epd::test::writeJpeg(file("small.jpg"), 250, 125, {}, squares(1));
    epd::test::writeJpeg(file("large.jpg"), 2000, 1000, {}, squares(8));
    Options options;
    // Dithering would turn small differences in the decoded colours into different dot patterns.
    // Without it a pixel differs only where the colour itself falls on another ink.
    options.dither = Dither::None;
    const Canvas small = epd::image::convert(file("small.jpg"), options);
    const Canvas large = epd::image::convert(file("large.jpg"), options);
    int differ = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) differ += small.at(x, y) != large.at(x, y) ? 1 : 0;
    }
    // Only along the squares' edges.
    EXPECT_LT(differ, small.width() * small.height() / 20);
}

// --- fitting ---

struct FitCase {
    Fit fit;
    epd::Orientation orientation;
    epd::Rect black;  // where the picture's black lands in the view
};

class ImageFit : public ImageConversion, public ::testing::WithParamInterface<FitCase> {};

// A black picture of 100 x 100 on a red background.
TEST_P(ImageFit, PlacesThePictureInTheView) {
    const FitCase &c = GetParam();
    // Black and the red background are both colours that the panel has, so dithering adds no dots
    // of another colour and the border can be checked pixel by pixel.
    epd::test::writePng(file("square.png"), 100, 100, {PNG_COLOR_TYPE_GRAY, 8},
                        [](int, int) { return opaque(0, 0, 0); });
    Options options;
    options.fit = c.fit;
    options.orientation = c.orientation;
    options.background = Color::Red;
    const Canvas canvas = epd::image::convert(file("square.png"), options);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const bool inside =
                x >= c.black.x && x < c.black.x + c.black.width && y >= c.black.y && y < c.black.y + c.black.height;
            // Stops at the first wrong pixel, since a picture placed wrongly would otherwise fail
            // at thousands of them.
            ASSERT_EQ(canvas.at(x, y), inside ? Color::Black : Color::Red) << x << ", " << y;
        }
    }
}

// Contain scales by the smaller ratio, 122 / 100, to 122 x 122 and centres the result: (250 - 122)
// / 2 = 64 pixels of background on each side. Cover scales by 250 / 100 to 250 x 250 and cuts the
// height to 122, so no background is left.
INSTANTIATE_TEST_SUITE_P(Fits, ImageFit,
                         ::testing::Values(FitCase{Fit::Contain, epd::Orientation::Landscape, {64, 0, 122, 122}},
                                           FitCase{Fit::Contain, epd::Orientation::Portrait, {0, 64, 122, 122}},
                                           FitCase{Fit::Cover, epd::Orientation::Landscape, {0, 0, 250, 122}},
                                           FitCase{Fit::Stretch, epd::Orientation::Portrait, {0, 0, 122, 250}}));

// --- the C++ output ---

TEST_F(ImageConversion, CppOutputHoldsThePlanesInTheStoredLayout) {
    // The left third is red and the rest black and white, so both planes hold ink, and planes that
    // were exchanged in the output would not go unnoticed.
    epd::test::writePng(file("shapes.png"), 120, 61, {PNG_COLOR_TYPE_RGB, 8},
                        [](int x, int y) { return x < 40 ? opaque(255, 0, 0) : shapes(x, y); });
    const Canvas canvas = epd::image::convert(file("shapes.png"));
    epd::image::writeCpp(file("out.cpp"), canvas, "photo", "Made by a test.");
    std::ifstream in(file("out.cpp"));
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.substr(0, text.find('\n')), "// Made by a test.");
    std::vector<uint8_t> black;
    std::vector<uint8_t> red;
    // The array whose lines are being read, or null between arrays. It keeps hexadecimal numbers
    // elsewhere in the file out of both planes.
    std::vector<uint8_t> *into = nullptr;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The whole line is compared, so the type, the name made from "photo" and the size are
        // checked as well. If any of them differed, the vector would stay empty and the size check
        // below would fail.
        if (line == "const uint8_t photo_black[4000] = {") into = &black;
        if (line == "const uint8_t photo_red[4000] = {") into = &red;
        if (line == "};") into = nullptr;
        if (into == nullptr) continue;
        // Matches exactly two upper-case digits and a comma, so the last byte of a line needs its
        // comma as well. The group holds the digits alone: "0x3F," gives "3F", which is read in
        // base 16 as 63.
        static const std::regex kByte("0x([0-9A-F]{2}),");
        for (std::sregex_iterator m(line.begin(), line.end(), kByte), end; m != end; ++m)
            into->push_back(static_cast<uint8_t>(std::stoi((*m)[1].str(), nullptr, 16)));
    }
    // Both sizes are asserted first, because the planes are handed on as spans and have to be
    // complete for the canvas to be rebuilt from them.
    ASSERT_EQ(black.size(), 4000u);
    ASSERT_EQ(red.size(), 4000u);
    Canvas back;
    // Loading the arrays with the Stored layout and comparing canvases closes the circle: the
    // written bytes must give back the converted picture without any reordering by the caller.
    back.picture(std::span<const uint8_t>(black), std::span<const uint8_t>(red), epd::PictureLayout::Stored);
    EXPECT_EQ(back, canvas);
}

}  // namespace

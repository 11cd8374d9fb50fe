// The default conversion's tones and colours, as the emulated panel's inks show them; the anchor
// of a cut or fitted picture; and the sharpening's off switch.
#include "colour_counts.h"
#include "fixtures.h"
#include "imageconv/imageconv.h"
#include "panel_light.h"
#include "picture.h"
#include "pipeline.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

namespace {

using epd::Canvas;
using epd::Color;
using epd::image::Anchor;
using epd::image::Dither;
using epd::image::Fit;
using epd::image::Options;
using epd::test::colorCounts;
using epd::test::Counts;
using epd::test::linear;
using epd::test::opaque;
using epd::test::Pixel;
using epd::test::reflectance;

using ImageTone = epd::test::FolderTest;

Canvas field(const std::filesystem::path &png, const Pixel &pixel, const Options &options) {
    epd::test::writePng(png, 97, 61, {PNG_COLOR_TYPE_RGB, 8}, [&](int, int) { return pixel; });
    Options stretched = options;
    stretched.fit = Fit::Stretch;
    return epd::image::convert(png, stretched);
}

// --- greys ---

struct GreyCase {
    int step;       // tenths from black to white
    double mapped;  // the reflectance the panel is to show it as
};

// The panel reflects 0.0157 (ink) to 0.8144 (paper), L* 13.0 to 92.3. Lightness is kept between the
// knees, 39.1 and 77.0, and within them bent by parabolas onto the limits; worked out with the
// CIE formulas from the grey's sRGB value, 255 * step / 10 rounded half up.
const GreyCase kGreys[] = {{0, 0.0157}, {1, 0.0227}, {2, 0.0409}, {3, 0.0758}, {4, 0.1329}, {5, 0.2159},
                           {6, 0.3185}, {7, 0.4508}, {8, 0.5970}, {9, 0.7275}, {10, 0.8144}};

struct GreyField {
    GreyCase grey;
    Dither dither;
};

class ImageGreyField : public ImageTone, public ::testing::WithParamInterface<GreyField> {};

TEST_P(ImageGreyField, ShowsTheMappedReflectanceOnAverage) {
    const GreyField &c = GetParam();
    const auto v = static_cast<uint8_t>(std::lround(255.0 * c.grey.step / 10));
    Options options;
    options.dither = c.dither;
    const Counts counts = colorCounts(field(file("grey.png"), opaque(v, v, v), options));
    EXPECT_EQ(counts.red, 0);
    const double mean =
        (counts.white * reflectance(epd::emulated::kPaper) + counts.black * reflectance(epd::emulated::kInk)) /
        counts.total();
    EXPECT_NEAR(mean, c.grey.mapped, 0.03) << "grey " << int{v};
    EXPECT_NEAR(epd::image::detail::mappedReflectance(static_cast<float>(linear(v / 255.0)), {}), c.grey.mapped,
                0.0005);
}

std::vector<GreyField> greyFields() {
    std::vector<GreyField> cases;
    for (const Dither dither : {Dither::Search, Dither::FloydSteinberg, Dither::Ordered}) {
        for (const GreyCase &grey : kGreys) cases.push_back({grey, dither});
    }
    return cases;
}

std::string greyFieldName(const ::testing::TestParamInfo<GreyField> &info) {
    static constexpr std::array<const char *, 5> kNames{"None", "FloydSteinberg", "Atkinson", "Ordered", "Search"};
    return std::string(kNames[static_cast<std::size_t>(info.param.dither)]) + "Grey" +
           std::to_string(info.param.grey.step * 10);
}

INSTANTIATE_TEST_SUITE_P(Steps, ImageGreyField, ::testing::ValuesIn(greyFields()), greyFieldName);

// No two greys the same on the panel: every 8-bit grey is shown lighter than the one below it.
TEST(ImageGreyMapping, RisesWithEveryGrey) {
    float below = -1;
    for (int v = 0; v < 256; ++v) {
        const float mapped = epd::image::detail::mappedReflectance(static_cast<float>(linear(v / 255.0)), {});
        EXPECT_GT(mapped, below) << v;
        below = mapped;
    }
}

// --- the nearest ink ---

struct Lab {
    double l, a, b;
};

Lab lab(double r, double g, double b) {
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    const double fx = f((0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047);
    const double fy = f(0.2126729 * r + 0.7151522 * g + 0.0721750 * b);
    const double fz = f((0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double distance(const Lab &p, const Lab &q) { return std::hypot(p.l - q.l, p.a - q.a, p.b - q.b); }

// A 0..255 ramp, one grey a column, stretched onto the 250 columns: column x is the mean light of
// the greys from 256 x / 250 to 256 (x + 1) / 250. Without dithering it is white where the mix of
// paper and ink of that light is nearer in CIELAB to the paper than to the ink, which is from
// about L* 52.7 on, halfway between ink (13.0) and paper (92.3): between the knees, so the tone
// mapping leaves it where it is. The first white column holds greys of sRGB 120 to 136.
TEST_F(ImageTone, NoDitherSwitchesToPaperHalfwayInLightness) {
    epd::test::writePng(file("ramp.png"), 256, 8, {PNG_COLOR_TYPE_GRAY, 8},
                        [](int x, int) { return opaque(static_cast<uint8_t>(x), 0, 0); });
    Options options;
    options.dither = Dither::None;
    options.sharpen = 0;
    options.fit = Fit::Stretch;
    const Canvas canvas = epd::image::convert(file("ramp.png"), options);
    const auto rgb = [](const epd::emulated::Rgb &c) {
        return std::array<double, 3>{linear(c.r / 255.0), linear(c.g / 255.0), linear(c.b / 255.0)};
    };
    const std::array<double, 3> paper = rgb(epd::emulated::kPaper);
    const std::array<double, 3> ink = rgb(epd::emulated::kInk);
    const Lab paperLab = lab(paper[0], paper[1], paper[2]);
    const Lab inkLab = lab(ink[0], ink[1], ink[2]);
    int firstWhite = -1;
    for (int x = 0; x < canvas.width(); ++x) {
        const double lo = 256.0 * x / canvas.width();
        const double hi = 256.0 * (x + 1) / canvas.width();
        double light = 0;
        for (int v = static_cast<int>(lo); v < hi; ++v)
            light += (std::min(hi, v + 1.0) - std::max(lo, double(v))) * linear(v / 255.0);
        light /= hi - lo;
        const double p = std::clamp((light - reflectance(epd::emulated::kInk)) /
                                        (reflectance(epd::emulated::kPaper) - reflectance(epd::emulated::kInk)),
                                    0.0, 1.0);
        const Lab mix =
            lab(p * paper[0] + (1 - p) * ink[0], p * paper[1] + (1 - p) * ink[1], p * paper[2] + (1 - p) * ink[2]);
        const Color expected = distance(mix, paperLab) < distance(mix, inkLab) ? Color::White : Color::Black;
        if (expected == Color::White && firstWhite < 0) firstWhite = x;
        for (int y = 0; y < canvas.height(); ++y) ASSERT_EQ(canvas.at(x, y), expected) << x << ", " << y;
    }
    const double grey = (firstWhite + 0.5) * 256 / canvas.width() - 0.5;
    EXPECT_GE(grey, 120);
    EXPECT_LE(grey, 136);
}

// --- colours ---

struct ColorCase {
    const char *name;
    Pixel pixel;
    bool white, black, red;  // which colours may appear; each that may, does
};

class ImageColorField : public ImageTone, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ImageColorField, UsesOnlyItsColors) {
    const ColorCase &c = GetParam();
    for (const Dither dither : {Dither::Search, Dither::FloydSteinberg}) {
        Options options;
        options.dither = dither;
        const Counts counts = colorCounts(field(file("colour.png"), c.pixel, options));
        EXPECT_EQ(counts.white > 0, c.white) << static_cast<int>(dither);
        EXPECT_EQ(counts.black > 0, c.black) << static_cast<int>(dither);
        EXPECT_EQ(counts.red > 0, c.red) << static_cast<int>(dither);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, ImageColorField,
                         ::testing::Values(ColorCase{"Skin", opaque(224, 172, 140), true, true, false},
                                           ColorCase{"Wood", opaque(150, 100, 60), true, true, false},
                                           ColorCase{"NeutralGrey", opaque(128, 128, 128), true, true, false},
                                           ColorCase{"PureRed", opaque(255, 0, 0), false, false, true},
                                           ColorCase{"DarkRed", opaque(128, 0, 0), false, true, true}),
                         [](const ::testing::TestParamInfo<ColorCase> &info) { return std::string(info.param.name); });

// --- anchors ---

// Where a colour is to be, in view pixels [x0, x1) x [y0, y1).
struct Band {
    int x0, x1, y0, y1;
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    // Within two pixels of an edge that is not the screen's, where the reduction mixes colours.
    bool near(int x, int y, int width, int height) const {
        const auto close = [](int v, int edge, int limit) {
            return edge > 0 && edge < limit && std::abs(v - edge) < 2;
        };
        const bool across = x >= x0 - 2 && x < x1 + 2;
        const bool down = y >= y0 - 2 && y < y1 + 2;
        return (down && (close(x, x0, width) || close(x, x1, width))) ||
               (across && (close(y, y0, height) || close(y, y1, height)));
    }
};

struct AnchorCase {
    const char *name;
    Fit fit;
    Anchor anchor;
    Band black;  // the picture's top
    Band red;    // its bottom
};

class ImageAnchor : public ImageTone, public ::testing::WithParamInterface<AnchorCase> {};

// A tall picture, 60 x 200: its top 20 rows black, its bottom 20 red, white between, on a white
// background. Covering the landscape view it is 4.1667 times as large and 29.28 of its rows show:
// from the top its black covers rows 0..83.3; from the bottom (rows 170.72 on) red starts at
// 38.67; the middle is white. Contained it is 37 pixels wide, 12.2 rows of black and 12.2 of red.
TEST_P(ImageAnchor, KeepsThePartItNames) {
    const AnchorCase &c = GetParam();
    epd::test::writePng(file("tall.png"), 60, 200, {PNG_COLOR_TYPE_RGB, 8}, [](int, int y) {
        return y < 20 ? opaque(0, 0, 0) : y >= 180 ? opaque(255, 0, 0) : opaque(255, 255, 255);
    });
    Options options;
    options.fit = c.fit;
    options.anchor = c.anchor;
    options.dither = Dither::None;
    options.sharpen = 0;
    const Canvas canvas = epd::image::convert(file("tall.png"), options);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (c.black.near(x, y, canvas.width(), canvas.height()) ||
                c.red.near(x, y, canvas.width(), canvas.height()))
                continue;
            const Color expected = c.black.holds(x, y) ? Color::Black : c.red.holds(x, y) ? Color::Red : Color::White;
            ASSERT_EQ(canvas.at(x, y), expected) << x << ", " << y;
        }
    }
}

constexpr Band kNone{0, 0, 0, 0};
constexpr Band kTopCut{0, 250, 0, 83};
constexpr Band kBottomCut{0, 250, 39, 122};

INSTANTIATE_TEST_SUITE_P(
    Anchors, ImageAnchor,
    ::testing::Values(
        AnchorCase{"CoverCenter", Fit::Cover, Anchor::Center, kNone, kNone},
        AnchorCase{"CoverTop", Fit::Cover, Anchor::Top, kTopCut, kNone},
        AnchorCase{"CoverBottom", Fit::Cover, Anchor::Bottom, kNone, kBottomCut},
        AnchorCase{"CoverLeft", Fit::Cover, Anchor::Left, kNone, kNone},
        AnchorCase{"CoverRight", Fit::Cover, Anchor::Right, kNone, kNone},
        AnchorCase{"CoverTopLeft", Fit::Cover, Anchor::TopLeft, kTopCut, kNone},
        AnchorCase{"CoverTopRight", Fit::Cover, Anchor::TopRight, kTopCut, kNone},
        AnchorCase{"CoverBottomLeft", Fit::Cover, Anchor::BottomLeft, kNone, kBottomCut},
        AnchorCase{"CoverBottomRight", Fit::Cover, Anchor::BottomRight, kNone, kBottomCut},
        AnchorCase{"ContainCenter", Fit::Contain, Anchor::Center, {106, 143, 0, 12}, {106, 143, 110, 122}},
        AnchorCase{"ContainLeft", Fit::Contain, Anchor::Left, {0, 37, 0, 12}, {0, 37, 110, 122}},
        AnchorCase{"ContainBottomRight", Fit::Contain, Anchor::BottomRight, {213, 250, 0, 12}, {213, 250, 110, 122}}),
    [](const ::testing::TestParamInfo<AnchorCase> &info) { return std::string(info.param.name); });

// --- sharpening ---

// A picture of the view's own size is taken pixel for pixel, so its linear image can be made here:
// with --sharpen 0 the conversion is the quantisation of exactly that; by default it is not.
TEST_F(ImageTone, SharpenZeroQuantisesThePictureAsReduced) {
    std::mt19937 random(7);
    std::vector<Pixel> pixels;
    for (int k = 0; k < 250 * 122; ++k) {
        const auto v = static_cast<uint8_t>(random() % 256);
        pixels.push_back(k % 7 == 0 ? opaque(v, static_cast<uint8_t>(v / 4), 20) : opaque(v, v, v));
    }
    epd::test::writePng(file("noise.png"), 250, 122, {PNG_COLOR_TYPE_RGB, 8},
                        [&](int x, int y) { return pixels[static_cast<std::size_t>(y * 250 + x)]; });
    epd::image::detail::LinearImage image(250, 122);
    for (int y = 0; y < 122; ++y) {
        for (int x = 0; x < 250; ++x) {
            const Pixel &p = pixels[static_cast<std::size_t>(y * 250 + x)];
            const auto channel = [](uint16_t s) { return static_cast<float>(linear((s >> 8) / 255.0)); };
            image.at(x, y) = {channel(p[0]), channel(p[1]), channel(p[2])};
        }
    }
    Options options;
    options.sharpen = 0;
    const Canvas expected = epd::image::detail::quantise(image, {0, 0, 250, 122}, options);
    EXPECT_EQ(epd::image::convert(file("noise.png"), options), expected);
    EXPECT_NE(epd::image::convert(file("noise.png")), expected);
}

}  // namespace

// The command line of epd-img and epd-show: the conversion options both take, and the names of
// the values of every enumeration that their command lines take.
#pragma once

#include "imageconv/imageconv.h"

#include "cli/options.h"
#include "epd2in13/geometry.hpp"
#include "epd2in13/text.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace epd::image {

inline constexpr cli::NameTable<Fit, 3> kFits{{
    {Fit::Contain, "contain", "the whole picture, with margins"},
    {Fit::Cover, "cover", "the whole screen, the picture cut to fit"},
    {Fit::Stretch, "stretch", "the whole picture on the whole screen, out of proportion"},
}};
static_assert(cli::wellFormed(kFits));

inline constexpr cli::NameTable<Anchor, 9> kAnchors{{
    {Anchor::Center, "center", "the middle"},
    {Anchor::Top, "top", "the top edge's middle"},
    {Anchor::Bottom, "bottom", "the bottom edge's middle"},
    {Anchor::Left, "left", "the left edge's middle"},
    {Anchor::Right, "right", "the right edge's middle"},
    {Anchor::TopLeft, "top-left", "the top left corner"},
    {Anchor::TopRight, "top-right", "the top right corner"},
    {Anchor::BottomLeft, "bottom-left", "the bottom left corner"},
    {Anchor::BottomRight, "bottom-right", "the bottom right corner"},
}};
static_assert(cli::wellFormed(kAnchors));

inline constexpr cli::NameTable<Dither, 5> kDithers{{
    {Dither::None, "none", "each pixel the nearest colour"},
    {Dither::FloydSteinberg, "floyd-steinberg", "the error spread over four neighbours"},
    {Dither::Atkinson, "atkinson", "three quarters of the error over six neighbours"},
    {Dither::Ordered, "ordered", "thresholds of an 8 x 8 pattern"},
    {Dither::Search, "search", "floyd-steinberg refined pixel by pixel against the blurred picture"},
}};
static_assert(cli::wellFormed(kDithers));

inline constexpr cli::NameTable<Palette, 2> kPalettes{{
    {Palette::BlackWhiteRed, "bwr", "black, white and red"},
    {Palette::BlackWhite, "bw", "black and white only"},
}};
static_assert(cli::wellFormed(kPalettes));

// The three colours, as every option that may take any of them names them.
inline constexpr cli::NameTable<Color, 3> kColors{{
    {Color::White, "white", "the paper"},
    {Color::Black, "black", "ink"},
    {Color::Red, "red", "red ink"},
}};
static_assert(cli::wellFormed(kColors));

// The colours of the margins and of what shows through transparency: any of the three.
inline constexpr const cli::NameTable<Color, 3> &kBackgrounds = kColors;

inline constexpr cli::NameTable<Orientation, 4> kOrientations{{
    {Orientation::Landscape, "landscape", "250 wide, 122 high"},
    {Orientation::Portrait, "portrait", "122 wide, 250 high"},
    {Orientation::LandscapeFlipped, "landscape-flipped", "250 wide, 122 high, turned half a turn"},
    {Orientation::PortraitFlipped, "portrait-flipped", "122 wide, 250 high, turned half a turn"},
}};
static_assert(cli::wellFormed(kOrientations));

// The views as --rotate names them: the landscape view turned clockwise by so many degrees.
inline constexpr cli::NameTable<Orientation, 4> kRotations{{
    {Orientation::Landscape, "0", "landscape, 250 x 122"},
    {Orientation::Portrait, "90", "portrait, 122 x 250, the landscape's left edge at the top"},
    {Orientation::LandscapeFlipped, "180", "landscape turned half a turn"},
    {Orientation::PortraitFlipped, "270", "portrait turned half a turn"},
}};
static_assert(cli::wellFormed(kRotations));

// The view a command line chooses: --rotate DEGREES (or --portrait, the same as --rotate 90),
// then turned half a turn by --flip, whatever their order; the last --rotate or --portrait counts.
class ViewChoice {
public:
    // Takes `option` (just returned by args.next()) if it is one of the view's options.
    bool take(std::string_view option, cli::Arguments &args);
    Orientation orientation() const { return flip_ ? flipped(chosen_) : chosen_; }

private:
    Orientation chosen_ = Orientation::Landscape;
    bool flip_ = false;
};

// The view options' lines of a usage text.
std::string viewHelp();

// The colours text is set in; white text would not show on the paper.
inline constexpr cli::NameTable<Color, 2> kTextColors{{
    {Color::Black, "black", "ink"},
    {Color::Red, "red", "red ink"},
}};
static_assert(cli::wellFormed(kTextColors));

inline constexpr cli::NameTable<Align, 3> kAligns{{
    {Align::Left, "left", "lines start at the left edge"},
    {Align::Center, "center", "lines centred"},
    {Align::Right, "right", "lines end at the right edge"},
}};
static_assert(cli::wellFormed(kAligns));

// Takes `option` (just returned by args.next()) into options if it is a conversion option; the
// view (options.orientation) is the ViewChoice's.
bool takeConversionOption(std::string_view option, cli::Arguments &args, Options &options, ViewChoice &view);

// Takes an argument that no option claimed as the one picture; UsageError when it looks like an
// option or a picture is already given.
void takePicture(std::string_view argument, std::optional<std::filesystem::path> &picture);

// The conversion options' lines of a usage text, the view's first.
std::string conversionHelp();

}  // namespace epd::image

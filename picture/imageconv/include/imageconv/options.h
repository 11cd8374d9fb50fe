// The conversion options, declared once for epd-img's and epd-show's command lines, epd-web's
// query and page, and Python's keywords and command line; and the names of the values of every
// enumeration that the programs take.
#pragma once

#include "imageconv/imageconv.h"

#include "cli/options.h"
#include "epd2in13/geometry.hpp"
#include "epd2in13/text.hpp"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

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
    {Dither::None, "none", "each pixel the nearest ink in CIELAB"},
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

// The view's options as usage texts list them: --rotate, --portrait, --flip.
std::vector<cli::OptionDoc> viewOptions();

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

// Each conversion option, declared once: its name (--NAME on a command line, NAME in epd-web's
// query and form, and as a keyword of Python's from_image), the member of Options it sets, what
// it takes, its help and its label on epd-web's page. The parsers, usage texts, the page's fields
// and Python's command line are all made from these.
template <typename Enum, std::size_t N>
struct ChoiceOption {
    std::string_view name;
    Enum Options::*member;
    const cli::NameTable<Enum, N> *names;
    std::string_view help;
    std::string_view label;
};

struct WholeOption {
    std::string_view name;
    int Options::*member;
    int least;
    int most;
    std::string_view metavar;
    std::string_view help;
    std::string_view label;
};

struct NumberOption {
    std::string_view name;
    double Options::*member;
    double least;
    double most;
    std::string_view metavar;
    std::string_view help;
    std::string_view label;
};

// The view: on a command line --rotate, --portrait and --flip (ViewChoice), elsewhere one of
// kOrientations.
struct ViewOption : ChoiceOption<Orientation, 4> {};

// An option whose value is one of a table's names (the view's too).
template <typename Option>
concept TakesChoice = requires(const Option &option) {
    option.names->size();
};

template <typename Enum, std::size_t N>
constexpr ChoiceOption<Enum, N> choiceOption(std::string_view name, Enum Options::*member,
                                             const cli::NameTable<Enum, N> &names, std::string_view help,
                                             std::string_view label) {
    return {name, member, &names, help, label};
}

// The bounds of contrast and brightness.
inline constexpr int kMostLightness = 100;

inline constexpr std::tuple kConversionOptions{
    ViewOption{{"orientation", &Options::orientation, &kOrientations,
                "the view: landscape or portrait, either turned half a turn", "View"}},
    choiceOption("fit", &Options::fit, kFits, "how the picture meets the screen", "Fit"),
    choiceOption("background", &Options::background, kBackgrounds, "the colour of the margins and under transparency",
                 "Margins"),
    choiceOption("dither", &Options::dither, kDithers, "how the picture's shades are made of the colours", "Dither"),
    choiceOption("palette", &Options::palette, kPalettes, "the colours the picture is made of", "Colours"),
    choiceOption("anchor", &Options::anchor, kAnchors,
                 "the part --fit cover keeps, or where --fit contain puts the picture", "Anchor"),
    WholeOption{"contrast", &Options::contrast, -kMostLightness, kMostLightness, "N",
                "lightness stretched about mid-grey", "Contrast"},
    WholeOption{"brightness", &Options::brightness, -kMostLightness, kMostLightness, "N", "added to lightness",
                "Brightness"},
    WholeOption{"sharpen", &Options::sharpen, 0, kMostSharpen, "N", "unsharp mask in percent, 0 off", "Sharpen"},
    NumberOption{"gamma", &Options::gamma, kLeastGamma, kMostGamma, "G", "the picture's tone curve: above 1 lighter",
                 "Gamma"},
};

// Calls visit(option) for each conversion option, in the order of kConversionOptions.
template <typename Visit>
constexpr void forEachConversionOption(Visit &&visit) {
    std::apply([&visit](const auto &...option) { (visit(option), ...); }, kConversionOptions);
}

namespace detail {

constexpr bool isName(std::string_view name) {
    if (name.empty() || name.front() == '-' || name.back() == '-') return false;
    for (const char c : name) {
        if ((c < 'a' || c > 'z') && c != '-') return false;
    }
    return true;
}

constexpr bool wellDeclared() {
    std::array<std::string_view, std::tuple_size_v<decltype(kConversionOptions)>> names{};
    std::size_t count = 0;
    bool fine = true;
    forEachConversionOption([&](const auto &option) {
        fine = fine && isName(option.name) && !option.help.empty() && !option.label.empty();
        for (std::size_t i = 0; i < count; ++i) fine = fine && names[i] != option.name;
        names[count++] = option.name;
    });
    return fine;
}

}  // namespace detail

// Names that a command line, a query and a keyword can all spell, each once, each with its help.
static_assert(detail::wellDeclared());

// What a value of the option must be, as messages say it: "contain|cover|stretch", "a whole number
// from -100 to 100", "a number from 0.2 to 5".
template <typename Enum, std::size_t N>
std::string expected(const ChoiceOption<Enum, N> &option) {
    return cli::choices(*option.names);
}
std::string expected(const WholeOption &option);
std::string expected(const NumberOption &option);

// The value that the text names or is, into options; false, leaving them as they were, when it
// is none the option takes.
template <typename Enum, std::size_t N>
bool read(const ChoiceOption<Enum, N> &option, std::string_view text, Options &options) {
    for (const cli::Named<Enum> &row : *option.names) {
        if (row.name == text) {
            options.*option.member = row.value;
            return true;
        }
    }
    return false;
}
bool read(const WholeOption &option, std::string_view text, Options &options);
bool read(const NumberOption &option, std::string_view text, Options &options);

// The option's value in options as a command line writes it: "cover", "-20", "1.5".
template <typename Enum, std::size_t N>
std::string written(const ChoiceOption<Enum, N> &option, const Options &options) {
    return std::string(cli::nameOf(options.*option.member, *option.names));
}
std::string written(const WholeOption &option, const Options &options);
std::string written(const NumberOption &option, const Options &options);

// An option as a command line takes it: --NAME and its value; the view is viewOptions().
template <typename Enum, std::size_t N>
cli::OptionDoc docOf(const ChoiceOption<Enum, N> &option) {
    return {.flag = "--" + std::string(option.name),
            .choices = cli::choicesOf(*option.names),
            .byDefault = written(option, Options{}),
            .help = std::string(option.help)};
}
cli::OptionDoc docOf(const WholeOption &option);
cli::OptionDoc docOf(const NumberOption &option);

// The conversion options as a command line takes them (the view's three first), for usage texts,
// manual pages and completions.
std::vector<cli::OptionDoc> conversionOptions();

// Takes `option` (just returned by args.next()) into options if it is a conversion option; the
// view (options.orientation) is the ViewChoice's. A value the option does not take is a UsageError.
bool takeConversionOption(std::string_view option, cli::Arguments &args, Options &options, ViewChoice &view);

// Takes an operand as the one picture; UsageError when a picture is already given.
void takePicture(std::string_view argument, std::optional<std::filesystem::path> &picture);

// The conversion options' lines of a usage text, the view's first.
std::string conversionHelp();

// Every conversion option of options as a command line gives it, in the declaration's order:
// "--rotate 0 --fit contain ... --gamma 1".
std::string commandLineOf(const Options &options);

}  // namespace epd::image

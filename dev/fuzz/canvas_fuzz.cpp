// epd::Canvas under arbitrary call sequences: every primitive, text in the built-in fonts and in
// DejaVu Sans where it is installed, masks, whole pictures, raw canvases and clip rectangles. After
// every drawing call no plane bit outside the clip rectangle has changed (the padding bits of each
// plane row, pixels 122 to 127, lie outside every clip), and after the calls that take whole planes
// the padding is what they took.
#include "epd2in13/canvas.hpp"
#include "epd2in13/text.hpp"
#include "fuzz_input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace epd {
namespace {

using fuzz::Input;
using fuzz::require;

// The input draws on a canvas of the default model.
const PanelModel &kModel = defaultModel();
const auto kRows = static_cast<std::size_t>(kModel.gates);
const auto kRowBytes = static_cast<std::size_t>(kModel.rowBytes);

constexpr int kMostCalls = 64;
// Sizes up to the panel's long side; larger glyphs only cost time to render.
const int kMostPixelSize = kModel.gates;
constexpr std::size_t kMostText = 48;
constexpr std::size_t kMostPattern = 64;
// The low bits of each row's last byte, past the sources.
const auto kPaddingBits = static_cast<uint8_t>(0xFF >> (8 - (kModel.rowBytes * 8 - kModel.sources)));
const std::size_t kLastByte = kRowBytes - 1;
constexpr std::array kBuiltins{BuiltinFont::Font8, BuiltinFont::Font12, BuiltinFont::Font16, BuiltinFont::Font20,
                               BuiltinFont::Font24};

// A plane of the default model's canvas.
using Plane = std::vector<uint8_t>;
using Padding = std::vector<uint8_t>;

Padding paddingOf(std::span<const uint8_t> black, std::span<const uint8_t> red) {
    Padding padding(2 * kRows);
    for (std::size_t row = 0; row < kRows; ++row) {
        padding[2 * row] = black[row * kRowBytes + kLastByte] & kPaddingBits;
        padding[2 * row + 1] = red[row * kRowBytes + kLastByte] & kPaddingBits;
    }
    return padding;
}

Padding paddingOf(const Canvas &canvas) { return paddingOf(canvas.black(), canvas.red()); }

Padding whitePadding() { return Padding(2 * kRows, kPaddingBits); }

// The fonts of one input: the built-in ones, and DejaVu at the size the input asks for, opened on
// first use so that each input starts with an empty glyph cache.
class Fonts {
public:
    Font pick(Input &in) {
        const uint8_t choice = in.byte();
        if (choice % 8 < kBuiltins.size() || dejaVuFile().empty())
            return Font::builtin(kBuiltins[choice % kBuiltins.size()]);
        const int size = 1 + in.take<uint16_t>() % kMostPixelSize;
        if (!dejaVu_ || dejaVu_->pixelSize() != size) dejaVu_ = Font::open(dejaVuFile(), size);
        return *dejaVu_;
    }

private:
    static const std::filesystem::path &dejaVuFile() {
        static const std::filesystem::path file = Font::findDejaVu();
        return file;
    }

    std::optional<Font> dejaVu_;
};

// The arguments of the canvas's calls, read from the input in the order of the parameters.
class Arguments {
public:
    explicit Arguments(std::span<const uint8_t> data) : in_(data) {}

    bool empty() const { return in_.empty(); }
    uint8_t byte() { return in_.byte(); }
    std::span<const uint8_t> bytes() { return in_.bytes(kMostPattern); }

    template <typename... T>
    std::tuple<T...> read() {
        // A braced list is evaluated from left to right, so the values are read in their order.
        return std::tuple<T...>{next<T>()...};
    }

    // Calls a drawing member with arguments from the input.
    template <typename R, typename... Args>
    void invoke(Canvas &canvas, R (Canvas::*draw)(Args...)) {
        std::apply([&](const auto &...values) { (canvas.*draw)(values...); }, read<std::remove_cvref_t<Args>...>());
    }

private:
    template <typename T>
    T next() {
        if constexpr (std::is_same_v<T, int>) {
            // Mostly a 16-bit value; the lowest one is the way to any int.
            const auto small = in_.take<int16_t>();
            return small == std::numeric_limits<int16_t>::min() ? in_.take<int32_t>() : small;
        } else if constexpr (std::is_same_v<T, Color>) {
            return static_cast<Color>(in_.byte() % 3);
        } else if constexpr (std::is_same_v<T, Orientation>) {
            // The four views, the flipped ones included.
            return static_cast<Orientation>(in_.byte() % 4);
        } else if constexpr (std::is_same_v<T, Point>) {
            const auto [x, y] = read<int, int>();
            return {x, y};
        } else if constexpr (std::is_same_v<T, Rect>) {
            const auto [x, y, width, height] = read<int, int, int, int>();
            return {x, y, width, height};
        } else if constexpr (std::is_same_v<T, Bitmap>) {
            const auto [width, height] = read<int, int>();
            const std::size_t stride = in_.byte();
            return {width, height, bytes(), stride};
        } else if constexpr (std::is_same_v<T, Plane>) {
            // The input's next bytes repeated over a plane (white where it gives none).
            const std::span<const uint8_t> pattern = bytes();
            Plane plane(kModel.planeBytes());
            for (std::size_t i = 0; i < plane.size(); ++i)
                plane[i] = pattern.empty() ? 0xFF : pattern[i % pattern.size()];
            return plane;
        } else if constexpr (std::is_same_v<T, std::string_view>) {
            text_ = in_.text(kMostText);
            return text_;
        } else if constexpr (std::is_same_v<T, Font>) {
            return fonts_.pick(in_);
        } else {
            static_assert(std::is_same_v<T, TextBoxOptions>);
            TextBoxOptions options;
            options.align = static_cast<Align>(in_.byte() % 3);
            options.lineSpacing = next<int>();
            options.ellipsis = (in_.byte() & 1) != 0;
            options.verticalAlign = static_cast<VerticalAlign>(in_.byte() % 3);
            return options;
        }
    }

    Input in_;
    Fonts fonts_;
    std::string text_;  // the one text argument of a call
};

bool inView(const Canvas &canvas, int x, int y) {
    return x >= 0 && y >= 0 && x < canvas.width() && y < canvas.height();
}

// The plane bits of the clip rectangle's pixels, from the views' layout as canvas.hpp gives it,
// worked out apart from the canvas's own painting; kept for the clip and view it was made for.
class ClipBits {
public:
    const std::vector<uint8_t> &of(const Canvas &canvas) {
        const Rect clip = canvas.clip();
        if (clip != clip_ || canvas.orientation() != orientation_ || model_ != &canvas.model()) {
            clip_ = clip;
            orientation_ = canvas.orientation();
            model_ = &canvas.model();
            bits_.assign(model_->planeBytes(), 0);
            for (int y = clip.y; y < clip.y + clip.height; ++y) {
                for (int x = clip.x; x < clip.x + clip.width; ++x) set(x, y);
            }
        }
        return bits_;
    }

private:
    void set(int x, int y) {
        const int last = model_->gates - 1;
        const int across = model_->sources - 1;
        int row = 0;
        int column = 0;
        switch (orientation_) {
        case Orientation::Landscape: row = last - x, column = across - y; break;
        case Orientation::Portrait: row = last - y, column = x; break;
        case Orientation::LandscapeFlipped: row = x, column = y; break;
        case Orientation::PortraitFlipped: row = y, column = across - x; break;
        }
        bits_[static_cast<std::size_t>(row) * static_cast<std::size_t>(model_->rowBytes) +
              static_cast<std::size_t>(column / 8)] |= static_cast<uint8_t>(0x80 >> column % 8);
    }

    Rect clip_{-1, -1, -1, -1};
    Orientation orientation_ = Orientation::Landscape;
    const PanelModel *model_ = nullptr;
    std::vector<uint8_t> bits_;
};

// Whether any bit of either plane has changed outside the clip's bits.
bool writtenOutside(const Canvas &before, const Canvas &after, const std::vector<uint8_t> &clip) {
    for (std::size_t i = 0; i < clip.size(); ++i) {
        const auto changed =
            static_cast<uint8_t>((before.black()[i] ^ after.black()[i]) | (before.red()[i] ^ after.red()[i]));
        if ((changed & ~clip[i]) != 0) return true;
    }
    return false;
}

using TextBox = TextLayout (Canvas::*)(const Rect &, std::string_view, const Font &, Color, const TextBoxOptions &);
using Text = TextExtent (Canvas::*)(int, int, std::string_view, const Font &, Color);
using TextOver = TextExtent (Canvas::*)(int, int, std::string_view, const Font &, Color, Color);
using Draw = void (Canvas::*)(const Canvas &, const Rect &, int, int);
using DrawMasked = void (Canvas::*)(const Canvas &, const Rect &, int, int, Color);

// Up to eight corners from the input.
std::vector<Point> corners(Arguments &in) {
    std::vector<Point> points(in.byte() % 9);
    for (Point &point : points) point = std::get<0>(in.read<Point>());
    return points;
}

void call(Arguments &in, Canvas &canvas, ClipBits &clipBits) {
    std::optional<Padding> expected = paddingOf(canvas);
    const Canvas before = canvas;
    // Cleared by the calls that take whole planes or start a canvas afresh, which the clip does not bound.
    bool clipped = true;
    switch (in.byte() % 25) {
    case 0: in.invoke(canvas, &Canvas::clear); break;
    case 1: {
        const auto [x, y, color] = in.read<int, int, Color>();
        canvas.pixel(x, y, color);
        require(!canvas.clip().contains(x, y) || canvas.at(x, y) == color, "a pixel in the clip takes its colour");
        break;
    }
    case 2: in.invoke(canvas, &Canvas::line); break;
    case 3: in.invoke(canvas, &Canvas::rect); break;
    case 4: in.invoke(canvas, &Canvas::fillRect); break;
    case 5: in.invoke(canvas, &Canvas::roundRect); break;
    case 6: in.invoke(canvas, &Canvas::fillRoundRect); break;
    case 7: in.invoke(canvas, &Canvas::circle); break;
    case 8: in.invoke(canvas, &Canvas::fillCircle); break;
    case 9: in.invoke(canvas, &Canvas::bitmap); break;
    case 10: {
        const auto [black, red] = in.read<Plane, Plane>();
        const bool stored = (in.byte() & 1) != 0;
        canvas.picture(black, red, stored ? PictureLayout::Stored : PictureLayout::Canvas);
        // A canvas-layout picture brings its own padding; a stored one has none, and leaves it white.
        expected = stored ? whitePadding() : paddingOf(black, red);
        clipped = false;
        break;
    }
    case 11: {
        const auto [orientation, black, red] = in.read<Orientation, Plane, Plane>();
        // Whole, or cut to a length of the input's choice.
        std::vector<uint8_t> raw(black.begin(), black.end());
        raw.insert(raw.end(), red.begin(), red.end());
        if (const uint8_t cut = in.byte(); cut != 0) raw.resize(cut - 1u);
        try {
            canvas = Canvas::fromRaw(raw, orientation);
            require(raw.size() == kModel.rawBytes(), "only a whole raw canvas is taken");
            require(std::ranges::equal(canvas.raw(), raw), "a raw canvas comes back as it was given");
            require(canvas.clip() == canvas.bounds(), "a new canvas clips to its whole view");
            expected.reset();
            clipped = false;
        } catch (const std::invalid_argument &) {
            require(raw.size() != kModel.rawBytes(), "a whole raw canvas is taken");
        }
        break;
    }
    case 12: in.invoke(canvas, static_cast<Text>(&Canvas::text)); break;
    case 13: in.invoke(canvas, static_cast<TextBox>(&Canvas::textBox)); break;
    case 14: {
        const auto [x, y] = in.read<int, int>();
        require(inView(canvas, x, y) || canvas.at(x, y) == Color::White, "outside the view is white");
        break;
    }
    case 15: in.invoke(canvas, &Canvas::ellipse); break;
    case 16: in.invoke(canvas, &Canvas::fillEllipse); break;
    case 17: in.invoke(canvas, &Canvas::arc); break;
    case 18: {
        const std::vector<Point> points = corners(in);
        const auto [color, thickness] = in.read<Color, int>();
        canvas.polygon(points, color, thickness);
        break;
    }
    case 19: {
        const std::vector<Point> points = corners(in);
        const auto [color] = in.read<Color>();
        canvas.fillPolygon(points, color, (in.byte() & 1) != 0 ? FillRule::EvenOdd : FillRule::NonZero);
        break;
    }
    case 20: {
        in.invoke(canvas, &Canvas::setClip);
        require(canvas.bounds().contains(canvas.clip()), "the clip rectangle lies within the view");
        break;
    }
    case 21: {
        // From the canvas itself, or from a copy turned the other way.
        const bool self = (in.byte() & 1) != 0;
        const Canvas other =
            Canvas::fromRaw(canvas.raw(), canvas.orientation() == Orientation::Landscape ? Orientation::Portrait
                                                                                         : Orientation::Landscape);
        const Canvas &source = self ? canvas : other;
        const auto [from, x, y, color] = in.read<Rect, int, int, Color>();
        if ((in.byte() & 1) != 0) {
            (canvas.*static_cast<DrawMasked>(&Canvas::draw))(source, from, x, y, color);
        } else {
            (canvas.*static_cast<Draw>(&Canvas::draw))(source, from, x, y);
        }
        break;
    }
    case 22: in.invoke(canvas, static_cast<TextOver>(&Canvas::text)); break;
    case 23: in.invoke(canvas, &Canvas::fillTriangle); break;
    default: {
        // Starts over on a white screen of either orientation.
        canvas = std::make_from_tuple<Canvas>(in.read<Orientation>());
        expected = whitePadding();
        clipped = false;
        break;
    }
    }
    if (expected) require(paddingOf(canvas) == *expected, "the padding bits are untouched");
    if (clipped) require(!writtenOutside(before, canvas, clipBits.of(before)), "nothing outside the clip is written");
}

void run(std::span<const uint8_t> data) {
    Arguments in(data);
    Canvas canvas;
    ClipBits clipBits;
    for (int calls = 0; calls < kMostCalls && !in.empty(); ++calls) call(in, canvas, clipBits);
}

}  // namespace
}  // namespace epd

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    epd::run({data, size});
    return 0;
}

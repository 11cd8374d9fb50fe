// Font files as an attacker would hand them over: a small font (mutated), then measuring, laying
// out and drawing random UTF-8 in it at random sizes, positions and boxes. Every glyph must stay
// within the size bound (or be the box), the warning come at most once, and layouts agree with
// measure() and their box.
// Input: a 16-bit little-endian font length, the font, its pixel size (16 bits), the orientation,
// then steps: 0 measure TEXT; 1 layout W H OPTIONS SPACING TEXT; 2 text X Y COLOUR TEXT;
// 3 text box X Y W H OPTIONS SPACING COLOUR TEXT; 4 another SIZE (see tests/lib/text/make_test_fonts.py).
#include "epd2in13/canvas.hpp"
#include "epd2in13/text.hpp"
#include "fuzz_files.h"
#include "fuzz_input.h"
#include "utf8.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace epd {
namespace {

using fuzz::Input;
using fuzz::require;

constexpr int kMostSteps = 16;
constexpr int kMostPixelSize = 1000;
constexpr std::size_t kMostText = 100;

// The box's size at a pixel size; see text.hpp.
constexpr int boxWidth(int pixelSize) { return (pixelSize + 1) / 2; }
constexpr int boxHeight(int pixelSize) { return (3 * pixelSize + 3) / 4; }

int sizeOf(Input &in) { return 1 + in.take<uint16_t>() % kMostPixelSize; }

TextBoxOptions optionsOf(Input &in) {
    const uint8_t bits = in.byte();
    return {.align = static_cast<Align>(bits % 3), .lineSpacing = in.take<int8_t>(), .ellipsis = (bits & 4) != 0};
}

Rect boxOf(Input &in) {
    const auto x = in.take<int16_t>();
    const auto y = in.take<int16_t>();
    const auto width = in.take<int16_t>();
    return {x, y, width, in.take<int16_t>()};
}

// Each code point of the text alone stays within the bound, or is the box.
void checkGlyphs(std::string_view text, const Font &font) {
    const int most = std::max({font.glyphBound(), boxWidth(font.pixelSize()), boxHeight(font.pixelSize())});
    for (std::size_t start = 0, end = 0; start < text.size(); start = end) {
        detail::decodeUtf8(text, end);
        const TextExtent extent = measure(text.substr(start, end - start), font);
        require(extent.ink.width <= most && extent.ink.height <= most, "a glyph stays within the size bound");
    }
}

void checkLayout(const TextLayout &layout, const Font &font, int height) {
    for (const TextLine &line : layout.lines) {
        require(line.advance == measure(line.text, font).advance, "a line's advance is its measure");
        require(int64_t{line.y} + font.lineHeight() <= height, "a line lies within the box");
    }
}

void run(std::span<const uint8_t> data) {
    static fuzz::MemoryFile file;
    if (data.size() < 2) return;
    const std::size_t length = std::min<std::size_t>(data[0] | data[1] << 8, data.size() - 2);
    file.hold(data.subspan(2, length));
    Input in(data.subspan(2 + length));

    int warnings = 0;
    std::optional<Font> font;
    try {
        font = Font::open(file.path(), sizeOf(in), [&](const std::string &) { ++warnings; });
    } catch (const FontError &) {
        return;
    }
    Canvas canvas((in.byte() & 1) != 0 ? Orientation::Portrait : Orientation::Landscape);
    for (int step = 0; step < kMostSteps && !in.empty(); ++step) {
        switch (in.byte() % 5) {
        case 0: {
            const std::string text = in.text(kMostText);
            measure(text, *font);
            checkGlyphs(text, *font);
            break;
        }
        case 1: {
            const auto width = in.take<int16_t>();
            const auto height = in.take<int16_t>();
            const TextBoxOptions options = optionsOf(in);
            const std::string text = in.text(kMostText);
            checkLayout(layoutText(text, *font, width, height, options), *font, height);
            break;
        }
        case 2: {
            const auto x = in.take<int16_t>();
            const auto y = in.take<int16_t>();
            const auto color = static_cast<Color>(in.byte() % 3);
            const std::string text = in.text(kMostText);
            require(canvas.text(x, y, text, *font, color).advance == measure(text, *font).advance,
                    "drawn text advances as measured");
            break;
        }
        case 3: {
            const Rect box = boxOf(in);
            const TextBoxOptions options = optionsOf(in);
            const auto color = static_cast<Color>(in.byte() % 3);
            const std::string text = in.text(kMostText);
            checkLayout(canvas.textBox(box, text, *font, color, options), *font, box.height);
            break;
        }
        default: try { font = font->withSize(sizeOf(in));
            } catch (const FontError &) {
                // A bitmap font has only its strikes' sizes.
            }
            break;
        }
    }
    require(warnings <= 1, "a font warns at most once");
}

}  // namespace
}  // namespace epd

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    epd::run({data, size});
    return 0;
}

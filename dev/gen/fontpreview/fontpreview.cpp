// epd-fontpreview: draws every glyph of the five built-in fonts, and a line of sample text in
// each, into a PNG, enlarged, for judging the artwork by eye.
//
// usage: epd-fontpreview OUTPUT.png [SCALE [FONT]]
#include "fonts.h"
#include "imageio/png.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::pair<std::string_view, const GuiFont *>, 5> kFonts = {{
    {"Font8", &Font8},
    {"Font12", &Font12},
    {"Font16", &Font16},
    {"Font20", &Font20},
    {"Font24", &Font24},
}};

// With 49 characters the sample is longer than a line of kGlyphsPerLine cells, so it decides the
// picture's width; main takes the larger of the two, so either may change.
constexpr std::string_view kSample = "KALDOMIRE 2.13\" E-Paper ABCabc012345 {x=-9;} @#&%";
constexpr int kGlyphsPerLine = 32;
constexpr int kGap = 2;
constexpr epd::imageio::Rgb kBackground{255, 255, 255};
constexpr epd::imageio::Rgb kCell{235, 235, 235};
constexpr epd::imageio::Rgb kGlyph{0, 0, 0};

// Glyphs lie one after another in the table, each font.height rows of rowBytes bytes, with the
// leftmost pixel in a byte's top bit. For x = 10 that is byte 1 and mask 0x80 >> 2 = 0x20. Nothing
// is range-checked here: c must be one of the GUI_FONT_GLYPHS codes from GUI_FONT_FIRST_CHAR on.
bool glyphBit(const GuiFont &font, int c, int x, int y) {
    const int rowBytes = Gui_Font_Row_Bytes(font.width);
    const uint8_t *row = font.table + static_cast<std::size_t>((c - GUI_FONT_FIRST_CHAR) * font.height + y) * rowBytes;
    return (row[x / 8] & (0x80 >> (x % 8))) != 0;
}

// Draws glyph c with its cell at (left, top), one font pixel = scale x scale image pixels, the
// cell's background lightly shaded so the cell edges show.
void drawGlyph(epd::imageio::RgbImage &image, const GuiFont &font, int c, int left, int top, int scale) {
    for (int y = 0; y < font.height; ++y) {
        for (int x = 0; x < font.width; ++x) {
            const epd::imageio::Rgb shade = glyphBit(font, c, x, y) ? kGlyph : kCell;
            // One counter walks the whole scale x scale block: at scale 3, i = 5 is column 2 of
            // row 1.
            for (int i = 0; i < scale * scale; ++i) {
                const int px = left + x * scale + i % scale;
                const int py = top + y * scale + i / scale;
                // Only the right and bottom edges are tested, so left and top must not be
                // negative.
                if (px < image.width() && py < image.height()) image.set(px, py, shade);
            }
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    const std::span<char *> args(argv, static_cast<std::size_t>(argc));
    if (args.size() < 2 || args.size() > 4) {
        std::cerr << "usage: epd-fontpreview OUTPUT.png [SCALE [FONT]]\n";
        return 2;
    }
    // atoi gives 0 for text that is no number, and the floor of 1 turns that, zero and negative
    // values into the smallest usable scale.
    const int scale = args.size() >= 3 ? std::max(1, std::atoi(args[2])) : 3;
    const std::string_view only = args.size() == 4 ? args[3] : "";
    const auto shown = [&](std::string_view name) { return only.empty() || name == only; };
    // Checked before any sizes are added up: with no font shown the width would stay 0.
    if (std::none_of(kFonts.begin(), kFonts.end(), [&](const auto &entry) { return shown(entry.first); })) {
        std::cerr << "epd-fontpreview: no font named '" << only << "' (Font8, Font12, Font16, Font20 or Font24)\n";
        return 2;
    }
    // Rounds up, so that a partly filled last line still gets its height: 33 glyphs would take (33
    // + 31) / 32 = 2 lines.
    const int glyphLines = (GUI_FONT_GLYPHS + kGlyphsPerLine - 1) / kGlyphsPerLine;

    int width = 0;
    int height = kGap;
    for (const auto &[name, font] : kFonts) {
        if (!shown(name)) {
            continue;
        }
        const int cells = std::max<int>(kGlyphsPerLine, kSample.size());
        width = std::max(width, cells * (font->width * scale + kGap) + kGap);
        // One line more than the glyphs need, for the sample. This sum must stay equal to what the
        // drawing loop adds to top for each font, or the last rows are clipped away or blank space
        // is left.
        height += (glyphLines + 1) * (font->height * scale + kGap) + 4 * kGap;
    }
    epd::imageio::RgbImage image(width, height, kBackground);

    int top = kGap;
    for (const auto &[name, font] : kFonts) {
        if (!shown(name)) {
            continue;
        }
        const int stepX = font->width * scale + kGap;
        const int stepY = font->height * scale + kGap;
        for (int i = 0; i < GUI_FONT_GLYPHS; ++i) {
            drawGlyph(image, *font, GUI_FONT_FIRST_CHAR + i, kGap + (i % kGlyphsPerLine) * stepX,
                      top + (i / kGlyphsPerLine) * stepY, scale);
        }
        top += glyphLines * stepY;
        // The sample sits cell against cell, as text does on the canvas.
        for (std::size_t i = 0; i < kSample.size(); ++i) {
            // The cast keeps the character code from being negative where char is signed.
            drawGlyph(image, *font, static_cast<unsigned char>(kSample[i]),
                      kGap + static_cast<int>(i) * font->width * scale, top, scale);
        }
        top += stepY + 4 * kGap;
    }
    if (const std::string error = epd::imageio::writePng(args[1], image, {}); !error.empty()) {
        std::cerr << "epd-fontpreview: " << error << "\n";
        return 1;
    }
    return 0;
}

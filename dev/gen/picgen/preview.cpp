/*
 * Draws the pictures as PNG files after a round trip through the packed bytes. Each canvas is
 * packed and painted back onto a fresh one, so a mistake in the layout shows up in the image.
 * Clock previews lay five windows over the decoded base picture, and the strip shows the digits
 * and the colon side by side. Everything ends in writePng, which enlarges the canvas and throws if
 * the file can't be written.
 */
#include "preview.h"

#include "imageio/png.h"
#include "picture.h"
#include "planes.h"

#include <stdexcept>
#include <string>

namespace picgen {

namespace {

// Each panel pixel becomes a square of this many image pixels.
constexpr int kZoom = 3;

// In the panel's own paper, ink and red.
void writePng(const Canvas &canvas, const std::filesystem::path &path) {
    epd::imageio::RgbImage image(canvas.width() * kZoom, canvas.height() * kZoom, epd::emulated::kPaper);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Integer division repeats each pixel: image columns 3, 4 and 5 all read canvas column
            // 1.
            const Color ink = canvas.at(x / kZoom, y / kZoom);
            if (ink != Color::White) image.set(x, y, ink == Color::Black ? epd::emulated::kInk : epd::emulated::kRed);
        }
    }
    const std::string error = epd::imageio::writePng(path, image, epd::emulated::kPanelColors);
    if (!error.empty()) throw std::runtime_error(error);
}

// A stored picture as the panel shows it: red over black where both planes have ink.
Canvas decodePicture(const Canvas &picture) {
    Canvas shown(kLandscapeCols, kLandscapeRows);
    paintPlane(shown, packPlane(picture, Color::Black), Color::Black);
    paintPlane(shown, packPlane(picture, Color::Red), Color::Red);
    return shown;
}

// The base picture with one clock frame drawn over it, digits given as mm:ss.
Canvas decodeClock(const Artwork &art, const char (&time)[6]) {
    Canvas shown = decodePicture(art.base);
    // The windows run from the last character to the first, with -1 for the colon: "12:34" gives
    // 4, 3, -1, 2, 1. The characters must be digits, as they become indices into art.digits.
    const int windowDigits[5] = {time[4] - '0', time[3] - '0', -1, time[1] - '0', time[0] - '0'};
    // The index also reads windowDigits, so there may be no more than five window columns.
    for (std::size_t w = 0; w < kClockWindowCols.size(); ++w) {
        const Canvas &cell = windowDigits[w] < 0 ? art.colon : art.digits[static_cast<std::size_t>(windowDigits[w])];
        paintWindow(shown, packWindow(cell).data(), kClockWindowCols[w]);
    }
    return shown;
}

Canvas digitStrip(const Artwork &art) {
    constexpr int kGap = 4;
    // Eleven cells with a gap around each: 11 * 36 + 4 = 400 columns by 72 rows.
    Canvas strip(11 * (kCellCols + kGap) + kGap, kCellRows + 2 * kGap);
    strip.fillRect(0, 0, strip.width() - 1, strip.height() - 1, Color::Red);
    // The loop runs one step past the digits, and that last step takes the colon.
    for (std::size_t i = 0; i <= art.digits.size(); ++i) {
        const Canvas &cell = i < art.digits.size() ? art.digits[i] : art.colon;
        // paintWindow draws from kWindowTopRow down, so the scratch canvas needs 34 + 64 = 98
        // rows; the copy below skips the first 34.
        Canvas shown(kCellCols, kWindowTopRow + kCellRows);
        paintWindow(shown, packWindow(cell).data(), 0);
        const int left = kGap + static_cast<int>(i) * (kCellCols + kGap);
        for (int col = 0; col < kCellCols; ++col)
            for (int row = 0; row < kCellRows; ++row)
                strip.set(left + col, kGap + row, shown.at(col, kWindowTopRow + row));
    }
    return strip;
}

}  // namespace

// An existing directory is fine. The first failure throws and leaves the images already written in
// place.
void writePreviews(const Artwork &art, const std::filesystem::path &directory) {
    std::filesystem::create_directories(directory);
    writePng(decodePicture(art.fast), directory / "fast.png");
    writePng(decodePicture(art.full), directory / "full.png");
    writePng(decodePicture(art.base), directory / "clock_base.png");
    writePng(decodeClock(art, "00:10"), directory / "clock_0010.png");
    writePng(decodeClock(art, "59:59"), directory / "clock_5959.png");
    writePng(digitStrip(art), directory / "digits.png");
}

}  // namespace picgen

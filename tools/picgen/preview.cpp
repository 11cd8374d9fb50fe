/*
 * Renders the artwork as PNG images by a round trip: each canvas is packed into its plane or
 * window form, and that form is painted onto a fresh canvas, so the images show what the packed
 * data yields and not the canvas as drawn. The public function makes the folder and then writes
 * one image after another. A failure throws and ends the run, leaving the images already written
 * in place.
 */
#include "preview.h"

#include "planes.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace picgen {

namespace {

// Each panel pixel becomes a square of this many image pixels.
constexpr int kZoom = 3;

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// The file is opened before libpng allocates, so a path that cannot be opened throws with nothing
// else to free.
void writePng(const Canvas &canvas, const std::filesystem::path &path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot write " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // If png is null, info is null too, and the short circuit keeps png_jmpbuf from being given a
    // null pointer.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed for " + path.string());
    }
    const int width = canvas.width() * kZoom;
    const int height = canvas.height() * kZoom;
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> line(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division does the zoom: image columns 0 to 2 read panel column 0, 3 to 5
            // read column 1, and rows likewise.
            const Ink ink = canvas.at(x / kZoom, y / kZoom);
            png_byte *rgb = &line[static_cast<std::size_t>(x) * 3];
            rgb[0] = ink == Ink::Black ? 0x10 : ink == Ink::Red ? 0xC8 : 0xF4;
            rgb[1] = ink == Ink::Black ? 0x10 : ink == Ink::Red ? 0x18 : 0xF0;
            rgb[2] = ink == Ink::Black ? 0x10 : ink == Ink::Red ? 0x18 : 0xE6;
        }
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

// A stored picture as the panel shows it: red over black where both planes have ink.
Canvas decodePicture(const Canvas &picture) {
    Canvas shown(kLandscapeCols, kLandscapeRows);
    paintPlane(shown, packPlane(picture, Ink::Black), Ink::Black);
    paintPlane(shown, packPlane(picture, Ink::Red), Ink::Red);
    return shown;
}

// The base picture with one clock frame drawn over it, digits given as mm:ss.
Canvas decodeClock(const Artwork &art, const char (&time)[6]) {
    Canvas shown = decodePicture(art.base);
    // Windows run from the last character to the first: "00:10" gives 0, 1, -1, 0, 0. The -1
    // selects the colon, and time[2] is not read. The other characters must be digits, as they
    // index art.digits unchecked.
    const int windowDigits[5] = {time[4] - '0', time[3] - '0', -1, time[1] - '0', time[0] - '0'};
    for (std::size_t w = 0; w < kClockWindowCols.size(); ++w) {
        const Canvas &cell = windowDigits[w] < 0 ? art.colon : art.digits[static_cast<std::size_t>(windowDigits[w])];
        paintWindow(shown, packWindow(cell).data(), kClockWindowCols[w]);
    }
    return shown;
}

Canvas digitStrip(const Artwork &art) {
    constexpr int kGap = 4;
    // Room for ten digits and the colon, with a gap before, between and after them.
    Canvas strip(11 * (kCellCols + kGap) + kGap, kCellRows + 2 * kGap);
    strip.fillRect(0, 0, strip.width() - 1, strip.height() - 1, Ink::Red);
    // The bound is inclusive because the last pass, one past the digits, draws the colon.
    for (std::size_t i = 0; i <= art.digits.size(); ++i) {
        const Canvas &cell = i < art.digits.size() ? art.digits[i] : art.colon;
        // The canvas includes the rows above the window, since the cell is read back from
        // kWindowTopRow down.
        Canvas shown(kCellCols, kWindowTopRow + kCellRows);
        paintWindow(shown, packWindow(cell).data(), 0);
        const int left = kGap + static_cast<int>(i) * (kCellCols + kGap);
        for (int col = 0; col < kCellCols; ++col)
            for (int row = 0; row < kCellRows; ++row) strip.set(left + col, kGap + row, shown.at(col, kWindowTopRow + row));
    }
    return strip;
}

}  // namespace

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

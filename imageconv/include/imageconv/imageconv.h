// epd::image: photographs and drawings (PNG or JPEG) turned into a three-colour canvas for the
// panel, and the files a canvas is handed on in: raw planes, C++ source, a preview PNG.
//
// A picture is decoded a row at a time (an interlaced PNG whole) and reduced as it comes, in
// linear light; JPEGs decode at 1/2, 1/4 or 1/8 where that still leaves twice the needed detail.
// Memory so follows the panel's size rather than the file's. Colours are chosen in OKLab among
// pure white, black and red (#FFFFFF, #000000, #FF0000), the colours a picture means by them; the
// panel shows them as its paper, ink and red, as the preview does.
#pragma once

#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"
#include "picture.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace epd::image {

// A file that cannot be read or written: what() names it and says what is wrong.
class ImageError : public std::runtime_error {
public:
    ImageError(const std::filesystem::path &file, const std::string &problem);
    // A message that names the file already.
    explicit ImageError(const std::string &message);
};

enum class Fit : uint8_t {
    Contain,  // the whole picture, margins in the background colour
    Cover,    // the whole screen, the picture cut at two edges
    Stretch,  // the whole picture on the whole screen, out of proportion
};

enum class Dither : uint8_t { None, FloydSteinberg, Atkinson, Ordered };

enum class Palette : uint8_t {
    BlackWhiteRed,
    BlackWhite,  // red only where the background is red
};

struct Options {
    Orientation orientation = Orientation::Landscape;
    Fit fit = Fit::Contain;
    Color background = Color::White;
    Dither dither = Dither::FloydSteinberg;
    Palette palette = Palette::BlackWhiteRed;
    // -100..100, 0 leaves the picture as it is: lightness stretched about mid-grey, or raised.
    int contrast = 0;
    int brightness = 0;
};

// The largest picture taken, by the size its header claims; larger ones are refused unread.
inline constexpr unsigned long long kMaxPixels = 100'000'000;

// A PNG (any colour type, 8 or 16 bits, alpha composed over the background, interlaced or not)
// or a JPEG (baseline or progressive, greyscale or colour, EXIF orientation honoured), fitted into
// the view of the given orientation. Throws ImageError.
Canvas convert(const std::filesystem::path &file, const Options &options = {});

// A picture already decoded, as a picture library holds it in memory: `height` rows, top first,
// `stride` bytes apart, each of `width` pixels of `channels` samples (1 grey, 2 grey + alpha, 3
// RGB, 4 RGBA) of 8 bits, or of 16 bits most significant byte first when wide.
struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 3;
    bool wide = false;
    std::span<const uint8_t> bytes;
    std::size_t stride = 0;
};

// The same, for rows that do not lie one stride apart: row(y) gives row y's samples, which stay
// valid until the next call. Rows are asked for once each, top first.
struct PixelRows {
    int width = 0;
    int height = 0;
    int channels = 3;
    bool wide = false;
    std::function<std::span<const uint8_t>(int y)> row;
};

// The same conversion of pixels in memory: a picture decoded to these samples gives the canvas its
// file gives (the file's EXIF orientation aside). ImageError when the size is 0 or above
// kMaxPixels, the channels are not 1 to 4, or the bytes do not hold the rows.
Canvas convert(const Pixels &pixels, const Options &options = {});
Canvas convert(const PixelRows &rows, const Options &options = {});

// The canvas's planes as the show's stored pictures hold them (PictureLayout::Stored).
struct StoredPlanes {
    Canvas::Plane black;
    Canvas::Plane red;
};
StoredPlanes storedPlanes(const Canvas &canvas);

// What the emulated panel shows after the canvas went to it with a full refresh.
emulator::Picture pictureOf(const Canvas &canvas);

// Each writes under a temporary name in the target's folder and renames it into place when
// complete, so the target is either whole or as it was; ImageError when it cannot.
// Canvas::raw(): the black plane, then the red plane.
void writeRaw(const std::filesystem::path &file, const Canvas &canvas);
// C++ source defining `const uint8_t NAME_black[4000]` and `NAME_red[4000]` (stored layout),
// the comment (one line) at its top.
void writeCpp(const std::filesystem::path &file, const Canvas &canvas, std::string_view name, std::string_view comment);
// The emulator's picture of the canvas, each pixel scale x scale.
void writePreview(const std::filesystem::path &file, const Canvas &canvas, int scale = 1);

// A canvas from a file written by writeRaw.
Canvas readRaw(const std::filesystem::path &file, Orientation orientation = Orientation::Landscape);

}  // namespace epd::image

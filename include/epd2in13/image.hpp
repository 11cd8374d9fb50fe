// epd::image: photographs and drawings (PNG or JPEG) turned into a three-colour canvas for the
// panel, and the files a canvas is handed on in: raw planes and a preview PNG. Its library is
// epd2in13::image (CMake) or epd2in13-image (pkg-config), beside the panel's.
//
// A picture is decoded a row at a time (an interlaced PNG whole) and reduced as it comes, in linear
// light, each source pixel read where a panel pixel takes it; JPEGs decode at 1/2, 1/4 or 1/8 where
// that still leaves twice the needed detail. Memory so follows the panel's size rather than the
// file's: besides the panel-sized picture, what the decoder holds -- a PNG's three rows (libpng's
// two and the converter's), an interlaced PNG's rows, libjpeg's arrays -- takes at most 64 MiB, and
// a picture that would need more is refused: a PNG row of more than about 21 MiB (2.8 million
// pixels of 16-bit RGBA, 22 million of 8-bit grey), an interlaced PNG of more than 64 MiB decoded. The reduced picture
// is sharpened a little, its tones mapped into what the panel's paper, ink and red can show, and dithered in
// reflectance, so that each area keeps the mean light the eye sees in the photograph.
#pragma once

#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"
#include "epd2in13/model.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

namespace epd::image {

// A file that cannot be read or written: what() names it and says what is wrong; file() is the
// file, and code() the errno of a system call that failed on it (0 when none did).
class ImageError : public std::runtime_error {
public:
    ImageError(const std::filesystem::path &file, const std::string &problem, int code = 0);
    // A message that names the file already, or the picture in memory.
    explicit ImageError(const std::string &message);
    const std::filesystem::path &file() const { return file_; }
    int code() const { return code_; }

private:
    std::filesystem::path file_;
    int code_ = 0;
};

enum class Fit : uint8_t {
    Contain,  // the whole picture, margins in the background colour
    Cover,    // the whole screen, the picture cut at two edges
    Stretch,  // the whole picture on the whole screen, out of proportion
};

// Where the picture sits when it and the screen differ in shape: which part --fit cover keeps,
// and, with --fit contain, where the margins go.
enum class Anchor : uint8_t { Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };

// Search starts from Floyd-Steinberg and changes single pixels while that brings the blurred
// picture nearer to the photograph; it measured nearest on photographs, so it is the default.
enum class Dither : uint8_t { None, FloydSteinberg, Atkinson, Ordered, Search };

enum class Palette : uint8_t {
    BlackWhiteRed,
    BlackWhite,  // red only where the background is red
};

inline constexpr int kDefaultSharpen = 40;
inline constexpr int kMostSharpen = 300;
inline constexpr double kLeastGamma = 0.2;
inline constexpr double kMostGamma = 5.0;

struct Options {
    Orientation orientation = Orientation::Landscape;
    Fit fit = Fit::Contain;
    Color background = Color::White;
    Dither dither = Dither::Search;
    Palette palette = Palette::BlackWhiteRed;
    // -100..100, 0 leaves the picture as it is: lightness stretched about mid-grey, or raised.
    int contrast = 0;
    int brightness = 0;
    Anchor anchor = Anchor::Center;
    // The unsharp mask's strength in percent (0 off): each pixel moved that share of its difference
    // from its neighbourhood (a Gaussian of one panel pixel) further away from it.
    int sharpen = kDefaultSharpen;
    // The picture's tone curve: mid-tones lighter above 1, darker below.
    double gamma = 1.0;
    // The panel the canvas is made for, not a conversion setting: nullptr, the default model.
    const PanelModel *model = nullptr;
};

// The panel model a conversion makes its canvas for.
inline const PanelModel &modelOf(const Options &options) {
    return options.model != nullptr ? *options.model : defaultModel();
}

// The largest picture taken, by the size its header claims; larger ones are refused unread.
inline constexpr unsigned long long kMaxPixels = 100'000'000;

// A PNG (any colour type, 8 or 16 bits, alpha composed over the background, interlaced or not)
// or a JPEG (baseline or progressive, greyscale or colour, EXIF orientation honoured), fitted into
// the view of the given orientation. The file is read once, so "-" (standard input), pipes and FIFOs
// serve too. Throws ImageError, also when the memory to decode it is lacking or would pass 64 MiB
// ("'FILE': not enough memory to decode (W x H)", with the reason when it is the bound).
Canvas convert(const std::filesystem::path &file, const Options &options = {});

// A picture already decoded, as a picture library holds it in memory: `height` rows, top first,
// `stride` bytes apart, each of `width` pixels of `channels` samples (1 grey, 2 grey + alpha, 3
// RGB, 4 RGBA) of 8 bits, or of 16 bits most significant byte first when wide. `orientation` is
// the EXIF orientation of its file (1..8), applied as the file's is.
struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 3;
    bool wide = false;
    std::span<const uint8_t> bytes;
    std::size_t stride = 0;
    int orientation = 1;
};

// The same, for rows that do not lie one stride apart: row(y) gives row y's samples, which stay
// valid until the next call. Rows are asked for once each, top first.
struct PixelRows {
    int width = 0;
    int height = 0;
    int channels = 3;
    bool wide = false;
    std::function<std::span<const uint8_t>(int y)> row;
    int orientation = 1;
};

// The same conversion of pixels in memory: a picture decoded to these samples, with its file's EXIF
// orientation, gives the canvas its file gives, in memory of the panel's size whatever the rows'.
// ImageError when the size is 0 or above kMaxPixels, the channels are not 1 to 4, the orientation
// is not 1 to 8, or the bytes do not hold the rows.
Canvas convert(const Pixels &pixels, const Options &options = {});
Canvas convert(const PixelRows &rows, const Options &options = {});

// The canvas's planes as a file of 8000 bytes (black, then red: Canvas::raw()), and a PNG of what
// the emulated panel shows, each pixel scale x scale: a regular file is written beside and renamed
// over, "-" is standard output. ImageError when it cannot be written.
void writeRaw(const std::filesystem::path &file, const Canvas &canvas);
void writePreview(const std::filesystem::path &file, const Canvas &canvas, int scale = 1);

// A canvas from a file written by writeRaw.
Canvas readRaw(const std::filesystem::path &file, Orientation orientation = Orientation::Landscape,
               const PanelModel &model = defaultModel());

}  // namespace epd::image

// epd::Canvas: one screen of the panel, two colour planes drawn through a landscape or portrait view.
//
// The planes are kept in the layout of the driver's canvas transfer (16 bytes a row, 250 rows, a
// 0 bit is ink: black in the black plane, red in the red plane), so a canvas goes to the panel
// unchanged. Coordinates are plain ints in the view and are clipped at every edge: whatever the
// values, nothing outside the view is written and nothing wraps.
#pragma once

#include "epd2in13/geometry.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace epd {

class Font;
struct TextExtent;
struct TextBoxOptions;
struct TextLayout;

namespace detail {
struct CanvasAccess;
}

// Plane geometry: 122 pixels (16 bytes) across the panel's short side, 250 rows along its long side.
inline constexpr int kPanelShortSide = 122;
inline constexpr int kPanelLongSide = 250;
inline constexpr std::size_t kPlaneRowBytes = 16;
inline constexpr std::size_t kPlaneBytes = kPlaneRowBytes * kPanelLongSide;

// A one-bit mask in view coordinates: `height` rows, top row first, each `stride` bytes (0 means
// (width + 7) / 8); pixel k of a row is bit 7 - k % 8 of byte k / 8. 1 bits are drawn, 0 bits left
// alone. bits must hold at least stride * height bytes, or the mask draws nothing.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::span<const uint8_t> bits;
    std::size_t stride = 0;
};

// How the two planes given to Canvas::picture are laid out.
enum class PictureLayout : uint8_t {
    Canvas,  // as Canvas::black() and red() hold them (and as epd-img --raw writes them)
    Stored,  // as the show's stored pictures: portrait rows sent with the full set-up, half a turn from Canvas
};

class Canvas {
public:
    using Plane = std::array<uint8_t, kPlaneBytes>;
    // The raw form: the black plane, then the red plane.
    static constexpr std::size_t kRawBytes = 2 * kPlaneBytes;

    // A white screen.
    explicit Canvas(Orientation orientation = Orientation::Landscape);

    // A canvas from kRawBytes bytes (black plane, then red plane); std::invalid_argument if the size is wrong.
    static Canvas fromRaw(std::span<const uint8_t> raw, Orientation orientation = Orientation::Landscape);
    std::array<uint8_t, kRawBytes> raw() const;

    Orientation orientation() const { return orientation_; }
    int width() const;
    int height() const;
    Rect bounds() const { return {0, 0, width(), height()}; }

    const Plane &black() const { return black_; }
    const Plane &red() const { return red_; }

    // The colour of a view pixel (white outside the view).
    Color at(int x, int y) const;

    void clear(Color color);
    void pixel(int x, int y, Color color);
    // Both ends included. A thickness above 1 draws a band of that width with round ends; 0 or less draws nothing.
    void line(int x0, int y0, int x1, int y1, Color color, int thickness = 1);
    // The outline lies inside the rectangle, thickness pixels wide.
    void rect(const Rect &rect, Color color, int thickness = 1);
    void fillRect(const Rect &rect, Color color);
    // Corners of the given radius (clamped to half the shorter side).
    void roundRect(const Rect &rect, int radius, Color color, int thickness = 1);
    void fillRoundRect(const Rect &rect, int radius, Color color);
    // The pixels within radius of the centre, or the ring of the given thickness inside that edge;
    // radius 0 is the centre pixel alone, a negative radius nothing.
    void circle(int cx, int cy, int radius, Color color, int thickness = 1);
    void fillCircle(int cx, int cy, int radius, Color color);
    // The mask's 1 bits in one colour, its top-left corner at (x, y).
    void bitmap(int x, int y, const Bitmap &mask, Color color);
    // A whole three-colour screen; the view's orientation does not matter here.
    void picture(std::span<const uint8_t, kPlaneBytes> black, std::span<const uint8_t, kPlaneBytes> red,
                 PictureLayout layout = PictureLayout::Canvas);

    // One line of UTF-8 text; (x, y) is the top-left corner of its line box, the baseline is
    // font.ascent() below it. Returns what measure() would, moved to (x, y).
    TextExtent text(int x, int y, std::string_view utf8, const Font &font, Color color);
    // Text set in a box: wrapped at words, explicit newlines kept, aligned, with an ellipsis where
    // it does not fit (see layoutText).
    TextLayout textBox(const Rect &box, std::string_view utf8, const Font &font, Color color,
                       const TextBoxOptions &options);
    TextLayout textBox(const Rect &box, std::string_view utf8, const Font &font, Color color);

    bool operator==(const Canvas &) const = default;

private:
    friend struct detail::CanvasAccess;

    Orientation orientation_;
    Plane black_;
    Plane red_;
};

}  // namespace epd

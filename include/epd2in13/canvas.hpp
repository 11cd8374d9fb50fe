// epd::Canvas: one screen of a panel, two colour planes drawn through a landscape or portrait
// view, or either of them turned half a turn. Its size is its panel model's (model.hpp): the
// default model's unless it is given another.
//
// The planes are kept in the layout of the driver's canvas transfer, so a canvas goes to the panel
// unchanged: one plane row of the model's row bytes for each gate line, plane column k of a row
// being bit 7 - k % 8 of its byte k / 8 (the columns past the sources are unused padding), and a 0
// bit is ink: black in the black plane, red in the red plane (red wins where both are 0). With G
// the gate lines and S the sources (250 and 122 for the default model), view pixel (x, y) is
//   Landscape:        plane row G-1 - x, column S-1 - y
//   Portrait:         plane row G-1 - y, column x
//   LandscapeFlipped: plane row x, column y          (landscape pixel (G-1 - x, S-1 - y))
//   PortraitFlipped:  plane row y, column S-1 - x    (portrait pixel (S-1 - x, G-1 - y))
// Every drawing call works in the view's own coordinates, so a flipped canvas holds the planes of
// the same drawing on its unturned view turned half a turn: plane row r, column c of the one is
// row G-1 - r, column S-1 - c of the other.
//
// Coordinates are plain ints in the view and are clipped at every edge: whatever the values,
// nothing outside the view, or outside the clip rectangle (setClip), is written and nothing wraps.
// A pixel's centre is its whole coordinate; the shapes' rules below are about these centres. A
// thickness of 0 or less draws nothing, for every shape that takes one.
#pragma once

#include "epd2in13/geometry.hpp"
#include "epd2in13/model.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace epd {

class Font;
struct TextExtent;
struct TextBoxOptions;
struct TextLayout;

namespace detail {
struct CanvasAccess;
}

// A one-bit mask in view coordinates: `height` rows, top row first, each `stride` bytes (0 means
// (width + 7) / 8); pixel k of a row is bit 7 - k % 8 of byte k / 8. 1 bits are drawn, 0 bits left
// alone. bits must hold at least stride * height bytes, or the mask draws nothing.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::span<const uint8_t> bits;
    std::size_t stride = 0;
};

// Which pixels a filled polygon covers where its outline crosses itself or winds round twice:
// those it winds round an odd number of times, or any number but zero.
enum class FillRule : uint8_t { EvenOdd, NonZero };

// How the two planes given to Canvas::picture are laid out.
enum class PictureLayout : uint8_t {
    Canvas,  // as Canvas::black() and red() hold them (and as epd-img --raw writes them)
    Stored,  // as the show's stored pictures: portrait rows sent with the full set-up, half a turn from Canvas
};

class Canvas {
public:
    // A white screen of the default model's panel, or of that model's (which must outlive it).
    explicit Canvas(Orientation orientation = Orientation::Landscape);
    explicit Canvas(const PanelModel &model, Orientation orientation = Orientation::Landscape);

    // A canvas from the raw form, the black plane then the red plane (model.rawBytes() bytes);
    // std::invalid_argument if the size is wrong.
    static Canvas fromRaw(std::span<const uint8_t> raw, Orientation orientation = Orientation::Landscape);
    static Canvas fromRaw(const PanelModel &model, std::span<const uint8_t> raw,
                          Orientation orientation = Orientation::Landscape);
    std::vector<uint8_t> raw() const;

    const PanelModel &model() const { return *model_; }
    Orientation orientation() const { return orientation_; }
    int width() const;
    int height() const;
    Rect bounds() const { return {0, 0, width(), height()}; }

    // Each model().planeBytes() long.
    std::span<const uint8_t> black() const { return std::span(planes_).first(model_->planeBytes()); }
    std::span<const uint8_t> red() const { return std::span(planes_).subspan(model_->planeBytes()); }

    // The colour of a view pixel (white outside the view).
    Color at(int x, int y) const;

    // The clip rectangle, within which every drawing call writes (picture excepted); the whole
    // view at first. setClip keeps only the part of the rectangle within the view, and may leave
    // nothing.
    void setClip(const Rect &clip);
    Rect clip() const { return clip_; }

    void clear(Color color);
    void pixel(int x, int y, Color color);
    // Both ends included. Thickness 1 is one pixel for each step along the longer axis, on the
    // nearest pixel to the ideal line (a half rounded to the larger coordinate). A thickness t
    // above 1 is the pixels whose centre is within t / 2 of the segment, which gives round ends; for
    // an even t the segment is taken half a pixel right and down, between pixel centres, so that
    // the band is t pixels across (a dot of thickness 2 is 2 x 2 pixels, one of 4 a round 4 x 4).
    void line(int x0, int y0, int x1, int y1, Color color, int thickness = 1);
    // The outline lies inside the rectangle, thickness pixels wide.
    void rect(const Rect &rect, Color color, int thickness = 1);
    void fillRect(const Rect &rect, Color color);
    // Corners that are quarter discs of the given radius (as fillCircle draws them), the radius
    // clamped to 0 .. (shorter side - 1) / 2 so that two corners fit on every side; the outline is
    // the shape less the one thickness pixels inside it with the radius less thickness.
    void roundRect(const Rect &rect, int radius, Color color, int thickness = 1);
    void fillRoundRect(const Rect &rect, int radius, Color color);
    // The pixels nearer to the centre than radius + 1/2 (dx^2 + dy^2 <= radius^2 + radius), less
    // those of the disc of radius - thickness: a ring thickness pixels wide inside that edge.
    // Radius 0 is the centre pixel alone, a negative radius nothing.
    void circle(int cx, int cy, int radius, Color color, int thickness = 1);
    void fillCircle(int cx, int cy, int radius, Color color);
    // The pixels within the ellipse of half-axes rx + 1/2 and ry + 1/2 around the centre (with
    // a = 2rx + 1, b = 2ry + 1: 4 dx^2 b^2 + 4 dy^2 a^2 <= a^2 b^2), so that equal radii give the
    // circle's pixels; the outline is that less the ellipse of rx - thickness, ry - thickness. A
    // radius 0 gives a line through the centre, a negative one nothing.
    void ellipse(int cx, int cy, int rx, int ry, Color color, int thickness = 1);
    void fillEllipse(int cx, int cy, int rx, int ry, Color color);
    // The part of circle(cx, cy, radius, color, thickness) from startAngle clockwise to endAngle,
    // in degrees (0 points right, 90 down): the pixels whose centre lies in that closed sector,
    // the centre pixel always. An arc of endAngle - startAngle >= 360 is the whole ring; otherwise
    // it spans (endAngle - startAngle) mod 360 degrees, and 0 draws nothing. The ends are straight.
    void arc(int cx, int cy, int radius, int startAngle, int endAngle, Color color, int thickness = 1);
    // The three sides, each a line of the given thickness.
    void triangle(const Point &a, const Point &b, const Point &c, Color color, int thickness = 1);
    void fillTriangle(const Point &a, const Point &b, const Point &c, Color color);
    // The closed outline through the points, each side a line of the given thickness; nothing
    // for no points.
    void polygon(std::span<const Point> points, Color color, int thickness = 1);
    // The pixels whose centre is inside the polygon by the rule. A centre on a side counts as
    // inside when the polygon lies to its right or below it (it is tested as if moved right by a
    // hair, and down by much less), so a polygon through a Rect's four corners fills that Rect,
    // and polygons sharing a side never both cover a pixel of it.
    void fillPolygon(std::span<const Point> points, Color color, FillRule rule = FillRule::NonZero);
    // The mask's 1 bits in one colour, its top-left corner at (x, y).
    void bitmap(int x, int y, const Bitmap &mask, Color color);
    // The pixels of area `from` of source's view (the part within it), with from's top-left
    // corner at (x, y); the views' orientations may differ, and source may be this canvas.
    void draw(const Canvas &source, const Rect &from, int x, int y);
    // The same, leaving alone the pixels where source has the colour `transparent`.
    void draw(const Canvas &source, const Rect &from, int x, int y, Color transparent);
    // A whole three-colour screen, whatever the clip rectangle; the view's orientation does not matter
    // here. std::invalid_argument unless each plane is model().planeBytes() long.
    void picture(std::span<const uint8_t> black, std::span<const uint8_t> red,
                 PictureLayout layout = PictureLayout::Canvas);

    // One line of UTF-8 text; (x, y) is the top-left corner of its line box, the baseline is
    // font.ascent() below it. Returns what measure() would, moved to (x, y).
    TextExtent text(int x, int y, std::string_view utf8, const Font &font, Color color);
    // The same over its line box filled with background: advance wide, the font's line height high.
    TextExtent text(int x, int y, std::string_view utf8, const Font &font, Color color, Color background);
    // Text set in a box: wrapped at words, explicit newlines kept, aligned, with an ellipsis where
    // it does not fit (see layoutText).
    TextLayout textBox(const Rect &box, std::string_view utf8, const Font &font, Color color,
                       const TextBoxOptions &options);
    TextLayout textBox(const Rect &box, std::string_view utf8, const Font &font, Color color);

    // The same picture of the same model in the same view; the clip rectangle, a drawing setting,
    // is not compared.
    bool operator==(const Canvas &other) const;

private:
    friend struct detail::CanvasAccess;

    void copyFrom(const Canvas &source, const Rect &from, int x, int y, const Color *transparent);

    const PanelModel *model_;
    Orientation orientation_;
    Rect clip_;
    std::vector<uint8_t> planes_;  // the black plane, then the red plane
};

// Narrows a canvas's clip rectangle to its part within `clip` for as long as it lives, and then
// puts the one before back.
class ScopedClip {
public:
    ScopedClip(Canvas &canvas, const Rect &clip) : canvas_(canvas), saved_(canvas.clip()) {
        canvas.setClip(saved_.intersect(clip));
    }
    ~ScopedClip() { canvas_.setClip(saved_); }
    ScopedClip(const ScopedClip &) = delete;
    ScopedClip &operator=(const ScopedClip &) = delete;

private:
    Canvas &canvas_;
    Rect saved_;
};

}  // namespace epd

// A screen document as read and checked: every field in its final type, coordinates in pixels of
// the view, fonts opened, pictures converted; what is left to do at each drawing is filling in
// the values.
#pragma once

#include "screen/screen.h"

#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"
#include "epd2in13/text.hpp"
#include "imageconv/imageconv.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace epd::screen::detail {

// {name}, {name:.1f}, {name:d}, {name|fallback}: a value and how it is shown.
struct Reference {
    std::string name;
    int decimals = -1;  // -1: as received; else a number shown with so many decimals
    std::optional<std::string> fallback;
};

// A text with values in it, as literal pieces and references.
struct Template {
    struct Piece {
        std::string literal;
        std::optional<Reference> value;
    };
    std::vector<Piece> pieces;

    std::string fill(const Values &values) const;
};

// The text of a value, formatted; the fallback when it is missing or, for a number format, no
// number.
std::string shownValue(const Reference &reference, const Values &values);
// The finite number a text holds whole (spaces around it allowed), or nullopt.
std::optional<double> numberIn(std::string_view text);

// A number or a series given in the document, or by a value ("{washer}").
struct NumberSource {
    double number = 0;
    std::optional<Reference> value;
};
struct SeriesSource {
    std::vector<double> numbers;
    std::optional<Reference> value;
};

// How a shape is painted: filled, outlined, or both (filled first).
struct Paint {
    std::optional<Color> fill;
    std::optional<Color> outline;
    int thickness = 1;
};

struct TextElement {
    Point at;
    image::Anchor anchor;
    Template text;
    Font font;
    Color color;
    std::optional<Color> background;
    std::optional<int> maxWidth;
    std::optional<int> maxHeight;
    Align align;
    int lineSpacing;
};
struct LineElement {
    Point from;
    Point to;
    Color color;
    int thickness;
};
struct RectangleElement {
    Rect box;
    int radius;
    Paint paint;
};
struct CircleElement {
    Point centre;
    int radius;
    Paint paint;
};
struct EllipseElement {
    Point centre;
    int radiusX;
    int radiusY;
    Paint paint;
};
struct ArcElement {
    Point centre;
    int radius;
    int start;
    int end;
    Color color;
    int thickness;
};
struct PolygonElement {
    std::vector<Point> points;
    Paint paint;
};
struct IconElement {
    Point at;
    image::Anchor anchor;
    std::string glyph;  // UTF-8 of its code point in the icon font
    Font font;
    Color color;
};
struct QrElement {
    Point at;
    image::Anchor anchor;
    Template data;
    int scale;
    int border;
    int level;  // 0..3: L, M, Q, H
    Color color;
};
struct ImageElement {
    Rect box;  // within the view
    Canvas picture;
};
enum class Direction : uint8_t { Right, Left, Up, Down };
struct ProgressElement {
    Rect box;
    NumberSource progress;
    Color fill;
    Color outline;
    Color background;
    int thickness;
    Direction direction;
};
struct PlotElement {
    Rect box;
    SeriesSource data;
    std::optional<double> min;
    std::optional<double> max;
    bool bars;
    Color color;
    std::optional<Color> axis;
    int thickness;
};

using Element = std::variant<TextElement, LineElement, RectangleElement, CircleElement, EllipseElement, ArcElement,
                             PolygonElement, IconElement, QrElement, ImageElement, ProgressElement, PlotElement>;

struct Document {
    const PanelModel *model = &defaultModel();
    std::string id;
    Orientation orientation = Orientation::Landscape;
    Color background = Color::White;
    std::vector<Element> elements;
    std::vector<std::string> valueNames;
};

Document read(std::string_view text, const Sources &sources, const PanelModel &model);
// JSON parsed no deeper than kMaxDepth; DocumentError("", ...) when it is not JSON.
nlohmann::json parseJson(std::string_view text);
// A key as a JSON pointer writes it ("~" as "~0", "/" as "~1").
std::string escapedKey(std::string_view key);
void draw(const Document &document, const Values &values, Canvas &canvas);

// The modules of a QR code of the data (1 dark, row by row), its width in modules; nullopt when
// the data does not fit a QR code at that level.
struct QrModules {
    int width = 0;
    std::vector<uint8_t> dark;
};
std::optional<QrModules> encodeQr(const std::string &text, int level);

}  // namespace epd::screen::detail

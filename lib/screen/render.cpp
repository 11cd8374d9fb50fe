// Drawing a checked document on a canvas, its values filled in.
#include "document.h"

#include "message/message.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace epd::screen::detail {

namespace {

// Wider and taller than any line a text element sets without a bound of its own.
constexpr int kUnbounded = 1 << 20;

// The top-left corner of a box of that size whose anchor point is `at`.
Point anchored(const Point &at, int width, int height, image::Anchor anchor) {
    // Counted in halves of the box: 0 is its left or top edge, 1 its middle, 2 its right or bottom
    // edge. Both begin at the middle, so each case sets only what differs. A box 30 by 10 anchored
    // BottomRight at (100, 50) starts at (70, 40); anchored Center, at (85, 45).
    int across = 1;
    int down = 1;
    switch (anchor) {
    case image::Anchor::TopLeft: across = 0, down = 0; break;
    case image::Anchor::Top: down = 0; break;
    case image::Anchor::TopRight: across = 2, down = 0; break;
    case image::Anchor::Left: across = 0; break;
    case image::Anchor::Right: across = 2; break;
    case image::Anchor::BottomLeft: across = 0, down = 2; break;
    case image::Anchor::Bottom: down = 2; break;
    case image::Anchor::BottomRight: across = 2, down = 2; break;
    case image::Anchor::Center: break;
    }
    return {at.x - width * across / 2, at.y - height * down / 2};
}

// A text cut to the bound at a character's start, so that a long value cannot make it longer.
std::string bounded(std::string text) {
    if (text.size() <= kMaxTextBytes) return text;
    // text[end] is the first byte cut off. While it is a UTF-8 continuation byte (10xxxxxx) the
    // cut moves back to the character's first byte: a three-byte character starting at 1999 is
    // dropped whole, leaving 1999 bytes.
    std::size_t end = kMaxTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

void drawText(Canvas &canvas, const TextElement &element, const Values &values) {
    std::size_t dropped = 0;
    const std::string text = message::typed(bounded(element.text.fill(values)), dropped);
    // The message rule: lines break between words or after a hyphen or slash, and only a word
    // wider than the line is broken, with a hyphen.
    const TextBoxOptions options{.lineSpacing = element.lineSpacing, .wordBreak = WordBreak::Hyphen};
    const TextLayout layout = layoutText(text, element.font, element.maxWidth.value_or(kUnbounded),
                                         element.maxHeight.value_or(kUnbounded), options);
    // Without maxWidth the box is as wide as its widest line. With it the box keeps the full given
    // width, so anchor, background and alignment do not shift as the values change.
    int width = 0;
    for (const TextLine &line : layout.lines) width = std::max(width, line.advance);
    if (element.maxWidth) width = *element.maxWidth;
    // Line positions count from the top of the text, so the last line's y plus one line height is
    // the whole height.
    const int height = layout.lines.empty() ? 0 : layout.lines.back().y + element.font.lineHeight();
    const Point origin = anchored(element.at, width, height, element.anchor);
    if (element.background) canvas.fillRect({origin.x, origin.y, width, height}, *element.background);
    for (const TextLine &line : layout.lines) {
        const int spare = width - line.advance;
        const int x = element.align == Align::Left ? 0 : element.align == Align::Center ? spare / 2 : spare;
        canvas.text(origin.x + x, origin.y + line.y, line.text, element.font, element.color);
    }
}

// The order matters: an outline drawn first would be covered by the fill. A colour that is not set
// skips its callable altogether.
void drawPainted(const Paint &paint, const auto &filled, const auto &outlined) {
    if (paint.fill) filled(*paint.fill);
    if (paint.outline) outlined(*paint.outline);
}

void drawIcon(Canvas &canvas, const IconElement &element) {
    // Placed by the box of its ink, which is what the eye lines up.
    const Rect ink = measure(element.glyph, element.font).ink;
    const Point origin = anchored(element.at, ink.width, ink.height, element.anchor);
    // The ink may begin away from the position the text is drawn at; taking its offset off puts
    // the ink's own corner on origin.
    canvas.text(origin.x - ink.x, origin.y - ink.y, element.glyph, element.font, element.color);
}

void drawQr(Canvas &canvas, const QrElement &element, const Values &values) {
    const std::string data = bounded(element.data.fill(values));
    const std::optional<QrModules> modules = encodeQr(data, element.level);
    // Values too long for a code leave it out: half a code would be worse.
    if (!modules) return;
    // The border is counted in modules and lies on both sides: 21 modules with a border of 4 at
    // scale 2 make (21 + 8) * 2 = 58 pixels, the first module starting 8 in.
    const int side = (modules->width + 2 * element.border) * element.scale;
    const Point origin = anchored(element.at, side, side, element.anchor);
    // The white square covers whatever was drawn beneath, border included, so the loop needs to
    // paint only the dark modules.
    canvas.fillRect({origin.x, origin.y, side, side}, Color::White);
    const int start = element.border * element.scale;
    for (int y = 0; y < modules->width; ++y) {
        for (int x = 0; x < modules->width; ++x) {
            if (modules->dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(modules->width) +
                              static_cast<std::size_t>(x)] == 0)
                continue;
            canvas.fillRect({origin.x + start + x * element.scale, origin.y + start + y * element.scale, element.scale,
                             element.scale},
                            element.color);
        }
    }
}

double numberOf(const NumberSource &source, const Values &values) {
    if (!source.value) return source.number;
    // A value that is missing without a usable fallback, or is no number, counts as 0, so the bar
    // is drawn empty.
    return numberIn(shownValue(*source.value, values)).value_or(0);
}

void drawProgress(Canvas &canvas, const ProgressElement &element, const Values &values) {
    // The number is a percentage; clamping it keeps the fill inside the frame whatever value
    // arrives.
    const double share = std::clamp(numberOf(element.progress, values), 0.0, 100.0) / 100;
    canvas.fillRect(element.box, element.background);
    const Rect inner = element.box.inset(element.thickness);
    const bool across = element.direction == Direction::Right || element.direction == Direction::Left;
    // Measured on the box inside the frame, so 100 fills exactly up to it. A quarter of 98 pixels
    // is 24.5, which lround takes to 25.
    const int length = static_cast<int>(std::lround(share * (across ? inner.width : inner.height)));
    Rect filled = inner;
    switch (element.direction) {
    case Direction::Right: filled.width = length; break;
    // Growing from the right edge means moving the start as well as the length; Up does the same
    // from the bottom edge.
    case Direction::Left: filled = {inner.x + inner.width - length, inner.y, length, inner.height}; break;
    case Direction::Down: filled.height = length; break;
    case Direction::Up: filled = {inner.x, inner.y + inner.height - length, inner.width, length}; break;
    }
    canvas.fillRect(filled, element.fill);
    if (element.thickness > 0) canvas.rect(element.box, element.outline, element.thickness);
}

// A series from a value: numbers apart by commas or spaces, in brackets or not; the last
// kMaxPlotPoints of them. Empty when any of them is not a number.
std::vector<double> seriesIn(std::string text) {
    // Separators and brackets all become spaces, so "[3, 4,5.5]" and "3 4 5.5" split alike, and
    // several in a row count as one.
    for (char &c : text) {
        if (c == ',' || c == '[' || c == ']' || c == '\t' || c == '\n') c = ' ';
    }
    std::vector<double> numbers;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
        // find gives npos for the last number; min turns that into the end of the text.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::optional<double> number = numberIn(std::string_view(text).substr(at, end - at));
        // One bad piece empties the series, since leaving it out would silently shift the points
        // after it.
        if (!number) return {};
        numbers.push_back(*number);
        at = end;
    }
    // The newest are taken to be at the end: of 600 numbers the first 88 go.
    if (numbers.size() > kMaxPlotPoints) numbers.erase(numbers.begin(), numbers.end() - kMaxPlotPoints);
    return numbers;
}

void drawPlot(Canvas &canvas, const PlotElement &element, const Values &values) {
    const std::vector<double> numbers =
        element.data.value ? seriesIn(shownValue(*element.data.value, values)) : element.data.numbers;
    Rect area = element.box;
    if (element.axis) {
        const int bottom = area.y + area.height - 1;
        canvas.line(area.x, area.y, area.x, bottom, *element.axis);
        canvas.line(area.x, bottom, area.x + area.width - 1, bottom, *element.axis);
        // Two pixels are given up at the left and the bottom to keep the series off the axis
        // lines: a box of 100 by 40 leaves 98 by 38.
        area = {area.x + 2, area.y, area.width - 2, area.height - 2};
    }
    // Checked only after the axes are drawn, so a plot whose value is missing still shows them.
    if (numbers.empty() || area.empty()) return;
    const auto [least, most] = std::minmax_element(numbers.begin(), numbers.end());
    // A bound given in the document wins over the series' own extreme; numbers beyond it are
    // clamped to the edge by yOf.
    double low = element.min.value_or(*least);
    double high = element.max.value_or(*most);
    // Equal bounds would make yOf divide by zero. For a series of nothing but 5 they become 4 and
    // 6, which gives a share of one half.
    if (high <= low) {
        // A flat series is drawn across the middle.
        low -= 1;
        high += 1;
    }
    // Rows count downwards, so the share is taken off the bottom row: in an area 38 high, low
    // lands on row 37 and high on row 0.
    const auto yOf = [&](double value) {
        const double share = (std::clamp(value, low, high) - low) / (high - low);
        return area.y + area.height - 1 - static_cast<int>(std::lround(share * (area.height - 1)));
    };
    const auto count = static_cast<int>(numbers.size());
    if (element.bars) {
        // Bars stand on zero when the range holds it, so negative ones hang below; otherwise on
        // the bound nearest zero, such as the bottom row for 10 to 20.
        const int base = yOf(std::clamp(0.0, low, high));
        for (int i = 0; i < count; ++i) {
            // Each edge is computed from the index, so rounding does not add up: 3 bars in 10
            // pixels have edges 0, 3, 6 and 10, and are drawn 2, 2 and 3 wide. With more bars than
            // pixels each is still one pixel wide, and they overlap.
            const int left = area.x + area.width * i / count;
            const int right = area.x + area.width * (i + 1) / count;
            // A pixel apart where the bars are wide enough to spare it.
            const int width = std::max(1, right - left - (right - left >= 3 ? 1 : 0));
            const int top = yOf(numbers[static_cast<std::size_t>(i)]);
            // Both the top and the base row belong to the bar, so a value on the base still shows
            // as one row.
            canvas.fillRect({left, std::min(top, base), width, std::abs(base - top) + 1}, element.color);
        }
        return;
    }
    // The first point falls on the first column and the last on the last one: 3 points across 98
    // pixels are at 0, 48 and 97. A single point is set apart because count - 1 would be a zero
    // divisor.
    const auto xOf = [&](int i) { return count == 1 ? area.x : area.x + (area.width - 1) * i / (count - 1); };
    // The loop below joins pairs, so a lone number would leave no mark without this line from the
    // point to itself.
    if (count == 1) canvas.line(xOf(0), yOf(numbers[0]), xOf(0), yOf(numbers[0]), element.color, element.thickness);
    for (int i = 1; i < count; ++i) {
        canvas.line(xOf(i - 1), yOf(numbers[static_cast<std::size_t>(i - 1)]), xOf(i),
                    yOf(numbers[static_cast<std::size_t>(i)]), element.color, element.thickness);
    }
}

// The visitor for std::visit, with one overload for each alternative of Element; an alternative
// added without one here does not compile. It holds references only, so it must not outlive the
// canvas and values given to draw().
struct Drawer {
    Canvas &canvas;
    const Values &values;

    void operator()(const TextElement &e) const { drawText(canvas, e, values); }
    void operator()(const LineElement &e) const {
        canvas.line(e.from.x, e.from.y, e.to.x, e.to.y, e.color, e.thickness);
    }
    void operator()(const RectangleElement &e) const {
        drawPainted(
            e.paint, [&](Color c) { canvas.fillRoundRect(e.box, e.radius, c); },
            [&](Color c) { canvas.roundRect(e.box, e.radius, c, e.paint.thickness); });
    }
    void operator()(const CircleElement &e) const {
        drawPainted(
            e.paint, [&](Color c) { canvas.fillCircle(e.centre.x, e.centre.y, e.radius, c); },
            [&](Color c) { canvas.circle(e.centre.x, e.centre.y, e.radius, c, e.paint.thickness); });
    }
    void operator()(const EllipseElement &e) const {
        drawPainted(
            e.paint, [&](Color c) { canvas.fillEllipse(e.centre.x, e.centre.y, e.radiusX, e.radiusY, c); },
            [&](Color c) { canvas.ellipse(e.centre.x, e.centre.y, e.radiusX, e.radiusY, c, e.paint.thickness); });
    }
    void operator()(const ArcElement &e) const {
        canvas.arc(e.centre.x, e.centre.y, e.radius, e.start, e.end, e.color, e.thickness);
    }
    void operator()(const PolygonElement &e) const {
        drawPainted(
            e.paint, [&](Color c) { canvas.fillPolygon(e.points, c); },
            [&](Color c) { canvas.polygon(e.points, c, e.paint.thickness); });
    }
    void operator()(const IconElement &e) const { drawIcon(canvas, e); }
    void operator()(const QrElement &e) const { drawQr(canvas, e, values); }
    void operator()(const ImageElement &e) const { canvas.draw(e.picture, e.box, e.box.x, e.box.y); }
    void operator()(const ProgressElement &e) const { drawProgress(canvas, e, values); }
    void operator()(const PlotElement &e) const { drawPlot(canvas, e, values); }
};

// The code is allocated by the C library and has to go back through QRcode_free, not delete.
struct QrFree {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

}  // namespace

std::optional<QrModules> encodeQr(const std::string &text, int level) {
    static constexpr QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    // The level is checked before it indexes kLevels, which has entries for 0 to 3 only.
    if (text.empty() || level < 0 || level > 3) return std::nullopt;
    // Version 0 lets the library pick the smallest code that holds the data; it returns null when
    // none does. The size is passed along, so the data need not end at a zero byte.
    const std::unique_ptr<QRcode, QrFree> code(QRcode_encodeData(
        static_cast<int>(text.size()), reinterpret_cast<const unsigned char *>(text.data()), 0, kLevels[level]));
    if (!code) return std::nullopt;
    QrModules modules{code->width, {}};
    const auto count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    modules.dark.resize(count);
    // Only the lowest bit of each byte tells dark from light; the others carry the library's notes
    // on the module's role.
    for (std::size_t i = 0; i < count; ++i) modules.dark[i] = code->data[i] & 1;
    return modules;
}

void draw(const Document &document, const Values &values, Canvas &canvas) {
    // Clearing first makes each drawing independent of what the canvas held. Elements then follow
    // in document order, later ones over earlier ones.
    canvas.clear(document.background);
    const Drawer drawer{canvas, values};
    for (const Element &element : document.elements) std::visit(drawer, element);
}

}  // namespace epd::screen::detail

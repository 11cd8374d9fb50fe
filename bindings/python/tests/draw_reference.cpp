// The C++ side of the Python API's table: draws the calls read from standard input, one a line,
// on one canvas through the C++ API, and writes the canvas's raw planes to standard output.
//
//   canvas landscape|portrait           a new white canvas (the first line)
//   NAME INT... COLOR...                a drawing call with its ints and colours in C++ order
//   text X Y FONT COLOR TEXT            FONT: a built-in cell height, or dejavu:SIZE
//   text_box X Y W H FONT COLOR ALIGN SPACING ELLIPSIS VALIGN TEXT
#include "epd2in13/epd2in13.hpp"

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Names match exactly, in lower case. An unknown one throws, which main turns into exit status 2,
// and as the planes are written only after the last line, nothing has reached standard output by
// then.
epd::Color colorOf(const std::string &name) {
    if (name == "white") return epd::Color::White;
    if (name == "black") return epd::Color::Black;
    if (name == "red") return epd::Color::Red;
    throw std::invalid_argument("no colour " + name);
}

// "dejavu:14" is cut after its seven-character prefix, leaving "14" as the size; a name without
// the prefix is read as a cell height.
epd::Font fontOf(const std::string &name) {
    if (name.starts_with("dejavu:")) return epd::Font::dejaVu(std::stoi(name.substr(7)));
    const int cell = std::stoi(name);
    const epd::BuiltinFont fonts[] = {epd::BuiltinFont::Font8, epd::BuiltinFont::Font12, epd::BuiltinFont::Font16,
                                      epd::BuiltinFont::Font20, epd::BuiltinFont::Font24};
    // The heights run from 8 in steps of 4, so the height gives the index: 8 is 0, 12 is 1 and 24
    // is 4.
    return epd::Font::builtin(fonts[(cell - 8) / 4]);
}

// Callers must name Enum themselves, since it cannot be deduced from a nested braced list.
template <typename Enum>
Enum choose(const std::string &name, std::initializer_list<std::pair<const char *, Enum>> names) {
    for (const auto &[text, value] : names) {
        if (name == text) return value;
    }
    throw std::invalid_argument("no choice " + name);
}

// The rest of the line after one space: the text of a text call.
std::string rest(std::istringstream &in) {
    std::string text;
    // Takes just the separating space. Any further spaces belong to the text, where reading with
    // >> would drop them: two spaces after the colour give a text that begins with one.
    in.get();
    std::getline(in, text);
    return text;
}

// Reads a count and then that many pairs: "3 0 0 10 0 5 8" is (0, 0), (10, 0) and (5, 8). The
// stream is left at the colour that follows.
std::vector<epd::Point> pointsOf(std::istringstream &in) {
    int count = 0;
    in >> count;
    std::vector<epd::Point> points(static_cast<std::size_t>(count));
    for (epd::Point &p : points) in >> p.x >> p.y;
    return points;
}

void run(epd::Canvas &canvas, std::istringstream &in, const std::string &op) {
    // Reused by each call for whatever its fields mean. A field absent from the end of a line
    // leaves its 0 in place, so the filled shapes can go without the trailing width that their
    // outlines read.
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
    std::string color, word;
    if (op == "clear") {
        in >> color;
        canvas.clear(colorOf(color));
    } else if (op == "pixel") {
        in >> a >> b >> color;
        canvas.pixel(a, b, colorOf(color));
    } else if (op == "line") {
        in >> a >> b >> c >> d >> color >> e;
        canvas.line(a, b, c, d, colorOf(color), e);
    } else if (op == "rect" || op == "fill_rect") {
        in >> a >> b >> c >> d >> color >> e;
        // The outline and filled forms share one field order up to the colour; only the outline
        // uses the width after it.
        if (op == "rect")
            canvas.rect({a, b, c, d}, colorOf(color), e);
        else
            canvas.fillRect({a, b, c, d}, colorOf(color));
    } else if (op == "round_rect" || op == "fill_round_rect") {
        in >> a >> b >> c >> d >> e >> color >> f;
        // Here the radius comes before the colour, in e, and the width after it, in f.
        if (op == "round_rect")
            canvas.roundRect({a, b, c, d}, e, colorOf(color), f);
        else
            canvas.fillRoundRect({a, b, c, d}, e, colorOf(color));
    } else if (op == "circle" || op == "fill_circle") {
        in >> a >> b >> c >> color >> d;
        if (op == "circle")
            canvas.circle(a, b, c, colorOf(color), d);
        else
            canvas.fillCircle(a, b, c, colorOf(color));
    } else if (op == "ellipse" || op == "fill_ellipse") {
        in >> a >> b >> c >> d >> color >> e;
        if (op == "ellipse")
            canvas.ellipse(a, b, c, d, colorOf(color), e);
        else
            canvas.fillEllipse(a, b, c, d, colorOf(color));
    } else if (op == "arc") {
        in >> a >> b >> c >> d >> e >> color >> f;
        canvas.arc(a, b, c, d, e, colorOf(color), f);
    } else if (op == "triangle" || op == "fill_triangle") {
        in >> a >> b >> c >> d >> e >> f >> color >> g;
        if (op == "triangle")
            canvas.triangle({a, b}, {c, d}, {e, f}, colorOf(color), g);
        else
            canvas.fillTriangle({a, b}, {c, d}, {e, f}, colorOf(color));
    } else if (op == "polygon") {
        const std::vector<epd::Point> points = pointsOf(in);
        in >> color >> a;
        // With the points in a vector of their own, a is free to hold the line width.
        canvas.polygon(points, colorOf(color), a);
    } else if (op == "fill_polygon") {
        const std::vector<epd::Point> points = pointsOf(in);
        in >> color >> word;
        canvas.fillPolygon(
            points, colorOf(color),
            choose<epd::FillRule>(word, {{"nonzero", epd::FillRule::NonZero}, {"evenodd", epd::FillRule::EvenOdd}}));
    } else if (op == "clip") {
        in >> a >> b >> c >> d;
        canvas.setClip({a, b, c, d});
    } else if (op == "text") {
        in >> a >> b >> word >> color;
        // C++ does not fix the order in which these arguments are evaluated. That does no harm, as
        // rest() is the only one that reads the stream and the other fields are already out of it.
        canvas.text(a, b, rest(in), fontOf(word), colorOf(color));
    } else if (op == "text_box") {
        std::string align, ellipsis, valign;
        in >> a >> b >> c >> d >> word >> color >> align >> e >> ellipsis >> valign;
        // Only "1" turns the ellipsis on. The word break is not among the fields, so it keeps the
        // default of TextBoxOptions.
        const epd::TextBoxOptions options{
            .align = choose<epd::Align>(
                align, {{"left", epd::Align::Left}, {"center", epd::Align::Center}, {"right", epd::Align::Right}}),
            .lineSpacing = e,
            .ellipsis = ellipsis == "1",
            .verticalAlign = choose<epd::VerticalAlign>(valign, {{"top", epd::VerticalAlign::Top},
                                                                 {"middle", epd::VerticalAlign::Middle},
                                                                 {"bottom", epd::VerticalAlign::Bottom}})};
        canvas.textBox({a, b, c, d}, rest(in), fontOf(word), colorOf(color), options);
    } else {
        // A blank line after the canvas line ends here too, with an empty name.
        throw std::invalid_argument("no call " + op);
    }
}

// Reads to the end of the input before writing, so output appears only when each line has been
// drawn without an error.
int draw() {
    std::optional<epd::Canvas> canvas;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string op;
        in >> op;
        if (op == "canvas") {
            std::string orientation;
            in >> orientation;
            // Any word but "portrait" gives landscape. A later canvas line replaces the canvas,
            // and only the last one is written out.
            canvas.emplace(orientation == "portrait" ? epd::Orientation::Portrait : epd::Orientation::Landscape);
        } else if (canvas) {
            run(*canvas, in, op);
        } else {
            std::cerr << "draw_reference: no canvas line first\n";
            return 2;
        }
    }
    // Reached with no canvas only when the input was empty, as any other first line has returned
    // or replaced it above.
    if (!canvas) return 2;
    const auto raw = canvas->raw();
    std::fwrite(raw.data(), 1, raw.size(), stdout);
    return 0;
}

}  // namespace

// Failures go to standard error and the exit status, keeping messages out of the raw bytes on
// standard output.
int main() {
    try {
        return draw();
    } catch (const std::exception &error) {
        std::cerr << "draw_reference: " << error.what() << "\n";
        return 2;
    }
}

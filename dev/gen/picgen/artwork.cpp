#include "artwork.h"

#include "planes.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace picgen {

namespace {

constexpr Color B = Color::Black;
constexpr Color R = Color::Red;
constexpr Color W = Color::White;

Canvas landscape() { return Canvas(kLandscapeCols, kLandscapeRows); }

void border(Canvas &c) { c.frame(2, 2, kLandscapeCols - 3, kLandscapeRows - 3, 2, B); }

// A lightning bolt beside a stopwatch, with speed lines trailing behind it.
Canvas drawFast(const Font &font) {
    Canvas c = landscape();
    border(c);
    c.text(font, "FAST REFRESH", 22, 125, 9, B);
    c.fillRect(24, 31, 225, 32, R);

    for (int i = 0; i < 4; ++i) {
        const double row = 52 + 14 * i;
        const double start = 18 + 10 * (i % 2 == 0 ? i : 3 - i);
        c.line({start, row}, {86, row}, 3, B);
    }
    c.polygon({{122, 40}, {96, 80}, {112, 80}, {100, 114}, {140, 66}, {122, 66}, {138, 40}}, R);

    const Point centre{192, 78};
    c.ring(centre, 29, 24, B);
    c.fillRect(187, 40, 197, 44, B);
    c.fillRect(190, 44, 194, 48, B);
    c.line({217, 50}, {222, 45}, 5, B);
    for (int tick = 0; tick < 12; ++tick) {
        const double angle = tick * std::numbers::pi / 6;
        const double inner = tick % 3 == 0 ? 17 : 20;
        c.line({centre.col + inner * std::sin(angle), centre.row - inner * std::cos(angle)},
               {centre.col + 22 * std::sin(angle), centre.row - 22 * std::cos(angle)}, tick % 3 == 0 ? 2.5 : 1.5, B);
    }
    c.line(centre, {centre.col + 14, centre.row - 10}, 3, R);
    c.line(centre, {centre.col, centre.row - 19}, 2, B);
    c.disc(centre, 3, R);
    return c;
}

// Mountains under a red sun.
Canvas drawFull(const Font &font) {
    Canvas c = landscape();
    border(c);
    c.text(font, "FULL REFRESH", 20, 125, 8, B);

    const Point sun{190, 50};
    c.disc(sun, 14, R);
    for (int ray = 0; ray < 12; ++ray) {
        const double angle = ray * std::numbers::pi / 6 + std::numbers::pi / 12;
        c.line({sun.col + 19 * std::cos(angle), sun.row + 19 * std::sin(angle)},
               {sun.col + 26 * std::cos(angle), sun.row + 26 * std::sin(angle)}, 2.5, R);
    }

    // The ridge, west to east; the mountains stand on a lake that mirrors the sun.
    const std::vector<Point> ridge = {{4, 92},   {40, 58},  {62, 78},   {100, 40},
                                      {142, 88}, {168, 68}, {210, 102}, {246, 86}};
    std::vector<Point> mountains = ridge;
    mountains.push_back({246, 104});
    mountains.push_back({4, 104});
    c.polygon(mountains, B);
    c.polygon({{100, 40}, {86, 54}, {93, 51}, {99, 57}, {106, 51}, {116, 54}}, W);
    c.polygon({{40, 58}, {31, 67}, {37, 65}, {42, 69}, {47, 64}, {51, 68}}, W);
    c.polygon({{168, 68}, {160, 75}, {165, 73}, {170, 76}, {175, 74}}, W);
    for (std::size_t i = 1; i < ridge.size(); ++i) c.line(ridge[i - 1], ridge[i], 1.5, B);

    c.fillRect(4, 104, 245, 105, B);
    for (int i = 0; i < 4; ++i) {
        const double row = 108 + 3 * i;
        const double half = 14 - 3 * i;
        c.line({sun.col - half, row}, {sun.col + half, row}, 1.5, R);
    }
    for (const Point ripple : {Point{30, 110}, Point{70, 114}, Point{112, 109}, Point{140, 115}, Point{228, 111}})
        c.line({ripple.col - 8, ripple.row}, {ripple.col + 8, ripple.row}, 1, B);

    for (const Point bird : {Point{52, 36}, Point{66, 30}, Point{140, 38}}) {
        c.line({bird.col - 6, bird.row - 3}, bird, 1.5, B);
        c.line(bird, {bird.col + 6, bird.row - 3}, 1.5, B);
    }
    return c;
}

// A housing for the clock: the windows stay white, the frames and captions sit around them.
Canvas drawBase(const Font &font) {
    Canvas c = landscape();
    border(c);
    c.text(font, "PARTIAL REFRESH", 15, 125, 8, B);

    c.frame(33, 27, 227, 104, 2, R);
    // Minutes (windows from column 41 to 104, the last window's line 105 included) and seconds
    // (155 to 219) each get a box; the colon floats between them.
    c.frame(37, 30, 108, 101, 1, B);
    c.frame(151, 30, 222, 101, 1, B);
    c.text(font, "MIN", 10, 73, 109, R);
    c.text(font, "SEC", 10, 187, 109, R);

    const Point dial{18, 66};
    c.ring(dial, 12, 9.5, B);
    c.line(dial, {dial.col, dial.row - 7}, 2, R);
    c.line(dial, {dial.col + 6, dial.row}, 2, R);
    c.disc(dial, 1.5, B);
    for (int i = 0; i < 5; ++i) c.disc({237, 44.0 + 11 * i}, 2.5, i % 2 == 0 ? R : B);
    return c;
}

// Condensed bold figures: the 32-column cell is half as wide as it is tall.
constexpr unsigned kFigureSize = 70;
constexpr double kFigureScale = 0.62;

Canvas drawFigure(const Font &font, char figure, int baseline) {
    Canvas cell(kCellCols, kCellRows);
    const Mask mask = font.render(std::string(1, figure), kFigureSize, kFigureScale);
    cell.stamp(mask, (kCellCols - mask.width) / 2, baseline - mask.top, B);
    return cell;
}

}  // namespace

Artwork drawArtwork(const Font &font) {
    // Every figure shares the baseline that centres a zero in its cell.
    const Mask zero = font.render("0", kFigureSize, kFigureScale);
    const int baseline = (kCellRows - zero.height) / 2 + zero.top;
    Artwork art{drawFast(font), drawFull(font), drawBase(font), {}, drawFigure(font, ':', baseline)};
    for (int d = 0; d < 10; ++d) art.digits.push_back(drawFigure(font, static_cast<char>('0' + d), baseline));
    return art;
}

}  // namespace picgen

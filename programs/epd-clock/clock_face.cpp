/*
 * Finds the largest text sizes that fill the panel's landscape view, fixes a cell for each
 * character of the time, and draws or compares times by those cells. The constructor settles the
 * date's size first, then searches for the digits' size by laying out the whole face at each try,
 * and keeps the cells of one last layout. Everything afterwards only reads them. A cell is known
 * by its index alone, so the slots in layOut and the texts in cellTexts must stay in the same
 * order and number for each style.
 */
#include "epd_clock/clock_face.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace epd::clock {
namespace {

// Pixels kept free at each edge. Only the search for sizes counts them; the layout itself is
// centred on the whole view.
constexpr int kMargin = 4;
constexpr int kSmallestSize = 8;
// From 8 to 200 there are 193 sizes, which halving settles in at most 8 tries; the date's 13 sizes
// take at most 4.
constexpr int kLargestDigitsSize = 200;
constexpr int kLargestDateSize = 20;

// The landscape view of the face's model: its gate lines across, its sources down.
int viewWidth(const FaceStyle &style) { return style.model->gates; }
int viewHeight(const FaceStyle &style) { return style.model->sources; }
int usableWidth(const FaceStyle &style) { return viewWidth(style) - 2 * kMargin; }
int usableHeight(const FaceStyle &style) { return viewHeight(style) - 2 * kMargin; }

// The largest size in [low, high] that fits, or low when none does.
template <typename Fits>
int largestFitting(int low, int high, const ClockFace::SizeTried &tried, Fits fits) {
    // Halving is right only if fits is monotone: once a size fails, the larger ones must fail too.
    // Here low is either a size that fitted or the untested starting value, so a caller can get
    // back a size that does not fit.
    while (low < high) {
        // Rounded up, so that the range shrinks at each try: with low 8 and high 9 it tries 9,
        // whereas rounding down would try 8 and, if that fits, loop for ever.
        const int middle = low + (high - low + 1) / 2;
        if (tried) tried();
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

Rect unite(const Rect &a, const Rect &b) {
    // An empty rectangle adds nothing, so callers can start from a default Rect without pulling
    // the view's origin into the result.
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

template <typename Names>
std::string widest(const Names &names, const Font &font) {
    std::string best;
    // Below any real advance, so that the first name is taken even at width 0; of equal widths the
    // first stays.
    int bestAdvance = -1;
    for (const auto &name : names) {
        if (const int advance = measure(name, font).advance; advance > bestAdvance) {
            best = name;
            bestAdvance = advance;
        }
    }
    return best;
}

constexpr std::array<const char *, 10> kDigits{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// Puts together the widest weekday, month and digit, each found by itself, in dateLine's format.
// The result need not be a real date.
std::string widestDate(const Font &font) {
    const std::string digit = widest(kDigits, font);
    return widest(kWeekdayNames, font) + " " + digit + digit + " " + widest(kMonthNames, font) + " " + digit + digit +
           digit + digit;
}

// What the texts of a cell cover when each is centred on the room of the widest: x from the
// widest one's pen, y from the top of the line box.
struct Shape {
    int room = 0;
    int left = 0;
    int right = 0;
    // Inverted limits, so that the first text with ink sets both. In contrast, left and right
    // start at 0 and room, and the box is never narrower than the widest advance.
    int top = INT_MAX;
    int bottom = INT_MIN;
};

Shape shapeOf(const std::vector<std::string> &texts, const Font &font) {
    std::vector<TextExtent> extents;
    Shape shape;
    // Two passes are needed: the texts can be centred only once the widest advance is known.
    for (const std::string &text : texts) {
        extents.push_back(measure(text, font));
        shape.room = std::max(shape.room, extents.back().advance);
    }
    shape.right = shape.room;
    for (const TextExtent &extent : extents) {
        if (extent.ink.empty()) continue;
        // The same centring as in drawCell, so that the box covers what is drawn there. With room
        // 20, an advance of 10 and ink starting at 1, the ink begins at 5 + 1 = 6.
        const int x = (shape.room - extent.advance) / 2 + extent.ink.x;
        shape.left = std::min(shape.left, x);
        shape.right = std::max(shape.right, x + extent.ink.width);
        shape.top = std::min(shape.top, extent.ink.y);
        shape.bottom = std::max(shape.bottom, extent.ink.y + extent.ink.height);
    }
    return shape;
}

// Right for 0..9 only; twoDigits therefore needs a value in 0..99.
std::string digit(int value) { return std::string(1, static_cast<char>('0' + value)); }

void twoDigits(std::vector<std::string> &texts, int value, bool blankTens = false) {
    texts.push_back(blankTens && value < 10 ? std::string() : digit(value / 10));
    texts.push_back(digit(value % 10));
}

}  // namespace

// width and height are the extent used to test a size; the cells and the date's band are already
// in view coordinates.
struct ClockFace::Layout {
    std::vector<Cell> cells;
    Rect dateBox;
    int width = 0;
    int height = 0;
};

ClockFace::Layout ClockFace::layOut(const Font &digits, const Font &small, const FaceStyle &style) {
    const std::vector<std::string> digitTexts(kDigits.begin(), kDigits.end());
    std::vector<std::string> hourTens = digitTexts;
    // The blank that cellTexts gives for the tens of hours 1 to 9.
    if (style.twelveHour) hourTens.emplace_back();
    const Color colonColor = style.redColons ? Color::Red : Color::Black;

    struct Slot {
        std::vector<std::string> texts;
        Color color = Color::Black;
    };
    std::vector<Slot> slots{{hourTens}, {digitTexts}, {{":"}, colonColor}, {digitTexts}, {digitTexts}};
    if (style.seconds) slots.insert(slots.end(), {{{":"}, colonColor}, {digitTexts}, {digitTexts}});

    std::vector<Shape> shapes;
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (const Slot &slot : slots) {
        shapes.push_back(shapeOf(slot.texts, digits));
        // One top and bottom for all the large cells, so that digits and colons share a line and a
        // box height.
        top = std::min(top, shapes.back().top);
        bottom = std::max(bottom, shapes.back().bottom);
    }

    // Laid out with the digits' ink top at y 0 and the first cell at x 0, then centred.
    Layout layout;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const Shape &shape = shapes[i];
        // Ink may start left of the pen: with shape.left at -2 the pen goes 2 pixels into the
        // cell, and the ink begins at the cell's edge instead of in its neighbour.
        layout.cells.push_back({.box = {layout.width, 0, shape.right - shape.left, bottom - top},
                                .penX = layout.width - shape.left,
                                .lineTop = -top,
                                .room = shape.room,
                                .small = false,
                                .color = slots[i].color});
        layout.width += shape.right - shape.left;
    }
    if (style.twelveHour) {
        layout.width += digits.pixelSize() / 10;
        const Shape mark = shapeOf({"AM", "PM"}, small);
        layout.cells.push_back({.box = {layout.width, 0, mark.right - mark.left, mark.bottom - mark.top},
                                .penX = layout.width - mark.left,
                                .lineTop = -mark.top,
                                .room = mark.room,
                                .small = true,
                                .color = Color::Black});
        layout.width += mark.right - mark.left;
    }
    // A tenth of the digits' size, but at least 3 pixels: size 60 leaves 6, size 20 leaves 3.
    const int dateTop = bottom - top + std::max(3, digits.pixelSize() / 10);
    const int dateHeight = small.ascent() + small.descent();
    layout.height = dateTop + dateHeight;

    const int dx = (viewWidth(style) - layout.width) / 2;
    const int dy = (viewHeight(style) - layout.height) / 2;
    // Box, pen and line top move together; shifting one alone would draw the ink outside the area
    // that is cleared and refreshed.
    for (Cell &cell : layout.cells) {
        cell.box.x += dx;
        cell.box.y += dy;
        cell.penX += dx;
        cell.lineTop += dy;
    }
    layout.dateBox = {0, dateTop + dy, viewWidth(style), dateHeight};
    return layout;
}

// The largest size at which the widest date fits across.
Font ClockFace::dateFont(const Font &font, const FaceStyle &style, const SizeTried &tried) {
    return font.withSize(largestFitting(kSmallestSize, kLargestDateSize, tried, [&](int size) {
        const Font small = font.withSize(size);
        return measure(widestDate(small), small).advance <= usableWidth(style);
    }));
}

// The largest digits with which the whole face, date included, fits.
Font ClockFace::digitsFont(const Font &font, const Font &small, const FaceStyle &style, const SizeTried &tried) {
    return font.withSize(largestFitting(kSmallestSize, kLargestDigitsSize, tried, [&](int size) {
        // The small font is fixed by now and takes its height from the view, which is why it has
        // to be chosen before the digits.
        const Layout layout = layOut(font.withSize(size), small, style);
        return layout.width <= usableWidth(style) && layout.height <= usableHeight(style);
    }));
}

ClockFace::ClockFace(const Font &font, FaceStyle style, const SizeTried &tried)
    : style_(style), small_(dateFont(font, style_, tried)), digits_(digitsFont(font, small_, style_, tried)) {
    Layout layout = layOut(digits_, small_, style_);
    cells_ = std::move(layout.cells);
    dateBox_ = layout.dateBox;
}

std::string ClockFace::characters() const {
    std::string all = "0123456789:";
    if (style_.twelveHour) all += "AMPM";
    for (const char *name : kWeekdayNames) all += name;
    for (const char *name : kMonthNames) all += name;
    return all;
}

std::vector<std::string> ClockFace::cellTexts(const LocalTime &time) const {
    std::vector<std::string> texts;
    // Maps 0 to 12, 12 to 12 and 13 to 1.
    const int hour = style_.twelveHour ? (time.hour + 11) % 12 + 1 : time.hour;
    twoDigits(texts, hour, style_.twelveHour);
    texts.emplace_back(":");
    twoDigits(texts, time.minute);
    if (style_.seconds) {
        texts.emplace_back(":");
        twoDigits(texts, time.second);
    }
    if (style_.twelveHour) texts.emplace_back(time.hour < 12 ? "AM" : "PM");
    return texts;
}

void ClockFace::drawCell(Canvas &canvas, std::size_t cell, std::string_view text) const {
    const Cell &place = cells_.at(cell);
    // Clearing comes before the return for an empty text, so that going from 12:59 to 1:00 wipes
    // the old tens digit.
    canvas.fillRect(place.box, Color::White);
    if (text.empty()) return;
    const Font &font = fontOf(place);
    canvas.text(place.penX + (place.room - measure(text, font).advance) / 2, place.lineTop, text, font, place.color);
}

Canvas ClockFace::render(const LocalTime &time) const {
    // Turning the view does not change its size, so the same cells serve both orientations.
    Canvas canvas(*style_.model, style_.flipped ? Orientation::LandscapeFlipped : Orientation::Landscape);
    const std::vector<std::string> texts = cellTexts(time);
    for (std::size_t cell = 0; cell < texts.size(); ++cell) drawCell(canvas, cell, texts[cell]);
    const std::string date = dateLine(time);
    // Centred by the actual date's advance, since the band spans the whole view.
    canvas.text((viewWidth(style_) - measure(date, small_).advance) / 2, dateBox_.y, date, small_,
                style_.redDate ? Color::Red : Color::Black);
    return canvas;
}

Rect ClockFace::changedArea(const LocalTime &from, const LocalTime &to) const {
    const std::vector<std::string> before = cellTexts(from);
    const std::vector<std::string> after = cellTexts(to);
    Rect area;
    for (std::size_t cell = 0; cell < cells_.size(); ++cell) {
        // The result is one rectangle and may span unchanged cells: from 12:59 to 13:00 it runs
        // from the hour's units to the minute's units, colon included.
        if (before[cell] != after[cell]) area = unite(area, cells_[cell].box);
    }
    return area;
}

Rect ClockFace::timeArea() const {
    Rect area;
    for (const Cell &cell : cells_) area = unite(area, cell.box);
    return area;
}

}  // namespace epd::clock

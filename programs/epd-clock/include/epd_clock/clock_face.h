// The clock's face in the landscape view (or that view turned half a turn): the time in large digits, each character in
// a fixed cell so that a change of one digit changes only its cell, and the weekday and date below it.
#pragma once

#include "epd_clock/local_time.h"

#include <epd2in13/canvas.hpp>
#include <epd2in13/model.hpp>
#include <epd2in13/text.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace epd::clock {

struct FaceStyle {
    bool twelveHour = false;  // 1..12 with an AM/PM mark, the hour's tens cell blank below 10
    bool seconds = false;     // HH:MM:SS
    // Red must change only with full refreshes (a partial refresh moves black and white
    // alone): the colons never change, the date only at midnight.
    bool redColons = false;
    bool redDate = false;
    // The landscape view turned half a turn, for a panel mounted the other way up.
    bool flipped = false;
    // The panel the face is laid out for, filling its landscape view.
    const PanelModel *model = &defaultModel();
    bool operator==(const FaceStyle &) const = default;
};

class ClockFace {
public:
    // Called before each size the layout tries, so that a program can cut a long set-up short (by
    // throwing) when it is asked to stop.
    using SizeTried = std::function<void()>;

    // The font's face is used for the digits and the date; their sizes are chosen to fill the view.
    ClockFace(const Font &font, FaceStyle style, const SizeTried &tried = {});

    const FaceStyle &style() const { return style_; }
    // Every character the face may draw in its style (UTF-8): the digits, the colon, the AM/PM
    // mark's letters and those of the weekdays' and months' names.
    std::string characters() const;
    // The time's cells, left to right: hours, colon, minutes (colon, seconds) (AM/PM mark).
    std::size_t cellCount() const { return cells_.size(); }
    Rect cellBox(std::size_t cell) const { return cells_.at(cell).box; }
    // What each cell shows at a time, in the same order; a blank cell shows "".
    std::vector<std::string> cellTexts(const LocalTime &time) const;
    // The cell cleared, then its text drawn in it.
    void drawCell(Canvas &canvas, std::size_t cell, std::string_view text) const;
    // The band the date line is drawn in, across the whole view.
    Rect dateBox() const { return dateBox_; }

    Canvas render(const LocalTime &time) const;
    // The smallest rectangle round the cells that differ between two times; empty when none do.
    Rect changedArea(const LocalTime &from, const LocalTime &to) const;
    // The rectangle round every cell.
    Rect timeArea() const;

private:
    struct Cell {
        Rect box;     // covers the ink of every text the cell can show
        int penX;     // where the widest of those texts starts; narrower ones are centred on it
        int lineTop;  // top of the line box
        int room;     // advance of the widest text
        bool small;   // in the small font (the AM/PM mark)
        Color color;
    };
    struct Layout;
    static Layout layOut(const Font &digits, const Font &small, const FaceStyle &style);
    static Font dateFont(const Font &font, const FaceStyle &style, const SizeTried &tried);
    static Font digitsFont(const Font &font, const Font &small, const FaceStyle &style, const SizeTried &tried);

    const Font &fontOf(const Cell &cell) const { return cell.small ? small_ : digits_; }

    FaceStyle style_;
    Font small_;  // the date, and the AM/PM mark; set first, since the digits' size depends on it
    Font digits_;
    std::vector<Cell> cells_;
    Rect dateBox_;
};

}  // namespace epd::clock

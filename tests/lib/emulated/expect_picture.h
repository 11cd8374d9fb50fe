// Whole-picture comparison that names the first differing pixel instead of dumping both pictures.
#pragma once

#include "emulated_panel.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

namespace epd::test {

inline const char *nameOf(epd::Color color) {
    switch (color) {
    case epd::Color::White: return "white";
    case epd::Color::Black: return "black";
    case epd::Color::Red: return "red";
    }
    return "?";
}

// Empty when equal, else the sizes when they differ, or the first differing pixel (row by row from
// the top) and the number that differ.
inline std::string differences(const emulated::Picture &actual, const emulated::Picture &expected) {
    if (actual.width() != expected.width() || actual.height() != expected.height()) {
        return std::to_string(actual.width()) + " x " + std::to_string(actual.height()) + " instead of " +
               std::to_string(expected.width()) + " x " + std::to_string(expected.height());
    }
    std::string first;
    int count = 0;
    for (int row = 0; row < expected.height(); ++row) {
        for (int column = 0; column < expected.width(); ++column) {
            if (actual.at(column, row) == expected.at(column, row)) continue;
            if (count++ == 0) {
                first = "first differing pixel (" + std::to_string(column) + ", " + std::to_string(row) +
                        "): " + nameOf(actual.at(column, row)) + " instead of " + nameOf(expected.at(column, row));
            }
        }
    }
    return count == 0 ? std::string() : first + "; " + std::to_string(count) + " pixels differ";
}

struct Mark {
    int column;
    int row;
    epd::Color color;
};

// A white picture of the model's panel with the given pixels coloured.
inline emulated::Picture whiteWith(std::initializer_list<Mark> marks, const PanelModel &model = defaultModel()) {
    emulated::Picture picture(model);
    for (const Mark &mark : marks) picture.set(mark.column, mark.row, mark.color);
    return picture;
}

}  // namespace epd::test

namespace epd::emulated {
inline void PrintTo(RefreshKind kind, std::ostream *out) { *out << nameOf(kind); }
}  // namespace epd::emulated

#define EXPECT_PICTURE_EQ(actual, expected) EXPECT_EQ(::epd::test::differences((actual), (expected)), "")

// Checks a panel picture against expectations about areas of it:
//   picture_check FILE.png X,Y,W,H:COLOURS...
// COLOURS are letters among w (white), k (black) and r (red): every pixel of the area must be one
// of them, and each of them must occur there. Prints what differs and exits 1, or exits 0.
#include "picture.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using epd::Color;
using epd::emulated::Picture;

char letterOf(Color color) {
    switch (color) {
    case Color::White: return 'w';
    case Color::Black: return 'k';
    case Color::Red: return 'r';
    }
    return '?';
}

bool check(const Picture &picture, const std::string &expectation) {
    int x = 0, y = 0, w = 0, h = 0;
    char colors[4] = {};
    if (std::sscanf(expectation.c_str(), "%d,%d,%d,%d:%3[wkr]", &x, &y, &w, &h, colors) != 5 || x < 0 || y < 0 ||
        w <= 0 || h <= 0 || x + w > picture.width() || y + h > picture.height()) {
        std::cerr << "bad expectation '" << expectation << "'\n";
        return false;
    }
    std::string seen;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) {
            const char letter = letterOf(picture.at(column, row));
            if (!std::strchr(colors, letter)) {
                std::cerr << expectation << ": pixel (" << column << ", " << row << ") is '" << letter << "'\n";
                return false;
            }
            if (seen.find(letter) == std::string::npos) seen += letter;
        }
    if (seen.size() != std::strlen(colors)) {
        std::cerr << expectation << ": only '" << seen << "' occur\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::cerr << "usage: picture_check FILE.png X,Y,W,H:COLOURS...\n";
        return 2;
    }
    std::string error;
    const auto picture = epd::emulated::readPicture(argv[1], error);
    if (!picture) {
        std::cerr << argv[1] << ": " << error << '\n';
        return 1;
    }
    bool good = true;
    for (int i = 2; i < argc; ++i) good = check(*picture, argv[i]) && good;
    return good ? 0 : 1;
}

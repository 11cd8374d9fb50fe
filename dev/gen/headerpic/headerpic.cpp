// headerpic: draws the Pi's 40-pin header with the panel's eight wires as an SVG picture, from the
// board's table of the wires, so that the picture can never disagree with what the driver drives.
#include "epd_board.h"

#include <array>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// The header's fixed supply pins, the same on every 40-pin Raspberry Pi.
struct PowerPins {
    std::string_view name;
    std::array<int, 8> pins;  // 0 fills the unused places
};
constexpr std::array<PowerPins, 3> kPowerPins{{
    {"3.3 V", {1, 17}},
    {"5 V", {2, 4}},
    {"GND", {6, 9, 14, 20, 25, 30, 34, 39}},
}};

std::string_view powerName(int pin) {
    for (const PowerPins &power : kPowerPins) {
        for (const int each : power.pins) {
            if (each == pin) return power.name;
        }
    }
    return {};
}

// One wire of the picture: its colour and its label; no label where the pin has no wire.
struct Wire {
    std::string color;
    std::string label;
    std::string detail;
};

// A colour for each signal line, in role order, and for the two supplies.
constexpr std::array<std::string_view, std::size(epd::EPD_PINS)> kSignalColors{"#7b3fa0", "#2e8b57", "#1f5fbf",
                                                                               "#b8860b", "#d2691e", "#008b8b"};
constexpr std::array<std::string_view, std::size(epd::EPD_SUPPLIES)> kSupplyColors{"#c00000", "#000000"};

Wire wireAt(int pin) {
    for (std::size_t i = 0; i < std::size(epd::EPD_PINS); ++i) {
        const epd::EpdPin &line = epd::EPD_PINS[i];
        if (line.header == pin)
            return Wire{std::string(kSignalColors[i]), line.label, "GPIO " + std::to_string(line.gpio)};
    }
    for (std::size_t i = 0; i < std::size(epd::EPD_SUPPLIES); ++i) {
        const epd::EpdSupply &supply = epd::EPD_SUPPLIES[i];
        if (supply.header == pin) return Wire{std::string(kSupplyColors[i]), supply.label, supply.use};
    }
    return {};
}

constexpr int kRows = 20;
constexpr int kTop = 84;
constexpr int kPitch = 22;
constexpr int kOddX = 265;  // the odd pins: the row nearer the middle of the board
constexpr int kEvenX = 295;
constexpr int kWidth = 560;
constexpr int kHeight = kTop + kRows * kPitch + 40;

void drawPin(std::ostream &svg, int pin) {
    const bool odd = pin % 2 == 1;
    const int x = odd ? kOddX : kEvenX;
    const int y = kTop + (pin - 1) / 2 * kPitch;
    const Wire wire = wireAt(pin);
    const bool wired = !wire.label.empty();
    const std::string fill = wired ? wire.color : "#ffffff";
    const std::string text = wired ? "#ffffff" : "#555555";
    // Pin 1 has the square pad.
    if (pin == 1)
        svg << "<rect x=\"" << x - 8 << "\" y=\"" << y - 8 << "\" width=\"16\" height=\"16\" fill=\"" << fill
            << "\" stroke=\"#333333\"/>\n";
    else
        svg << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"8\" fill=\"" << fill << "\" stroke=\"#333333\"/>\n";
    svg << "<text x=\"" << x << "\" y=\"" << y + 3 << "\" font-size=\"8\" text-anchor=\"middle\" fill=\"" << text
        << "\">" << pin << "</text>\n";
    const int side = odd ? -1 : 1;
    if (wired) {
        const int end = x + side * 120;
        svg << "<line x1=\"" << x + side * 8 << "\" y1=\"" << y << "\" x2=\"" << end << "\" y2=\"" << y
            << "\" stroke=\"" << wire.color << "\" stroke-width=\"4\"/>\n";
        svg << "<text x=\"" << end + side * 6 << "\" y=\"" << y + 5 << "\" font-size=\"14\" text-anchor=\""
            << (odd ? "end" : "start") << "\" fill=\"" << wire.color << "\"><tspan font-weight=\"bold\">" << wire.label
            << "</tspan> " << wire.detail << "</text>\n";
        return;
    }
    const std::string_view power = powerName(pin);
    if (!power.empty())
        svg << "<text x=\"" << x + side * 22 << "\" y=\"" << y + 4 << "\" font-size=\"10\" text-anchor=\""
            << (odd ? "end" : "start") << "\" fill=\"#777777\">" << power << "</text>\n";
}

std::string picture() {
    std::ostringstream svg;
    // No double hyphen may stand inside an XML comment.
    svg << "<!-- Made by dev/gen/headerpic from lib/board/epd_board.h (EPD_PINS, EPD_SUPPLIES); do not edit, "
           "re-create it with the build target regenerate-header-picture -->\n";
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
        << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\">\n";
    svg << "<rect width=\"" << kWidth << "\" height=\"" << kHeight << "\" fill=\"#ffffff\"/>\n";
    svg << "<text x=\"" << kWidth / 2 << "\" y=\"26\" font-size=\"16\" font-weight=\"bold\" text-anchor=\"middle\">"
        << "The panel's eight wires on the Pi's 40-pin header</text>\n";
    svg << "<text x=\"" << kWidth / 2 << "\" y=\"48\" font-size=\"12\" text-anchor=\"middle\">"
        << "seen from above: pin 1 (square pad) at the top, the even pins along the board's edge</text>\n";
    svg << "<rect x=\"" << kOddX - 15 << "\" y=\"" << kTop - 15 << "\" width=\"" << kEvenX - kOddX + 30
        << "\" height=\"" << (kRows - 1) * kPitch + 30 << "\" rx=\"4\" fill=\"#222222\"/>\n";
    for (int pin = 1; pin <= 2 * kRows; ++pin) drawPin(svg, pin);
    svg << "<text x=\"" << kWidth / 2 << "\" y=\"" << kHeight - 14 << "\" font-size=\"12\" text-anchor=\"middle\">"
        << "pins 39 and 40: the end nearer the USB ports (Pi 3, 4 and 5)</text>\n";
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace

int main(int argc, char **argv) {
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    if (arguments.size() != 2) {
        std::cerr << "usage: headerpic OUT.svg\n";
        return 2;
    }
    std::ofstream out(arguments[1], std::ios::binary);
    out << picture();
    out.close();
    if (!out) {
        std::cerr << "headerpic: cannot write " << arguments[1] << '\n';
        return 1;
    }
    return 0;
}

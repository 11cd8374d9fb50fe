// The panel as it is wired to the Pi: one row per signal line (its role, wiringPi pin, BCM GPIO,
// header pin, name on the GPIO chip, direction and idle level) and the SPI channel. Every other copy
// of these facts is tied to this one; what the panel itself is, its geometry among it, is its model's
// (lib/models).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

// In namespace epd, so that no library behind the C++ API defines a global name; the classic
// interface names them bare with using-declarations.
namespace epd {

enum class EpdRole : uint8_t { ChipSelect, Reset, DataCommand, Busy, SpiData, SpiClock };

enum class EpdDirection : uint8_t { Output, Input };

struct EpdPin {
    EpdRole role;
    const char *label;  // the panel's name for the line
    int wiringPi;       // wiringPi pin number, as the driver calls it
    int gpio;           // BCM GPIO number
    int header;         // pin of the 40-pin header
    const char *line;   // name of the line on the GPIO chip
    const char *alias;  // the name some device trees give it after its SPI role, or nullptr
    EpdDirection direction;
    int idleLevel;  // 0 or 1: the level at rest (chip select inactive, reset released)
    bool pullDown;  // an input held low while nothing drives it
    bool bySpi;     // moved by the SPI controller, never by the program
};

// In role order. The program drives the first four; DIN and CLK belong to the SPI controller, whose
// clock idles low (mode 0).
constexpr EpdPin EPD_PINS[] = {
    {EpdRole::ChipSelect, "CS", 10, 8, 24, "GPIO8", "SPI_CE0_N", EpdDirection::Output, 1, false, false},
    {EpdRole::Reset, "RST", 0, 17, 11, "GPIO17", nullptr, EpdDirection::Output, 1, false, false},
    {EpdRole::DataCommand, "DC", 6, 25, 22, "GPIO25", nullptr, EpdDirection::Output, 0, false, false},
    {EpdRole::Busy, "BUSY", 5, 24, 18, "GPIO24", nullptr, EpdDirection::Input, 0, true, false},
    {EpdRole::SpiData, "DIN", 12, 10, 19, "GPIO10", nullptr, EpdDirection::Output, 0, false, true},
    {EpdRole::SpiClock, "CLK", 14, 11, 23, "GPIO11", nullptr, EpdDirection::Output, 0, false, true},
};

constexpr bool EPD_Pins_In_Role_Order() {
    for (std::size_t i = 0; i < std::size(EPD_PINS); ++i) {
        if (static_cast<std::size_t>(EPD_PINS[i].role) != i) return false;
    }
    return true;
}
static_assert(EPD_Pins_In_Role_Order(), "EPD_PINS has one row per role, in the order of EpdRole");

constexpr const EpdPin &EPD_Pin(EpdRole role) { return EPD_PINS[static_cast<std::size_t>(role)]; }

// The panel's two supply lines and the header pin each is wired to (the header has more pins of
// either kind; these are the ones the wiring table and its picture give first).
struct EpdSupply {
    const char *label;  // the panel's name for the line
    int header;         // pin of the 40-pin header
    const char *use;
};

constexpr EpdSupply EPD_SUPPLIES[] = {{"VCC", 1, "3.3 V"}, {"GND", 6, "ground"}};

// The panel's SPI device: channel 0 (chip select 0), clocked at 8 MHz.
constexpr int EPD_SPI_CHANNEL = 0;
constexpr int EPD_SPI_SPEED = 8000000;

}  // namespace epd

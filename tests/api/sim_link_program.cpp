// A program of one's own, built with the sim link instead of a panel's: it shows one canvas (the
// first eight sources of plane row 0 black) and, given the argument "fault", then sends the panel a
// command it does not know.
#include "epd2in13/panel.hpp"

#include "2in13_epd.h"

#include <array>
#include <string_view>

int main(int argc, char **argv) {
    std::array<uint8_t, epd::Canvas::kRawBytes> raw{};
    raw.fill(0xFF);
    raw[0] = 0x00;
    epd::Panel panel;
    panel.show(epd::Canvas::fromRaw(raw));
    if (argc > 1 && std::string_view(argv[1]) == "fault") Epaper_Write_Command(0x99);
    return 0;
}

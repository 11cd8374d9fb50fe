// A program of one's own, built with the sim link instead of a panel's: it shows one canvas (the
// first eight sources of plane row 0 black) and, given the argument "fault", then sends the panel a
// command it does not know. Given "shows N", it shows N canvases instead, the n-th with the first
// eight sources of plane row n - 1 black.
#include "epd2in13/panel.hpp"

#include "2in13_epd.h"

#include <array>
#include <cstdlib>
#include <string_view>

int main(int argc, char **argv) {
    const bool many = argc > 2 && std::string_view(argv[1]) == "shows";
    const long shows = many ? std::strtol(argv[2], nullptr, 10) : 1;
    epd::Panel panel;
    for (long n = 1; n <= shows; ++n) {
        std::vector<uint8_t> raw(8000, 0xFF);
        raw[static_cast<std::size_t>(n - 1) * 16] = 0x00;
        panel.show(epd::Canvas::fromRaw(raw));
    }
    if (argc > 1 && std::string_view(argv[1]) == "fault") Epaper_Write_Command(0x99);
    return 0;
}

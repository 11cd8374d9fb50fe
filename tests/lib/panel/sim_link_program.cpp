// A program of one's own, built with the sim link instead of a panel's: it shows one canvas (the
// first eight sources of plane row 0 black) and, given the argument "fault", then sends the panel a
// command it does not know. Given "shows N", it shows N canvases instead, the n-th with the first
// eight sources of plane row n - 1 black. Given "test-model", it shows the one canvas on a panel of
// the tests' model instead; given "test-model after", first on the default model's and then on it.
#include "epd2in13/panel.hpp"

#include "2in13_epd.h"
#include "panel_test_128x296.h"

#include <array>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

// The canvas of show n: the first eight sources of plane row n - 1 black.
epd::Canvas shown(const epd::PanelModel &model, long n) {
    std::vector<uint8_t> raw(model.rawBytes(), 0xFF);
    raw[static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(model.rowBytes)] = 0x00;
    return epd::Canvas::fromRaw(model, raw);
}

}  // namespace

int main(int argc, char **argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "test-model") {
        try {
            if (argc > 2 && std::string_view(argv[2]) == "after") epd::Panel().show(shown(epd::defaultModel(), 1));
            const epd::PanelModel &model = epd::models::kTest128x296;
            epd::Panel({.model = &model}).show(shown(model, 1));
        } catch (const epd::PanelError &error) {
            std::cerr << error.what() << "\n";
            return 1;
        }
        return 0;
    }
    const bool many = argc > 2 && first == "shows";
    const long shows = many ? std::strtol(argv[2], nullptr, 10) : 1;
    epd::Panel panel;
    for (long n = 1; n <= shows; ++n) panel.show(shown(epd::defaultModel(), n));
    if (first == "fault") Epaper_Write_Command(0x99);
    return 0;
}

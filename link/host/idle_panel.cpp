// The host provider's default: nothing attached, every input pulled down. A program built with
// this link shows nothing anywhere, so at the first byte it sends the panel it says so, once, on
// standard error, rather than exiting as if the refresh had happened.
#include "default_panel.h"

#include <iostream>

namespace epd::host {
namespace {

class IdlePanel : public PanelSide {
public:
    void spiTransfer(int /*channel*/, std::span<unsigned char> /*data*/) override {
        if (told_) return;
        told_ = true;
        std::cerr << "epd2in13: no panel on this build (its link is the host stand-in): nothing is shown; "
                     "link with epd2in13::sim (pkg-config epd2in13-sim) for a picture of every refresh\n";
    }

private:
    bool told_ = false;
};

}  // namespace

PanelSide &defaultPanel() {
    static IdlePanel idle;
    return idle;
}

}  // namespace epd::host

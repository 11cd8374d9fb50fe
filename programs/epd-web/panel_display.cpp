#include "web/display.h"

#include "epd2in13/panel.hpp"

#include <optional>

namespace epd::web {

namespace {

class PanelDisplay final : public Display {
public:
    // An EPD_LINK that names no link is refused now, and a link to a real panel is started now, so
    // that one that cannot start is said at once (PanelError, with the link's own explanation). The
    // emulated panel and the trace start whenever asked, and started early they would only leave
    // their note of the pictures written at every exit.
    PanelDisplay() {
        const Link &link = chosenLink();
        if (link.name() == "linux" || link.name() == "wiringpi") panel_.emplace();
    }

    void show(const Canvas &canvas) override {
        try {
            if (!panel_) panel_.emplace();
            panel_->show(canvas, Refresh::Full);
            panel_->sleep();
        } catch (const PanelError &) {
            // The link is started afresh for the next refresh.
            panel_.reset();
            throw;
        }
    }

private:
    std::optional<Panel> panel_;
};

}  // namespace

std::unique_ptr<Display> panelDisplay() { return std::make_unique<PanelDisplay>(); }

}  // namespace epd::web

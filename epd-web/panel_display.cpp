#include "web/display.h"

#include "epd2in13/panel.hpp"

#include <optional>

namespace epd::web {

namespace {

class PanelDisplay final : public Display {
public:
    // PanelError, with the link's own explanation, when the link cannot start.
    PanelDisplay() { panel_.emplace(); }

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

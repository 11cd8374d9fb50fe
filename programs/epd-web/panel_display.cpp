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
        refreshed([&] { panel_->show(canvas, Refresh::Full); });
        based_ = true;
    }

    bool showPartial(const Canvas &canvas, const Rect &area) override {
        if (!based_) {
            show(canvas);
            return false;
        }
        refreshed([&] { panel_->showPartial(canvas, area); });
        return true;
    }

private:
    template <typename Refresh>
    void refreshed(const Refresh &refresh) {
        try {
            if (!panel_) panel_.emplace();
            refresh();
            panel_->sleep();
        } catch (const PanelError &) {
            // The link is started afresh for the next refresh, which then is a full one.
            panel_.reset();
            based_ = false;
            throw;
        }
    }

    std::optional<Panel> panel_;
    bool based_ = false;  // a full refresh of this panel object, which a partial one draws on
};

}  // namespace

std::unique_ptr<Display> panelDisplay() { return std::make_unique<PanelDisplay>(); }

}  // namespace epd::web

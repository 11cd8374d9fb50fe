// What the server refreshes: the panel, or in the tests a panel that is slow or fails.
#pragma once

#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"

#include <memory>

namespace epd::web {

class Display {
public:
    virtual ~Display() = default;
    // The whole screen with a full refresh, the panel left asleep; an exception whose what() says
    // why when the panel did not take it.
    virtual void show(const Canvas &canvas) = 0;
    // A black-and-white partial refresh of the area of the view (epd::Panel::showPartial), the
    // panel left asleep; false when the display has no refresh of its own to draw on (a panel just
    // started), and then it made a full refresh instead.
    virtual bool showPartial(const Canvas &canvas, const Rect &area) = 0;
};

// The panel through epd::Panel: the link that EPD_LINK names (epd::PanelError when it names none),
// started now when it leads to a real panel (epd::PanelError when it cannot start), else at the
// first refresh, and again at the refresh after one that failed.
std::unique_ptr<Display> panelDisplay();

}  // namespace epd::web

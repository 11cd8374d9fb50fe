// The screen document that epd-web keeps drawing: each change of a value it uses draws it again,
// and the new canvas goes to the refresh queue, where one the panel shows already is not refreshed.
#pragma once

#include "screen/screen.h"

#include "epd2in13/canvas.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace epd::web {

class LiveScreen {
public:
    // Hands a canvas to the refresh queue without waiting for it; called under the screen's lock,
    // so that canvases reach the queue in the order their values came.
    using Submit = std::function<void(const Canvas &canvas)>;

    // The canvas of the document with the values held now (nothing is kept).
    Canvas draw(const screen::Screen &screen) const;
    // The document is the one to keep drawing, and its canvas goes to `submit`.
    void start(const screen::Screen &screen, const Submit &submit);
    // Another picture took the panel: values go on being kept, but draw nothing.
    void end();

    struct Update {
        std::vector<std::string> changed;  // the names whose value changed
        bool drawn = false;                // whether the live screen uses one of them and was drawn again
    };
    // Values as JSON (screen::setValues); screen::DocumentError when they are refused, nothing set.
    Update set(std::string_view json, const Submit &submit);

    // The live screen's id (empty for a document without one), or nullopt when there is none.
    std::optional<std::string> id() const;
    screen::Values values() const;

private:
    mutable std::mutex mutex_;
    std::optional<screen::Screen> screen_;
    screen::Values values_;
};

}  // namespace epd::web

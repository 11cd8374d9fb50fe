// epd::Panel: the panel itself, through an epd::Link: the one its options name, or else the one
// EPD_LINK names, or else the build's default (see link.hpp). It drives the link and the
// controller: constructing it starts the link, and the destructor puts a panel it has woken into
// deep sleep.
//
// Errors are exceptions of type epd::PanelError, not codes to be checked: a link that cannot start
// (with the link's own explanation), an unknown or absent link, a second Panel on a link while one
// drives it, a partial refresh with no show() before it, a busy line that does not fall within the
// time-out, and a link that reports a failed transfer, line write or read while running (it then
// sends nothing more). A refresh that fails
// leaves the panel to be set up afresh by the next one; sleep() and the destructor then reset the
// controller first (it may still be busy, or half-way through a command) and put it into deep sleep,
// or sleep() throws a PanelError saying why it could not (a link that failed, a busy line that does
// not fall after the reset either).
#pragma once

#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"
#include "epd2in13/link.hpp"

#include <chrono>
#include <memory>
#include <optional>

namespace epd {

class Controller;

enum class Refresh : uint8_t {
    Full,  // the slow, clean refresh in three colours
    Fast,  // quicker, with some ghosting
};

struct PanelOptions {
    // The link to drive; nullptr: EPD_LINK's, or the build's default. It must outlive the Panel.
    Link *link = nullptr;
    // How long a refresh may keep the busy line high before it is an error.
    std::chrono::milliseconds busyTimeout{60000};
    // The pause between two reads of the busy line (at least 1 ms: the wait never spins).
    std::chrono::milliseconds busyPoll{5};
    // Simulated time, for a link that can keep it (the emulated panel; see link.hpp): the pauses and
    // busy waits pass the link's clock instead of sleeping, the time-out included. A link to a real
    // panel keeps real time. In simulated time busy() stays true until wait() passes the time.
    bool simulatedTime = false;
    // The panel's model (model.hpp), whose canvases it shows; nullptr: the default model.
    const PanelModel *model = nullptr;
};

class Panel {
public:
    // Starts the link; PanelError, with the link's own explanation, when it cannot. One Panel at a
    // time on a link: two Panels on two links drive two panels side by side.
    explicit Panel(const PanelOptions &options = {});
    ~Panel();
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;

    // The panel's model; every canvas shown must be of it (PanelError otherwise).
    const PanelModel &model() const;

    // The whole canvas, with a full or fast refresh.
    void show(const Canvas &canvas, Refresh refresh = Refresh::Full);
    // The same refresh without waiting for it: returns once the canvas is sent and the panel has
    // begun to refresh (the set-up's short waits included), so that the program may go on while
    // the panel takes its seconds. busy() tells whether the panel is still at it; wait() waits for
    // the end, as show() would, with the same time-out and errors, and completes the refresh.
    // Every other call (this one too) first waits for a refresh that was started, and so does the
    // destructor.
    void start(const Canvas &canvas, Refresh refresh = Refresh::Full);
    // Whether a started refresh has yet to be waited for and the panel's busy line is still high.
    bool busy() const;
    // Waits for a started refresh to end and completes it; nothing when none was started.
    void wait();
    // A black-and-white partial refresh of one area of the canvas's view against what the last
    // refresh left; the area is widened to whole controller bytes across the panel's short side.
    // Needs a show() first (PanelError otherwise). Only black and white are sent: red of the canvas
    // is sent as white; black covers red already on the panel, which stays only under white.
    void showPartial(const Canvas &canvas, const Rect &area);
    // A white screen with a full refresh.
    void clear();
    // Deep sleep; the next refresh wakes the panel. After a failed refresh, a reset pulse first. A
    // started refresh that fails now is put to sleep too, and its error thrown after.
    void sleep();

    // The area that showPartial(canvas, area) refreshes on a panel of the default model, or of that
    // model: area within the view, widened to bytes; Rect{} when no pixel of it is in the view, and
    // then showPartial sends nothing. An area with a width or height of 0 or less has no pixels,
    // whatever its origin.
    static Rect partialArea(Orientation orientation, const Rect &area);
    static Rect partialArea(const PanelModel &model, Orientation orientation, const Rect &area);

private:
    PanelOptions options_;
    Link *link_;  // the link it drives
    std::unique_ptr<Controller> controller_;
    // The canvas of a started refresh, until wait() completes it.
    std::optional<Canvas> started_;
    bool awake_ = false;    // set up since the last sleep
    bool woken_ = false;    // a set-up begun since the last sleep, finished or not
    bool hasBase_ = false;  // a full refresh since the panel was made
};

}  // namespace epd

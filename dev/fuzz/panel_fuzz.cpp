// epd::Panel under random call sequences, over the host link with the emulated panel behind it:
// after every call the panel must show what a model of the calls says (full and fast refreshes
// show the canvas; a partial refresh turns its widened area black where the canvas is black and
// white elsewhere, red staying under white), never see a protocol fault, and sleep when asked
// and when the Panel goes.
#include "emulated_panel.h"
#include "epd2in13/panel.hpp"
#include "fuzz_input.h"
#include "host_link.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>

namespace epd {
namespace {

// Set while an input runs in this thread: its pauses (the reset pulse's, the busy polls') then
// pass at once, as time is not what is fuzzed. libFuzzer's own threads sleep as they should.
thread_local bool pausesSkipped = false;

using emulated::Picture;
using epd::Color;
using fuzz::Input;
using fuzz::require;

// Each refresh sends the whole memory through the emulated panel: a few calls an input keep the
// fuzzer moving.
constexpr int kMostCalls = 8;
constexpr int kMostShapes = 6;
constexpr std::array kColors{Color::White, Color::Black, Color::Red};
constexpr std::array kCoordinates{0, 1, 7, 8, 9, 60, 61, 121, 122, 124, 125, 249, 250, -1, -8};

Rect rectOf(Input &in) {
    const int x = in.usualOr(kCoordinates);
    const int y = in.usualOr(kCoordinates);
    return {x, y, in.usualOr(kCoordinates), in.usualOr(kCoordinates)};
}

Canvas canvasOf(Input &in) {
    Canvas canvas((in.byte() & 1) != 0 ? Orientation::Portrait : Orientation::Landscape);
    canvas.clear(kColors[in.byte() % kColors.size()]);
    const int shapes = in.byte() % (kMostShapes + 1);
    for (int i = 0; i < shapes; ++i) {
        const Color color = kColors[in.byte() % kColors.size()];
        canvas.fillRect(rectOf(in), color);
    }
    return canvas;
}

// Where the pixel (x, y) of a view lies in the panel's landscape picture.
struct Place {
    int x;
    int y;
};
Place placeOf(Orientation orientation, int x, int y) {
    if (orientation == Orientation::Landscape) return {x, y};
    return {y, defaultModel().sources - 1 - x};
}

Color colorOf(Color color) {
    switch (color) {
    case Color::Black: return Color::Black;
    case Color::Red: return Color::Red;
    case Color::White: break;
    }
    return Color::White;
}

Picture shownAfterShow(const Canvas &canvas) {
    Picture picture;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const Place at = placeOf(canvas.orientation(), x, y);
            picture.set(at.x, at.y, colorOf(canvas.at(x, y)));
        }
    }
    return picture;
}

Picture shownAfterPartial(Picture picture, const Canvas &canvas, const Rect &area) {
    const Rect widened = Panel::partialArea(canvas.orientation(), area);
    for (int y = widened.y; y < widened.y + widened.height; ++y) {
        for (int x = widened.x; x < widened.x + widened.width; ++x) {
            const Place at = placeOf(canvas.orientation(), x, y);
            if (canvas.at(x, y) == Color::Black) {
                picture.set(at.x, at.y, Color::Black);
            } else if (picture.at(at.x, at.y) != Color::Red) {
                picture.set(at.x, at.y, Color::White);
            }
        }
    }
    return picture;
}

// The host link answers through the emulated panel while alive.
class Attached {
public:
    explicit Attached(emulated::EmulatedPanel &panel) { host::configure({.panel = &panel}); }
    ~Attached() { host::reset(); }
    Attached(const Attached &) = delete;
    Attached &operator=(const Attached &) = delete;
};

void run(std::span<const uint8_t> data) {
    Input in(data);
    emulated::EmulatedPanelOptions options;
    // Busy for a read or two at most: longer only costs time, each read after the first a 1 ms pause.
    options.busyReads = in.byte() % 3;
    emulated::EmulatedPanel emulated(options);
    const Attached attached(emulated);
    pausesSkipped = true;
    std::optional<Picture> shown;  // nothing refreshed yet
    {
        Panel panel({.busyPoll = std::chrono::milliseconds(1)});
        for (int calls = 0; calls < kMostCalls && !in.empty(); ++calls) {
            switch (in.byte() % 5) {
            case 0:
            case 1: {
                const Canvas canvas = canvasOf(in);
                const Refresh refresh = (in.byte() & 1) != 0 ? Refresh::Fast : Refresh::Full;
                panel.show(canvas, refresh);
                shown = shownAfterShow(canvas);
                break;
            }
            case 2: {
                const Canvas canvas = canvasOf(in);
                const Rect area = rectOf(in);
                try {
                    panel.showPartial(canvas, area);
                    require(shown.has_value(), "a partial refresh needs a show first");
                    shown = shownAfterPartial(*shown, canvas, area);
                } catch (const PanelError &) {
                    require(!shown.has_value(), "a partial refresh after a show goes through");
                }
                break;
            }
            case 3:
                panel.clear();
                shown = Picture{};
                break;
            default:
                panel.sleep();
                require(!shown || emulated.asleep(), "a woken panel sleeps when asked");
                break;
            }
            require(emulated.faultCount() == 0, "the panel sees no protocol fault");
            if (shown) {
                require(!emulated.refreshes().empty(), "a refresh reached the panel");
                require(emulated.shown() == *shown, "the panel shows what the calls drew");
            } else {
                require(emulated.refreshes().empty(), "no refresh without a show");
            }
        }
    }
    pausesSkipped = false;
    emulated.finish();
    require(emulated.faultCount() == 0, "the panel sees no protocol fault at the end");
    require(!shown || emulated.asleep(), "a woken panel sleeps when the Panel goes");
}

}  // namespace
}  // namespace epd

// std::this_thread::sleep_for ends in one of these; the others go on to the kernel.
extern "C" int nanosleep(const timespec *request, timespec *remaining) {
    if (epd::pausesSkipped) return 0;
    return static_cast<int>(syscall(SYS_nanosleep, request, remaining));
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec *request, timespec *remaining) {
    if (epd::pausesSkipped) return 0;
    return syscall(SYS_clock_nanosleep, clock, flags, request, remaining) == 0 ? 0 : errno;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    epd::run({data, size});
    return 0;
}

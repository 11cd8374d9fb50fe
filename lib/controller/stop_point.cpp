/*
 * Ends the program at a point where the panel can be left asleep with its lines idle. The probe,
 * the pending signal and the hold count are shared by all panels, while each controller passes in
 * its own PanelState. check() takes a stop at once; whileBusy() first notes it and takes it only
 * when the busy line outlasts the model's limit.
 */
#include "stop_point.h"

#include "epd_controller.h"
#include "epd_link.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace epd::stop_point {
namespace {

Probe g_probe = nullptr;
bool g_stopping = false;  // the stop's own bytes go out unchecked
// A count and not a flag, so that nested holds end only with the outermost.
int g_held = 0;
int g_asked = 0;  // a stop noted during a busy wait, not yet taken
std::chrono::nanoseconds g_askedAt{0};

// Sleeps the panel if it is awake and answering, leaves the lines idle and ends the program.
[[noreturn]] void stop(Controller &controller, const PanelState &state, int signal) {
    // Must be set first: the deep sleep's own bytes come back through check(), which would
    // otherwise start another stop.
    g_stopping = true;
    const bool answers =
        !state.starting || controller.waitBounded(controller.model().busy.resetAnswer, std::chrono::milliseconds(1));
    if (state.awake && answers) controller.enterDeepSleep();
    controller.leaveLinesIdle();
    std::exit(128 + signal);
}

int asked() {
    // The first signal seen is kept and the probe is not asked again until watch() clears it.
    if (g_asked == 0 && g_probe != nullptr) g_asked = g_probe();
    return g_asked;
}

}  // namespace

void watch(Probe probe) {
    g_probe = probe;
    g_asked = 0;
}

void beforeByte(Controller &controller, PanelState &state, uint8_t byte, int dcLevel) {
    // Comes before the state changes, so a stop sees the panel as it was before this byte.
    check(controller, state);
    state.starting = false;
    if (dcLevel == LOW) {
        state.sleepCommand = byte == EPD_CMD_DEEP_SLEEP;
        // The deep sleep command alone leaves awake as it was; its data byte clears it.
        state.awake = state.awake || !state.sleepCommand;
    } else if (state.sleepCommand) {
        state.awake = false;
    }
}

void check(Controller &controller, const PanelState &state) {
    if (g_probe == nullptr || g_stopping || g_held != 0) return;
    if (const int signal = asked(); signal != 0) stop(controller, state, signal);
}

void whileBusy(Controller &controller, const PanelState &state) {
    if (g_probe == nullptr || g_stopping) return;
    if (g_asked == 0) {
        if (asked() != 0) g_askedAt = controller.linkTime();
        return;
    }
    const std::chrono::milliseconds longest = controller.model().busy.longest;
    // The limit runs from when the stop was noted, not from the start of the refresh.
    if (controller.linkTime() - g_askedAt < longest) return;
    g_stopping = true;
    const EpdPin &busy = EPD_Pin(EpdRole::Busy);
    std::fflush(stdout);
    std::fprintf(stderr,
                 "%s: stopping: BUSY never fell: it stayed high for %lld s after the stop was asked, longer than any "
                 "refresh takes. Check the %s wire (header pin %d, GPIO %d) and the panel's supply. The panel is "
                 "reset, and put to sleep if it answers.\n",
                 program_invocation_short_name,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(longest).count()), busy.label,
                 busy.header, busy.gpio);
    // The pulse leaves the controller's state, which state is, starting.
    controller.resetPulse(kSpinning);
    stop(controller, state, g_asked);
}

void afterReset(PanelState &state) {
    state.awake = true;
    state.starting = true;
}

Held::Held() { ++g_held; }

Held::~Held() { --g_held; }

}  // namespace epd::stop_point

// Panel: the panel through this build's link, as a context manager. Refreshes run without the GIL
// (their busy waits take seconds), with SIGINT and SIGTERM held off in the refreshing thread until
// the refresh is over; a Ctrl-C that came meanwhile then puts the panel to sleep and raises
// KeyboardInterrupt, and a SIGTERM SystemExit.
#include "arguments.h"
#include "bindings.h"
#include "link_choice.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

namespace epd::python {
namespace {

// SIGINT and SIGTERM blocked in this thread while alive; pending ones are delivered (to Python's
// handlers, which only note them) as the old mask comes back.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t previous_{};
};

std::chrono::milliseconds millisecondsOf(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

// While a Panel is open, SIGTERM (a service manager's stop) is taken as Ctrl-C is: it raises
// SystemExit(143), the status a shell reports for a process that SIGTERM ended, once the refresh
// under way is over, and leaving the with block puts the panel to sleep. Only where SIGTERM still
// has its default action and the Panel is made in the main thread, where Python runs its handlers.
class TermHandler {
public:
    TermHandler() {
        try {
            const py::module_ signal = py::module_::import("signal");
            if (!signal.attr("getsignal")(SIGTERM).equal(signal.attr("SIG_DFL"))) return;
            handler_ = py::cpp_function([](py::handle, py::handle) {
                PyErr_SetObject(PyExc_SystemExit, py::int_(128 + SIGTERM).ptr());
                throw py::error_already_set();
            });
            signal.attr("signal")(SIGTERM, handler_);
        } catch (py::error_already_set &) {
            // Another thread than the main one: SIGTERM keeps its default.
            handler_ = py::object();
        }
    }
    ~TermHandler() { restore(); }
    TermHandler(const TermHandler &) = delete;
    TermHandler &operator=(const TermHandler &) = delete;

    // SIGTERM's default again, unless something else has taken it meanwhile.
    void restore() {
        if (!handler_ || Py_IsInitialized() == 0) return;
        try {
            const py::module_ signal = py::module_::import("signal");
            if (signal.attr("getsignal")(SIGTERM).is(handler_)) signal.attr("signal")(SIGTERM, signal.attr("SIG_DFL"));
        } catch (py::error_already_set &error) {
            error.discard_as_unraisable("epd2in13.Panel restoring SIGTERM");
        }
        handler_ = py::object();
    }

private:
    py::object handler_;
};

// One Panel at a time per process, as the C++ Panel allows; changed under the GIL.
bool panelOpen = false;

// The Python Panel: the C++ one, its calls from several threads taken one at a time (each waits
// for the one before to end), and what the C++ one knows of partial refreshes kept here too, so
// that the refusal is said in Python's names.
class PythonPanel {
public:
    PythonPanel(py::handle busyTimeout, py::handle emulated, py::handle busyPoll, py::handle model) {
        if (!emulated.is_none() && !PyBool_Check(emulated.ptr()))
            throw py::type_error("emulated must be True, False or None, not " + typeName(emulated));
        const PanelModel &panelModel = toModel(model);
        Link *asked = linkFor(emulated.is_none() ? std::nullopt : std::optional<bool>(emulated.ptr() == Py_True));
        const PanelOptions options{.link = asked != nullptr ? asked : &chosenLink(),
                                   .busyTimeout = millisecondsOf(toSeconds(busyTimeout, "busy_timeout")),
                                   .busyPoll = millisecondsOf(toSeconds(busyPoll, "busy_poll")),
                                   .model = &panelModel};
        if (panelOpen) throw PanelError("another Panel is open: one at a time per process");
        emulated_ = emulatedLink(*options.link);
        panel_.emplace(options);
        panelOpen = true;
        term_.emplace();
    }
    ~PythonPanel() {
        if (panel_) panelOpen = false;
    }
    PythonPanel(const PythonPanel &) = delete;
    PythonPanel &operator=(const PythonPanel &) = delete;

    void show(const Canvas &canvas, py::handle refresh) {
        // Another thread may draw on the canvas meanwhile: the panel gets it as it is now.
        showWhole(Canvas(canvas), toChoice(refresh, "refresh", kRefreshes));
    }

    void start(const Canvas &canvas, py::handle refresh) {
        const Refresh kind = toChoice(refresh, "refresh", kRefreshes);
        const Canvas shown = canvas;
        refreshing([&](Panel &panel) {
            settle(panel);
            based_ = false;
            panel.start(shown, kind);
            started_ = true;
        });
    }

    // True while another thread's call is under way too: the panel is at work.
    bool busy() {
        const std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return true;
        if (!panel_) throw PanelError("the panel is closed");
        return panel_->busy();
    }

    void wait() {
        refreshing([&](Panel &panel) { settle(panel); });
    }

    void showPartial(const Canvas &canvas, py::handle area) {
        const Rect part = toRect(area, "area");
        const Canvas shown = canvas;
        refreshing([&](Panel &panel) {
            settle(panel);
            if (!based_) throw PanelError("show_partial needs a show first: a partial refresh draws on the last one");
            panel.showPartial(shown, part);
        });
    }

    void clear() { showWhole(Canvas{}, Refresh::Full); }

    void sleep() {
        refreshing([&](Panel &panel) { asleep(panel); });
    }

    // Puts the panel to sleep and lets go of the link, so that another Panel may be made.
    void close() {
        {
            const SignalsHeld held;
            const py::gil_scoped_release unlocked;
            const std::lock_guard lock(mutex_);
            if (!panel_) return;
            panel_.reset();
            closed_ = true;
        }
        panelOpen = false;
        if (term_) term_->restore();
    }

    bool closed() const { return closed_; }
    bool emulated() const { return emulated_; }

private:
    void showWhole(const Canvas &shown, Refresh kind) {
        refreshing([&](Panel &panel) {
            settle(panel);
            based_ = false;
            panel.show(shown, kind);
            based_ = true;
        });
    }

    // Ends a refresh that start() began, as the C++ panel's next call would.
    void settle(Panel &panel) {
        if (!started_) return;
        started_ = false;
        panel.wait();
        based_ = true;
    }

    void asleep(Panel &panel) {
        try {
            settle(panel);
        } catch (const PanelError &) {
            panel.sleep();
            throw;
        }
        panel.sleep();
    }

    template <typename Run>
    void refreshing(Run run) {
        {
            const SignalsHeld held;
            const py::gil_scoped_release unlocked;
            const std::lock_guard lock(mutex_);
            if (!panel_) throw PanelError("the panel is closed");
            run(*panel_);
        }
        if (PyErr_CheckSignals() != 0) {
            // Keep the KeyboardInterrupt (or SystemExit) while the panel goes to sleep.
            py::error_already_set interrupted;
            try {
                const SignalsHeld held;
                const py::gil_scoped_release unlocked;
                const std::lock_guard lock(mutex_);
                // cppcheck-suppress knownConditionTrueFalse ; another thread may have closed it meanwhile
                if (panel_) asleep(*panel_);
            } catch (const PanelError &) {
                // The interrupt is what the program is told; the next refresh sets the panel up afresh.
            }
            throw interrupted;
        }
    }

    std::mutex mutex_;
    std::optional<Panel> panel_;
    std::atomic<bool> closed_ = false;
    bool emulated_ = false;
    bool started_ = false;  // a refresh begun by start() and not yet waited for
    bool based_ = false;    // a refresh has ended since the last one began: partial refreshes may follow
    std::optional<TermHandler> term_;
};

}  // namespace

void bindPanel(py::module_ &module) {
    bindChoices(module, "Refresh", "The kind of a whole-screen refresh.", kRefreshes);
    py::class_<PythonPanel>(module, "Panel",
                            "Panel(busy_timeout=60.0, *, emulated=None, busy_poll=0.005, model=None)\n\n"
                            "The panel, through this build's link: the emulated panel on a build without a real\n"
                            "link (each refresh a picture in $EPD_SIM_OUT, else ./epd-sim-out), the real panel on\n"
                            "a Pi. emulated=None takes EPD_LINK's or the build's own; True or False asks for one\n"
                            "whatever EPD_LINK says (PanelError when the build has no such link). One Panel at a\n"
                            "time per process. Use it as a context manager: leaving the with block puts the panel\n"
                            "to sleep and closes it. busy_timeout is how long a refresh may keep the busy line\n"
                            "high, busy_poll the pause between its reads, both in seconds. model names the panel's\n"
                            "model (None: the default); every canvas shown must be of it.\n\n"
                            "Calls from several threads are taken one at a time, each waiting for the one before.\n"
                            "A refresh releases the GIL; a Ctrl-C during one raises KeyboardInterrupt after it,\n"
                            "with the panel asleep. While a Panel made in the main thread is open, SIGTERM does\n"
                            "the same, raising SystemExit(143), unless the program handles SIGTERM itself.")
        .def(py::init<py::handle, py::handle, py::handle, py::handle>(), py::arg("busy_timeout") = 60.0, py::kw_only(),
             py::arg("emulated") = py::none(), py::arg("busy_poll") = 0.005, py::arg("model") = py::none())
        .def("show", &PythonPanel::show, py::arg("canvas"), py::arg("refresh") = Refresh::Full,
             "show(canvas, refresh='full')\n\nThe whole canvas with a 'full' (clean) or 'fast' refresh.")
        .def("start", &PythonPanel::start, py::arg("canvas"), py::arg("refresh") = Refresh::Full,
             "start(canvas, refresh='full')\n\n"
             "The same refresh as show() without waiting for it: returns once the canvas is sent and the\n"
             "panel refreshes, so that the program may go on while the panel takes its seconds. busy says\n"
             "whether it still does; wait() waits for the end, as show() would, with the same time-out and\n"
             "errors. Every other call waits for it first.")
        .def_property_readonly("busy", &PythonPanel::busy,
                               "Whether a refresh that start() began is still under way (also True while another\n"
                               "thread's call on the panel is).")
        .def("wait", &PythonPanel::wait,
             "wait()\n\nWaits for the refresh that start() began to end; nothing when none was begun.")
        .def("show_partial", &PythonPanel::showPartial, py::arg("canvas"), py::arg("area"),
             "show_partial(canvas, area)\n\n"
             "A black-and-white partial refresh of one area of the canvas's view (widened as\n"
             "Panel.partial_area says). Needs a show first; red is sent as white.")
        .def("clear", &PythonPanel::clear, "clear()\n\nA white screen with a full refresh.")
        .def("sleep", &PythonPanel::sleep, "sleep()\n\nDeep sleep; the next refresh wakes the panel.")
        .def("close", &PythonPanel::close,
             "close()\n\nPuts the panel to sleep and lets go of the link; later calls raise PanelError.")
        .def_property_readonly("closed", &PythonPanel::closed, "Whether close() has been called.")
        .def_property_readonly("_emulated", &PythonPanel::emulated, "Whether this panel is the emulated panel.")
        .def_static(
            "_default_emulated", [] { return emulatedLink(); },
            "_default_emulated() -> bool\n\nWhether a Panel made without emulated= is the emulated panel.")
        .def("__enter__", [](py::object self) { return self; })
        .def(
            "__exit__",
            [](PythonPanel &self, py::handle, py::handle, py::handle) {
                self.close();
                return false;
            },
            py::arg("type"), py::arg("value"), py::arg("traceback"))
        .def_static(
            "partial_area",
            [](py::handle orientation, py::handle area, py::handle model) {
                return Panel::partialArea(toModel(model), toOrientation(orientation, "orientation"),
                                          toRect(area, "area"));
            },
            py::arg("orientation"), py::arg("area"), py::kw_only(), py::arg("model") = py::none(),
            "partial_area(orientation, area, *, model=None) -> Rect\n\n"
            "The area that show_partial refreshes on a panel of the model: within the view, widened to\n"
            "whole controller bytes.");
}

}  // namespace epd::python

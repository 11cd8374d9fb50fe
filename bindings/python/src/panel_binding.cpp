// Panel: the panel through this build's link, as a context manager. Refreshes run without the GIL
// (their busy waits take seconds), with SIGINT and SIGTERM held off in the refreshing thread until
// the refresh is over; a Ctrl-C that came meanwhile then puts the panel to sleep and raises
// KeyboardInterrupt.
#include "arguments.h"
#include "bindings.h"
#include "link_choice.h"

#include <signal.h>

#include <chrono>
#include <cmath>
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

class PythonPanel {
public:
    PythonPanel(py::handle busyTimeout, py::handle emulated, py::handle busyPoll, py::handle model) {
        if (!emulated.is_none() && !PyBool_Check(emulated.ptr()))
            throw py::type_error("emulated must be True, False or None, not " + typeName(emulated));
        const PanelModel &panelModel = toModel(model);
        Link *link = linkFor(emulated.is_none() ? std::nullopt : std::optional<bool>(emulated.ptr() == Py_True));
        const PanelOptions options{.link = link,
                                   .busyTimeout = millisecondsOf(toSeconds(busyTimeout, "busy_timeout")),
                                   .busyPoll = millisecondsOf(toSeconds(busyPoll, "busy_poll")),
                                   .model = &panelModel};
        panel_.emplace(options);
    }

    void show(const Canvas &canvas, py::handle refresh) {
        const Refresh kind = toChoice(refresh, "refresh", kRefreshes);
        // Another thread may draw on the canvas meanwhile: the panel gets it as it is now.
        const Canvas shown = canvas;
        refreshing([&](Panel &panel) { panel.show(shown, kind); });
    }

    void showPartial(const Canvas &canvas, py::handle area) {
        const Rect part = toRect(area, "area");
        const Canvas shown = canvas;
        refreshing([&](Panel &panel) { panel.showPartial(shown, part); });
    }

    void clear() {
        refreshing([](Panel &panel) { panel.clear(); });
    }

    void sleep() {
        refreshing([](Panel &panel) { panel.sleep(); });
    }

    // Puts the panel to sleep and lets go of the link, so that another Panel may be made.
    void close() {
        if (!panel_) return;
        const SignalsHeld held;
        const py::gil_scoped_release unlocked;
        panel_.reset();
    }

    bool closed() const { return !panel_; }

private:
    template <typename Run>
    void refreshing(Run run) {
        if (!panel_) throw PanelError("the panel is closed");
        {
            const SignalsHeld held;
            const py::gil_scoped_release unlocked;
            run(*panel_);
        }
        if (PyErr_CheckSignals() != 0) {
            // Keep the KeyboardInterrupt while the panel goes to sleep.
            py::error_already_set interrupted;
            try {
                const SignalsHeld held;
                const py::gil_scoped_release unlocked;
                panel_->sleep();
            } catch (const PanelError &) {
                // The interrupt is what the program is told; the next refresh sets the panel up afresh.
            }
            throw interrupted;
        }
    }

    std::optional<Panel> panel_;
};

}  // namespace

void bindPanel(py::module_ &module) {
    bindChoices(module, "Refresh", "The kind of a whole-screen refresh.", kRefreshes);
    py::class_<PythonPanel>(module, "Panel",
                            "Panel(busy_timeout=60.0, emulated=None, busy_poll=0.005, model=None)\n\n"
                            "The panel, through this build's link: the emulated panel on a build without a real\n"
                            "link (each refresh a picture in $EPD_SIM_OUT, else ./epd-sim-out), the real panel on\n"
                            "a Pi. emulated=None takes the build's own; True or False asks for one (PanelError\n"
                            "when the build has no such link). One Panel at a time on a link. Use it as a\n"
                            "context manager: leaving the with block puts the panel to sleep and closes it.\n"
                            "busy_timeout is how long a refresh may keep the busy line high, busy_poll the pause\n"
                            "between its reads, both in seconds. model names the panel's model (None: the default);\n"
                            "every canvas shown must be of it. A refresh releases the GIL; a Ctrl-C during one\n"
                            "raises KeyboardInterrupt after it, with the panel asleep.")
        .def(py::init<py::handle, py::handle, py::handle, py::handle>(), py::arg("busy_timeout") = 60.0, py::kw_only(),
             py::arg("emulated") = py::none(), py::arg("busy_poll") = 0.005, py::arg("model") = py::none())
        .def("show", &PythonPanel::show, py::arg("canvas"), py::arg("refresh") = Refresh::Full,
             "show(canvas, refresh='full')\n\nThe whole canvas with a 'full' (clean) or 'fast' refresh.")
        .def("show_partial", &PythonPanel::showPartial, py::arg("canvas"), py::arg("area"),
             "show_partial(canvas, area)\n\n"
             "A black-and-white partial refresh of one area of the canvas's view (widened as\n"
             "Panel.partial_area says). Needs a show() first; red is sent as white.")
        .def("clear", &PythonPanel::clear, "clear()\n\nA white screen with a full refresh.")
        .def("sleep", &PythonPanel::sleep, "sleep()\n\nDeep sleep; the next refresh wakes the panel.")
        .def("close", &PythonPanel::close,
             "close()\n\nPuts the panel to sleep and lets go of the link; later calls raise PanelError.")
        .def_property_readonly("closed", &PythonPanel::closed, "Whether close() has been called.")
        .def_property_readonly_static(
            "emulated", [](py::handle) { return emulatedLink(); }, "Whether this build's Panel is the emulated panel.")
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

// Screen documents from Python: canvas.draw_screen(dict) draws a document (docs/screens.md) with
// its values, in the canvas's view; a refused one raises DocumentError, a ValueError whose
// .pointer is the JSON pointer of the field at fault, and leaves the canvas as it was.
#include "arguments.h"
#include "bindings.h"

#include "screen/screen.h"

#include <filesystem>
#include <string>

namespace epd::python {
namespace {

PyObject *documentError = nullptr;

// A dict (or list, number... as json.dumps takes them) or a str of JSON, as the text of JSON.
std::string jsonOf(py::handle value, const char *name) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (py::isinstance<py::bytes>(value)) return value.cast<std::string>();
    try {
        return py::module_::import("json").attr("dumps")(value, py::arg("allow_nan") = false).cast<std::string>();
    } catch (const py::error_already_set &error) {
        throw py::type_error(std::string(name) + " must be a dict of JSON values or a str of JSON: " + error.what());
    }
}

}  // namespace

void bindScreen(py::module_ &module) {
    documentError = PyErr_NewExceptionWithDoc(
        "epd2in13.DocumentError",
        "A screen document or its values refused: str() is \"POINTER: PROBLEM\", .pointer the JSON pointer\n"
        "of the field at fault (\"\" for the whole).",
        PyExc_ValueError, nullptr);
    if (documentError == nullptr) throw py::error_already_set();
    module.attr("DocumentError") = py::handle(documentError);
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const screen::DocumentError &error) {
            const py::object instance =
                py::reinterpret_steal<py::object>(PyObject_CallFunction(documentError, "s", error.what()));
            if (!instance) return;
            instance.attr("pointer") = py::str(error.pointer());
            PyErr_SetObject(documentError, instance.ptr());
        }
    });

    auto canvas = py::reinterpret_borrow<py::class_<Canvas>>(module.attr("Canvas"));
    canvas.def(
        "draw_screen",
        [](Canvas &self, py::handle document, py::handle values, py::handle folder) {
            screen::Values held;
            if (!values.is_none()) screen::setValues(jsonOf(values, "values"), held);
            // A script's document may name its own pictures and fonts, as one given to epd-show may.
            const screen::Sources sources{
                .files = true, .folder = folder.is_none() ? std::filesystem::current_path() : toPath(folder, "folder")};
            const screen::Screen parsed = screen::Screen::parse(jsonOf(document, "document"), sources, self.model());
            if (parsed.orientation() != self.orientation()) {
                throw py::value_error("the document's view is " +
                                      std::string(cli::nameOf(parsed.orientation(), kOrientations)) +
                                      ", the canvas's " + std::string(cli::nameOf(self.orientation(), kOrientations)) +
                                      ": give the document the canvas's \"orientation\"");
            }
            self = parsed.render(held);
        },
        py::arg("document"), py::arg("values") = py::none(), py::arg("folder") = py::none(),
        "draw_screen(document, values=None, folder=None)\n\n"
        "The screen document (a dict, or a str of JSON; docs/screens.md) drawn over the whole canvas,\n"
        "with values (a dict by name) filled in; its pictures and fonts named from folder (default:\n"
        "the working folder). DocumentError, and the canvas left as it was, for a document refused;\n"
        "ValueError when its view is not the canvas's.");
}

}  // namespace epd::python

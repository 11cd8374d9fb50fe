// The exceptions of the C++ library as Python ones, with the C++ messages.
#include "bindings.h"
#include "epd2in13/panel.hpp"
#include "epd2in13/text.hpp"
#include "imageconv/imageconv.h"

namespace epd::python {
namespace {

// Made once per process and kept for it, as the module is.
PyObject *panelError = nullptr;
PyObject *fontError = nullptr;
PyObject *imageError = nullptr;

PyObject *newError(py::module_ &module, const char *name, PyObject *base, const char *doc) {
    const std::string qualified = std::string("epd2in13.") + name;
    PyObject *type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
    if (type == nullptr) throw py::error_already_set();
    module.attr(name) = py::handle(type);
    return type;
}

// An OSError subclass carrying the file name in .filename, its str() the C++ message.
void raiseWithFile(PyObject *type, const char *message, const std::string &file) {
    const py::object error = py::reinterpret_steal<py::object>(PyObject_CallFunction(type, "s", message));
    if (!error) return;
    error.attr("filename") = py::str(file);
    PyErr_SetObject(type, error.ptr());
}

}  // namespace

void bindErrors(py::module_ &module) {
    panelError = newError(module, "PanelError", PyExc_RuntimeError,
                          "The panel failed: a link that cannot start, a second Panel, a partial refresh\n"
                          "before any show(), a busy line that does not fall in time, a failed transfer.");
    fontError = newError(module, "FontError", PyExc_OSError,
                         "A font that cannot be used; .filename names the file, str() says why.");
    imageError = newError(module, "ImageError", PyExc_OSError,
                          "A picture that cannot be read or converted; the message says which and why.");
    // NOLINTNEXTLINE(performance-unnecessary-value-param): pybind11's translators take the pointer by value.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const FontError &error) {
            raiseWithFile(fontError, error.what(), error.file().string());
        } catch (const PanelError &error) {
            PyErr_SetString(panelError, error.what());
        } catch (const image::ImageError &error) {
            PyErr_SetString(imageError, error.what());
        }
    });
}

}  // namespace epd::python

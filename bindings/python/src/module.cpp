// _epd2in13: the C++ library for Python. The package epd2in13 re-exports it and adds what is
// easier in Python (pictures from PIL and numpy, the command line).
#include "bindings.h"

namespace py = pybind11;

PYBIND11_MODULE(_epd2in13, module) {
    module.doc() = "The 2.13-inch black/white/red e-paper panel's canvas, fonts, picture conversion and panel.";
    module.attr("__version__") = EPD_VERSION;
    // The docstrings carry the Python signatures; pybind11's would show the arguments' C++ handles.
    py::options options;
    options.disable_function_signatures();
    epd::python::bindErrors(module);
    epd::python::bindGeometry(module);
    epd::python::bindCanvas(module);
    epd::python::bindText(module);
    epd::python::bindImage(module);
    epd::python::bindOptions(module);
    epd::python::bindPanel(module);
    epd::python::bindScreen(module);
}

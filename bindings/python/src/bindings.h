// The parts of the extension module, each adding its classes and functions to it.
#pragma once

#include <pybind11/pybind11.h>

namespace epd {
struct PanelModel;
}

namespace epd::python {

namespace py = pybind11;

// The panel model a model= argument names, the default one for None; TypeError or ValueError
// naming the choices otherwise. In canvas_binding.cpp.
const PanelModel &toModel(py::handle model);

void bindErrors(py::module_ &module);
void bindGeometry(py::module_ &module);
void bindCanvas(py::module_ &module);
void bindText(py::module_ &module);
void bindImage(py::module_ &module);
// CONVERSION_OPTIONS (each conversion option's declaration, with the flags a command line spells it
// with) and _quoted() (a file name as the programs' messages show it); in arguments.cpp.
void bindOptions(py::module_ &module);
void bindPanel(py::module_ &module);
void bindScreen(py::module_ &module);

}  // namespace epd::python

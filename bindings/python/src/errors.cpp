// The exceptions of the C++ library as Python ones. FontError and ImageError are OSErrors whose str()
// is the library's sentence, with .filename and .errno set where there are such; a file that is
// not there is also a FileNotFoundError, and one that may not be read a PermissionError, as
// Python's own open() has them.
#include "bindings.h"
#include "epd2in13/panel.hpp"
#include "epd2in13/text.hpp"
#include "imageconv/imageconv.h"

#include <pybind11/eval.h>

#include <cerrno>
#include <string>

namespace epd::python {
namespace {

// The classes are Python's, so that they pickle and print as Python users expect of an OSError.
constexpr const char *kClasses = R"(
import os as _os


class _Sentence(OSError):
    def __init__(self, message, filename=None, errno=None):
        super().__init__(errno, message if errno is None else _os.strerror(errno))
        self.filename = filename
        self.message = message

    def __str__(self):
        return self.message

    def __reduce__(self):
        return type(self), (self.message, self.filename, self.errno)


class PanelError(RuntimeError):
    """The panel failed: a link that cannot start, a second Panel, a partial refresh before any
    show, a busy line that does not fall in time, a failed transfer."""


class FontError(_Sentence):
    """FontError(message, filename=None, errno=None)

    A font that cannot be used: str() says which and why, .filename is the file, .errno the
    system's error number where opening it failed."""


class FontFileNotFoundError(FontError, FileNotFoundError):
    """A font file that is not there (also a FileNotFoundError)."""


class FontPermissionError(FontError, PermissionError):
    """A font file that may not be read (also a PermissionError)."""


class ImageError(_Sentence):
    """ImageError(message, filename=None, errno=None)

    A picture that cannot be read or converted: str() says which and why, .filename is the file
    (None for a picture in memory or bytes), .errno the system's error number where reading it
    failed."""


class ImageFileNotFoundError(ImageError, FileNotFoundError):
    """A picture file that is not there (also a FileNotFoundError)."""


class ImagePermissionError(ImageError, PermissionError):
    """A picture file that may not be read (also a PermissionError)."""
)";

constexpr const char *kNames[] = {"PanelError",          "FontError",  "FontFileNotFoundError",
                                  "FontPermissionError", "ImageError", "ImageFileNotFoundError",
                                  "ImagePermissionError"};

// Made once per process and kept for it, as the module is.
struct Classes {
    PyObject *panel = nullptr;
    PyObject *font = nullptr;
    PyObject *fontNotFound = nullptr;
    PyObject *fontPermission = nullptr;
    PyObject *image = nullptr;
    PyObject *imageNotFound = nullptr;
    PyObject *imagePermission = nullptr;
};
Classes classes;

PyObject *byCode(int code, PyObject *notFound, PyObject *permission, PyObject *other) {
    if (code == ENOENT) return notFound;
    if (code == EACCES || code == EPERM) return permission;
    return other;
}

void raise(PyObject *type, const char *message, const std::string &file, int code) {
    const py::object filename = file.empty() ? py::none() : py::object(py::str(file));
    const py::object errorNumber = code == 0 ? py::none() : py::object(py::int_(code));
    const py::object error = py::reinterpret_borrow<py::object>(type)(message, filename, errorNumber);
    PyErr_SetObject(type, error.ptr());
}

}  // namespace

void bindErrors(py::module_ &module) {
    py::dict scope;
    scope["__name__"] = "epd2in13";
    py::exec(kClasses, scope);
    for (const char *name : kNames) module.attr(name) = scope[name];
    // The module keeps them alive for the process.
    classes = {scope["PanelError"].ptr(),          scope["FontError"].ptr(),  scope["FontFileNotFoundError"].ptr(),
               scope["FontPermissionError"].ptr(), scope["ImageError"].ptr(), scope["ImageFileNotFoundError"].ptr(),
               scope["ImagePermissionError"].ptr()};
    // NOLINTNEXTLINE(performance-unnecessary-value-param): pybind11's translators take the pointer by value.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const FontError &error) {
            raise(byCode(error.code(), classes.fontNotFound, classes.fontPermission, classes.font), error.what(),
                  error.file().string(), error.code());
        } catch (const PanelError &error) {
            PyErr_SetString(classes.panel, error.what());
        } catch (const image::ImageError &error) {
            raise(byCode(error.code(), classes.imageNotFound, classes.imagePermission, classes.image), error.what(),
                  error.file().string(), error.code());
        }
    });
}

}  // namespace epd::python

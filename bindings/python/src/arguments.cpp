#include "arguments.h"

#include "imageconv/options.h"

#include <pybind11/stl/filesystem.h>

#include <climits>
#include <cmath>

namespace epd::python {

std::string typeName(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

int toInt(py::handle value, const char *name) { return toInt(value, name, INT_MIN, INT_MAX); }

int toInt(py::handle value, const char *name, int lo, int hi) {
    // The common case first, without a new reference.
    if (PyLong_CheckExact(value.ptr())) {
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow == 0 && number >= lo && number <= hi) return static_cast<int>(number);
    }
    // Any integer (numpy's too) through __index__; a float, or anything else without it, is refused.
    if (PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be an int, not " + typeName(value));
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow == 0 && number == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
    if (overflow != 0 || number < lo || number > hi)
        throw py::value_error(std::string(name) + " must be within " + std::to_string(lo) + ".." + std::to_string(hi) +
                              ", not " + py::str(index).cast<std::string>());
    return static_cast<int>(number);
}

double toSeconds(py::handle value, const char *name) {
    if (!PyFloat_Check(value.ptr()) && !PyLong_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be a number of seconds, not " + typeName(value));
    const double seconds = PyFloat_AsDouble(value.ptr());
    if (PyErr_Occurred() != nullptr) throw py::error_already_set();
    // Above a day is taken as a mistake; at most INT_MAX milliseconds in any case.
    constexpr double kDay = 86400;
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > kDay)
        throw py::value_error(std::string(name) + " must be above 0 and at most 86400 seconds, not " +
                              py::repr(value).cast<std::string>());
    return seconds;
}

bool toBool(py::handle value, const char *name) {
    if (!PyBool_Check(value.ptr())) throw py::type_error(std::string(name) + " must be a bool, not " + typeName(value));
    return value.ptr() == Py_True;
}

std::string toText(py::handle value, const char *name) {
    if (!PyUnicode_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be a str, not " + typeName(value));
    Py_ssize_t size = 0;
    const char *utf8 = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    // A lone surrogate cannot be UTF-8.
    if (utf8 == nullptr) {
        PyErr_Clear();
        throw py::value_error(std::string(name) + " cannot be written as UTF-8 (it holds a lone surrogate)");
    }
    return {utf8, static_cast<std::size_t>(size)};
}

std::filesystem::path toPath(py::handle value, const char *name) {
    if (!PyUnicode_Check(value.ptr()) && !PyBytes_Check(value.ptr()) &&
        !PyObject_HasAttrString(value.ptr(), "__fspath__"))
        throw py::type_error(std::string(name) + " must be a str or os.PathLike, not " + typeName(value));
    return value.cast<std::filesystem::path>();
}

namespace {

// The items of a sequence of the given length: a tuple, a list, a row of a numpy array.
py::sequence itemsOf(py::handle value, const char *name, std::size_t count, const char *what) {
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) || PyByteArray_Check(value.ptr()) ||
        PySequence_Check(value.ptr()) == 0)
        throw py::type_error(std::string(name) + " must be " + what + ", not " + typeName(value));
    auto items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() != count)
        throw py::value_error(std::string(name) + " must have " + std::to_string(count) + " items, not " +
                              std::to_string(items.size()));
    return items;
}

}  // namespace

Rect toRect(py::handle value, const char *name) {
    if (py::isinstance<Rect>(value)) return value.cast<Rect>();
    const py::sequence items = itemsOf(value, name, 4, "a Rect or a tuple (x, y, width, height)");
    const std::string prefix(name);
    return {toInt(items[0], (prefix + ".x").c_str()), toInt(items[1], (prefix + ".y").c_str()),
            toInt(items[2], (prefix + ".width").c_str()), toInt(items[3], (prefix + ".height").c_str())};
}

Point toPoint(py::handle value, const char *name) {
    if (py::isinstance<Point>(value)) return value.cast<Point>();
    const py::sequence items = itemsOf(value, name, 2, "a Point or a tuple (x, y)");
    const std::string prefix(name);
    return {toInt(items[0], (prefix + ".x").c_str()), toInt(items[1], (prefix + ".y").c_str())};
}

// Any iterable of points: a list, a generator, an N x 2 numpy array.
std::vector<Point> toPoints(py::handle value, const char *name) {
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) ||
        PyObject_HasAttrString(value.ptr(), "__iter__") == 0)
        throw py::type_error(std::string(name) + " must be a sequence of points, not " + typeName(value));
    std::vector<Point> points;
    for (const py::handle item : py::iter(value))
        points.push_back(toPoint(item, (std::string(name) + "[" + std::to_string(points.size()) + "]").c_str()));
    return points;
}

Bytes::Bytes(py::handle value, const char *name) {
    if (PyObject_GetBuffer(value.ptr(), &view_, PyBUF_SIMPLE) != 0) {
        PyErr_Clear();
        throw py::type_error(std::string(name) + " must be bytes or another buffer, not " + typeName(value));
    }
}

Bytes::~Bytes() { PyBuffer_Release(&view_); }

std::span<const uint8_t> Bytes::span() const {
    return {static_cast<const uint8_t *>(view_.buf), static_cast<std::size_t>(view_.len)};
}

Color toColor(py::handle value, const char *name) { return toChoice(value, name, kColors); }

std::optional<Color> toOptionalColor(py::handle value, const char *name) {
    if (value.is_none()) return std::nullopt;
    return toColor(value, name);
}

Orientation toOrientation(py::handle value, const char *name) { return toChoice(value, name, kOrientations); }

namespace {

// epd-img's --gamma: a number within its bounds.
double toGamma(py::handle value) {
    if (!PyFloat_Check(value.ptr()) && !PyLong_Check(value.ptr()))
        throw py::type_error("gamma must be a number, not " + typeName(value));
    const double gamma = PyFloat_AsDouble(value.ptr());
    if (PyErr_Occurred() != nullptr) throw py::error_already_set();
    if (!(gamma >= image::kLeastGamma && gamma <= image::kMostGamma))
        throw py::value_error("gamma must be from 0.2 to 5, not " + py::repr(value).cast<std::string>());
    return gamma;
}

}  // namespace

image::Options toImageOptions(const py::kwargs &options) {
    image::Options taken;
    // The bounds of epd-img's --contrast and --brightness.
    constexpr int kMost = 100;
    for (const auto &[key, value] : options) {
        const auto option = key.cast<std::string>();
        if (option == "fit") {
            taken.fit = toChoice(value, "fit", image::kFits);
        } else if (option == "anchor") {
            taken.anchor = toChoice(value, "anchor", image::kAnchors);
        } else if (option == "dither") {
            taken.dither = toChoice(value, "dither", image::kDithers);
        } else if (option == "sharpen") {
            taken.sharpen = toInt(value, "sharpen", 0, image::kMostSharpen);
        } else if (option == "gamma") {
            taken.gamma = toGamma(value);
        } else if (option == "palette") {
            taken.palette = toChoice(value, "palette", image::kPalettes);
        } else if (option == "background") {
            taken.background = toColor(value, "background");
        } else if (option == "orientation") {
            taken.orientation = toOrientation(value, "orientation");
        } else if (option == "contrast") {
            taken.contrast = toInt(value, "contrast", -kMost, kMost);
        } else if (option == "brightness") {
            taken.brightness = toInt(value, "brightness", -kMost, kMost);
        } else {
            throw py::type_error("from_image() got an unexpected keyword argument '" + option + "'");
        }
    }
    return taken;
}

}  // namespace epd::python

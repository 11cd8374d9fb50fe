/*
 * Checks and converts what Python callers pass, mostly in two steps: the type first, refused with
 * a TypeError, then the value, refused with a ValueError. Converters of compound values build on
 * the plain ones and lengthen the argument's name on the way, so a bad coordinate deep in a list
 * is still reported by its place. The image options come from one set of declarations, walked
 * twice: toImageOptions reads keyword arguments by it, and bindOptions publishes it to Python. The
 * code calls the Python C API throughout, so its callers must hold the GIL.
 */
#include "arguments.h"
#include "bindings.h"

#include "imageconv/options.h"

#include <pybind11/stl/filesystem.h>

#include <climits>
#include <cmath>
#include <type_traits>

namespace epd::python {

std::string typeName(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

// The bounds are those of int itself, so a larger Python integer is refused with a ValueError and
// never truncated.
int toInt(py::handle value, const char *name) { return toInt(value, name, INT_MIN, INT_MAX); }

int toInt(py::handle value, const char *name, int lo, int hi) {
    // The common case first, without a new reference.
    if (PyLong_CheckExact(value.ptr())) {
        // Overflow is reported through this flag, with no Python exception set. An int that is too
        // large or outside lo..hi falls through to the general path below, which builds the
        // message.
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow == 0 && number >= lo && number <= hi) return static_cast<int>(number);
    }
    // Any integer (numpy's too) through __index__; a float, or anything else without it, is refused.
    if (PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be an int, not " + typeName(value));
    // PyNumber_Index returns a new reference, which the steal hands to index to release; borrowing
    // it would leak one reference a call.
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // -1 is both a valid number and the mark of a failed call, so only a pending Python error
    // tells the two apart.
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
    // An int too large for a double, such as 10**400, leaves Python's OverflowError pending, and
    // that goes to the caller as it is.
    if (PyErr_Occurred() != nullptr) throw py::error_already_set();
    // Above a day is taken as a mistake; at most INT_MAX milliseconds in any case.
    constexpr double kDay = 86400;
    // The finiteness test is needed for NaN, which fails both comparisons and would otherwise
    // pass. The longest time allowed, 86400 s, is 86,400,000 ms, well under INT_MAX.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > kDay)
        throw py::value_error(std::string(name) + " must be above 0 and at most 86400 seconds, not " +
                              py::repr(value).cast<std::string>());
    return seconds;
}

bool toBool(py::handle value, const char *name) {
    if (!PyBool_Check(value.ptr())) throw py::type_error(std::string(name) + " must be a bool, not " + typeName(value));
    // Python has just one True object, so comparing addresses is enough. 0 and 1 were refused
    // above.
    return value.ptr() == Py_True;
}

std::string toText(py::handle value, const char *name) {
    if (!PyUnicode_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be a str, not " + typeName(value));
    Py_ssize_t size = 0;
    // The UTF-8 text belongs to the str object, so it is copied on return; the explicit size keeps
    // any NUL characters inside it.
    const char *utf8 = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    // A lone surrogate cannot be UTF-8.
    if (utf8 == nullptr) {
        // The encoding error must be cleared before another exception is thrown in its place.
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
    // Strings and byte strings are sequences too: without this test "1234" would count as four
    // items and fail later with a less helpful message.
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
    // Items are named after their argument: for one called "box", a bad third item is reported as
    // "box.width". The braces evaluate left to right, so the first bad item is the one named.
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
    // The count of points converted so far is the index of the next one: after three good points,
    // a bad x in the fourth is reported as "points[3].x" if the argument is called "points". An
    // empty iterable gives an empty vector.
    std::vector<Point> points;
    for (const py::handle item : py::iter(value))
        points.push_back(toPoint(item, (std::string(name) + "[" + std::to_string(points.size()) + "]").c_str()));
    return points;
}

// PyBUF_SIMPLE asks for one contiguous run of bytes, so a strided array is refused. When this
// throws, the destructor does not run, and there is no view to release.
Bytes::Bytes(py::handle value, const char *name) {
    if (PyObject_GetBuffer(value.ptr(), &view_, PyBUF_SIMPLE) != 0) {
        PyErr_Clear();
        throw py::type_error(std::string(name) + " must be bytes or another buffer, not " + typeName(value));
    }
}

Bytes::~Bytes() { PyBuffer_Release(&view_); }

// The span points into the Python object's own memory and is valid only while this Bytes lives.
// Its length is in bytes, whatever the buffer's item size.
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

double toNumber(py::handle value, const char *name, double least, double most) {
    if (!PyFloat_Check(value.ptr()) && !PyLong_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be a number, not " + typeName(value));
    const double number = PyFloat_AsDouble(value.ptr());
    if (PyErr_Occurred() != nullptr) throw py::error_already_set();
    // NaN fails both comparisons.
    if (!(number >= least && number <= most))
        throw py::value_error(std::string(name) + " must be from " + cli::shortest(least) + " to " +
                              cli::shortest(most) + ", not " + py::repr(value).cast<std::string>());
    return number;
}

// One keyword argument of from_image into the options its declaration names.
template <typename Enum, std::size_t N>
void take(const image::ChoiceOption<Enum, N> &option, py::handle value, image::Options &options) {
    // The declaration holds a pointer to the Options member it sets, so one function serves every
    // choice option. The temporary string lives until the statement ends, long enough for toChoice
    // to use its characters.
    options.*option.member = toChoice(value, std::string(option.name).c_str(), *option.names);
}

void take(const image::WholeOption &option, py::handle value, image::Options &options) {
    options.*option.member = toInt(value, std::string(option.name).c_str(), option.least, option.most);
}

void take(const image::NumberOption &option, py::handle value, image::Options &options) {
    options.*option.member = toNumber(value, std::string(option.name).c_str(), option.least, option.most);
}

// What a declaration says, for Python: its bounds and default as Python numbers, its names.
template <typename Enum, std::size_t N>
void describe(const image::ChoiceOption<Enum, N> &option, py::dict &entry) {
    py::list names;
    for (const auto &row : *option.names) names.append(py::str(std::string(row.name)));
    entry["kind"] = "choice";
    entry["choices"] = py::tuple(names);
    // Defaults are read from a freshly made Options, so what Python sees cannot drift from what
    // from_image starts with.
    entry["default"] = image::written(option, image::Options{});
}

void describe(const image::WholeOption &option, py::dict &entry) {
    entry["kind"] = "whole";
    entry["least"] = option.least;
    entry["most"] = option.most;
    entry["default"] = image::Options{}.*option.member;
}

void describe(const image::NumberOption &option, py::dict &entry) {
    entry["kind"] = "number";
    entry["least"] = option.least;
    entry["most"] = option.most;
    entry["default"] = image::Options{}.*option.member;
}

py::dict flagOf(const cli::OptionDoc &doc) {
    py::list choices;
    for (const cli::OptionDoc::Choice &choice : doc.choices)
        choices.append(py::make_tuple(choice.name, choice.meaning));
    py::dict flag;
    flag["flag"] = doc.flag;
    // An empty text becomes None. The cast to py::object gives both arms of the conditional a
    // common type.
    flag["metavar"] = doc.metavar.empty() ? py::object(py::none()) : py::str(doc.metavar);
    flag["choices"] = py::tuple(choices);
    flag["default"] = doc.byDefault.empty() ? py::object(py::none()) : py::str(doc.byDefault);
    flag["help"] = doc.help;
    return flag;
}

}  // namespace

image::Options toImageOptions(const py::kwargs &options) {
    image::Options taken;
    for (const auto &[key, value] : options) {
        const auto name = key.cast<std::string>();
        // The panel the canvas is made for, as epd-img's --model.
        if (name == "model") {
            // Only the address is kept, so the model must outlive the options.
            taken.model = &toModel(value);
            continue;
        }
        // The walk cannot be left early, so this flag makes the remaining visits return at once.
        // The lambda is compiled for each declaration's type, which picks the matching take(); the
        // name comparison decides which one runs.
        bool known = false;
        image::forEachConversionOption([&](const auto &option) {
            if (known || option.name != name) return;
            known = true;
            take(option, value, taken);
        });
        if (!known) throw py::type_error("from_image() got an unexpected keyword argument '" + name + "'");
    }
    return taken;
}

void bindOptions(py::module_ &module) {
    py::list declared;
    image::forEachConversionOption([&declared](const auto &option) {
        py::dict entry;
        entry["name"] = std::string(option.name);
        describe(option, entry);
        entry["help"] = std::string(option.help);
        py::list flags;
        // decltype gives a const reference here, so the type must be decayed before it can match.
        // A view option is spelled by several command-line flags, the others by one each; the
        // branch not chosen is discarded at compile time.
        if constexpr (std::is_same_v<std::decay_t<decltype(option)>, image::ViewOption>) {
            for (const cli::OptionDoc &doc : image::viewOptions()) flags.append(flagOf(doc));
        } else {
            flags.append(flagOf(image::docOf(option)));
        }
        entry["flags"] = py::tuple(flags);
        declared.append(entry);
    });
    // The list is turned into a tuple once complete, so Python code cannot add or remove
    // declarations.
    module.attr("CONVERSION_OPTIONS") = py::tuple(declared);
    module.def(
        "_quoted", [](py::handle name) { return cli::quoted(toPath(name, "name")); }, py::arg("name"),
        "_quoted(name) -> str\n\nA file name as the programs' messages show it: quoted, control characters escaped.");
}

}  // namespace epd::python

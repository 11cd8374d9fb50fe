// Python arguments to C++ values. Each names the argument it converts in its TypeError or
// ValueError, so that a wrong call says which argument is wrong and why.
#pragma once

#include "cli/options.h"
#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"
#include "epd2in13/panel.hpp"
#include "epd2in13/text.hpp"
#include "imageconv/imageconv.h"
#include "imageconv/options.h"

#include <pybind11/pybind11.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace epd::python {

namespace py = pybind11;

// The names a string argument may give for each enumeration; the Python members are the same
// names in capitals, '-' as '_'.
using image::kColors;
using image::kOrientations;
inline constexpr cli::NameTable<VerticalAlign, 3> kVerticalAligns{{
    {VerticalAlign::Top, "top", "the space left over below the lines"},
    {VerticalAlign::Middle, "middle", "the space split above and below"},
    {VerticalAlign::Bottom, "bottom", "the space above the lines"},
}};
inline constexpr cli::NameTable<WordBreak, 2> kWordBreaks{{
    {WordBreak::Anywhere, "anywhere", "a word too wide for the box broken where the line is full"},
    {WordBreak::Hyphen, "hyphen", "there, with a hyphen ending each part but the last"},
}};
inline constexpr cli::NameTable<FillRule, 2> kFillRules{{
    {FillRule::NonZero, "nonzero", "pixels wound round any number of times but zero"},
    {FillRule::EvenOdd, "evenodd", "pixels wound round an odd number of times"},
}};
inline constexpr cli::NameTable<Refresh, 2> kRefreshes{{
    {Refresh::Full, "full", "the slow, clean refresh in three colours"},
    {Refresh::Fast, "fast", "quicker, with some ghosting"},
}};
inline constexpr cli::NameTable<PictureLayout, 2> kPictureLayouts{{
    {PictureLayout::Canvas, "canvas", "as a canvas holds its planes"},
    {PictureLayout::Stored, "stored", "as the show's stored pictures hold them"},
}};

std::string typeName(py::handle value);

int toInt(py::handle value, const char *name);
// An int within [lo, hi].
int toInt(py::handle value, const char *name, int lo, int hi);
double toSeconds(py::handle value, const char *name);
bool toBool(py::handle value, const char *name);
std::string toText(py::handle value, const char *name);
// A str, bytes or os.PathLike.
std::filesystem::path toPath(py::handle value, const char *name);
Rect toRect(py::handle value, const char *name);
Point toPoint(py::handle value, const char *name);
std::vector<Point> toPoints(py::handle value, const char *name);

// A read-only buffer of bytes, held while the view lives.
class Bytes {
public:
    Bytes(py::handle value, const char *name);
    ~Bytes();
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;
    std::span<const uint8_t> span() const;

private:
    Py_buffer view_{};
};

// One of an enumeration: its Python member or its name.
template <typename Enum, std::size_t N>
Enum toChoice(py::handle value, const char *name, const cli::NameTable<Enum, N> &table) {
    // A name, the common case, without a look-up of the enumeration's type.
    if (PyUnicode_Check(value.ptr())) {
        Py_ssize_t size = 0;
        const char *utf8 = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
        if (utf8 == nullptr) PyErr_Clear();
        const std::string_view text = utf8 != nullptr ? std::string_view(utf8, static_cast<std::size_t>(size)) : "";
        for (const auto &row : table) {
            if (row.name == text) return row.value;
        }
    } else if (py::isinstance<Enum>(value)) {
        return value.cast<Enum>();
    }
    std::string names;
    for (std::size_t i = 0; i < N; ++i)
        names += (i == 0 ? "'" : i + 1 == N ? " or '" : ", '") + std::string(table[i].name) + "'";
    if (!py::isinstance<py::str>(value)) {
        const auto members = py::type::of<Enum>().attr("__name__").template cast<std::string>();
        throw py::type_error(std::string(name) + " must be a " + members + " or one of " + names + ", not " +
                             typeName(value));
    }
    const auto text = value.cast<std::string>();
    throw py::value_error(std::string(name) + " must be one of " + names + ", not '" + text + "'");
}

Color toColor(py::handle value, const char *name);
std::optional<Color> toOptionalColor(py::handle value, const char *name);
Orientation toOrientation(py::handle value, const char *name);

// The conversion options of from_image, as epd-img takes them.
image::Options toImageOptions(const py::kwargs &options);

// Registers an enumeration with its members named after the table's names.
template <typename Enum, std::size_t N>
void bindChoices(py::module_ &module, const char *pythonName, const char *doc, const cli::NameTable<Enum, N> &table) {
    py::enum_<Enum> members(module, pythonName, doc);
    for (const auto &row : table) {
        std::string member(row.name);
        for (char &c : member) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        members.value(member.c_str(), row.value, std::string(row.description).c_str());
    }
}

}  // namespace epd::python

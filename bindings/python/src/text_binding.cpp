// Fonts, measuring, laying out and drawing text. Layout runs without the GIL, so that long texts
// do not hold up the program's other threads; drawing onto a canvas keeps it.
#include "arguments.h"
#include "bindings.h"
#include "message/message.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace epd::python {
namespace {

// The built-in fonts by cell height.
constexpr std::array<std::pair<int, BuiltinFont>, 5> kBuiltinSizes{{
    {8, BuiltinFont::Font8},
    {12, BuiltinFont::Font12},
    {16, BuiltinFont::Font16},
    {20, BuiltinFont::Font20},
    {24, BuiltinFont::Font24},
}};

// The largest em the font files take.
constexpr int kLargestSize = 1000;

// A Python callable that the font calls with a warning, from whichever thread draws; it holds
// its reference under the GIL, and lets go of it only while the interpreter still runs.
class PythonWarning {
public:
    // release() hands the object's reference over without lowering its count, so this class owns
    // exactly one reference and the destructor gives that one back.
    explicit PythonWarning(py::object callable) : callable_(callable.release().ptr()) {}
    ~PythonWarning() {
        // Once the interpreter is finalized there is no GIL to take and no object to release, so a
        // font that outlives it, say in a static, leaves the reference alone.
        if (Py_IsInitialized() == 0) return;
        // The last owner may go away on a thread that has released the GIL, as inside Font.open,
        // so the GIL is taken here and not expected of the caller. PyGILState_Ensure also works
        // when this thread already holds it.
        const PyGILState_STATE state = PyGILState_Ensure();
        Py_DECREF(callable_);
        PyGILState_Release(state);
    }
    // A copy would give the same reference back twice. warningOf shares one instance through a
    // shared_ptr instead.
    PythonWarning(const PythonWarning &) = delete;
    PythonWarning &operator=(const PythonWarning &) = delete;

    // Takes the GIL itself because the C++ side may call it from code running under
    // gil_scoped_release, as open, layout_text and message do. When the thread already holds the
    // GIL the acquire simply nests.
    void operator()(const std::string &message) const {
        const py::gil_scoped_acquire gil;
        try {
            // Borrowing adds a reference for the length of the call, so the one held in callable_
            // is not used up by the temporary object.
            py::reinterpret_borrow<py::object>(callable_)(message);
        } catch (py::error_already_set &error) {
            // A warning turned into an error (python -W error) cannot cross the C++ drawing call.
            error.discard_as_unraisable("epd2in13 font warning");
        }
    }

private:
    // A raw pointer and not a py::object: a member object would drop its reference after the
    // destructor's body, when the GIL has been given back, and also when the interpreter is gone.
    PyObject *callable_;
};

// Only an exact height matches: 16 gives Font16, while 10 is a ValueError and is not rounded to a
// neighbour. Font.builtin and unpickling both come through here, so they accept the same sizes.
Font builtinOfSize(int cell) {
    for (const auto &[height, font] : kBuiltinSizes) {
        if (height == cell) return Font::builtin(font);
    }
    throw py::value_error("size must be 8, 12, 16, 20 or 24, not " + std::to_string(cell));
}

// Turns the Python argument into the callback that fonts and message() take. It imports modules
// and handles Python objects, so it must run before the caller releases the GIL.
FontWarning warningOf(py::handle warning) {
    py::object callable;
    if (warning.is_none()) {
        // warn and its category are looked up now and kept, so that a warning raised later, in the
        // middle of drawing, needs no import. A replacement of warnings.warn made after this point
        // is not seen by the callback.
        const py::object warn = py::module_::import("warnings").attr("warn");
        const py::object category = py::module_::import("builtins").attr("RuntimeWarning");
        // The lambda's captured objects belong to the Python function object made here. They are
        // released when that object is freed, which ~PythonWarning does under the GIL.
        callable = py::cpp_function([warn, category](const std::string &message) { warn(message, category); });
    } else if (PyCallable_Check(warning.ptr()) != 0) {
        callable = py::reinterpret_borrow<py::object>(warning);
    } else {
        throw py::type_error("warning must be callable or None, not " + typeName(warning));
    }
    // PythonWarning cannot be copied, but the returned callback can: its copies share this one
    // instance, and the Python reference is dropped when the last of them goes.
    auto shared = std::make_shared<PythonWarning>(std::move(callable));
    return [shared](const std::string &message) { (*shared)(message); };
}

// Shared by layout_text and text_box so that both check their options alike. The initializers run
// in the order written, so with several bad arguments the first in this order is the one reported;
// the order must also stay that of the fields in TextBoxOptions, as C++ demands of designated
// initializers.
TextBoxOptions toBoxOptions(py::handle align, py::handle lineSpacing, py::handle ellipsis, py::handle verticalAlign,
                            py::handle wordBreak) {
    return {.align = toChoice(align, "align", image::kAligns),
            .lineSpacing = toInt(lineSpacing, "line_spacing"),
            .ellipsis = toBool(ellipsis, "ellipsis"),
            .verticalAlign = toChoice(verticalAlign, "vertical_align", kVerticalAligns),
            .wordBreak = toChoice(wordBreak, "word_break", kWordBreaks)};
}

// Returns a reference into the Python object, not a copy. It stays valid through the binding's
// call because the caller's argument keeps the Font alive, even while the GIL is released. The
// check comes first so that the error names the argument and the type given.
const Font &toFont(py::handle value) {
    if (!py::isinstance<Font>(value)) throw py::type_error("font must be a Font, not " + typeName(value));
    return value.cast<const Font &>();
}

int saturated(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// Goes through Python so that a rectangle inside another repr reads just as it does alone. It
// needs Rect to be registered by the time a repr is asked for, and the GIL held.
std::string pythonRepr(const Rect &r) { return py::repr(py::cast(r)).cast<std::string>(); }

// Starts in the middle of a signature: layout_text and text_box each put their own name and
// leading arguments in front. The joined string is a temporary that lives to the end of the def
// call, and pybind11 keeps its own copy of the text.
constexpr const char *kBoxDoc =
    "align='left', line_spacing=0, ellipsis=True, vertical_align='top', word_break='anywhere'\n\n"
    "Broken into lines at spaces, after a hyphen or slash within a word, and at newlines (a word\n"
    "only if it alone is too wide: where the line is full, or with word_break='hyphen' there with\n"
    "a hyphen), as many as fit, each aligned 'left', 'center' or 'right'; line_spacing pixels added\n"
    "to the font's line height; the last line ending in '…' when text is left over and ellipsis is\n"
    "set; the lines at the 'top', 'middle' or 'bottom' of the box.";

}  // namespace

// Order matters here. A default such as Align::Left is converted to a Python object while def
// runs, so its type must be registered before the function that uses it. The three choices below
// therefore come first, and Color, Orientation and Canvas must already be bound when this is
// called.
void bindText(py::module_ &module) {
    bindChoices(module, "Align", "Where the lines of a text box stand.", image::kAligns);
    bindChoices(module, "VerticalAlign", "Where the lines of a text box sit in its height.", kVerticalAligns);
    bindChoices(module, "WordBreak", "How a word too wide for a text box is broken.", kWordBreaks);

    py::class_<TextExtent>(module, "TextExtent", "What a line of text covers: its ink box and its pen advance.")
        .def_readonly("ink", &TextExtent::ink, "The box of the ink pixels (empty for text without ink).")
        .def_readonly("advance", &TextExtent::advance, "The pen advance to where a next character would go.")
        .def("__repr__", [](const TextExtent &self) {
            return "TextExtent(ink=" + pythonRepr(self.ink) + ", advance=" + std::to_string(self.advance) + ")";
        });
    // Registered apart from TextLayout because the elements of its lines reach Python as TextLine
    // objects.
    py::class_<TextLine>(module, "TextLine", "One line of a layout, as drawn, placed from the box's top-left corner.")
        .def_readonly("text", &TextLine::text, "The line's text (the ellipsis included).")
        .def_readonly("x", &TextLine::x, "The left end of the line's pen, from the box's left edge.")
        .def_readonly("y", &TextLine::y, "The top of its line box, from the box's top edge.")
        .def_readonly("advance", &TextLine::advance, "Its width as measure() gives it.")
        .def("__repr__", [](const TextLine &self) {
            // The text goes through Python's repr, so quotes, newlines and other special
            // characters come out escaped and the result stays on one line.
            return "TextLine(text=" + py::repr(py::str(self.text)).cast<std::string>() +
                   ", x=" + std::to_string(self.x) + ", y=" + std::to_string(self.y) +
                   ", advance=" + std::to_string(self.advance) + ")";
        });
    // The lines pass through pybind11's list conversion, so each read of .lines builds a new
    // Python list; changing that list leaves the layout as it is.
    py::class_<TextLayout>(module, "TextLayout",
                           "Text set in a box: its lines, and whether all of the text is in them.")
        .def_readonly("lines", &TextLayout::lines, "The lines set, top first (a list of TextLine).")
        .def_readonly("complete", &TextLayout::complete, "False when text was left out.")
        .def_readonly("broken_words", &TextLayout::brokenWords, "Words too wide for the box, broken across lines.")
        .def("__repr__", [](const TextLayout &self) {
            // Two lines with text left over show as "<TextLayout 2 lines, incomplete>".
            return "<TextLayout " + std::to_string(self.lines.size()) + " lines" +
                   (self.complete ? "" : ", incomplete") + ">";
        });

    py::class_<Font>(module, "Font",
                     "A font at one pixel size: a built-in bitmap font or a TrueType/OpenType file. Cheap to\n"
                     "copy; copies share the face and its glyph cache. Make one with builtin(), open() or dejavu().")
        .def_static(
            "builtin", [](py::handle size) { return builtinOfSize(toInt(size, "size")); }, py::arg("size") = 12,
            "builtin(size=12) -> Font\n\n"
            "A built-in monospaced font of printable ASCII by cell height: 8, 12, 16, 20 or 24 pixels.")
        .def_static(
            "open",
            [](py::handle path, py::handle size, py::handle warning) {
                // All three arguments are turned into C++ values while the GIL is still held;
                // after the release below no Python object may be touched.
                const std::filesystem::path file = toPath(path, "path");
                const int em = toInt(size, "size", 1, kLargestSize);
                FontWarning warn = warningOf(warning);
                // Declared last, so it is destroyed first: the GIL is back before the other locals
                // go and before an exception from Font::open is translated for Python.
                const py::gil_scoped_release unlocked;
                return Font::open(file, em, std::move(warn));
            },
            py::arg("path"), py::arg("size"), py::arg("warning") = py::none(),
            "open(path, size, warning=None) -> Font\n\n"
            "A TrueType or OpenType file, size the em in pixels (1 to 1000). FontError (an OSError\n"
            "with the file name) when it cannot be used. What the file says while it is used (a\n"
            "glyph too large to draw) goes to warning(message), by default warnings.warn.")
        .def_static(
            "dejavu",
            [](py::handle size, py::handle file) {
                // The conversions need the GIL and so come before its release; the lookup and
                // opening of the file then run without it.
                const int em = toInt(size, "size", 1, kLargestSize);
                const std::string name = toText(file, "file");
                const py::gil_scoped_release unlocked;
                return Font::dejaVu(em, name);
            },
            py::arg("size"), py::arg("file") = "DejaVuSans.ttf",
            "dejavu(size, file='DejaVuSans.ttf') -> Font\n\n"
            "DejaVu Sans (Debian's fonts-dejavu-core), or another of its faces by file name, such as\n"
            "'DejaVuSans-Bold.ttf'. FontError when it is not installed.")
        .def_static(
            "find_dejavu",
            [](py::handle file) -> py::object {
                // An empty path is how the C++ side says that nothing was found; Python gets None
                // for it, since an empty pathlib.Path would read as the current folder.
                const std::filesystem::path found = Font::findDejaVu(toText(file, "file"));
                if (found.empty()) return py::none();
                return py::cast(found);
            },
            py::arg("file") = "DejaVuSans.ttf",
            "find_dejavu(file='DejaVuSans.ttf') -> pathlib.Path | None\n\nWhere dejavu() finds its file.")
        .def(
            "with_size",
            [](const Font &self, py::handle size) { return self.withSize(toInt(size, "size", 1, kLargestSize)); },
            py::arg("size"),
            "with_size(size) -> Font\n\nThe same face at another size (a built-in font stays as it is).")
        .def_property_readonly("pixel_size", &Font::pixelSize, "The em in pixels (a built-in font's cell height).")
        .def_property_readonly("ascent", &Font::ascent, "Pixels from the top of the line box to the baseline.")
        .def_property_readonly("descent", &Font::descent, "Pixels from the baseline to the bottom of the line box.")
        .def_property_readonly("line_height", &Font::lineHeight, "The distance from one line's top to the next one's.")
        .def_property_readonly("is_builtin", &Font::isBuiltin, "Whether it is a built-in bitmap font.")
        .def_property_readonly("glyph_bound", &Font::glyphBound, "The largest glyph image drawn, in pixels a side.")
        .def_property_readonly(
            "file",
            [](const Font &self) -> py::object {
                if (self.isBuiltin()) return py::none();
                return py::cast(self.file());
            },
            "The file the font was opened from (a pathlib.Path); None for a built-in font.")
        // A font pickles as where it came from: a process that unpickles it opens the file again, its
        // warnings going to warnings.warn.
        .def(py::pickle(
            [](const Font &self) {
                // The state is a pair whose first item tells the two kinds apart: (None, 16) for
                // the built-in font of 16 pixels, (path, 30) for a file at an em of 30. Neither
                // the face nor the warning callable travels with it.
                return py::make_tuple(self.isBuiltin() ? py::none() : py::cast(self.file()), self.pixelSize());
            },
            [](const py::tuple &state) {
                // The tuple comes from outside this process, so its length is checked before its
                // items are read.
                if (state.size() != 2)
                    throw py::value_error("a pickled Font holds 2 items, not " + std::to_string(state.size()));
                // The size goes through the same table as Font.builtin, so a state such as (None,
                // 10) raises ValueError.
                if (state[0].is_none()) return builtinOfSize(toInt(state[1], "size"));
                // The size range is that of Font.open. The GIL is kept here, which the warning
                // callback allows for, as its own acquire nests.
                return Font::open(toPath(state[0], "file"), toInt(state[1], "size", 1, kLargestSize),
                                  warningOf(py::none()));
            }))
        .def("__repr__", [](const Font &self) {
            // Gives "<epd2in13.Font built-in 16 px>" for a built-in font and "<epd2in13.Font 30
            // px>" for one from a file.
            return std::string("<epd2in13.Font ") + (self.isBuiltin() ? "built-in " : "") +
                   std::to_string(self.pixelSize()) + " px>";
        });

    module.def(
        "measure",
        [](py::handle text, py::handle font) {
            // A C++ string of its own, so the measuring below reads no Python memory once the GIL
            // is released.
            const std::string utf8 = toText(text, "text");
            const Font &face = toFont(font);
            const py::gil_scoped_release unlocked;
            return measure(utf8, face);
        },
        py::arg("text"), py::arg("font"),
        "measure(text, font) -> TextExtent\n\n"
        "What one line of text covers with its line box's top-left corner at (0, 0) (newlines as spaces).");
    module.def(
        "missing_glyphs",
        [](py::handle text, py::handle font) {
            const std::string utf8 = toText(text, "text");
            const Font &face = toFont(font);
            // Declared outside the inner block so that the result survives it: the search runs
            // without the GIL, while making the Python string afterwards needs it back.
            std::u32string missing;
            {
                const py::gil_scoped_release unlocked;
                missing = missingGlyphs(utf8, face);
            }
            // Each char32_t is one code point of four bytes, which is the layout this kind names;
            // Python picks its own narrower storage where it can. With nothing missing the length
            // is 0 and the result is ''.
            PyObject *found = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, missing.data(),
                                                        static_cast<Py_ssize_t>(missing.size()));
            // A null result means that Python has already set an error, which error_already_set
            // picks up and carries on.
            if (found == nullptr) throw py::error_already_set();
            // The call above returned a new reference, so it is stolen; borrowing it would leak
            // one count.
            return py::reinterpret_steal<py::str>(found);
        },
        py::arg("text"), py::arg("font"),
        "missing_glyphs(text, font) -> str\n\n"
        "The characters of the text that the font has no glyph for (drawn as its missing-glyph box),\n"
        "each once, in the order they first come; '' when it has them all. Newlines are not looked up;\n"
        "invalid text shows as U+FFFD.");
    module.def(
        "layout_text",
        [](py::handle text, py::handle font, py::handle width, py::handle height, py::handle align,
           py::handle lineSpacing, py::handle ellipsis, py::handle verticalAlign, py::handle wordBreak) {
            const std::string utf8 = toText(text, "text");
            const Font &face = toFont(font);
            const int across = toInt(width, "width");
            const int down = toInt(height, "height");
            const TextBoxOptions options = toBoxOptions(align, lineSpacing, ellipsis, verticalAlign, wordBreak);
            // Text, sizes and options are plain C++ values by now. The returned layout is
            // converted to Python only after this scope ends, with the GIL held again.
            const py::gil_scoped_release unlocked;
            return layoutText(utf8, face, across, down, options);
        },
        py::arg("text"), py::arg("font"), py::arg("width"), py::arg("height"), py::kw_only(),
        py::arg("align") = Align::Left, py::arg("line_spacing") = 0, py::arg("ellipsis") = true,
        py::arg("vertical_align") = VerticalAlign::Top, py::arg("word_break") = WordBreak::Anywhere,
        (std::string("layout_text(text, font, width, height, *, ") + kBoxDoc).c_str());

    // Unlike text and text_box it draws on no existing canvas but returns a new one, so the whole
    // composition can run without the GIL.
    module.def(
        "message",
        [](py::handle text, py::handle font, py::handle title, py::handle color, py::handle align,
           py::handle orientation, py::handle warning, py::handle model) {
            message::Message set;
            set.text = toText(text, "text");
            // None leaves the title as Message sets it by default, so a missing title is not
            // passed on as text.
            if (!title.is_none()) set.title = toText(title, "title");
            set.color = toColor(color, "color");
            set.align = toChoice(align, "align", image::kAligns);
            set.orientation = toOrientation(orientation, "orientation");
            set.model = &toModel(model);
            const Font &face = toFont(font);
            // Lives outside the released scope, so it is destroyed with the GIL back. While
            // composing, a warning takes the GIL for itself.
            const FontWarning warn = warningOf(warning);
            const py::gil_scoped_release unlocked;
            return message::compose(set, face, {}, warn);
        },
        py::arg("text"), py::arg("font"), py::kw_only(), py::arg("title") = py::none(), py::arg("color") = Color::Black,
        py::arg("align") = Align::Left, py::arg("orientation") = Orientation::Landscape,
        py::arg("warning") = py::none(), py::arg("model") = py::none(),
        "message(text, font, *, title=None, color='black', align='left', orientation='landscape', warning=None,\n"
        "model=None) -> Canvas\n\n"
        "The text, and a red title above it, each at the largest size of the font's face that sets it with\n"
        "every word whole, as epd-show --text does: lines break between words or after a hyphen or slash,\n"
        "and only a word wider than the screen even at 8 px is broken, with a hyphen. A tab is 4 spaces,\n"
        "CR and CR LF end lines, other control characters are left out with one warning(message), by\n"
        "default warnings.warn. The canvas is of the model named (None: the default one). ImageError when\n"
        "the text or the title does not fit even at 8 px.");

    // Canvas is bound elsewhere and only fetched here to gain more methods, as bindScreen does; it
    // must be in the module before bindText runs, or this lookup raises AttributeError.
    auto canvas = py::reinterpret_borrow<py::class_<Canvas>>(module.attr("Canvas"));
    canvas.def(
        "text",
        [](Canvas &self, py::handle x, py::handle y, py::handle content, py::handle font, py::handle color,
           py::handle background) {
            const int left = toInt(x, "x");
            const int top = toInt(y, "y");
            const std::string utf8 = toText(content, "text");
            const Font &face = toFont(font);
            const Color ink = toColor(color, "color");
            // Two calls, because drawing with and without a background are separate forms in C++.
            // All arguments are converted before either one, so a bad colour raises with the
            // canvas untouched.
            if (const std::optional<Color> under = toOptionalColor(background, "background"))
                return self.text(left, top, utf8, face, ink, *under);
            return self.text(left, top, utf8, face, ink);
        },
        py::arg("x"), py::arg("y"), py::arg("text"), py::arg("font"), py::arg("color") = Color::Black,
        py::arg("background") = py::none(),
        "text(x, y, text, font, color='black', background=None) -> TextExtent\n\n"
        "One line of text, (x, y) the top-left corner of its line box (the baseline font.ascent below),\n"
        "over its line box filled with background if given. Returns its extent, moved to (x, y).");
    // Works in two steps: a layout that touches no canvas, then one text call for each line at its
    // offset from the box. A box at (10, 20) with a line at x 3, y 16 draws that line at (13, 36).
    canvas.def(
        "text_box",
        // cppcheck-suppress constParameter ; the lines are drawn on it
        [](Canvas &self, py::handle box, py::handle content, py::handle font, py::handle color, py::handle align,
           py::handle lineSpacing, py::handle ellipsis, py::handle verticalAlign, py::handle wordBreak) {
            const Rect area = toRect(box, "box");
            const std::string utf8 = toText(content, "text");
            const Font &face = toFont(font);
            const Color ink = toColor(color, "color");
            const TextBoxOptions options = toBoxOptions(align, lineSpacing, ellipsis, verticalAlign, wordBreak);
            // Filled inside the block below but needed after it, both for drawing and as the
            // return value.
            TextLayout layout;
            {
                // Another thread may draw on this canvas in the meantime; that is harmless to the
                // layout, which reads only the text, the font and the box's size.
                const py::gil_scoped_release unlocked;
                layout = layoutText(utf8, face, area.width, area.height, options);
            }
            // The lines drawn as Canvas::textBox draws them, with the canvas under the GIL.
            for (const TextLine &line : layout.lines)
                self.text(saturated(int64_t{area.x} + line.x), saturated(int64_t{area.y} + line.y), line.text, face,
                          ink);
            return layout;
        },
        py::arg("box"), py::arg("text"), py::arg("font"), py::arg("color") = Color::Black, py::kw_only(),
        py::arg("align") = Align::Left, py::arg("line_spacing") = 0, py::arg("ellipsis") = true,
        py::arg("vertical_align") = VerticalAlign::Top, py::arg("word_break") = WordBreak::Anywhere,
        (std::string("text_box(box, text, font, color='black', *, ") + kBoxDoc + "\n\nReturns the TextLayout drawn.")
            .c_str());
}

}  // namespace epd::python

// Rect, Point, the enumerations and Canvas with its drawing calls and zero-copy planes.
#include "arguments.h"
#include "bindings.h"

#include <climits>
#include <string>

namespace epd::python {
namespace {

// One plane of a canvas as a buffer: read-only and flat (Canvas.black, .red), or writable and by
// rows (Canvas.planes()). It keeps the canvas alive while anything views it.
struct PlaneView {
    // The span below points into this canvas's storage and owns nothing, so the two must travel
    // together: a PlaneView whose owner is some other object would read freed memory once the
    // canvas went away.
    py::object owner;
    // Const even where the view is writable; the buffer callback in bindCanvas casts that away,
    // and there the writable flag alone decides what Python may do with the bytes.
    std::span<const uint8_t> plane;
    // Used only for a writable view, as the row length and as the divisor that gives the number of
    // rows, so it must not be 0 there. Flat views carry it unused.
    std::size_t rowBytes = 0;
    // Picks the shape as well as the access: true gives rows by bytes, false gives one flat
    // read-only run.
    bool writable = false;
};

// The rows of a view's plane map, as colour indices and back: 0 white, 1 black, 2 red.
std::string indicesOf(const Canvas &canvas) {
    // The result holds raw values, not digits: a black pixel is the byte 1, not the character '1'.
    std::string indices;
    // Each side is widened before the multiplication, so the product is not formed in int.
    indices.reserve(static_cast<std::size_t>(canvas.width()) * static_cast<std::size_t>(canvas.height()));
    for (int y = 0; y < canvas.height(); ++y) {
        // With y in the outer loop, pixel (x, y) lands at y * width + x, the order that
        // fromIndices undoes with its division and remainder.
        for (int x = 0; x < canvas.width(); ++x) indices += static_cast<char>(canvas.at(x, y));
    }
    return indices;
}

// The inverse of indicesOf for a canvas built from the orientation alone. A failing check throws
// while the canvas is still local, so a half-filled one never reaches Python.
Canvas fromIndices(std::span<const uint8_t> indices, Orientation orientation) {
    Canvas canvas(orientation);
    const auto width = static_cast<std::size_t>(canvas.width());
    // The length has to match exactly, because x and y are computed from the position alone: a
    // longer input would give rows below the view, and a shorter one would leave the end white
    // without a word.
    if (indices.size() != width * static_cast<std::size_t>(canvas.height()))
        throw py::value_error("indices must be " + std::to_string(canvas.height()) + " x " + std::to_string(width) +
                              " for the " + std::string(cli::nameOf(orientation, kOrientations)) + " view, not " +
                              std::to_string(indices.size()) + " values");
    // The position unfolds into column and row: with a width of 250, position 503 is column 503 %
    // 250 = 3 of row 503 / 250 = 2.
    for (std::size_t at = 0; at < indices.size(); ++at) {
        const uint8_t index = indices[at];
        const int x = static_cast<int>(at % width);
        const int y = static_cast<int>(at / width);
        // Tested before the cast further down, since a byte such as 3 would become a Color with no
        // enumerator. The test relies on Red having the highest value of the three.
        if (index > static_cast<uint8_t>(Color::Red))
            throw py::value_error("indices must be 0 (white), 1 (black) or 2 (red), not " + std::to_string(index) +
                                  " at row " + std::to_string(y) + ", column " + std::to_string(x));
        // A new canvas is white already, so white pixels need no call; for a mostly white picture
        // this skips nearly all the drawing.
        if (index != static_cast<uint8_t>(Color::White)) canvas.pixel(x, y, static_cast<Color>(index));
    }
    return canvas;
}

// Written in the constructor's keyword form, so evaluating the text where Rect is in scope gives
// an equal rectangle back.
std::string reprOf(const Rect &r) {
    return "Rect(x=" + std::to_string(r.x) + ", y=" + std::to_string(r.y) + ", width=" + std::to_string(r.width) +
           ", height=" + std::to_string(r.height) + ")";
}

// Checks a caller's plane against the canvas's model and hands back a view of it, not a copy. The
// Bytes object must therefore outlive the result, which is why picture keeps both of its own as
// locals. The name serves only the error message.
std::span<const uint8_t> planeOf(const Canvas &canvas, const Bytes &bytes, const char *name) {
    const std::size_t planeBytes = canvas.model().planeBytes();
    // Only the exact size passes. On the default model that is 250 rows of 16 bytes, 4000 in all,
    // so both 3999 and 4001 are refused.
    if (bytes.span().size() != planeBytes)
        throw py::value_error(std::string(name) + " must be " + std::to_string(planeBytes) + " bytes, not " +
                              std::to_string(bytes.span().size()));
    return bytes.span();
}

void bindRect(py::module_ &module) {
    // The fields are bound read-only because __hash__ is computed from them: a Rect changed while
    // it was a dict key could no longer be found. Any method that seems to move or shrink a
    // rectangle returns a new one instead.
    py::class_<Rect>(module, "Rect",
                     "Rect(x=0, y=0, width=0, height=0)\n\n"
                     "A rectangle of view pixels: x <= column < x + width, y <= row < y + height. Wherever a\n"
                     "Rect is taken, a tuple (x, y, width, height) may be given instead. A value, as a tuple is:\n"
                     "its fields cannot be changed, it hashes and compares as the tuple, and it pickles.")
        .def(py::init([](py::handle x, py::handle y, py::handle width, py::handle height) {
                 // Arguments come in as plain handles and go through toInt with their names, so
                 // the conversion rules and the wording of errors are the library's and not
                 // pybind11's overload message. Braces evaluate from left to right, so with
                 // several bad values the first one is reported.
                 return Rect{toInt(x, "x"), toInt(y, "y"), toInt(width, "width"), toInt(height, "height")};
             }),
             py::arg("x") = 0, py::arg("y") = 0, py::arg("width") = 0, py::arg("height") = 0)
        .def_readonly("x", &Rect::x, "The left column.")
        .def_readonly("y", &Rect::y, "The top row.")
        .def_readonly("width", &Rect::width, "Columns across; 0 or less is empty.")
        .def_readonly("height", &Rect::height, "Rows down; 0 or less is empty.")
        .def_property_readonly("empty", &Rect::empty, "Whether the rectangle holds no pixel.")
        .def(
            "contains",
            [](const Rect &self, py::handle what) {
                // The number of items tells the two meanings apart: (3, 4) is a point, while (3,
                // 4, 1, 1) is a rectangle. The tuple test comes before py::len, which would raise
                // for an object without a length. A list of four is not taken for a rectangle here
                // and goes on to toPoint.
                if (py::isinstance<Rect>(what) || (py::isinstance<py::tuple>(what) && py::len(what) == 4))
                    return self.contains(toRect(what, "what"));
                return self.contains(toPoint(what, "what"));
            },
            py::arg("what"),
            "contains(what) -> bool\n\nWhether a point (x, y) is in the rectangle, or every pixel of a rectangle is.")
        .def(
            "intersect", [](const Rect &self, py::handle other) { return self.intersect(toRect(other, "other")); },
            py::arg("other"), "intersect(other) -> Rect\n\nThe pixels in both; Rect() when there are none.")
        .def(
            "united", [](const Rect &self, py::handle other) { return self.united(toRect(other, "other")); },
            py::arg("other"), "united(other) -> Rect\n\nThe smallest rectangle holding both.")
        .def(
            "inset",
            [](const Rect &self, py::handle dx, py::handle dy) {
                // Converted once and used for both directions when dy is left out. Only None
                // counts as left out: inset(3) moves all four edges by 3, but inset(3, 0) moves
                // just the left and right ones.
                const int across = toInt(dx, "dx");
                return self.inset(across, dy.is_none() ? across : toInt(dy, "dy"));
            },
            py::arg("dx"), py::arg("dy") = py::none(),
            "inset(dx, dy=None) -> Rect\n\nEach edge moved inwards by dx across and dy down (dy defaults to dx).")
        .def(
            "translated",
            [](const Rect &self, py::handle dx, py::handle dy) {
                return self.translated(toInt(dx, "dx"), toInt(dy, "dy"));
            },
            py::arg("dx"), py::arg("dy"), "translated(dx, dy) -> Rect\n\nMoved by (dx, dy), the size kept.")
        .def(
            "__eq__",
            [](const Rect &self, py::handle other) {
                // Equality goes with the __hash__ below, which hashes the same four fields as a
                // tuple. Equal values must hash equally, so a change to one needs the same change
                // to the other; this is what lets a set holding Rect(0, 0, 1, 1) answer for the
                // tuple (0, 0, 1, 1).
                if (py::isinstance<Rect>(other)) return self == other.cast<Rect>();
                // The length is tested before toRect is asked to convert, so comparing with (1,
                // 2), None or a string gives False and not an exception. A list of four is unequal
                // too, just as a tuple never equals a list.
                if (py::isinstance<py::tuple>(other) && py::len(other) == 4) return self == toRect(other, "other");
                return false;
            },
            py::is_operator())
        .def("__iter__",
             [](const Rect &self) { return py::iter(py::make_tuple(self.x, self.y, self.width, self.height)); })
        .def("__hash__",
             [](const Rect &self) { return py::hash(py::make_tuple(self.x, self.y, self.width, self.height)); })
        .def(py::pickle([](const Rect &self) { return py::make_tuple(self.x, self.y, self.width, self.height); },
                        [](const py::tuple &state) { return toRect(state, "state"); }))
        .def("__repr__", &reprOf);
}

void bindPoint(py::module_ &module) {
    // Built on the same scheme as Rect: read-only fields, with equality, hash, iteration and
    // pickling all going through the tuple (x, y). A new field would have to be added to each of
    // these together.
    py::class_<Point>(module, "Point",
                      "Point(x=0, y=0)\n\nA view pixel; x grows to the right, y downwards. A tuple (x, y) does too.\n"
                      "A value, as a tuple is: its fields cannot be changed, it hashes and compares as the tuple,\n"
                      "and it pickles.")
        .def(py::init([](py::handle x, py::handle y) {
                 return Point{toInt(x, "x"), toInt(y, "y")};
             }),
             py::arg("x") = 0, py::arg("y") = 0)
        .def_readonly("x", &Point::x, "The column.")
        .def_readonly("y", &Point::y, "The row.")
        .def(
            "__eq__",
            [](const Point &self, py::handle other) {
                if (py::isinstance<Point>(other)) return self == other.cast<Point>();
                // Only a pair is converted. Point(1, 2) == (1, 2, 3) fails the length test and is
                // False, without toPoint seeing the three items.
                if (py::isinstance<py::tuple>(other) && py::len(other) == 2) return self == toPoint(other, "other");
                return false;
            },
            py::is_operator())
        .def("__iter__", [](const Point &self) { return py::iter(py::make_tuple(self.x, self.y)); })
        .def("__hash__", [](const Point &self) { return py::hash(py::make_tuple(self.x, self.y)); })
        .def(py::pickle([](const Point &self) { return py::make_tuple(self.x, self.y); },
                        [](const py::tuple &state) { return toPoint(state, "state"); }))
        .def("__repr__", [](const Point &self) {
            return "Point(x=" + std::to_string(self.x) + ", y=" + std::to_string(self.y) + ")";
        });
}

// Wraps one of a canvas's planes for Python. It takes the Python object and not a Canvas
// reference, because the view has to hold a reference count on that very object. The span must
// come from the same canvas. The overload above is unrelated: it checks bytes coming in.
py::object planeOf(py::object canvas, std::span<const uint8_t> plane, bool writable = false) {
    // Read before the next line moves canvas into the view; after that move the local handle is
    // empty and the cast would fail.
    const auto rowBytes = static_cast<std::size_t>(canvas.cast<const Canvas &>().model().rowBytes);
    return py::cast(PlaneView{std::move(canvas), plane, rowBytes, writable});
}

// What a canvas pickles as: its orientation, planes, clip and model.
py::tuple stateOf(const Canvas &canvas) {
    // The position of each item is the pickle format: canvasOf reads them back by index, so
    // reordering them would break pickles already stored. The orientation and model go in as
    // names, and the clip as a Rect, which pickles by its own rule.
    const auto raw = canvas.raw();
    return py::make_tuple(std::string(cli::nameOf(canvas.orientation(), kOrientations)),
                          py::bytes(reinterpret_cast<const char *>(raw.data()), raw.size()), canvas.clip(),
                          std::string(canvas.model().name));
}

// A state of three items is the default model's.
Canvas canvasOf(const py::tuple &state) {
    // Checked first because everything after it indexes into the tuple.
    if (state.size() != 3 && state.size() != 4)
        throw py::value_error("a pickled Canvas holds 4 items, not " + std::to_string(state.size()));
    // Index 3 is touched only when it exists; otherwise None stands in, which toModel turns into
    // the default model. The model must be known before the planes are looked at, since it decides
    // how many bytes they should have.
    const PanelModel &model = toModel(state.size() == 4 ? py::handle(state[3]) : py::handle(py::none()));
    const Bytes raw(state[1], "raw");
    // Compared with the model named in the state, so planes of one size cannot be loaded as a
    // panel of another.
    if (raw.span().size() != model.rawBytes())
        throw py::value_error("a pickled Canvas holds " + std::to_string(model.rawBytes()) + " bytes of planes");
    // The orientation is given here and the clip only afterwards, because the clip is in view
    // coordinates and means nothing until the view's shape is settled.
    Canvas canvas = Canvas::fromRaw(model, raw.span(), toOrientation(state[0], "orientation"));
    canvas.setClip(toRect(state[2], "clip"));
    return canvas;
}

}  // namespace

// Turns Python's model argument into the library's description of it, returned by reference and
// not copied. The constructor, from_raw and unpickling all come through here, so they accept the
// same names and fail in the same way.
const PanelModel &toModel(py::handle model) {
    if (model.is_none()) return defaultModel();
    // A wrong type and an unknown name are kept apart: passing 5 is a TypeError that mentions int,
    // while a string that names no model is the ValueError raised below.
    if (!py::isinstance<py::str>(model))
        throw py::type_error("model must be a model's name (str) or None, not " +
                             std::string(py::str(py::type::of(model).attr("__name__"))));
    try {
        return modelNamed(model.cast<std::string>());
    } catch (const std::invalid_argument &error) {
        // The library's own sentence is passed on, so its text about the unknown name is what the
        // Python caller reads.
        throw py::value_error(error.what());
    }
}

// Must run before bindCanvas, whose default arguments are Color, Orientation, FillRule and
// PictureLayout values. pybind11 converts a default to a Python object at the moment the method is
// defined, which needs the type to be registered by then.
void bindGeometry(py::module_ &module) {
    bindChoices(module, "Color", "The three colours the panel shows; the strings 'white', 'black', 'red' too.",
                kColors);
    bindChoices(module, "Orientation",
                "How a canvas is seen: landscape (the panel's long side across), portrait (a quarter turn clockwise), "
                "or either\n"
                "turned half a turn (landscape-flipped, portrait-flipped), for a panel mounted the other way up.",
                kOrientations);
    bindChoices(module, "FillRule", "Which pixels a self-crossing polygon fills.", kFillRules);
    bindChoices(module, "PictureLayout", "How the planes given to Canvas.picture are laid out.", kPictureLayouts);
    bindRect(module);
    bindPoint(module);
    // The default model's.
    module.attr("PLANE_BYTES") = defaultModel().planeBytes();
    // Both sizes are fixed at import and fit the default model only. Calls that take a model check
    // against that model's own size and do not use these constants.
    module.attr("RAW_BYTES") = defaultModel().rawBytes();
    // Gathered in a list, since the number of models is not written here, then stored as a tuple
    // so that Python code cannot alter the set in place.
    py::list names;
    for (const PanelModel *model : knownModels()) names.append(std::string(model->name));
    module.attr("MODELS") = py::tuple(names);
}

void bindCanvas(py::module_ &module) {
    // No constructor is bound, so Python code gets a Plane only from a Canvas, through planeOf,
    // which always fills in the owner.
    py::class_<PlaneView>(module, "Plane", py::buffer_protocol(),
                          "A canvas plane without a copy: a row of the model's row bytes for each gate line (250\n"
                          "rows of 16 bytes on the default model), bit 7 - k % 8 of byte k // 8 being plane column\n"
                          "k, a 0 bit ink. Canvas.black and Canvas.red are read-only and flat: memoryview(plane)\n"
                          "and numpy.asarray(plane) view them, bytes(plane) copies them. Canvas.planes() gives\n"
                          "writable numpy arrays of them by rows. It keeps its canvas alive.")
        .def_buffer([](const PlaneView &self) {
            // The canvas itself is never const: a writable view writes its own plane.
            auto *bytes = const_cast<uint8_t *>(self.plane.data());
            // The struct code for one unsigned byte; with it memoryview items and numpy elements
            // come out as 0 to 255.
            const auto format = py::format_descriptor<uint8_t>::format();
            const auto size = static_cast<py::ssize_t>(self.plane.size());
            // The flat form: one dimension, a step of one byte, and the final true marking it
            // read-only. That flag is what makes the const_cast above harmless for these views, as
            // memoryview and numpy then refuse to write.
            if (!self.writable) return py::buffer_info(bytes, 1, format, 1, {size}, {1}, true);
            const auto rowBytes = static_cast<py::ssize_t>(self.rowBytes);
            // The number of rows follows from the sizes: on the default model 4000 / 16 = 250,
            // giving the shape (250, 16).
            const std::vector<py::ssize_t> shape{size / rowBytes, rowBytes};
            // The strides are in bytes: a whole row for the first index, one byte for the second.
            // With 16-byte rows, element [2, 3] is at offset 2 * 16 + 3 = 35. The rows touch, so
            // the memory is contiguous and numpy needs no copy. The final false permits writing.
            return py::buffer_info(bytes, 1, format, 2, shape, std::vector<py::ssize_t>{rowBytes, 1}, false);
        })
        .def("__len__", [](const PlaneView &self) { return self.plane.size(); })
        .def("__bytes__", [](const PlaneView &self) {
            return py::bytes(reinterpret_cast<const char *>(self.plane.data()), self.plane.size());
        });

    py::class_<Canvas>(module, "Canvas",
                       "Canvas(orientation='landscape', model=None)\n\n"
                       "One screen of a panel of the model named (the default one for None): a white black plane\n"
                       "and red plane drawn through a landscape or portrait view of the panel's size. Coordinates\n"
                       "are clipped at every edge. Colours are Color members or\n"
                       "'white', 'black', 'red'; rectangles Rect or (x, y, width, height); points Point or (x, y).\n"
                       "A thickness of 0 or less draws nothing.")
        .def(py::init([](py::handle orientation, py::handle model) {
                 // The view's width and height depend on both values, so neither can be changed
                 // afterwards through these bindings: orientation and model are exposed as
                 // read-only properties.
                 return Canvas(toModel(model), toOrientation(orientation, "orientation"));
             }),
             py::arg("orientation") = Orientation::Landscape, py::arg("model") = py::none())
        .def_static(
            "from_raw",
            [](py::handle data, py::handle orientation, py::handle model) {
                const Bytes bytes(data, "data");
                // Resolved before the length check, which needs this model's size and not the
                // default one's.
                const PanelModel &panel = toModel(model);
                // Two planes end to end, so on the default model 2 * 4000 = 8000 bytes. A single
                // plane of 4000 is refused here; picture is the call that takes planes separately.
                if (bytes.span().size() != panel.rawBytes())
                    throw py::value_error("data must be " + std::to_string(panel.rawBytes()) +
                                          " bytes (the black plane, then the red plane), not " +
                                          std::to_string(bytes.span().size()));
                return Canvas::fromRaw(panel, bytes.span(), toOrientation(orientation, "orientation"));
            },
            py::arg("data"), py::arg("orientation") = Orientation::Landscape, py::arg("model") = py::none(),
            "from_raw(data, orientation='landscape', model=None) -> Canvas\n\n"
            "A canvas from the model's raw bytes (RAW_BYTES on the default model): the black plane, then\n"
            "the red plane (as raw() and epd-img --raw give).")
        .def(
            "raw",
            [](const Canvas &self) {
                // The bytes object gets its own copy, so later drawing does not show in it, unlike
                // in the views from black and red. The length is passed explicitly because the
                // planes are full of zero bytes wherever there is ink.
                const auto raw = self.raw();
                return py::bytes(reinterpret_cast<const char *>(raw.data()), raw.size());
            },
            "raw() -> bytes\n\nThe planes' bytes: the black plane, then the red plane.")
        .def_property_readonly(
            "model", [](const Canvas &self) { return std::string(self.model().name); },
            "The name of the panel's model.")
        .def_property_readonly("orientation", &Canvas::orientation, "The view's Orientation.")
        .def_property_readonly("width", &Canvas::width,
                               "Pixels across the view: the panel's long side landscape, its short side portrait.")
        .def_property_readonly("height", &Canvas::height,
                               "Pixels down the view: the panel's short side landscape, its long side portrait.")
        .def_property_readonly("bounds", &Canvas::bounds, "The whole view as a Rect.")
        .def_property_readonly(
            "black", [](const py::object &self) { return planeOf(self, self.cast<const Canvas &>().black()); },
            "The black plane as a read-only Plane buffer (0 bits are black ink).")
        .def_property_readonly(
            "red", [](const py::object &self) { return planeOf(self, self.cast<const Canvas &>().red()); },
            "The red plane as a read-only Plane buffer (0 bits are red ink; red wins over black).")
        .def(
            "_planes",
            [](const py::object &self) {
                // A reference into the Python object self, which stays alive for the call. Each of
                // the two views then takes its own reference to self, so either may be kept after
                // the other and the canvas variable are gone.
                const auto &canvas = self.cast<const Canvas &>();
                // Writes through these views go straight to the plane's memory, past the clip and
                // the drawing calls, and show in the canvas at once.
                return py::make_tuple(planeOf(self, canvas.black(), true), planeOf(self, canvas.red(), true));
            },
            "_planes() -> (Plane, Plane)\n\nThe black and red planes as writable buffers, a row for each gate line.")
        .def(
            "_indices", [](const Canvas &self) { return py::bytes(indicesOf(self)); },
            "_indices() -> bytes\n\nThe view's pixels by rows, each 0 (white), 1 (black) or 2 (red).")
        .def_static(
            "_from_indices",
            [](py::handle data, py::handle orientation) {
                const Bytes indices(data, "indices");
                // There is no model argument: the size expected is that of the canvas fromIndices
                // builds from the orientation. The data must be in the same orientation it was
                // read in, or its rows would be cut at the wrong width.
                return fromIndices(indices.span(), toOrientation(orientation, "orientation"));
            },
            py::arg("indices"), py::arg("orientation"),
            "_from_indices(indices, orientation) -> Canvas\n\nA canvas from the view's pixels as _indices() gives "
            "them.")
        .def(
            "at", [](const Canvas &self, py::handle x, py::handle y) { return self.at(toInt(x, "x"), toInt(y, "y")); },
            py::arg("x"), py::arg("y"), "at(x, y) -> Color\n\nThe colour of a view pixel (white outside the view).")
        .def_property(
            "clip", &Canvas::clip, [](Canvas &self, py::handle rect) { self.setClip(toRect(rect, "clip")); },
            "The clip rectangle within which every drawing call writes (picture excepted); the whole\n"
            "view at first. Setting it keeps only its part within the view.")
        .def(
            "clear", [](Canvas &self, py::handle color) { self.clear(toColor(color, "color")); },
            py::arg("color") = Color::White, "clear(color='white')\n\nThe whole view in one colour, whatever the clip.")
        .def(
            "pixel",
            [](Canvas &self, py::handle x, py::handle y, py::handle color) {
                // As in all the drawing calls below, every argument is converted before the Canvas
                // method starts, so a bad colour or coordinate raises with the canvas unchanged.
                self.pixel(toInt(x, "x"), toInt(y, "y"), toColor(color, "color"));
            },
            py::arg("x"), py::arg("y"), py::arg("color"), "pixel(x, y, color)\n\nOne pixel.")
        .def(
            "line",
            [](Canvas &self, py::handle x0, py::handle y0, py::handle x1, py::handle y1, py::handle color,
               py::handle thickness) {
                // C++ does not fix the order in which the arguments of a call are evaluated, so
                // when several are bad, which of them the error names is not something to rely on.
                // The same holds for the other shapes.
                self.line(toInt(x0, "x0"), toInt(y0, "y0"), toInt(x1, "x1"), toInt(y1, "y1"), toColor(color, "color"),
                          toInt(thickness, "thickness"));
            },
            py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"), py::arg("color"), py::arg("thickness") = 1,
            "line(x0, y0, x1, y1, color, thickness=1)\n\n"
            "A line, both ends included; a thickness above 1 gives round ends.")
        .def(
            "rect",
            [](Canvas &self, py::handle rect, py::handle color, py::handle thickness) {
                self.rect(toRect(rect, "rect"), toColor(color, "color"), toInt(thickness, "thickness"));
            },
            py::arg("rect"), py::arg("color"), py::arg("thickness") = 1,
            "rect(rect, color, thickness=1)\n\nThe outline, inside the rectangle, thickness pixels wide.")
        .def(
            "fill_rect",
            [](Canvas &self, py::handle rect, py::handle color) {
                self.fillRect(toRect(rect, "rect"), toColor(color, "color"));
            },
            py::arg("rect"), py::arg("color"), "fill_rect(rect, color)\n\nThe whole rectangle.")
        .def(
            "round_rect",
            [](Canvas &self, py::handle rect, py::handle radius, py::handle color, py::handle thickness) {
                self.roundRect(toRect(rect, "rect"), toInt(radius, "radius"), toColor(color, "color"),
                               toInt(thickness, "thickness"));
            },
            py::arg("rect"), py::arg("radius"), py::arg("color"), py::arg("thickness") = 1,
            "round_rect(rect, radius, color, thickness=1)\n\n"
            "The outline with quarter-disc corners (the radius clamped so that two fit on every side).")
        .def(
            "fill_round_rect",
            [](Canvas &self, py::handle rect, py::handle radius, py::handle color) {
                self.fillRoundRect(toRect(rect, "rect"), toInt(radius, "radius"), toColor(color, "color"));
            },
            py::arg("rect"), py::arg("radius"), py::arg("color"),
            "fill_round_rect(rect, radius, color)\n\nThe rectangle with quarter-disc corners, filled.")
        .def(
            "circle",
            [](Canvas &self, py::handle cx, py::handle cy, py::handle radius, py::handle color, py::handle thickness) {
                self.circle(toInt(cx, "cx"), toInt(cy, "cy"), toInt(radius, "radius"), toColor(color, "color"),
                            toInt(thickness, "thickness"));
            },
            py::arg("cx"), py::arg("cy"), py::arg("radius"), py::arg("color"), py::arg("thickness") = 1,
            "circle(cx, cy, radius, color, thickness=1)\n\n"
            "A ring thickness pixels wide inside the edge dx*dx + dy*dy <= radius*radius + radius.")
        .def(
            "fill_circle",
            [](Canvas &self, py::handle cx, py::handle cy, py::handle radius, py::handle color) {
                self.fillCircle(toInt(cx, "cx"), toInt(cy, "cy"), toInt(radius, "radius"), toColor(color, "color"));
            },
            py::arg("cx"), py::arg("cy"), py::arg("radius"), py::arg("color"),
            "fill_circle(cx, cy, radius, color)\n\nThe disc dx*dx + dy*dy <= radius*radius + radius.")
        .def(
            "ellipse",
            [](Canvas &self, py::handle cx, py::handle cy, py::handle rx, py::handle ry, py::handle color,
               py::handle thickness) {
                self.ellipse(toInt(cx, "cx"), toInt(cy, "cy"), toInt(rx, "rx"), toInt(ry, "ry"),
                             toColor(color, "color"), toInt(thickness, "thickness"));
            },
            py::arg("cx"), py::arg("cy"), py::arg("rx"), py::arg("ry"), py::arg("color"), py::arg("thickness") = 1,
            "ellipse(cx, cy, rx, ry, color, thickness=1)\n\n"
            "The outline of the ellipse of half-axes rx + 1/2 and ry + 1/2 (equal radii give circle's pixels).")
        .def(
            "fill_ellipse",
            [](Canvas &self, py::handle cx, py::handle cy, py::handle rx, py::handle ry, py::handle color) {
                self.fillEllipse(toInt(cx, "cx"), toInt(cy, "cy"), toInt(rx, "rx"), toInt(ry, "ry"),
                                 toColor(color, "color"));
            },
            py::arg("cx"), py::arg("cy"), py::arg("rx"), py::arg("ry"), py::arg("color"),
            "fill_ellipse(cx, cy, rx, ry, color)\n\nThe ellipse of half-axes rx + 1/2 and ry + 1/2, filled.")
        .def(
            "arc",
            [](Canvas &self, py::handle cx, py::handle cy, py::handle radius, py::handle start, py::handle end,
               py::handle color, py::handle thickness) {
                // The names given to toInt are the Python keywords start_angle and end_angle, not
                // the lambda's shorter ones, so an error names what the caller typed. The angles
                // arrive as ints, hence in whole degrees.
                self.arc(toInt(cx, "cx"), toInt(cy, "cy"), toInt(radius, "radius"), toInt(start, "start_angle"),
                         toInt(end, "end_angle"), toColor(color, "color"), toInt(thickness, "thickness"));
            },
            py::arg("cx"), py::arg("cy"), py::arg("radius"), py::arg("start_angle"), py::arg("end_angle"),
            py::arg("color"), py::arg("thickness") = 1,
            "arc(cx, cy, radius, start_angle, end_angle, color, thickness=1)\n\n"
            "The part of circle() from start_angle clockwise to end_angle, in degrees (0 right, 90 down).")
        .def(
            "triangle",
            [](Canvas &self, py::handle a, py::handle b, py::handle c, py::handle color, py::handle thickness) {
                self.triangle(toPoint(a, "a"), toPoint(b, "b"), toPoint(c, "c"), toColor(color, "color"),
                              toInt(thickness, "thickness"));
            },
            py::arg("a"), py::arg("b"), py::arg("c"), py::arg("color"), py::arg("thickness") = 1,
            "triangle(a, b, c, color, thickness=1)\n\nThe three sides, each a line of the thickness.")
        .def(
            "fill_triangle",
            [](Canvas &self, py::handle a, py::handle b, py::handle c, py::handle color) {
                self.fillTriangle(toPoint(a, "a"), toPoint(b, "b"), toPoint(c, "c"), toColor(color, "color"));
            },
            py::arg("a"), py::arg("b"), py::arg("c"), py::arg("color"),
            "fill_triangle(a, b, c, color)\n\nThe triangle, filled.")
        .def(
            "polygon",
            [](Canvas &self, py::handle points, py::handle color, py::handle thickness) {
                // The whole sequence is converted into a vector first. A bad point at the end of a
                // long list therefore raises before the first side is drawn.
                const std::vector<Point> corners = toPoints(points, "points");
                self.polygon(corners, toColor(color, "color"), toInt(thickness, "thickness"));
            },
            py::arg("points"), py::arg("color"), py::arg("thickness") = 1,
            "polygon(points, color, thickness=1)\n\nThe closed outline through the points.")
        .def(
            "fill_polygon",
            [](Canvas &self, py::handle points, py::handle color, py::handle rule) {
                const std::vector<Point> corners = toPoints(points, "points");
                // The rule may be a string or a FillRule member; the default is the member, so
                // toChoice has to accept both forms.
                self.fillPolygon(corners, toColor(color, "color"), toChoice(rule, "rule", kFillRules));
            },
            py::arg("points"), py::arg("color"), py::arg("rule") = FillRule::NonZero,
            "fill_polygon(points, color, rule='nonzero')\n\n"
            "The pixels whose centre is inside the polygon by the rule ('nonzero' or 'evenodd').")
        .def(
            "bitmap",
            [](Canvas &self, py::handle x, py::handle y, py::handle width, py::handle height, py::handle bits,
               py::handle color, py::handle stride) {
                // Width, height, stride and colour are converted before any size is compared,
                // since the checks below need the first three as numbers. This object must stay in
                // scope until the final call, which reads the mask through its span.
                const Bytes mask(bits, "bits");
                const int across = toInt(width, "width");
                const int down = toInt(height, "height");
                // The lower bound of 0 matters because of the cast: a stride of -1 would turn into
                // an enormous row length as a size_t.
                const auto rowBytes = static_cast<std::size_t>(toInt(stride, "stride", 0, INT_MAX));
                const Color ink = toColor(color, "color");
                // A width or height of 0 or less skips the checks, as it would become a huge
                // number in the unsigned arithmetic inside. Such a call needs no mask bytes and is
                // still passed on to the canvas.
                if (across > 0 && down > 0) {
                    // Rounds up to whole bytes: 8 pixels give 15 / 8 = 1 and 10 give 17 / 8 = 2.
                    // The cast comes before the addition, so a width near INT_MAX does not
                    // overflow int.
                    const std::size_t used = (static_cast<std::size_t>(across) + 7) / 8;
                    // A stride of 0 means rows packed without a gap. For 10 pixels by 3 rows that
                    // needs 2 * 3 = 6 bytes; with a stride of 4 it needs 4 * 3 = 12, although the
                    // last row's pixels end at byte 10.
                    const std::size_t apart = rowBytes == 0 ? used : rowBytes;
                    // Every row whole, the last one's padding too, as the canvas reads them.
                    const std::size_t needed = apart * static_cast<std::size_t>(down);
                    // Can fail only for a stride the caller gave, since the packed one equals
                    // used. A smaller stride would make each row run into the next.
                    if (apart < used)
                        throw py::value_error("stride must be 0 or at least " + std::to_string(used) +
                                              " bytes for a width of " + std::to_string(across) + ", not " +
                                              std::to_string(apart));
                    // A mask longer than needed is accepted and its tail ignored by this check;
                    // only a short one is refused, as the canvas would read beyond its end.
                    if (mask.span().size() < needed)
                        throw py::value_error("bits must hold " + std::to_string(needed) + " bytes for " +
                                              std::to_string(down) + " rows of " + std::to_string(across) +
                                              " pixels, not " + std::to_string(mask.span().size()));
                }
                // The stride goes on as given, so 0 stays 0 here and the canvas applies the packed
                // rule itself. That rule has to agree with the one used for the check above.
                self.bitmap(toInt(x, "x"), toInt(y, "y"), {across, down, mask.span(), rowBytes}, ink);
            },
            py::arg("x"), py::arg("y"), py::arg("width"), py::arg("height"), py::arg("bits"), py::arg("color"),
            py::arg("stride") = 0,
            "bitmap(x, y, width, height, bits, color, stride=0)\n\n"
            "A one-bit mask's 1 bits in one colour, its top-left corner at (x, y): height rows, each\n"
            "stride bytes (0: (width + 7) // 8), pixel k of a row bit 7 - k % 8 of byte k // 8.")
        .def(
            "draw",
            [](Canvas &self, const Canvas &source, py::handle area, py::handle x, py::handle y,
               py::handle transparent) {
                // The area is in the source's view coordinates, while x and y are in this
                // canvas's. source is declared as a Canvas, so an argument of another type is
                // turned down by pybind11 before this body runs.
                const Rect from = area.is_none() ? source.bounds() : toRect(area, "area");
                // An optional is needed because white is a real choice with the value 0: None
                // copies every pixel, while 'white' leaves white ones out. Testing the colour
                // itself would confuse the two.
                const std::optional<Color> clear = toOptionalColor(transparent, "transparent");
                if (clear) {
                    self.draw(source, from, toInt(x, "x"), toInt(y, "y"), *clear);
                } else {
                    self.draw(source, from, toInt(x, "x"), toInt(y, "y"));
                }
            },
            py::arg("source"), py::arg("area") = py::none(), py::arg("x") = 0, py::arg("y") = 0,
            py::arg("transparent") = py::none(),
            "draw(source, area=None, x=0, y=0, transparent=None)\n\n"
            "The pixels of an area of another canvas's view (the whole of it by default) with the\n"
            "area's top-left corner at (x, y), leaving alone those of the colour transparent.")
        .def(
            "picture",
            [](Canvas &self, py::handle black, py::handle red, py::handle layout) {
                const Bytes blackBytes(black, "black");
                const Bytes redBytes(red, "red");
                // This is the planeOf that checks sizes. Both planes are checked before picture
                // starts, so a red plane of the wrong length does not leave the black one already
                // replaced.
                self.picture(planeOf(self, blackBytes, "black"), planeOf(self, redBytes, "red"),
                             toChoice(layout, "layout", kPictureLayouts));
            },
            py::arg("black"), py::arg("red"), py::arg("layout") = PictureLayout::Canvas,
            "picture(black, red, layout='canvas')\n\n"
            "A whole screen from two planes of the canvas's model (PLANE_BYTES each on the default model),\n"
            "whatever the clip ('canvas' or 'stored' layout).")
        .def(
            "copy", [](const Canvas &self) { return Canvas(self); }, "copy() -> Canvas\n\nAn independent copy.")
        .def(py::pickle([](const Canvas &self) { return stateOf(self); },
                        [](const py::tuple &state) { return canvasOf(state); }))
        .def("__copy__", [](const Canvas &self) { return Canvas(self); })
        .def("__deepcopy__", [](const Canvas &self, py::handle) { return Canvas(self); })
        .def(
            "__eq__",
            [](const Canvas &self, py::handle other) {
                // The type is tested first, since the cast would throw for anything else;
                // comparing with None is simply False. No __hash__ is bound beside this, so
                // pybind11 makes Canvas unhashable, which suits an object whose pixels can change.
                return py::isinstance<Canvas>(other) && self == other.cast<const Canvas &>();
            },
            py::is_operator())
        .def("__repr__", [](const Canvas &self) {
            // The sizes are the view's, so the same panel prints them swapped in portrait and
            // landscape.
            return "<epd2in13.Canvas " + std::string(cli::nameOf(self.orientation(), kOrientations)) + " " +
                   std::to_string(self.width()) + " x " + std::to_string(self.height()) + ">";
        });
}

}  // namespace epd::python

// Pictures in (the conversion epd-img does, from a file or from pixels in memory) and out (the
// panel's inks as RGB, or a preview PNG). Conversion runs without the GIL.
#include "arguments.h"
#include "bindings.h"
#include "picture.h"

#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <string>

namespace epd::python {
namespace {

// The most a preview pixel is enlarged, as epd-img's --preview-scale.
constexpr int kMostScale = 16;

// Checks the type before the cast, so that a wrong argument gives a TypeError with its name and
// type in place of pybind11's general cast error. Bytes paths pass as well.
std::filesystem::path toFile(py::handle value, const char *name) {
    if (!PyUnicode_Check(value.ptr()) && !PyBytes_Check(value.ptr()) &&
        !PyObject_HasAttrString(value.ptr(), "__fspath__"))
        throw py::type_error(std::string(name) + " must be a str or os.PathLike, not " + typeName(value));
    return value.cast<std::filesystem::path>();
}

// The view as the panel shows it, each pixel scale x scale.
emulator::RgbImage viewImage(const Canvas &canvas, int scale) {
    // The scale must be at least 1, as it divides below. At scale 3, image columns 0 to 2 show
    // canvas column 0 and column 3 shows canvas column 1. The canvas value is the index into
    // kPanelColours, so the two must keep the same order.
    emulator::RgbImage image(canvas.width() * scale, canvas.height() * scale, emulator::kPaper);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.set(x, y, emulator::kPanelColours[static_cast<std::size_t>(canvas.at(x / scale, y / scale))]);
    }
    return image;
}

}  // namespace

// Canvas must already be bound in the module, because save_preview is added to that class at the
// end.
void bindImage(py::module_ &module) {
    bindChoices(module, "Fit", "How a picture meets the screen in from_image.", image::kFits);
    bindChoices(module, "Dither", "How a picture's shades are made of the three colours.", image::kDithers);
    bindChoices(module, "Palette", "The colours a picture is made of: 'bwr' or 'bw'.", image::kPalettes);

    module.def(
        "_convert_file",
        [](py::handle path, const py::kwargs &options) {
            const std::filesystem::path file = toFile(path, "image");
            const image::Options taken = toImageOptions(options);
            // Python objects are read above this line, while the GIL is held. The lock is taken
            // again when this goes out of scope, before pybind11 turns the returned Canvas into a
            // Python object.
            const py::gil_scoped_release unlocked;
            return image::convert(file, taken);
        },
        py::arg("path"), "_convert_file(path, **options) -> Canvas\n\nA PNG or JPEG file, as epd-img converts it.");
    module.def(
        "_convert_pixels",
        [](py::handle pixels, py::handle width, py::handle height, py::handle channels, py::handle wide,
           const py::kwargs &options) {
            // Declared before the GIL is released, so that it outlives the conversion reading its
            // span and is destroyed with the GIL held again.
            const Bytes bytes(pixels, "pixels");
            const int across = toInt(width, "width");
            const int down = toInt(height, "height");
            const int samples = toInt(channels, "channels");
            const bool broad = toBool(wide, "wide");
            const image::Options taken = toImageOptions(options);
            // Bytes from one row to the next, without padding: 100 RGB pixels of 16 bits take 100
            // * 3 * 2 = 600. A negative width counts as 0 here, since the cast would make it huge,
            // but goes on to convert() unchanged.
            const std::size_t stride =
                static_cast<std::size_t>(std::max(across, 0)) * static_cast<std::size_t>(samples) * (broad ? 2U : 1U);
            const py::gil_scoped_release unlocked;
            return image::convert(image::Pixels{across, down, samples, broad, bytes.span(), stride}, taken);
        },
        py::arg("pixels"), py::arg("width"), py::arg("height"), py::arg("channels"), py::arg("wide"),
        "_convert_pixels(pixels, width, height, channels, wide, **options) -> Canvas\n\n"
        "Rows of samples in memory (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; 16 bits big-endian when wide).");
    module.def(
        "_view_rgb",
        [](const Canvas &canvas, py::handle scale) {
            const emulator::RgbImage image = viewImage(canvas, toInt(scale, "scale", 1, kMostScale));
            std::string bytes;
            // Three bytes a pixel after enlarging: a 10 x 4 view at scale 2 takes 20 * 8 * 3 =
            // 480.
            bytes.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 3);
            for (int y = 0; y < image.height(); ++y) {
                for (const emulator::Rgb &rgb : image.row(y)) bytes += {char(rgb.r), char(rgb.g), char(rgb.b)};
            }
            // A plain std::string would be decoded as UTF-8 into a str, which pixel bytes need not
            // be.
            return py::bytes(bytes);
        },
        py::arg("canvas"), py::arg("scale"),
        "_view_rgb(canvas, scale) -> bytes\n\nThe view in the panel's inks, RGB rows top first.");

    auto canvas = py::reinterpret_borrow<py::class_<Canvas>>(module.attr("Canvas"));
    canvas.def(
        "save_preview",
        [](const Canvas &self, py::handle path, py::handle scale) {
            const std::filesystem::path file = toFile(path, "path");
            const int enlarged = toInt(scale, "scale", 1, kMostScale);
            // The view is made at scale 1 because writePng does the enlarging; scaling in both
            // would multiply.
            const std::string error = emulator::writePng(file, viewImage(self, 1), enlarged);
            if (!error.empty()) {
                // error_already_set carries the pending Python error, so the OSError has to be set
                // first.
                PyErr_SetString(PyExc_OSError, error.c_str());
                throw py::error_already_set();
            }
        },
        py::arg("path"), py::arg("scale") = 1,
        "save_preview(path, scale=1)\n\n"
        "A PNG of the view as the panel shows it (paper, ink and red), each pixel scale x scale\n"
        "(1 to 16); needs no PIL. OSError when it cannot be written.");
}

}  // namespace epd::python

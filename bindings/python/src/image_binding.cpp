// Pictures in (the conversion epd-img does, from a file or from pixels in memory) and out (the
// panel's inks as RGB, or a preview PNG). Conversion runs without the GIL.
#include "arguments.h"
#include "bindings.h"
#include "picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace epd::python {
namespace {

// The most a preview pixel is enlarged, as epd-img's --preview-scale.
constexpr int kMostScale = 16;

// The view as the panel shows it, each pixel scale x scale.
emulator::RgbImage viewImage(const Canvas &canvas, int scale) {
    emulator::RgbImage image(canvas.width() * scale, canvas.height() * scale, emulator::kPaper);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.set(x, y, emulator::kPanelColours[static_cast<std::size_t>(canvas.at(x / scale, y / scale))]);
    }
    return image;
}

// How a PIL image of a mode holds a pixel in its rows, and how many samples of it are taken.
struct PilLayout {
    std::string_view mode;
    int pixelBytes;
    int channels;
    bool wide;
};

// LA keeps its alpha in the fourth byte; the 16-bit greys are given most significant byte first.
constexpr std::array<PilLayout, 7> kPilLayouts{{
    {"L", 1, 1, false},
    {"LA", 4, 2, false},
    {"RGB", 4, 3, false},
    {"RGBA", 4, 4, false},
    {"I;16", 2, 1, true},
    {"I;16L", 2, 1, true},
    {"I;16B", 2, 1, true},
}};

const PilLayout &pilLayoutOf(const std::string &mode) {
    for (const PilLayout &layout : kPilLayouts) {
        if (layout.mode == mode) return layout;
    }
    throw py::value_error("no PIL layout for mode " + mode);
}

// The row pointers of a PIL image's storage, from its core object's unsafe_ptrs.
const uint8_t *const *pilRows(const py::handle core) {
    for (const py::handle entry : core.attr("unsafe_ptrs")) {
        const auto pair = py::reinterpret_borrow<py::tuple>(entry);
        if (pair[0].cast<std::string>() == "image")
            return static_cast<const uint8_t *const *>(PyLong_AsVoidPtr(pair[1].ptr()));
    }
    throw py::value_error("the PIL image gives no row pointers");
}

}  // namespace

void bindImage(py::module_ &module) {
    bindChoices(module, "Fit", "How a picture meets the screen in from_image.", image::kFits);
    bindChoices(module, "Anchor", "Which part of a picture 'cover' keeps, and where 'contain' puts it.",
                image::kAnchors);
    bindChoices(module, "Dither", "How a picture's shades are made of the three colours.", image::kDithers);
    bindChoices(module, "Palette", "The colours a picture is made of: 'bwr' or 'bw'.", image::kPalettes);

    module.def(
        "_convert_file",
        [](py::handle path, const py::kwargs &options) {
            const std::filesystem::path file = toPath(path, "image");
            const image::Options taken = toImageOptions(options);
            const py::gil_scoped_release unlocked;
            return image::convert(file, taken);
        },
        py::arg("path"), "_convert_file(path, **options) -> Canvas\n\nA PNG or JPEG file, as epd-img converts it.");
    module.def(
        "_convert_pixels",
        [](py::handle pixels, py::handle width, py::handle height, py::handle channels, py::handle wide,
           const py::kwargs &options) {
            const Bytes bytes(pixels, "pixels");
            const int across = toInt(width, "width");
            const int down = toInt(height, "height");
            const int samples = toInt(channels, "channels");
            const bool broad = toBool(wide, "wide");
            const image::Options taken = toImageOptions(options);
            const std::size_t stride =
                static_cast<std::size_t>(std::max(across, 0)) * static_cast<std::size_t>(samples) * (broad ? 2U : 1U);
            const py::gil_scoped_release unlocked;
            return image::convert(image::Pixels{across, down, samples, broad, bytes.span(), stride}, taken);
        },
        py::arg("pixels"), py::arg("width"), py::arg("height"), py::arg("channels"), py::arg("wide"),
        "_convert_pixels(pixels, width, height, channels, wide, **options) -> Canvas\n\n"
        "Rows of samples in memory (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; 16 bits big-endian when wide).");
    module.def(
        "_convert_pil",
        [](const py::object &core, const std::string &mode, py::handle width, py::handle height,
           const py::kwargs &options) {
            const PilLayout &layout = pilLayoutOf(mode);
            const int across = toInt(width, "width");
            const image::Options taken = toImageOptions(options);
            const uint8_t *const *rows = pilRows(core);
            const std::size_t pixelBytes = static_cast<std::size_t>(layout.pixelBytes);
            const std::size_t samples = static_cast<std::size_t>(layout.channels) * (layout.wide ? 2U : 1U);
            const bool little = layout.wide && mode != "I;16B";
            std::vector<uint8_t> packed(static_cast<std::size_t>(std::max(across, 0)) * samples);
            // Each row's samples packed as the pipeline takes them, when they are not already.
            auto row = [&](int y) -> std::span<const uint8_t> {
                const uint8_t *from = rows[y];
                if (pixelBytes == samples && !little) return {from, packed.size()};
                uint8_t *to = packed.data();
                const uint8_t *const end = to + packed.size();
                if (little) {
                    for (; to != end; to += 2, from += 2) {
                        to[0] = from[1];
                        to[1] = from[0];
                    }
                } else if (layout.channels == 3) {
                    for (; to != end; to += 3, from += 4) {
                        to[0] = from[0];
                        to[1] = from[1];
                        to[2] = from[2];
                    }
                } else {
                    for (; to != end; to += 2, from += 4) {
                        to[0] = from[0];
                        to[1] = from[3];
                    }
                }
                return packed;
            };
            const image::PixelRows pixels{across, toInt(height, "height"), layout.channels, layout.wide, row};
            // The core object, and so its storage, stays alive for the call: the caller holds it.
            const py::gil_scoped_release unlocked;
            return image::convert(pixels, taken);
        },
        py::arg("core"), py::arg("mode"), py::arg("width"), py::arg("height"),
        "_convert_pil(core, mode, width, height, **options) -> Canvas\n\n"
        "A loaded PIL image of mode L, LA, RGB, RGBA or I;16 read in place through its core object.");
    module.def(
        "_view_rgb",
        [](const Canvas &canvas, py::handle scale) {
            const emulator::RgbImage image = viewImage(canvas, toInt(scale, "scale", 1, kMostScale));
            std::string bytes;
            bytes.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 3);
            for (int y = 0; y < image.height(); ++y) {
                for (const emulator::Rgb &rgb : image.row(y)) bytes += {char(rgb.r), char(rgb.g), char(rgb.b)};
            }
            return py::bytes(bytes);
        },
        py::arg("canvas"), py::arg("scale"),
        "_view_rgb(canvas, scale) -> bytes\n\nThe view in the panel's inks, RGB rows top first.");

    auto canvas = py::reinterpret_borrow<py::class_<Canvas>>(module.attr("Canvas"));
    canvas.def(
        "save_preview",
        [](const Canvas &self, py::handle path, py::handle scale) {
            const std::filesystem::path file = toPath(path, "path");
            const int enlarged = toInt(scale, "scale", 1, kMostScale);
            const std::string error = emulator::writePng(file, viewImage(self, 1), enlarged);
            if (!error.empty()) {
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

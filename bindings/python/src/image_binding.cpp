// Pictures in (the conversion epd-img does, from a file or from pixels in memory) and out (the
// panel's inks as RGB, or a preview PNG). Conversion runs without the GIL.
#include "arguments.h"
#include "bindings.h"
#include "picture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace epd::python {
namespace {

// The most a preview pixel is enlarged, as epd-img's --preview-scale.
constexpr int kMostScale = 16;

// The view as the panel shows it, each pixel scale x scale.
emulated::RgbImage viewImage(const Canvas &canvas, int scale) {
    emulated::RgbImage image(canvas.width() * scale, canvas.height() * scale, emulated::kPaper);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.set(x, y, emulated::kPanelColors[static_cast<std::size_t>(canvas.at(x / scale, y / scale))]);
    }
    return image;
}

// How a PIL image of a mode holds a sample in its rows.
enum class Storage : uint8_t {
    Bytes,         // 8 bits
    LittleEndian,  // 16 bits, least significant byte first
    BigEndian,     // 16 bits, most significant byte first
    Int32,         // PIL's I: 16-bit samples, as it opens 16-bit PNGs, clipped to 0..65535
    Float32,       // PIL's F: its 0..255 scale, as it converts to L, read at 16 bits (x 257, rounded, clipped)
};

// How a PIL image of a mode holds a pixel in its rows, and how many samples of it are taken.
struct PilLayout {
    std::string_view mode;
    int pixelBytes;
    int channels;
    Storage storage;
};

// LA keeps its alpha in the fourth byte.
constexpr std::array<PilLayout, 9> kPilLayouts{{
    {"L", 1, 1, Storage::Bytes},
    {"LA", 4, 2, Storage::Bytes},
    {"RGB", 4, 3, Storage::Bytes},
    {"RGBA", 4, 4, Storage::Bytes},
    {"I;16", 2, 1, Storage::LittleEndian},
    {"I;16L", 2, 1, Storage::LittleEndian},
    {"I;16B", 2, 1, Storage::BigEndian},
    {"I", 4, 1, Storage::Int32},
    {"F", 4, 1, Storage::Float32},
}};

const PilLayout &pilLayoutOf(const std::string &mode) {
    for (const PilLayout &layout : kPilLayouts) {
        if (layout.mode == mode) return layout;
    }
    throw py::value_error("no PIL layout for mode " + mode);
}

constexpr double kMostSample = 65535;

// A 16-bit sample from PIL's 32-bit one.
uint16_t wideSample(Storage storage, const uint8_t *from) {
    double value = 0;
    if (storage == Storage::Int32) {
        int32_t number = 0;
        std::memcpy(&number, from, sizeof number);
        value = number;
    } else {
        float number = 0;
        std::memcpy(&number, from, sizeof number);
        // NaN is taken as black, as PIL's conversion to L takes it.
        value = std::isnan(number) ? 0 : std::floor(double(number) * 257 + 0.5);
    }
    return static_cast<uint16_t>(std::clamp(value, 0.0, kMostSample));
}

// One row of PIL's storage packed as the pipeline takes it: samples in order, 16 bits big-endian.
void packRow(const PilLayout &layout, const uint8_t *from, std::span<uint8_t> to) {
    uint8_t *out = to.data();
    const uint8_t *const end = out + to.size();
    switch (layout.storage) {
    case Storage::LittleEndian:
        for (; out != end; out += 2, from += 2) {
            out[0] = from[1];
            out[1] = from[0];
        }
        return;
    case Storage::Int32:
    case Storage::Float32:
        for (; out != end; out += 2, from += 4) {
            const uint16_t sample = wideSample(layout.storage, from);
            out[0] = static_cast<uint8_t>(sample >> 8);
            out[1] = static_cast<uint8_t>(sample & 0xFF);
        }
        return;
    case Storage::BigEndian:
    case Storage::Bytes: break;
    }
    if (layout.channels == 3) {
        for (; out != end; out += 3, from += 4) {
            out[0] = from[0];
            out[1] = from[1];
            out[2] = from[2];
        }
    } else {
        for (; out != end; out += 2, from += 4) {
            out[0] = from[0];
            out[1] = from[3];
        }
    }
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

// The bytes of a file converted as the file is, through an anonymous file in memory that the
// decoders open by its /proc name; errors name "the image bytes" instead.
Canvas convertEncoded(std::span<const uint8_t> bytes, const image::Options &options) {
    const int fd = ::memfd_create("epd2in13-image", MFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "memfd_create");
    const struct Closed {
        int fd;
        ~Closed() { ::close(fd); }
    } closed{fd};
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw std::system_error(errno, std::generic_category(), "writing the image bytes");
        done += static_cast<std::size_t>(wrote);
    }
    const std::filesystem::path name = "/proc/self/fd/" + std::to_string(fd);
    try {
        return image::convert(name, options);
    } catch (const image::ImageError &error) {
        const std::string prefix = "'" + name.string() + "': ";
        const std::string message = error.what();
        throw image::ImageError(message.starts_with(prefix) ? "the image bytes: " + message.substr(prefix.size())
                                                            : message);
    }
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
        "_convert_encoded",
        [](py::handle data, const py::kwargs &options) {
            const Bytes bytes(data, "data");
            const image::Options taken = toImageOptions(options);
            const py::gil_scoped_release unlocked;
            return convertEncoded(bytes.span(), taken);
        },
        py::arg("data"),
        "_convert_encoded(data, **options) -> Canvas\n\nThe bytes of a PNG or JPEG file, as epd-img converts the "
        "file.");
    module.def(
        "_convert_pixels",
        [](py::handle pixels, py::handle width, py::handle height, py::handle channels, py::handle wide,
           py::handle exif, const py::kwargs &options) {
            const Bytes bytes(pixels, "pixels");
            const int across = toInt(width, "width");
            const int down = toInt(height, "height");
            const int samples = toInt(channels, "channels");
            const bool broad = toBool(wide, "wide");
            const int turn = toInt(exif, "exif");
            const image::Options taken = toImageOptions(options);
            const std::size_t stride =
                static_cast<std::size_t>(std::max(across, 0)) * static_cast<std::size_t>(samples) * (broad ? 2U : 1U);
            const py::gil_scoped_release unlocked;
            return image::convert(image::Pixels{across, down, samples, broad, bytes.span(), stride, turn}, taken);
        },
        py::arg("pixels"), py::arg("width"), py::arg("height"), py::arg("channels"), py::arg("wide"), py::arg("exif"),
        "_convert_pixels(pixels, width, height, channels, wide, exif, **options) -> Canvas\n\n"
        "Rows of samples in memory (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; 16 bits big-endian when wide),\n"
        "turned as the EXIF orientation exif (1 to 8) says.");
    module.def(
        "_convert_pil",
        [](const py::object &core, const std::string &mode, py::handle width, py::handle height, py::handle exif,
           const py::kwargs &options) {
            const PilLayout &layout = pilLayoutOf(mode);
            const int across = toInt(width, "width");
            const int turn = toInt(exif, "exif");
            const image::Options taken = toImageOptions(options);
            const uint8_t *const *rows = pilRows(core);
            const bool wide = layout.storage != Storage::Bytes;
            const std::size_t samples = static_cast<std::size_t>(layout.channels) * (wide ? 2U : 1U);
            const bool asStored = static_cast<std::size_t>(layout.pixelBytes) == samples &&
                                  (layout.storage == Storage::Bytes || layout.storage == Storage::BigEndian);
            std::vector<uint8_t> packed(static_cast<std::size_t>(std::max(across, 0)) * samples);
            auto row = [&](int y) -> std::span<const uint8_t> {
                if (asStored) return {rows[y], packed.size()};
                packRow(layout, rows[y], packed);
                return packed;
            };
            const image::PixelRows pixels{across, toInt(height, "height"), layout.channels, wide, row, turn};
            // The core object, and so its storage, stays alive for the call: the caller holds it.
            const py::gil_scoped_release unlocked;
            return image::convert(pixels, taken);
        },
        py::arg("core"), py::arg("mode"), py::arg("width"), py::arg("height"), py::arg("exif"),
        "_convert_pil(core, mode, width, height, exif, **options) -> Canvas\n\n"
        "A loaded PIL image of mode L, LA, RGB, RGBA, I;16, I;16L, I;16B, I or F read in place through its\n"
        "core object, turned as the EXIF orientation says.");
    module.def(
        "_read_raw",
        [](py::handle path, py::handle orientation, py::handle model) {
            const std::filesystem::path file = toPath(path, "path");
            const Orientation view = toOrientation(orientation, "orientation");
            const PanelModel &panel = toModel(model);
            const py::gil_scoped_release unlocked;
            return image::readRaw(file, view, panel);
        },
        py::arg("path"), py::arg("orientation") = Orientation::Landscape, py::arg("model") = py::none(),
        "_read_raw(path, orientation='landscape', model=None) -> Canvas\n\n"
        "The planes of a file as epd-img --raw writes it, read no further than they go.");
    module.def(
        "_view_rgb",
        [](const Canvas &canvas, py::handle scale) {
            const emulated::RgbImage image = viewImage(canvas, toInt(scale, "scale", 1, kMostScale));
            std::string bytes;
            bytes.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 3);
            for (int y = 0; y < image.height(); ++y) {
                for (const emulated::Rgb &rgb : image.row(y)) bytes += {char(rgb.r), char(rgb.g), char(rgb.b)};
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
            const std::string error = emulated::writePng(file, viewImage(self, 1), enlarged);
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

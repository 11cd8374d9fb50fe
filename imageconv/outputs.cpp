/*
 * Turns a finished Canvas into raw planes, C++ source or a PNG preview, and reads raw planes back
 * into a Canvas. The raw and C++ forms are built in memory first and go through writeWhole(),
 * while the preview is written by the emulator's PNG writer. Failures to write or read are thrown
 * as ImageError.
 */
#include "file_util.h"
#include "imageconv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <vector>

namespace epd::image {
namespace {

// The bytes replace the file whole, or leave it as it was.
void writeWhole(const std::filesystem::path &file, std::string_view bytes) {
    if (const int code = imageio::replaceFile(file, bytes); code != 0)
        throw ImageError(file, std::string("cannot write the file: ") + std::strerror(code));
}

void appendArray(std::ostringstream &out, std::string_view name, std::string_view what, const Canvas::Plane &plane) {
    // A const at namespace scope has internal linkage in C++, so the extern declaration comes
    // first to make the array visible to other source files.
    out << "\n// " << what << " plane.\n"
        << "extern const uint8_t " << name << "[" << kPlaneBytes << "];\n"
        << "const uint8_t " << name << "[" << kPlaneBytes << "] = {\n";
    for (std::size_t row = 0; row < kPanelLongSide; ++row) {
        out << "   ";
        // The width lasts for one output only and is set again for each byte. unsigned{} makes the
        // byte print as a number, not as a character.
        for (std::size_t k = 0; k < kPlaneRowBytes; ++k)
            out << " 0x" << std::uppercase << std::hex << std::setw(2) << std::setfill('0')
                << unsigned{plane[row * kPlaneRowBytes + k]} << ",";
        // Hex stays in force until changed: without std::dec row 10 would be labelled A, and the
        // next array's size would come out in hex.
        out << std::dec << "  // row " << row << "\n";
    }
    out << "};\n";
}

}  // namespace

// The stored layout is half a turn from the canvas's, and half a turn undoes itself: the canvas's
// planes read as a stored picture are the stored planes.
StoredPlanes storedPlanes(const Canvas &canvas) {
    Canvas turned;
    turned.picture(canvas.black(), canvas.red(), PictureLayout::Stored);
    return {turned.black(), turned.red()};
}

// Colours are copied pixel by pixel. White ones are not set and keep what a new Picture starts
// with.
emulator::Picture pictureOf(const Canvas &canvas) {
    // The emulated panel shows the landscape view of the planes, whatever view drew them.
    const Canvas landscape = Canvas::fromRaw(canvas.raw());
    emulator::Picture picture;
    for (int row = 0; row < emulator::Picture::kHeight; ++row) {
        for (int column = 0; column < emulator::Picture::kWidth; ++column) {
            switch (landscape.at(column, row)) {
            case Color::White: break;
            case Color::Black: picture.set(column, row, emulator::Colour::Black); break;
            case Color::Red: picture.set(column, row, emulator::Colour::Red); break;
            }
        }
    }
    return picture;
}

void writeRaw(const std::filesystem::path &file, const Canvas &canvas) {
    // Held in a named variable because writeWhole() gets only a view of these bytes.
    const auto raw = canvas.raw();
    writeWhole(file, {reinterpret_cast<const char *>(raw.data()), raw.size()});
}

// The name must be usable in a C++ identifier ("cat" gives cat_black and cat_red), and the comment
// must be a single line, or its rest would land outside the "//".
void writeCpp(const std::filesystem::path &file, const Canvas &canvas, std::string_view name,
              std::string_view comment) {
    const StoredPlanes planes = storedPlanes(canvas);
    std::ostringstream out;
    out << "// " << comment << "\n"
        << "// Planes in the stored pictures' layout: Canvas::picture(" << name << "_black, " << name
        << "_red, epd::PictureLayout::Stored).\n"
        << "#include <cstdint>\n";
    appendArray(out, std::string(name) + "_black", "Black", planes.black);
    appendArray(out, std::string(name) + "_red", "Red", planes.red);
    writeWhole(file, out.str());
}

void writePreview(const std::filesystem::path &file, const Canvas &canvas, int scale) {
    const std::string error = emulator::writePng(file, pictureOf(canvas), scale);
    // The writer reports failure as a message; an empty one means success.
    if (!error.empty()) throw ImageError(error);
}

Canvas readRaw(const std::filesystem::path &file, Orientation orientation) {
    const detail::File in = detail::openForReading(file);
    // One byte more than a valid file has, so that a longer file shows up as a count above
    // kRawBytes without being read to its end.
    std::vector<uint8_t> bytes(Canvas::kRawBytes + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in.get());
    // Tested before the count, since a read error also cuts the count short and would pass for a
    // wrong size.
    if (std::ferror(in.get()) != 0)
        throw ImageError(file, std::string("cannot read the file: ") + std::strerror(errno));
    if (got != Canvas::kRawBytes)
        throw ImageError(file, "not raw planes: they are " + std::to_string(Canvas::kRawBytes) + " bytes, the file " +
                                   (got > Canvas::kRawBytes ? "more" : std::to_string(got)));
    // Drops the spare byte, as fromRaw() takes exactly kRawBytes.
    bytes.resize(got);
    return Canvas::fromRaw(bytes, orientation);
}

}  // namespace epd::image

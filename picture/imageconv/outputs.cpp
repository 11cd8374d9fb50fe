/*
 * Writes a canvas as raw planes, C++ source or a PNG preview, and reads raw planes back. Outputs
 * collects the files first, each call returning the object so that calls chain, and add() refuses
 * one that is the input or an output already listed. Only write() touches the files: it opens them
 * all, fills and finishes them all, then places them. The single-file functions are an Outputs
 * with one entry. Raw output keeps the canvas's own layout, while C++ source uses the stored
 * pictures' layout.
 */
#include "file_util.h"
#include "imageconv.h"

#include "imageio/png.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace epd::image {
namespace {

ImageError cannotWrite(const std::filesystem::path &file, const std::string &reason) {
    return {file, "cannot write the file: " + reason};
}

// The plane has to be a whole number of rows, as the inner loop reads rowBytes bytes for each row
// it starts, and rowBytes must not be 0, or the outer loop would not end.
void appendArray(std::ostringstream &out, std::string_view name, std::string_view what, std::span<const uint8_t> plane,
                 std::size_t rowBytes) {
    // A const at namespace scope is private to its source file in C++. The extern declaration
    // before it lets other files link to the array.
    out << "\n// " << what << " plane.\n"
        << "extern const uint8_t " << name << "[" << plane.size() << "];\n"
        << "const uint8_t " << name << "[" << plane.size() << "] = {\n";
    for (std::size_t row = 0; row * rowBytes < plane.size(); ++row) {
        out << "   ";
        // The width lasts for one number only, so it is set for each byte. The conversion to
        // unsigned prints a number where a uint8_t would print a character: 10 becomes 0x0A.
        for (std::size_t k = 0; k < rowBytes; ++k)
            out << " 0x" << std::uppercase << std::hex << std::setw(2) << std::setfill('0')
                << unsigned{plane[row * rowBytes + k]} << ",";
        // Hex stays set on the stream: without std::dec, row 10 would be labelled A, and the next
        // array's size would be in hex too.
        out << std::dec << "  // row " << row << "\n";
    }
    out << "};\n";
}

}  // namespace

// The stored layout is half a turn from the canvas's, and half a turn undoes itself: the canvas's
// planes read as a stored picture are the stored planes.
StoredPlanes storedPlanes(const Canvas &canvas) {
    Canvas turned(canvas.model());
    turned.picture(canvas.black(), canvas.red(), PictureLayout::Stored);
    return {{turned.black().begin(), turned.black().end()}, {turned.red().begin(), turned.red().end()}};
}

emulated::Picture pictureOf(const Canvas &canvas) {
    // The emulated panel shows the landscape view of the planes, whatever view drew them.
    const Canvas landscape = Canvas::fromRaw(canvas.raw());
    emulated::Picture picture(landscape.width(), landscape.height());
    for (int row = 0; row < picture.height(); ++row) {
        for (int column = 0; column < picture.width(); ++column) picture.set(column, row, landscape.at(column, row));
    }
    return picture;
}

// "-" is the given standard stream; nullopt when neither the file nor its folder can be found.
std::optional<Outputs::Identity> Outputs::identityOf(const std::filesystem::path &file, int standardStream) {
    struct stat found {};
    if (file == "-") {
        if (fstat(standardStream, &found) != 0) return std::nullopt;
        return Outputs::Identity{found.st_dev, found.st_ino, {}};
    }
    if (::stat(file.c_str(), &found) == 0) return Outputs::Identity{found.st_dev, found.st_ino, {}};
    // A bare name has an empty parent path, which stat cannot find, so the current folder stands
    // in.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    if (::stat(folder.c_str(), &found) != 0) return std::nullopt;
    return Outputs::Identity{found.st_dev, found.st_ino, file.filename().string()};
}

namespace {

std::string rawBytes(const Canvas &canvas) {
    const auto raw = canvas.raw();
    // The length is given, as the planes may hold zero bytes that would end a C string early.
    return {reinterpret_cast<const char *>(raw.data()), raw.size()};
}

// The name becomes part of two identifiers and has to be valid in them. The comment has to be a
// single line, since only its start gets the slashes.
std::string cppSource(const Canvas &canvas, std::string_view name, std::string_view comment) {
    const StoredPlanes planes = storedPlanes(canvas);
    std::ostringstream out;
    out << "// " << comment << "\n"
        << "// Planes in the stored pictures' layout: Canvas::picture(" << name << "_black, " << name
        << "_red, epd::PictureLayout::Stored).\n"
        << "#include <cstdint>\n";
    const auto rowBytes = static_cast<std::size_t>(canvas.model().rowBytes);
    appendArray(out, std::string(name) + "_black", "Black", planes.black, rowBytes);
    appendArray(out, std::string(name) + "_red", "Red", planes.red, rowBytes);
    return out.str();
}

}  // namespace

// The input goes in before any output, so while inputTaken_ is set it is the front of taken_;
// add() relies on that to choose its message. An empty path means there is no input to protect.
Outputs::Outputs(const std::filesystem::path &input) {
    if (input.empty()) return;
    if (const std::optional<Identity> identity = identityOf(input, STDIN_FILENO)) {
        taken_.push_back(*identity);
        inputTaken_ = true;
    }
}

Outputs::~Outputs() = default;

void Outputs::add(Output output) {
    // Without an identity there is nothing to compare, so the output is listed all the same and
    // any trouble with it is left to write().
    if (const std::optional<Identity> identity = identityOf(output.file, STDOUT_FILENO)) {
        if (std::ranges::find(taken_, *identity) != taken_.end())
            throw cannotWrite(output.file, inputTaken_ && taken_.front() == *identity ? "it is the picture being read"
                                                                                      : "it is another of the outputs");
        taken_.push_back(*identity);
    }
    outputs_.push_back(std::move(output));
}

Outputs &Outputs::raw(const std::filesystem::path &file) {
    add({file, Kind::Raw, {}, {}});
    return *this;
}

Outputs &Outputs::cpp(const std::filesystem::path &file, std::string_view name, std::string_view comment) {
    add({file, Kind::Cpp, std::string(name), std::string(comment)});
    return *this;
}

Outputs &Outputs::preview(const std::filesystem::path &file, int scale) {
    add({file, Kind::Preview, {}, {}, scale});
    return *this;
}

void Outputs::write(const Canvas &canvas) const {
    // Runs parallel to outputs_: files[k] belongs to outputs_[k]. All are opened before any
    // contents are written, so one that cannot be opened stops the work early.
    std::vector<std::unique_ptr<imageio::OutputFile>> files;
    for (const Output &output : outputs_) {
        auto &file = files.emplace_back(std::make_unique<imageio::OutputFile>(output.file));
        if (const int code = file->open(); code != 0) throw cannotWrite(output.file, imageio::failureText(code));
    }
    // Temporaries first, so that a failure among them leaves every output as it was; what is
    // written in place cannot be taken back.
    for (const bool inPlace : {false, true}) {
        for (std::size_t k = 0; k < outputs_.size(); ++k) {
            const Output &output = outputs_[k];
            imageio::OutputFile &file = *files[k];
            if (file.inPlace() != inPlace) continue;
            if (output.kind == Kind::Preview) {
                const std::string error =
                    imageio::writePng(file.stream(), output.file, emulated::render(pictureOf(canvas)),
                                      emulated::kPanelColors, output.scale);
                // writePng reports failure as text, and an empty string means success.
                if (!error.empty()) throw ImageError(error);
            } else {
                const std::string bytes =
                    output.kind == Kind::Raw ? rawBytes(canvas) : cppSource(canvas, output.name, output.comment);
                if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size())
                    throw cannotWrite(output.file, std::strerror(errno));
            }
            if (const int code = file.finish(); code != 0) throw cannotWrite(output.file, imageio::failureText(code));
        }
    }
    // Placing waits until every output is finished, so a failure in writing one comes before any
    // is placed. If a place() fails, those before it stay placed.
    for (std::size_t k = 0; k < outputs_.size(); ++k) {
        if (const int code = files[k]->place(); code != 0)
            throw cannotWrite(outputs_[k].file, imageio::failureText(code));
    }
}

void writeRaw(const std::filesystem::path &file, const Canvas &canvas) { Outputs().raw(file).write(canvas); }

void writeCpp(const std::filesystem::path &file, const Canvas &canvas, std::string_view name,
              std::string_view comment) {
    Outputs().cpp(file, name, comment).write(canvas);
}

void writePreview(const std::filesystem::path &file, const Canvas &canvas, int scale) {
    Outputs().preview(file, scale).write(canvas);
}

Canvas readRaw(const std::filesystem::path &file, Orientation orientation, const PanelModel &model) {
    const detail::File in = detail::openForReading(file);
    const std::size_t rawBytes = model.rawBytes();
    // One byte more than the planes need, so a longer file shows without being read whole: for
    // planes of 100 bytes, a file of 5000 gives 101.
    std::vector<uint8_t> bytes(rawBytes + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in.get());
    // Checked before the count, as a failed read also comes up short and would be reported as a
    // file of the wrong size.
    if (std::ferror(in.get()) != 0) detail::cannotRead(file);
    if (got != rawBytes)
        throw ImageError(file, "not raw planes: they are " + std::to_string(rawBytes) + " bytes, the file " +
                                   (got > rawBytes ? "more" : std::to_string(got)));
    // Drops the spare byte, so fromRaw gets exactly the planes.
    bytes.resize(got);
    return Canvas::fromRaw(model, bytes, orientation);
}

}  // namespace epd::image

/*
 * Opens a picture from a path, from bytes in memory or from an open stream, and turns failures
 * into ImageErrors. The path and memory routes both end in openStream(), which reads the first
 * bytes, tells PNG from JPEG by signature and hands the matching decoder a stream that starts with
 * those bytes again. Ownership of the File moves along with the calls.
 */
#include "file_util.h"

#include "decode.h"
#include "imageconv.h"

#include "imageio/png.h"

#include "cli/options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace epd::image {

ImageError::ImageError(const std::filesystem::path &file, const std::string &problem, int code)
    : std::runtime_error(cli::quoted(file) + ": " + problem), file_(file), code_(code) {}

ImageError::ImageError(const std::string &message) : std::runtime_error(message) {}

namespace detail {
namespace {

// "4000 x 3000".
std::string sizeText(unsigned long long width, unsigned long long height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

[[noreturn]] void cannotRead(const std::filesystem::path &file) {
    // Copied first, since building the message may change errno.
    const int error = errno;
    throw ImageError(file, std::string("cannot read the file: ") + std::strerror(error), error);
}

File openForReading(const std::filesystem::path &file) {
    std::error_code code;
    // With an error_code, is_directory() returns false on failure instead of throwing, so a
    // missing file goes on to fail in the open below, which gives the reason.
    if (std::filesystem::is_directory(file, code)) throw ImageError(file, "is a folder, not an image", EISDIR);
    File opened = imageio::openInput(file);
    if (!opened) cannotRead(file);
    return opened;
}

// Built and returned, not thrown: the caller throws it, as JpegDecoder::decode() does.
ImageError outOfMemory(const std::filesystem::path &file, unsigned long long width, unsigned long long height,
                       const std::string &why) {
    return {file, "not enough memory to decode (" + sizeText(width, height) + ")" + (why.empty() ? "" : ": " + why)};
}

void checkSize(const std::filesystem::path &file, unsigned long long width, unsigned long long height) {
    if (width == 0 || height == 0) throw ImageError(file, "the picture's size is " + sizeText(width, height));
    // Multiplied as unsigned long long, so sides of up to 32 bits cannot wrap round to a small
    // product.
    if (width * height > kMaxPixels)
        throw ImageError(file, "the picture claims " + sizeText(width, height) + " pixels, more than the " +
                                   std::to_string(kMaxPixels / 1'000'000) + " megapixels taken");
}

// The file is opened and read once, so that a pipe or FIFO serves as well as a file: its format is
// told from the first bytes, which the decoder is then given again.
std::unique_ptr<Decoder> openImage(const std::filesystem::path &file) { return openStream(file, openForReading(file)); }

// The stream reads straight from the caller's buffer, so encoded must stay valid for as long as
// the stream is read.
std::unique_ptr<Decoder> openEncoded(const std::filesystem::path &name, std::span<const uint8_t> encoded) {
    if (encoded.empty()) throw ImageError(name, "the file is empty");
    // fmemopen only reads the bytes, whatever its signature says.
    File opened(fmemopen(const_cast<uint8_t *>(encoded.data()), encoded.size(), "rb"));
    if (!opened) throw ImageError(name, std::string("cannot read the picture: ") + std::strerror(errno));
    return openStream(name, std::move(opened));
}

std::unique_ptr<Decoder> openStream(const std::filesystem::path &file, File opened) {
    std::array<uint8_t, imageio::PngReader::kClaimBytes> bytes{};
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), opened.get());
    // A short count alone is no error, as a small file ends early; only ferror() tells a failed
    // read from the end.
    if (std::ferror(opened.get()) != 0) cannotRead(file);
    const std::span<const uint8_t> head(bytes.data(), got);
    static constexpr std::array<uint8_t, 8> kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length is tested first, so bytes that were never read are not compared; head points into
    // the local array and is valid only until this function returns.
    const bool png = got >= kPng.size() && std::equal(kPng.begin(), kPng.end(), head.begin());
    const bool jpeg = got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    if (!png && !jpeg) throw ImageError(file, got == 0 ? "the file is empty" : "not a PNG or JPEG image");
    File stream = imageio::replayed(head, std::move(opened));
    if (!stream) cannotRead(file);
    return png ? openPng(file, std::move(stream), head) : openJpeg(file, std::move(stream));
}

}  // namespace detail
}  // namespace epd::image

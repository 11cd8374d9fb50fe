/*
 * Opens picture files, checks the size they claim and picks the decoder for them, reporting each
 * refusal as an ImageError. openImage reads the first bytes through openForReading, then hands the
 * path, not the open file, to the PNG or JPEG decoder. The format is judged by content, so a wrong
 * file extension does no harm.
 */
#include "file_util.h"

#include "decode.h"
#include "imageconv.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace epd::image {

ImageError::ImageError(const std::filesystem::path &file, const std::string &problem)
    : std::runtime_error("'" + file.string() + "': " + problem) {}

ImageError::ImageError(const std::string &message) : std::runtime_error(message) {}

namespace detail {
namespace {

// "4000 x 3000".
std::string sizeText(unsigned long long width, unsigned long long height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

File openForReading(const std::filesystem::path &file) {
    std::error_code code;
    // Tested first because on Linux fopen opens a folder for reading and only the later read
    // fails. An error in the test itself counts as "no", leaving fopen to give the reason.
    if (std::filesystem::is_directory(file, code)) throw ImageError(file, "is a folder, not an image");
    File opened(std::fopen(file.c_str(), "rb"));
    if (!opened) throw ImageError(file, std::string("cannot read the file: ") + std::strerror(errno));
    return opened;
}

void checkSize(const std::filesystem::path &file, unsigned long long width, unsigned long long height) {
    if (width == 0 || height == 0) throw ImageError(file, "the picture's size is " + sizeText(width, height));
    // The 64-bit product cannot overflow for sides of up to 32 bits.
    if (width * height > kMaxPixels)
        throw ImageError(file, "the picture claims " + sizeText(width, height) + " pixels, more than the " +
                                   std::to_string(kMaxPixels / 1'000'000) + " megapixels taken");
}

std::unique_ptr<Decoder> openImage(const std::filesystem::path &file) {
    std::array<unsigned char, 8> head{};
    std::size_t got = 0;
    {
        // The inner scope closes this handle before a decoder opens the file again.
        const File opened = openForReading(file);
        got = std::fread(head.data(), 1, head.size(), opened.get());
        if (std::ferror(opened.get()) != 0)
            throw ImageError(file, std::string("cannot read the file: ") + std::strerror(errno));
    }
    static constexpr std::array<unsigned char, 8> kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got == kPng.size() && head == kPng) return openPng(file);
    // The JPEG start marker, FF D8, and the FF that begins the next marker.
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return openJpeg(file);
    if (got == 0) throw ImageError(file, "the file is empty");
    throw ImageError(file, "not a PNG or JPEG image");
}

}  // namespace detail
}  // namespace epd::image

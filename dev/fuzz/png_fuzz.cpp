// The emulator's PNG reader (readPng, readPicture) on arbitrary files. When the first input byte
// is odd, the chunk checksums of the rest are made right before it is read, so that mutations get
// past them to the chunk contents.
#include "fuzz_files.h"
#include "picture.h"

#include <optional>
#include <string>
#include <vector>

namespace epd {
namespace {

using fuzz::fixChecksums;
using fuzz::MemoryFile;
using fuzz::require;

void run(std::span<const uint8_t> data) {
    static MemoryFile file;
    if (data.empty()) return;
    std::vector<uint8_t> bytes(data.begin() + 1, data.end());
    if ((data.front() & 1) != 0) fixChecksums(bytes);
    file.hold(bytes);

    std::string error;
    const std::optional<emulated::RgbImage> image = emulated::readPng(file.path(), error);
    require(image.has_value() == error.empty(), "a failed read says why, and only a failed one");
    if (image) {
        require(image->width() > 0 && image->height() > 0, "a picture read has pixels");
        require(uint64_t(image->width()) * uint64_t(image->height()) <= uint64_t{1} << 28, "a picture read is bounded");
    }
    std::string pictureError;
    const std::optional<emulated::Picture> picture = emulated::readPicture(file.path(), pictureError);
    require(picture.has_value() == pictureError.empty(), "a failed picture read says why, and only a failed one");
    if (!picture) return;
    require(image && image->width() == picture->width() && image->height() == picture->height() &&
                picture->width() == defaultModel().gates && picture->height() == defaultModel().sources,
            "a panel picture is a PNG of the panel's size");
    for (int row = 0; row < picture->height(); ++row) {
        for (int column = 0; column < picture->width(); ++column) {
            require(emulated::rgbOf(picture->at(column, row)) == image->at(column, row),
                    "a panel picture shows the file");
        }
    }
}

}  // namespace
}  // namespace epd

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    epd::run({data, size});
    return 0;
}

// The picture tools' readers (PNG and JPEG through epd::image::convert) on arbitrary files, with
// the conversion options taken from the first input byte. Its lowest bit also makes the PNG chunk
// checksums of the rest right, so that mutations get past them. A file is either converted or
// refused with an ImageError; nothing else may come out of it.
#include "fuzz_files.h"
#include "imageconv/imageconv.h"

#include <vector>

namespace epd {
namespace {

using fuzz::require;

image::Options optionsOf(uint8_t byte) {
    image::Options options;
    options.orientation = (byte & 0x02) != 0 ? Orientation::Portrait : Orientation::Landscape;
    options.fit = static_cast<image::Fit>((byte >> 2) % 3);
    options.dither = static_cast<image::Dither>(((byte >> 4) & 0x03) + ((byte & 0x0C) == 0x08 ? 1 : 0));
    options.palette = (byte & 0x40) != 0 ? image::Palette::BlackWhite : image::Palette::BlackWhiteRed;
    options.background = (byte & 0x80) != 0 ? Color::Red : Color::White;
    options.contrast = (byte & 0x0C) == 0x0C ? 40 : 0;
    return options;
}

void run(std::span<const uint8_t> data) {
    static fuzz::MemoryFile file;
    if (data.empty()) return;
    std::vector<uint8_t> bytes(data.begin() + 1, data.end());
    if ((data.front() & 1) != 0) fuzz::fixChecksums(bytes);
    file.hold(bytes);
    const image::Options options = optionsOf(data.front());
    try {
        const Canvas canvas = image::convert(file.path(), options);
        require(canvas.orientation() == options.orientation, "the canvas has the orientation asked for");
    } catch (const image::ImageError &) {}
}

}  // namespace
}  // namespace epd

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    epd::run({data, size});
    return 0;
}

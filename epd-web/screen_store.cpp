/*
 * Keeps the canvas last shown: as a raw file that is read back at the next start, and as PNG bytes
 * in memory for readers. The bytes are made by writing a preview into the work folder, reading it
 * back and removing it.
 */
#include "web/screen_store.h"

#include "imageconv/imageconv.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace epd::web {

namespace {

constexpr const char *kRaw = "screen.raw";
constexpr const char *kPng = "screen.png";

std::string contentOf(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read '" + file.string() + "'");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string pngOf(const Canvas &canvas, const std::filesystem::path &work) {
    // Each call has a name of its own, so that previews made at the same time never meet.
    static std::atomic<uint64_t> counter{0};
    const std::filesystem::path file = work / ("preview-" + std::to_string(++counter) + ".png");
    image::writePreview(file, canvas);
    std::string bytes = contentOf(file);
    std::error_code ignored;  // a preview left behind is removed at the next start
    std::filesystem::remove(file, ignored);
    return bytes;
}

ScreenStore::ScreenStore(std::filesystem::path folder, std::filesystem::path work)
    : folder_(std::move(folder)), work_(std::move(work)) {
    const std::filesystem::path raw = folder_ / kRaw;
    // Without a raw file, as on a first start, the picture is that of a default Canvas.
    const Canvas canvas = std::filesystem::exists(raw) ? image::readRaw(raw) : Canvas();
    png_ = std::make_shared<const std::string>(pngOf(canvas, work_));
}

std::string ScreenStore::store(const Canvas &canvas) {
    try {
        // Made before the lock is taken, so png() waits for no more than a pointer swap. Memory is
        // updated ahead of the files: if writing them fails, readers still get the new picture.
        auto png = std::make_shared<const std::string>(pngOf(canvas, work_));
        {
            const std::lock_guard lock(mutex_);
            png_ = png;
        }
        image::writeRaw(folder_ / kRaw, canvas);
        image::writePreview(folder_ / kPng, canvas);
        return {};
    } catch (const std::exception &error) {
        return error.what();
    }
}

std::shared_ptr<const std::string> ScreenStore::png() const {
    const std::lock_guard lock(mutex_);
    return png_;
}

}  // namespace epd::web

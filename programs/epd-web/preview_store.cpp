/*
 * Keeps recently previewed canvases in a bounded list, so that one can be fetched again by its id.
 * The id is cut from a hash of the canvas's raw bytes, so equal canvases share one; keeping and
 * finding take the same mutex.
 */
#include "web/preview_store.h"

#include "web/secrets.h"

#include <algorithm>

namespace epd::web {

namespace {

constexpr std::size_t kIdDigits = 32;

}  // namespace

std::string PreviewStore::keep(const Canvas &canvas, std::string what) {
    const auto planes = canvas.raw();
    std::string id = sha256Hex({reinterpret_cast<const char *>(planes.data()), planes.size()}).substr(0, kIdDigits);
    const std::lock_guard lock(mutex_);
    // A canvas kept again moves to the newest end with its new label, so it is the last to be
    // dropped.
    std::erase_if(previews_, [&](const Preview &preview) { return preview.id == id; });
    previews_.push_back({id, std::move(what), canvas});
    while (previews_.size() > bound_) previews_.pop_front();
    return id;
}

std::optional<PreviewStore::Preview> PreviewStore::find(const std::string &id) const {
    const std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(previews_.begin(), previews_.end(), [&](const Preview &preview) { return preview.id == id; });
    if (found == previews_.end()) return std::nullopt;
    return *found;
}

}  // namespace epd::web

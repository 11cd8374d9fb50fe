// The last previews made, each under an id of exactly what it shows, so that "Show" puts on the
// panel the very screen that was previewed, and nothing made since from other options.
#pragma once

#include "epd2in13/canvas.hpp"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace epd::web {

class PreviewStore {
public:
    explicit PreviewStore(std::size_t bound) : bound_(bound) {}

    struct Preview {
        std::string id;
        std::string what;  // "picture" or "text"
        Canvas canvas;
    };

    // Keeps the preview, the oldest forgotten beyond the bound; its id is the digest of the
    // canvas's planes, so that the same id is always the same screen, also after a restart.
    std::string keep(const Canvas &canvas, std::string what);
    // The preview of the id, while it is kept.
    std::optional<Preview> find(const std::string &id) const;

private:
    std::size_t bound_;
    mutable std::mutex mutex_;
    std::deque<Preview> previews_;
};

}  // namespace epd::web

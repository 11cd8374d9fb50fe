// What the panel shows, kept in the state folder so that a restart finds it without a refresh:
// screen.raw (the canvas's planes) and screen.png (the emulated panel's picture of it), each
// written under a temporary name and renamed into place.
#pragma once

#include "epd2in13/canvas.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace epd::web {

// The emulated panel's picture of the canvas as PNG bytes, made through a file in `work`.
std::string pngOf(const Canvas &canvas, const std::filesystem::path &work);

class ScreenStore {
public:
    // Reads screen.raw from the folder; a white screen when there is none. std::runtime_error when
    // the folder's picture cannot be read or written.
    ScreenStore(std::filesystem::path folder, std::filesystem::path work);

    // Stores the screen the panel shows now; a failure to write is returned as its message, the
    // screen being kept in memory all the same.
    std::string store(const Canvas &canvas);
    // The PNG of what the panel shows.
    std::shared_ptr<const std::string> png() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path work_;
    mutable std::mutex mutex_;
    std::shared_ptr<const std::string> png_;
};

}  // namespace epd::web

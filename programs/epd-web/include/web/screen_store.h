// What the panel shows, kept in the state folder so that a restart finds it without a refresh:
// screen.raw (the canvas's planes) and screen.png (the emulated panel's picture of it), each
// written under a temporary name and renamed into place; and the last few screens, each numbered,
// as history/N.raw, so that one can be shown again and the numbers go on after a restart.
#pragma once

#include "epd2in13/canvas.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace epd::web {

// The emulated panel's picture of the canvas as PNG bytes, made through a file in `work`.
std::string pngOf(const Canvas &canvas, const std::filesystem::path &work);

class ScreenStore {
public:
    static constexpr std::size_t kHistory = 8;

    // Reads screen.raw and the history from the folder; a white screen when there is none.
    // std::runtime_error when the folder's picture cannot be read or written.
    ScreenStore(std::filesystem::path folder, std::filesystem::path work);

    // Stores the screen the panel shows now, numbered `screen`; a failure to write is returned as
    // its message, the screen being kept in memory all the same.
    std::string store(const Canvas &canvas, uint64_t screen);
    // The PNG of what the panel shows.
    std::shared_ptr<const std::string> png() const;
    // What the folder held at the start: the screen, when one was stored, and its number (0 for none).
    const std::optional<Canvas> &storedScreen() const { return stored_; }
    uint64_t storedNumber() const { return storedNumber_; }
    // The numbers of the screens kept, the newest first, and one of them.
    std::vector<uint64_t> history() const;
    std::optional<Canvas> fromHistory(uint64_t screen) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path work_;
    std::optional<Canvas> stored_;
    uint64_t storedNumber_ = 0;
    mutable std::mutex mutex_;
    std::shared_ptr<const std::string> png_;
    std::map<uint64_t, Canvas> history_;
};

}  // namespace epd::web

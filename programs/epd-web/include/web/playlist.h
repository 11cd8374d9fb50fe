// A few saved screens shown in turn: each may keep to a window of the day ("06:00" to "09:00",
// across midnight when it ends before it starts), and the next one that is in its window takes the
// panel every `rotate` seconds. A thread of its own keeps the time; what it shows goes through the
// refresh policy like any screen that values draw.
#pragma once

#include "screen/screen.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace epd::web {

inline constexpr std::size_t kMostPlaylistScreens = 8;
inline constexpr int kLeastRotate = 60;
inline constexpr int kMostRotate = 86400;

// The minutes of the day from `from` up to `to`; all day when they are equal.
struct Window {
    int from = 0;
    int to = 0;
    bool contains(int minute) const;
};

struct PlaylistEntry {
    screen::Screen screen;
    std::optional<Window> window;
    std::string from;  // as given, "HH:MM", for the listing; empty without a window
    std::string to;
};

struct Playlist {
    std::vector<PlaylistEntry> entries;
    std::chrono::seconds rotate{600};
};

// A playlist from its JSON ({"rotate": 600, "screens": [{"document": {...}, "from": "06:00", "to":
// "09:00"}, ...]}): screen::DocumentError with the pointer of what is wrong ("/screens/1/document/
// elements/0/radius"). An empty list of screens is no playlist.
Playlist playlistOf(std::string_view text);

// The entry that follows `after` (from the first when none) and is in its window at that minute of
// the day; nullopt when none is.
std::optional<std::size_t> nextEntry(const std::vector<PlaylistEntry> &entries, std::optional<std::size_t> after,
                                     int minute);

class PlaylistPlayer {
public:
    // `started`: the first screen of a playlist just given, which someone asked for.
    using Show = std::function<void(const screen::Screen &screen, bool started)>;
    // The minute of the day now, in local time.
    using Minute = std::function<int()>;

    PlaylistPlayer(Show show, Minute minute);
    ~PlaylistPlayer();
    PlaylistPlayer(const PlaylistPlayer &) = delete;
    PlaylistPlayer &operator=(const PlaylistPlayer &) = delete;

    // Plays it, its first screen in its window at once; an empty one stops.
    void play(Playlist playlist);
    void stop();
    // What the thread does every rotate seconds: the next screen in its window, shown.
    void advance() { turn(false); }

    struct Status {
        std::optional<std::size_t> on;
        std::string onId;
        std::optional<std::size_t> next;  // the one that follows now, in its window
        std::string nextId;
        std::int64_t in = 0;  // seconds until it comes
        std::vector<std::string> ids;
    };
    // nullopt while nothing plays.
    std::optional<Status> status() const;

private:
    void run();
    void turn(bool started);
    // Under the lock: whether the next turn is due now.
    bool turnDue() const;

    Show show_;
    Minute minute_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    Playlist playlist_;
    std::optional<std::size_t> on_;
    std::chrono::steady_clock::time_point nextAt_;
    std::thread thread_;
};

}  // namespace epd::web

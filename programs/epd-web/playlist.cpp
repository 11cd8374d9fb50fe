/*
 * Reads a playlist from JSON and shows its screens in turn. playlistOf() checks the whole text and
 * throws a DocumentError that points at the faulty field, so a playlist is taken entirely or not
 * at all. PlaylistPlayer keeps the playlist, the entry on show and the time of the next turn under
 * one mutex; play() shows the first due entry at once, and a thread sleeps until nextAt_ for the
 * later ones. nextEntry() makes the choice both for a turn and for the forecast in status().
 */
#include "web/playlist.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace epd::web {

namespace {

using nlohmann::json;

constexpr int kMinutesADay = 24 * 60;

// "HH:MM" as minutes of the day.
std::optional<int> minuteOf(const json &value) {
    if (!value.is_string()) return std::nullopt;
    const std::string &text = value.get_ref<const std::string &>();
    // Exactly five characters, so 6:30 is refused; 06:30 gives 6 * 60 + 30 = 390. As 24:00 is
    // refused below, a result lies from 0 to 1439.
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    for (const std::size_t i : {0U, 1U, 3U, 4U}) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

}  // namespace

// The start is inside and the end is not: 06:30 to 22:00 holds 390 but not 1320. A window whose
// start is later runs over midnight, so 22:00 to 06:30 holds 1400 and 100 but not 600. Equal times
// mean the whole day.
bool Window::contains(int minute) const {
    if (from == to) return true;
    return from < to ? minute >= from && minute < to : minute >= from || minute < to;
}

Playlist playlistOf(std::string_view text) {
    if (text.size() > screen::kMaxDocumentBytes) {
        throw screen::DocumentError("", "the playlist is " + std::to_string(text.size()) + " bytes, over the " +
                                            std::to_string(screen::kMaxDocumentBytes) + " taken");
    }
    // With exceptions off, a syntax error gives a discarded value, reported as a DocumentError
    // like the other faults.
    const json given = json::parse(text, nullptr, false);
    if (given.is_discarded() || !given.is_object()) throw screen::DocumentError("", "expected a JSON object");
    for (const auto &[key, value] : given.items()) {
        if (key != "rotate" && key != "screens")
            throw screen::DocumentError("/" + key, "not a field of a playlist; its fields are rotate, screens");
    }
    Playlist playlist;
    if (const auto rotate = given.find("rotate"); rotate != given.end()) {
        // A fraction such as 30.5 is refused, not rounded; without the field the playlist keeps
        // its default.
        if (!rotate->is_number_integer() || rotate->get<int64_t>() < kLeastRotate ||
            rotate->get<int64_t>() > kMostRotate) {
            throw screen::DocumentError("/rotate", "expected the seconds between two screens, from " +
                                                       std::to_string(kLeastRotate) + " to " +
                                                       std::to_string(kMostRotate));
        }
        playlist.rotate = std::chrono::seconds(rotate->get<int64_t>());
    }
    // The field is required, but its array may be empty, which gives a playlist that shows
    // nothing.
    const auto screens = given.find("screens");
    if (screens == given.end() || !screens->is_array() || screens->size() > kMostPlaylistScreens) {
        throw screen::DocumentError("/screens", "expected an array of at most " + std::to_string(kMostPlaylistScreens) +
                                                    " screens");
    }
    for (std::size_t i = 0; i < screens->size(); ++i) {
        const json &entry = (*screens)[i];
        const std::string at = "/screens/" + std::to_string(i);
        if (!entry.is_object() || !entry.contains("document"))
            throw screen::DocumentError(at, "expected {\"document\": {...}, \"from\": \"HH:MM\", \"to\": \"HH:MM\"}");
        for (const auto &[key, value] : entry.items()) {
            if (key != "document" && key != "from" && key != "to") {
                throw screen::DocumentError(at + "/" + std::string(key),
                                            "not a field of a playlist's screen; its fields are document, from, to");
            }
        }
        std::optional<screen::Screen> document;
        try {
            // Like a document sent alone: no files of this machine.
            document = screen::Screen::parse(entry.at("document").dump());
        } catch (const screen::DocumentError &error) {
            // The pointer is made longer to lead from the playlist's root, so the old one is cut
            // off the text. This relies on the text starting with the pointer and two more
            // characters: for /size that is 5 + 2 = 7. With an empty pointer it relies on "the
            // document: " instead.
            throw screen::DocumentError(at + "/document" + error.pointer(),
                                        std::string(error.what())
                                            .substr(error.pointer().empty() ? std::string("the document: ").size()
                                                                            : error.pointer().size() + 2));
        }
        PlaylistEntry kept{*document, std::nullopt, {}, {}};
        // An entry with neither time has no window and is due at any time.
        if (entry.contains("from") != entry.contains("to"))
            throw screen::DocumentError(at, "expected both \"from\" and \"to\", or neither");
        if (entry.contains("from")) {
            const std::optional<int> from = minuteOf(entry.at("from"));
            const std::optional<int> to = minuteOf(entry.at("to"));
            if (!from) throw screen::DocumentError(at + "/from", "expected a time of day as \"06:30\"");
            if (!to) throw screen::DocumentError(at + "/to", "expected a time of day as \"22:00\"");
            kept.window = Window{*from, *to};
            kept.from = entry.at("from").get<std::string>();
            kept.to = entry.at("to").get<std::string>();
        }
        playlist.entries.push_back(std::move(kept));
    }
    return playlist;
}

// Tries each entry once, starting behind the given one and ending with it: of three entries after
// 1, the order is 2, 0, 1. So the result may be the same entry again, and it is empty when no
// window holds the minute or there are no entries.
std::optional<std::size_t> nextEntry(const std::vector<PlaylistEntry> &entries, std::optional<std::size_t> after,
                                     int minute) {
    for (std::size_t step = 1; step <= entries.size(); ++step) {
        const std::size_t at = after ? (*after + step) % entries.size() : step - 1;
        const PlaylistEntry &entry = entries[at];
        if (!entry.window || entry.window->contains(minute % kMinutesADay)) return at;
    }
    return std::nullopt;
}

// The thread starts at once and uses the other members, so thread_ has to be declared after them
// in the class.
PlaylistPlayer::PlaylistPlayer(Show show, Minute minute)
    : show_(std::move(show)), minute_(std::move(minute)), thread_([this] { run(); }) {}

PlaylistPlayer::~PlaylistPlayer() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, so that run() cannot miss the wake-up between testing the flag and
        // going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PlaylistPlayer::play(Playlist playlist) {
    {
        const std::lock_guard lock(mutex_);
        playlist_ = std::move(playlist);
        // The index belongs to the old playlist; kept, it could make turn() take a new entry for
        // the one already on show.
        on_.reset();
    }
    turn(true);
    wake_.notify_all();
}

// An empty playlist shows nothing, and the thread then sleeps until the next play().
void PlaylistPlayer::stop() { play({}); }

void PlaylistPlayer::turn(bool started) {
    const std::lock_guard lock(mutex_);
    // Moved on before the returns below: with no entry due, an old time would keep run() turning
    // without a pause.
    nextAt_ = std::chrono::steady_clock::now() + playlist_.rotate;
    if (playlist_.entries.empty()) return;
    const std::optional<std::size_t> next = nextEntry(playlist_.entries, on_, minute_());
    // With nothing due the last screen stays, and a sole due entry is not drawn again.
    if (!next || next == on_) return;
    on_ = next;
    // Called with the mutex held, so show_ must not call play(), stop() or status(), which lock it
    // too.
    show_(playlist_.entries[*on_].screen, started);
}

std::optional<PlaylistPlayer::Status> PlaylistPlayer::status() const {
    const std::lock_guard lock(mutex_);
    if (playlist_.entries.empty()) return std::nullopt;
    Status status;
    // Rounded up, so 0.4 s left reads as 1; a turn already due reads as 0.
    const auto in = std::chrono::ceil<std::chrono::seconds>(nextAt_ - std::chrono::steady_clock::now());
    status.in = std::max<std::int64_t>(0, in.count());
    // May pass midnight, which nextEntry() folds back: 1439 with 125 s to go gives 1441, taken as
    // minute 1.
    const int then = minute_() + static_cast<int>(status.in / 60);
    status.on = on_;
    status.next = nextEntry(playlist_.entries, on_, then);
    for (const PlaylistEntry &entry : playlist_.entries) status.ids.push_back(entry.screen.id());
    if (on_) status.onId = playlist_.entries[*on_].screen.id();
    if (status.next) status.nextId = playlist_.entries[*status.next].screen.id();
    return status;
}

// The caller must hold the mutex, as run() does.
bool PlaylistPlayer::turnDue() const {
    return !stopping_ && !playlist_.entries.empty() && std::chrono::steady_clock::now() >= nextAt_;
}

void PlaylistPlayer::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Without entries there is no time to wait for, so only a notification from play() or the
        // destructor ends this sleep.
        if (playlist_.entries.empty()) {
            wake_.wait(lock);
            continue;
        }
        wake_.wait_until(lock, nextAt_);
        // Woken early (a new playlist, a stop), the time is the new one's.
        if (!turnDue()) continue;
        lock.unlock();
        advance();
        lock.lock();
    }
}

}  // namespace epd::web

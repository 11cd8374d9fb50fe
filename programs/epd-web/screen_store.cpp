/*
 * Holds the screen last shown and a numbered history of earlier ones, in memory for readers and on
 * disk for the next start. The constructor loads what an earlier run left and trims it to the
 * bound; after that each store() swaps the PNG and the history under the mutex, then writes the
 * files with the mutex released. Readers get copies or a shared pointer, so they never hold up a
 * store for long.
 */
#include "web/screen_store.h"

#include "cli/options.h"

#include "imageconv/imageconv.h"

#include <sys/stat.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace epd::web {

namespace {

namespace fs = std::filesystem;

constexpr const char *kRaw = "screen.raw";
constexpr const char *kPng = "screen.png";
constexpr const char *kHistoryFolder = "history";

std::string contentOf(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + cli::quoted(file));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number of a history file's name, "N.raw"; nothing for any other name.
std::optional<uint64_t> numberOf(const fs::path &file) {
    if (file.extension() != ".raw") return std::nullopt;
    const std::string stem = file.stem().string();
    uint64_t number = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), number);
    // from_chars stops at the first character that is no digit, so the check of the end turns
    // "12a.raw" away. "12.raw" gives 12, and 0 is not taken as a number.
    if (error != std::errc() || end != stem.data() + stem.size() || number == 0) return std::nullopt;
    return number;
}

fs::path historyFile(const fs::path &folder, uint64_t screen) {
    return folder / kHistoryFolder / (std::to_string(screen) + ".raw");
}

}  // namespace

// The PNG is written as a file, so its bytes take a way through the work folder: written, read
// back, removed.
std::string pngOf(const Canvas &canvas, const fs::path &work) {
    // Each call has a name of its own, so that previews made at the same time never meet.
    static std::atomic<uint64_t> counter{0};
    const fs::path file = work / ("preview-" + std::to_string(++counter) + ".png");
    image::writePreview(file, canvas);
    std::string bytes = contentOf(file);
    std::error_code ignored;  // a preview left behind is removed at the next start
    fs::remove(file, ignored);
    return bytes;
}

ScreenStore::ScreenStore(fs::path folder, fs::path work) : folder_(std::move(folder)), work_(std::move(work)) {
    const fs::path raw = folder_ / kRaw;
    // Without a stored screen stored_ stays empty, and the PNG below is that of a blank canvas.
    if (fs::exists(raw)) stored_ = image::readRaw(raw);
    png_ = std::make_shared<const std::string>(pngOf(stored_.value_or(Canvas()), work_));
    const fs::path history = folder_ / kHistoryFolder;
    if (!fs::exists(history) && ::mkdir(history.c_str(), S_IRWXU) != 0)
        throw std::runtime_error("cannot make " + cli::quoted(history) + ": " + std::generic_category().message(errno));
    for (const fs::directory_entry &entry : fs::directory_iterator(history)) {
        const std::optional<uint64_t> number = numberOf(entry.path().filename());
        // Files with other names are passed over, but a numbered one that cannot be read lets the
        // exception out of the constructor.
        if (number && entry.is_regular_file()) history_.emplace(*number, image::readRaw(entry.path()));
    }
    // The history is ordered by number, so its beginning is the oldest screen; the file goes
    // together with the entry.
    while (history_.size() > kHistory) {
        fs::remove(historyFile(folder_, history_.begin()->first));
        history_.erase(history_.begin());
    }
    // The highest number found, from which the refresh queue goes on counting.
    if (!history_.empty()) storedNumber_ = history_.rbegin()->first;
}

// Returns the error's text, empty on success, instead of throwing: it runs on the refresh worker's
// thread, where the call is not inside a try block.
std::string ScreenStore::store(const Canvas &canvas, uint64_t screen) {
    try {
        auto png = std::make_shared<const std::string>(pngOf(canvas, work_));
        std::optional<uint64_t> dropped;
        {
            const std::lock_guard lock(mutex_);
            // Readers see the new screen from here on, even if writing the files below fails.
            png_ = png;
            history_.insert_or_assign(screen, canvas);
            // One call adds at most one number, so dropping the oldest is enough to keep the
            // bound.
            if (history_.size() > kHistory) {
                dropped = history_.begin()->first;
                history_.erase(history_.begin());
            }
        }
        image::writeRaw(folder_ / kRaw, canvas);
        image::writePreview(folder_ / kPng, canvas);
        image::writeRaw(historyFile(folder_, screen), canvas);
        if (dropped) fs::remove(historyFile(folder_, *dropped));
        return {};
    } catch (const std::exception &error) {
        return error.what();
    }
}

// The caller shares ownership, so its bytes stay valid when a later store() puts another PNG in
// place.
std::shared_ptr<const std::string> ScreenStore::png() const {
    const std::lock_guard lock(mutex_);
    return png_;
}

std::vector<uint64_t> ScreenStore::history() const {
    const std::lock_guard lock(mutex_);
    std::vector<uint64_t> numbers;
    // Walks backwards, so that the newest screen comes first.
    for (auto it = history_.rbegin(); it != history_.rend(); ++it) numbers.push_back(it->first);
    return numbers;
}

std::optional<Canvas> ScreenStore::fromHistory(uint64_t screen) const {
    const std::lock_guard lock(mutex_);
    const auto found = history_.find(screen);
    if (found == history_.end()) return std::nullopt;
    return found->second;
}

}  // namespace epd::web

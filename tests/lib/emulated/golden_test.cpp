// Every refresh of the show against its golden PNG in tests/lib/emulated/golden/. A mismatch writes the
// actual picture beside the golden one in the build tree. With EPD_UPDATE_GOLDENS=1 the goldens
// are rewritten from this run instead (and stale ones removed).
#include "attached_panel.h"
#include "demo.h"
#include "expect_picture.h"
#include "sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace epd::test {
namespace {

namespace fs = std::filesystem;

// Plays the whole show on an attached emulated panel and compares each refresh it keeps with a
// stored PNG of the same name. Names come from the refresh's position and kind, and the set of
// names gathered on the way is finally held against the folder's contents. In update mode the same
// loop writes the goldens instead of reading them.
const fs::path kGoldenDir = EPD_GOLDEN_DIR;
const fs::path kActualDir = EPD_ACTUAL_DIR;

bool updating() {
    const char *value = std::getenv("EPD_UPDATE_GOLDENS");
    return value != nullptr && std::string_view(value) == "1";
}

std::set<std::string> goldenFiles() {
    std::set<std::string> names;
    // Iterating a folder that does not exist would throw; an empty set lets the first update run
    // start from nothing.
    if (!fs::exists(kGoldenDir)) return names;
    for (const fs::directory_entry &entry : fs::directory_iterator(kGoldenDir)) {
        if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(GoldenPictures, EveryRefreshOfTheShowMatchesItsGoldenPicture) {
    AttachedPanel panel;
    // A show that fails stops the test here, before update mode can rewrite or remove a golden.
    ASSERT_EQ(Demo_Run(), 0);
    std::set<std::string> expected;
    const auto &refreshes = panel->refreshes();
    for (std::size_t i = 0; i < refreshes.size(); ++i) {
        const std::string name = emulated::fileNameOf(i + 1, refreshes[i].kind);
        expected.insert(name);
        if (updating()) {
            fs::create_directories(kGoldenDir);
            ASSERT_EQ(emulated::writePng(kGoldenDir / name, emulated::render(refreshes[i].picture())), "");
            continue;
        }
        std::string error;
        const std::optional<emulated::Picture> golden = emulated::readPicture(kGoldenDir / name, error);
        // A golden that cannot be read counts as a mismatch with the reader's error as its text,
        // so the actual picture is still written for it.
        const std::string mismatch = golden ? differences(refreshes[i].picture(), *golden) : error;
        if (mismatch.empty()) continue;
        fs::create_directories(kActualDir);
        const fs::path actual = kActualDir / name;
        emulated::writePng(actual, emulated::render(refreshes[i].picture()));
        ADD_FAILURE() << name << ": " << mismatch << "; actual picture written to " << actual;
    }
    if (updating()) {
        for (const std::string &stale : goldenFiles()) {
            if (!expected.contains(stale)) fs::remove(kGoldenDir / stale);
        }
    }
    // The loop sees only refreshes that happened; this also catches a golden whose refresh no
    // longer does.
    EXPECT_EQ(goldenFiles(), expected)
        << "the golden files are not those of this run's refreshes; regenerate with EPD_UPDATE_GOLDENS=1";
}

}  // namespace
}  // namespace epd::test

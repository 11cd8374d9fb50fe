// Playlists: which saved screen comes next at a time of day, the refusals of a playlist with the
// pointer of what is wrong, and the player's turns, made by the test rather than waited for.
#include "web/playlist.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using epd::web::PlaylistEntry;

// Screens by id, each with its window ("" for all day).
std::string playlistJson(const std::vector<std::pair<std::string, std::string>> &screens, int rotate = 600) {
    std::string list;
    for (const auto &[id, window] : screens) {
        // The id doubles as the text of the screen's single element. The window is pasted in as
        // raw JSON members after the document, so a caller writes it as
        // "from":"06:00","to":"09:00" without a comma in front. An empty window adds nothing,
        // which leaves the screen without either field.
        list += std::string(list.empty() ? "" : ",") + R"({"document":{"id":")" + id +
                R"(","elements":[{"type":"text","x":0,"y":0,"font":"font12","text":")" + id + "\"}]}" +
                (window.empty() ? "" : "," + window) + "}";
    }
    return R"({"rotate":)" + std::to_string(rotate) + R"(,"screens":[)" + list + "]}";
}

// The minute of the day that nextEntry takes: at(7, 0) is 420 and at(23, 30) is 1410.
constexpr int at(int hours, int minutes) { return hours * 60 + minutes; }

// One question to nextEntry. `after` is the index of the entry shown last, nullopt when none has
// been shown yet; `next` is the index expected, nullopt when no entry may be shown.
struct NextCase {
    const char *name;
    std::optional<std::size_t> after;
    int minute;
    std::optional<std::size_t> next;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the bytes of the struct.
void PrintTo(const NextCase &row, std::ostream *out) { *out << row.name; }

// Breakfast 06:00-09:00, all day, the night 22:00-06:00 (across midnight).
const std::vector<PlaylistEntry> &day() {
    // Parsed at the first call and shared by the cases, which name the entries by index: 0 is
    // breakfast, 1 the all-day screen, 2 the night.
    static const std::vector<PlaylistEntry> entries =
        epd::web::playlistOf(playlistJson({{"breakfast", R"("from":"06:00","to":"09:00")"},
                                           {"always", ""},
                                           {"night", R"("from":"22:00","to":"06:00")"}}))
            .entries;
    return entries;
}

class Next : public testing::TestWithParam<NextCase> {};

TEST_P(Next, IsTheFollowingScreenInItsWindow) {
    EXPECT_EQ(epd::web::nextEntry(day(), GetParam().after, GetParam().minute), GetParam().next);
}

// The search starts behind `after`, skips closed windows and wraps round. After 1 at 08:59 the
// night (2) is closed, so it comes to breakfast (0). One minute later breakfast is closed too, as
// the end of a window is exclusive, and the search arrives back at 1 itself. At 22:00 sharp the
// night is open, as the start is inclusive.
INSTANTIATE_TEST_SUITE_P(Playlist, Next,
                         testing::Values(NextCase{"FirstInTheMorning", std::nullopt, at(7, 0), 0},
                                         NextCase{"FirstAtNoonIsTheAllDayOne", std::nullopt, at(12, 0), 1},
                                         NextCase{"AfterBreakfastTheAllDayOne", 0, at(7, 0), 1},
                                         NextCase{"AfterTheAllDayOneBreakfastAgain", 1, at(8, 59), 0},
                                         NextCase{"TheWindowEndsBeforeItsLastMinute", 1, at(9, 0), 1},
                                         NextCase{"NightAcrossMidnight", 1, at(23, 30), 2},
                                         NextCase{"NightAfterMidnight", 2, at(1, 0), 1},
                                         NextCase{"TheNightStartsOnTheMinute", 1, at(22, 0), 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Playlist, NoneInItsWindowIsNone) {
    const std::vector<PlaylistEntry> entries =
        epd::web::playlistOf(playlistJson({{"breakfast", R"("from":"06:00","to":"09:00")"}})).entries;
    EXPECT_EQ(epd::web::nextEntry(entries, std::nullopt, at(12, 0)), std::nullopt);
    // An empty list has no index to give, whatever the time, so the search has to end without
    // looking at an entry.
    EXPECT_EQ(epd::web::nextEntry({}, std::nullopt, at(12, 0)), std::nullopt);
}

struct Refusal {
    const char *name;
    std::string json;
    std::string says;
};

void PrintTo(const Refusal &row, std::ostream *out) { *out << row.name; }

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, WithThePointerOfWhatIsWrong) {
    // Caught by hand because the message is compared as well as the type. An exception of another
    // type passes this handler and fails the test by itself.
    try {
        (void)epd::web::playlistOf(GetParam().json);
        FAIL() << "taken";
    } catch (const epd::screen::DocumentError &error) {
        EXPECT_EQ(std::string(error.what()), GetParam().says);
    }
}

// The messages are compared whole. Numbers sit just past their limits: 59 seconds where 60 is the
// least, nine screens where eight are the most. BadDocument puts a good screen first, so the index
// 1 in its pointer shows that the position is counted and that the document's own pointer is
// appended to the screen's.
INSTANTIATE_TEST_SUITE_P(
    Playlist, Refused,
    testing::Values(
        Refusal{"NotJson", "[", "the document: expected a JSON object"},
        Refusal{"UnknownField", R"({"screens":[],"shuffle":true})",
                "/shuffle: not a field of a playlist; its fields are rotate, screens"},
        Refusal{"RotateTooFast", R"({"rotate":59,"screens":[]})",
                "/rotate: expected the seconds between two screens, from 60 to 86400"},
        Refusal{
            "TooManyScreens",
            playlistJson(
                {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", ""}, {"g", ""}, {"h", ""}, {"i", ""}}),
            "/screens: expected an array of at most 8 screens"},
        Refusal{"ScreenWithoutDocument", R"({"screens":[{"from":"06:00","to":"07:00"}]})",
                "/screens/0: expected {\"document\": {...}, \"from\": \"HH:MM\", \"to\": \"HH:MM\"}"},
        Refusal{"BadDocument", R"({"screens":[{"document":{"elements":[]}},{"document":{"elements":[{"type":"x"}]}}]})",
                "/screens/1/document/elements/0/type: expected one of text, line, rectangle, circle, ellipse, arc, "
                "polygon, icon, qrcode, image, progress_bar, plot, not \"x\""},
        Refusal{"DocumentNotAnObject", R"({"screens":[{"document":[]}]})",
                "/screens/0/document: expected an object, not []"},
        Refusal{"HalfAWindow", R"({"screens":[{"document":{"elements":[]},"from":"06:00"}]})",
                "/screens/0: expected both \"from\" and \"to\", or neither"},
        Refusal{"BadTime", R"({"screens":[{"document":{"elements":[]},"from":"24:00","to":"06:00"}]})",
                "/screens/0/from: expected a time of day as \"06:30\""},
        Refusal{"UnknownScreenField", R"({"screens":[{"document":{"elements":[]},"every":2}]})",
                "/screens/0/every: not a field of a playlist's screen; its fields are document, from, to"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlaylistPlayer, ShowsTheScreensInTurnAndSaysWhatComesNext) {
    std::vector<std::string> shown;
    // The player's clock reads this variable by reference, so assigning to it moves the time of
    // day for the next turn.
    int minute = at(7, 0);
    epd::web::PlaylistPlayer player([&](const epd::screen::Screen &screen,
                                        bool started) { shown.push_back(screen.id() + (started ? " at once" : "")); },
                                    [&] { return minute; });
    EXPECT_EQ(player.status(), std::nullopt);
    // The first screen is shown during this call, with `started` true; the check below does not
    // wait for anything.
    player.play(epd::web::playlistOf(playlistJson({{"breakfast", R"("from":"06:00","to":"09:00")"},
                                                   {"always", ""},
                                                   {"night", R"("from":"22:00","to":"06:00")"}})));
    EXPECT_EQ(shown, (std::vector<std::string>{"breakfast at once"}));
    std::optional<epd::web::PlaylistPlayer::Status> status = player.status();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->onId, "breakfast");
    EXPECT_EQ(status->nextId, "always");
    // The rotation is 600 seconds, and some of it may have run since play(), so a slow machine
    // gets ten seconds of slack. The upper bound is the full rotation.
    EXPECT_GT(status->in, 590);
    EXPECT_LE(status->in, 600);
    EXPECT_EQ(status->ids, (std::vector<std::string>{"breakfast", "always", "night"}));
    // At 07:00 the night is closed, so the two turns show the all-day screen and then breakfast
    // again.
    player.advance();
    player.advance();
    minute = at(12, 0);
    // At noon only the all-day screen is in its window: it stays, without being shown again.
    player.advance();
    // The turn before went from breakfast to the all-day screen and showed it. This one finds the
    // same screen as its own successor and must not call back, so the list ends at four.
    player.advance();
    EXPECT_EQ(shown, (std::vector<std::string>{"breakfast at once", "always", "breakfast", "always"}));
    minute = at(23, 0);
    player.advance();
    EXPECT_EQ(shown.back(), "night");
    player.stop();
    EXPECT_EQ(player.status(), std::nullopt);
    // A turn after stop() must show nothing: the count stays at the four screens above plus the
    // night.
    player.advance();
    EXPECT_EQ(shown.size(), 5U);
}

}  // namespace

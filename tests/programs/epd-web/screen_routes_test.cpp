// epd-web's screen documents and live values, on the server in the test's process with a panel
// that records each refresh: the document shown and previewed, values that draw it again only when
// the picture changes, and the refusals.
#include "picture.h"
#include "scratch_folder.h"
#include "web_client.h"

#include "imageconv/imageconv.h"
#include "screen/screen.h"
#include "web/server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using epd::Canvas;
using namespace std::chrono_literals;

constexpr const char *kToken = "ffeeddccbbaa99887766554433221100";

// A panel that takes every refresh at once, and lets the test wait for the next one.
class Recorder final : public epd::web::Display {
public:
    struct Refresh {
        Canvas canvas;
        std::optional<epd::Rect> partial;  // the area of a partial refresh
    };
    void show(const Canvas &canvas) override { keep({canvas, std::nullopt}); }
    bool showPartial(const Canvas &canvas, const epd::Rect &area) override {
        keep({canvas, area});
        return true;
    }
    // The refreshes once there are `count` of them (an empty list if they do not come within a minute).
    std::vector<Refresh> shown(std::size_t count) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 60s, [&] { return shown_.size() >= count; })) return {};
        return shown_;
    }

private:
    void keep(Refresh refresh) {
        const std::lock_guard lock(mutex_);
        shown_.push_back(std::move(refresh));
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Refresh> shown_;
};

class ScreenRoutes : public epd::test::FolderTest {
protected:
    explicit ScreenRoutes(std::chrono::seconds minFullInterval = 0s)
        : server_({.host = epd::test::kLoopback,
                   .port = 0,
                   .state = file("state"),
                   .token = kToken,
                   .publicOrigin = {},
                   .limits = {},
                   .refresh = {.minFullInterval = minFullInterval, .fullEvery = 4h, .partial = true},
                   .mqtt = {}},
                  display_) {}

    httplib::Client client(bool signedIn = true) const {
        httplib::Client client(epd::test::kLoopback, server_.port());
        client.set_read_timeout(30, 0);
        if (signedIn) client.set_bearer_token_auth(kToken);
        return client;
    }
    httplib::Result post(const std::string &path, const std::string &body, bool signedIn = true) const {
        return client(signedIn).Post(path, body, "application/json");
    }
    std::string status() const { return client().Get("/api/status")->body; }

    Recorder display_;
    epd::web::Server server_;
};

constexpr const char *kDocument =
    R"({"id":"outside","elements":[{"type":"text","x":4,"y":4,"font":"font16","text":"Out {t:.1f|--}"},)"
    R"({"type":"rectangle","x":200,"y":80,"width":40,"height":30,"fill":"red"}]})";

Canvas drawn(const std::string &values = "{}") {
    epd::screen::Values held;
    epd::screen::setValues(values, held);
    return epd::screen::Screen::parse(kDocument).render(held);
}

TEST_F(ScreenRoutes, ShowTheDocumentAndDrawItAgainWhenAValueItUsesChanges) {
    httplib::Result result = post("/api/screen", kDocument);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_NE(result->body.find(R"("result":"shown")"), std::string::npos) << result->body;
    std::vector<Recorder::Refresh> shown = display_.shown(1);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_TRUE(shown[0].canvas == drawn());
    EXPECT_FALSE(shown[0].partial);
    EXPECT_NE(status().find(R"("live":{"id":"outside"})"), std::string::npos);

    result = post("/api/values", R"({"t":"7.25","unused":1})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_NE(result->body.find(R"("changed":["t","unused"])"), std::string::npos) << result->body;
    // Black text alone changed: a partial refresh of where "--" became "7.2", right of "Out ".
    shown = display_.shown(2);
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_TRUE(shown[1].canvas == drawn(R"({"t":7.25})"));
    ASSERT_TRUE(shown[1].partial);
    EXPECT_FALSE(shown[1].partial->empty());
    EXPECT_TRUE(epd::Rect({4 + 4 * 11, 4, 3 * 11, 16}).contains(*shown[1].partial)) << shown[1].partial->x;

    // A value it does not use, the same value again, or one that draws the same picture: no refresh.
    EXPECT_NE(post("/api/values", R"({"unused":2})")->body.find(R"("id":null)"), std::string::npos);
    EXPECT_NE(post("/api/values", R"({"t":"7.25"})")->body.find(R"("changed":[])"), std::string::npos);
    post("/api/values", R"({"t":"7.2"})");
    // Another picture ends the live screen: values go on being held, and draw nothing.
    ASSERT_EQ(post("/api/clear", "")->status, 200);
    EXPECT_NE(status().find(R"("live":null)"), std::string::npos);
    EXPECT_NE(post("/api/values", R"({"t":"9"})")->body.find(R"("id":null)"), std::string::npos);
    shown = display_.shown(3);
    ASSERT_EQ(shown.size(), 3U);
    EXPECT_TRUE(shown[2].canvas == Canvas());
    EXPECT_FALSE(shown[2].partial);
    // Shown again, the document takes the values held; its red is new, so the refresh is full.
    ASSERT_EQ(post("/api/screen", kDocument)->status, 200);
    shown = display_.shown(4);
    ASSERT_EQ(shown.size(), 4U);
    EXPECT_TRUE(shown[3].canvas == drawn(R"({"t":9})"));
    EXPECT_FALSE(shown[3].partial);
}

TEST_F(ScreenRoutes, APlaylistShowsItsFirstScreenSaysWhatComesNextAndGivesWayToAMessage) {
    const std::string playlist = std::string(R"({"rotate":900,"screens":[{"document":)") + kDocument +
                                 R"(},{"document":{"id":"second","elements":[]}}]})";
    httplib::Result result = post("/api/playlist", playlist);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "{\"result\":\"playing\",\"screens\":2}\n");
    std::vector<Recorder::Refresh> shown = display_.shown(1);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_TRUE(shown[0].canvas == drawn());
    const std::string listed = client().Get("/api/playlist")->body;
    EXPECT_TRUE(listed.starts_with(R"({"next":{"id":"second","in":)")) << listed;
    EXPECT_TRUE(listed.ends_with(R"(,"index":1},"on":{"id":"outside","index":0},"screens":["outside","second"]})"
                                 "\n"))
        << listed;
    EXPECT_NE(status().find(R"("playlist":{"next":{"id":"second")"), std::string::npos);
    EXPECT_EQ(epd::test::contentOf(file("state/playlist.json")), playlist);
    // A message someone sends ends the playlist.
    ASSERT_EQ(post("/api/text", R"({"text":"Back soon"})")->status, 200);
    EXPECT_NE(status().find(R"("playlist":null)"), std::string::npos);
    EXPECT_EQ(client().Get("/api/playlist")->body, "null\n");
}

class ScreenRoutesWithInterval : public ScreenRoutes {
protected:
    ScreenRoutesWithInterval() : ScreenRoutes(180s) {}
};

// Red changed within the interval: the latest picture waits for the next full refresh, and the status says so.
TEST_F(ScreenRoutesWithInterval, ARedChangeWaitsForTheNextFullRefresh) {
    const std::string document =
        R"({"elements":[{"type":"text","x":0,"y":0,"font":"font16","color":"red","text":"{alarm|}"}]})";
    ASSERT_EQ(post("/api/screen", document)->status, 200);
    ASSERT_EQ(display_.shown(1).size(), 1U);
    const std::string first = post("/api/values", R"({"alarm":"ON"})")->body;
    const std::string second = post("/api/values", R"({"alarm":"ON!"})")->body;
    EXPECT_NE(first, second);
    // The worker plans the waiting job on its own thread: the status says why once it has.
    std::string now = status();
    for (int tries = 0; tries < 1000 && now.find(R"("next":{"id":3,)") == std::string::npos; ++tries) {
        std::this_thread::sleep_for(10ms);
        now = status();
    }
    EXPECT_NE(now.find(R"("queued":{"id":3,"what":"screen"})"), std::string::npos) << now;
    EXPECT_NE(now.find(R"("next":{"id":3,"in":)"), std::string::npos) << now;
    EXPECT_NE(
        now.find(
            R"("refresh":"full","why":"a full refresh: red changed; full refreshes come at most every 180 s, so it waits )"),
        std::string::npos)
        << now;
    EXPECT_EQ(display_.shown(1).size(), 1U);
}

TEST_F(ScreenRoutes, PreviewThenShowThatPreview) {
    post("/api/values", R"({"t":-3})");
    const httplib::Result preview = post("/api/screen?preview=1", kDocument);
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->status, 200) << preview->body;
    EXPECT_EQ(preview->get_header_value("Content-Type"), "image/png");
    const std::filesystem::path png = file("preview.png");
    std::ofstream(png, std::ios::binary) << preview->body;
    EXPECT_EQ(epd::test::pictureIn(png), epd::image::pictureOf(drawn(R"({"t":-3})")));
    EXPECT_EQ(status().find(R"("live":{)"), std::string::npos);
    const std::string id = preview->get_header_value("X-Preview-Id");
    ASSERT_EQ(post("/api/show", R"({"preview":")" + id + "\"}")->status, 200);
    const std::vector<Recorder::Refresh> shown = display_.shown(1);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_TRUE(shown[0].canvas == drawn(R"({"t":-3})"));
}

struct Refusal {
    const char *name;
    std::string path;
    std::string body;
    std::string type;
    bool signedIn;
    int status;
    std::string says;  // a part of the answer
};

void PrintTo(const Refusal &row, std::ostream *out) { *out << row.name; }

class ScreenRefusals : public ScreenRoutes, public testing::WithParamInterface<Refusal> {};

TEST_P(ScreenRefusals, AreAnsweredAndShowNothing) {
    const Refusal &c = GetParam();
    const httplib::Result result = client(c.signedIn).Post(c.path, c.body, c.type);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    EXPECT_NE(result->body.find(c.says), std::string::npos) << result->body;
    EXPECT_NE(status().find(R"("live":null,"next":null,"playlist":null,"queued":null,"refreshing":null,"screen":0)"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ScreenRefusals,
    testing::Values(
        Refusal{"NoToken", "/api/screen", kDocument, "application/json", false, 401, "not signed in"},
        Refusal{"ValuesWithoutToken", "/api/values", R"({"t":1})", "application/json", false, 401, "not signed in"},
        Refusal{"NotJsonType", "/api/screen", kDocument, "text/plain", true, 415,
                "send the screen document as application/json"},
        Refusal{
            "BadField", "/api/screen", R"({"elements":[{"type":"circle","x":0,"y":0,"radius":-1}]})",
            "application/json", true, 400,
            R"({"error":"/elements/0/radius: expected a whole number from 0 to 1000, not -1","pointer":"/elements/0/radius"})"},
        Refusal{"AFileOfTheServer", "/api/screen",
                R"({"elements":[{"type":"image","x":0,"y":0,"width":9,"height":9,"file":"/etc/hostname"}]})",
                "application/json", true, 400, "may not name files"},
        Refusal{"AFontByPath", "/api/screen",
                R"({"elements":[{"type":"text","x":0,"y":0,"text":"a","font":"/etc/passwd"}]})", "application/json",
                true, 400, "may not name files by their path"},
        Refusal{"DocumentOverItsBound", "/api/screen", std::string(1'048'577, ' '), "application/json", true, 413,
                "the request is larger than 1048576 bytes"},
        Refusal{"UnknownOption", "/api/screen?fit=cover", kDocument, "application/json", true, 400,
                "unknown option 'fit'"},
        Refusal{"BadValues", "/api/values", R"({"t":{}})", "application/json", true, 400, R"("pointer":"/t")"},
        Refusal{"BadPlaylist", "/api/playlist", R"({"screens":[{"document":{"elements":{}}}]})", "application/json",
                true, 400, R"("pointer":"/screens/0/document/elements")"},
        Refusal{"PlaylistWithoutToken", "/api/playlist", R"({"screens":[]})", "application/json", false, 401,
                "not signed in"},
        Refusal{"ValuesOverTheirBound", "/api/values", std::string(65'537, ' '), "application/json", true, 413,
                "the request is larger than 65536 bytes"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

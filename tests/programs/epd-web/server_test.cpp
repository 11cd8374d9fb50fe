// epd-web's server on 127.0.0.1, port 0, in the test's process, with a display of the test's own:
// every API call and what it puts on the panel, the refusals, the refresh queue and the state kept
// across a restart.
#include "fixtures.h"
#include "picture.h"
#include "scratch_folder.h"
#include "web_client.h"

#include "imageconv/imageconv.h"
#include "message/message.h"
#include "web/server.h"
#include "web/sign_in.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using epd::Canvas;
using epd::test::contentOf;
using epd::test::exchange;
using epd::test::statusOf;
using namespace std::chrono_literals;

constexpr const char *kToken = "00112233445566778899aabbccddeeff";
constexpr std::size_t kBodyBytes = 2'000'000;

template <typename Case>
requires requires(const Case &c) { c.name; }
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// A panel that records what it is given, can be held in the middle of a refresh, and can fail.
class FakeDisplay final : public epd::web::Display {
public:
    void show(const Canvas &canvas) override {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        if (!failure_.empty()) throw std::runtime_error(failure_);
        shown_.push_back(canvas);
    }
    // The calls that show something ask for full refreshes only.
    bool showPartial(const Canvas &, const epd::Rect &) override { throw std::logic_error("a partial refresh"); }
    void hold() {
        set([this] { held_ = true; });
    }
    void release() {
        set([this] { held_ = false; });
    }
    void fail(const std::string &why) {
        set([&] { failure_ = why; });
    }
    void waitEntered(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    std::vector<Canvas> shown() const {
        const std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    void set(const std::function<void()> &change) {
        {
            const std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int entered_ = 0;
    std::string failure_;
    std::vector<Canvas> shown_;
};

epd::test::Pixel scene(int x, int y) {
    if ((x - 20) * (x - 20) + (y - 16) * (y - 16) < 120) return epd::test::opaque(220, 30, 30);
    return epd::test::opaque(static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 4), 90);
}

class WebServer : public epd::test::FolderTest {
protected:
    WebServer() {
        epd::test::writePng(file("scene.png"), 64, 48, {.colorType = 2, .bitDepth = 8}, scene);
        epd::test::writeJpeg(file("scene.jpg"), 64, 48, {}, scene);
        start();
    }

    epd::web::ServerOptions options() const {
        epd::web::ServerOptions options{.host = epd::test::kLoopback,
                                        .port = 0,
                                        .state = file("state"),
                                        .token = kToken,
                                        .publicOrigin = {},
                                        .limits = {},
                                        .refresh = {},
                                        .mqtt = {}};
        options.limits.bodyBytes = kBodyBytes;
        options.limits.headerTime = 2000ms;
        options.limits.requestTime = 2000ms;
        options.limits.idleTime = 1500ms;
        options.limits.connections = 4;
        options.limits.open = 8;
        options.limits.perAddress = 8;
        options.limits.uploads = 1;
        options.limits.uploadWait = 0ms;
        return options;
    }

    void start() { server_ = std::make_unique<epd::web::Server>(options(), display_); }
    void restart(FakeDisplay &display) {
        server_.reset();
        server_ = std::make_unique<epd::web::Server>(options(), display);
    }
    int port() const { return server_->port(); }

    httplib::Client client(bool signedIn = true) const {
        httplib::Client client(epd::test::kLoopback, port());
        client.set_read_timeout(10, 0);
        if (signedIn) client.set_bearer_token_auth(kToken);
        return client;
    }

    // The emulated panel's picture in PNG bytes.
    epd::emulated::Picture pictureOf(const std::string &png) const {
        const fs::path path = file("picture.png");
        std::ofstream(path, std::ios::binary) << png;
        std::string error;
        const std::optional<epd::emulated::Picture> picture = epd::emulated::readPicture(path, error);
        EXPECT_TRUE(picture) << error;
        return picture.value_or(epd::emulated::Picture{});
    }

    std::string screen() const { return client().Get("/api/screen.png")->body; }

    FakeDisplay display_;
    std::unique_ptr<epd::web::Server> server_;
};

epd::message::Message greeting() {
    return {.text = "Back at six, the key is under the mat",
            .title = "Gone out",
            .color = epd::Color::Red,
            .align = epd::Align::Center,
            .orientation = epd::Orientation::Landscape};
}

const char *kGreetingJson =
    R"({"title":"Gone out","text":"Back at six, the key is under the mat","color":"red","align":"center"})";

// A call that shows something, and what the panel must then show, worked out by the converter or the
// message setter directly.
struct ShowCase {
    const char *name;
    std::function<httplib::Result(httplib::Client &, const fs::path &folder)> call;
    std::function<Canvas(const fs::path &folder)> expected;
};

class ShowCalls : public WebServer, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowCalls, ShowTheCanvasOnThePanelAndStoreIt) {
    httplib::Client api = client();
    const httplib::Result result = GetParam().call(api, folder_.path());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_NE(result->body.find(R"("result":"shown")"), std::string::npos) << result->body;
    const Canvas expected = GetParam().expected(folder_.path());
    ASSERT_EQ(display_.shown().size(), 1U);
    EXPECT_EQ(display_.shown().front(), expected);
    EXPECT_EQ(pictureOf(screen()), epd::image::pictureOf(expected));
    EXPECT_EQ(epd::image::readRaw(file("state/screen.raw")), epd::Canvas::fromRaw(expected.raw()));
}

INSTANTIATE_TEST_SUITE_P(
    Api, ShowCalls,
    ::testing::Values(
        ShowCase{"PngAsTheBody",
                 [](httplib::Client &api, const fs::path &folder) {
                     return api.Post("/api/picture", contentOf(folder / "scene.png"), "image/png");
                 },
                 [](const fs::path &folder) { return epd::image::convert(folder / "scene.png"); }},
        ShowCase{"JpegWithEveryOption",
                 [](httplib::Client &api, const fs::path &folder) {
                     return api.Post("/api/picture?fit=cover&background=red&dither=atkinson&palette=bw&orientation="
                                     "portrait&contrast=20&brightness=-10",
                                     contentOf(folder / "scene.jpg"), "image/jpeg");
                 },
                 [](const fs::path &folder) {
                     return epd::image::convert(folder / "scene.jpg", {.orientation = epd::Orientation::Portrait,
                                                                       .fit = epd::image::Fit::Cover,
                                                                       .background = epd::Color::Red,
                                                                       .dither = epd::image::Dither::Atkinson,
                                                                       .palette = epd::image::Palette::BlackWhite,
                                                                       .contrast = 20,
                                                                       .brightness = -10});
                 }},
        ShowCase{"PngInAForm",
                 [](httplib::Client &api, const fs::path &folder) {
                     const httplib::MultipartFormDataItems form{
                         {"picture", contentOf(folder / "scene.png"), "scene.png", "image/png"}};
                     return api.Post("/api/picture?fit=stretch", form);
                 },
                 [](const fs::path &folder) {
                     return epd::image::convert(folder / "scene.png", {.fit = epd::image::Fit::Stretch});
                 }},
        ShowCase{"OptionsAsTheFormsFields",
                 [](httplib::Client &api, const fs::path &folder) {
                     const httplib::MultipartFormDataItems form{
                         {"fit", "cover", "", ""},
                         {"picture", contentOf(folder / "scene.png"), "scene.png", "image/png"},
                         {"gamma", "1.5", "", ""}};
                     return api.Post("/api/picture?sharpen=0", form);
                 },
                 [](const fs::path &folder) {
                     return epd::image::convert(folder / "scene.png",
                                                {.fit = epd::image::Fit::Cover, .sharpen = 0, .gamma = 1.5});
                 }},
        ShowCase{"Message",
                 [](httplib::Client &api, const fs::path &) {
                     return api.Post("/api/text", kGreetingJson, "application/json");
                 },
                 [](const fs::path &) { return epd::message::compose(greeting(), epd::Font::dejaVu(8)); }},
        ShowCase{"PictureInTheFlippedLandscapeView",
                 [](httplib::Client &api, const fs::path &folder) {
                     return api.Post("/api/picture?orientation=landscape-flipped&dither=none",
                                     contentOf(folder / "scene.png"), "image/png");
                 },
                 [](const fs::path &folder) {
                     return epd::image::convert(
                         folder / "scene.png",
                         {.orientation = epd::Orientation::LandscapeFlipped, .dither = epd::image::Dither::None});
                 }},
        ShowCase{"MessageInTheFlippedPortraitView",
                 [](httplib::Client &api, const fs::path &) {
                     return api.Post("/api/text", R"({"text":"Upside down","orientation":"portrait-flipped"})",
                                     "application/json");
                 },
                 [](const fs::path &) {
                     return epd::message::compose({.text = "Upside down",
                                                   .title = std::nullopt,
                                                   .color = epd::Color::Black,
                                                   .align = epd::Align::Left,
                                                   .orientation = epd::Orientation::PortraitFlipped},
                                                  epd::Font::dejaVu(8));
                 }},
        ShowCase{"Clear", [](httplib::Client &api, const fs::path &) { return api.Post("/api/clear"); },
                 [](const fs::path &) { return Canvas(); }}),
    [](const auto &info) { return std::string(info.param.name); });

// A preview call, and what the panel would show.
using PreviewCase = ShowCase;

class Previews : public WebServer, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(Previews, AnswerWhatThePanelWouldShowAndShowNothing) {
    const std::string before = screen();
    httplib::Client api = client();
    const httplib::Result result = GetParam().call(api, folder_.path());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(pictureOf(result->body), epd::image::pictureOf(GetParam().expected(folder_.path())));
    EXPECT_TRUE(display_.shown().empty());
    EXPECT_EQ(screen(), before);
    EXPECT_FALSE(fs::exists(file("state/screen.raw")));
}

INSTANTIATE_TEST_SUITE_P(
    Api, Previews,
    ::testing::Values(PreviewCase{"Picture",
                                  [](httplib::Client &api, const fs::path &folder) {
                                      return api.Post("/api/picture?preview=1&dither=ordered",
                                                      contentOf(folder / "scene.png"), "image/png");
                                  },
                                  [](const fs::path &folder) {
                                      return epd::image::convert(folder / "scene.png",
                                                                 {.dither = epd::image::Dither::Ordered});
                                  }},
                      PreviewCase{
                          "Message",
                          [](httplib::Client &api, const fs::path &) {
                              return api.Post("/api/text?preview=1", kGreetingJson, "application/json");
                          },
                          [](const fs::path &) { return epd::message::compose(greeting(), epd::Font::dejaVu(8)); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WebServer, StatusSaysIdleWithNothingQueuedAtFirst) {
    const httplib::Result result = client().Get("/api/status");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(
        result->body,
        R"({"lastError":null,"live":null,"next":null,"playlist":null,"queued":null,"refreshing":null,"screen":0,"state":"idle"})"
        "\n");
    // A white screen before anything was shown.
    EXPECT_EQ(pictureOf(screen()), epd::image::pictureOf(Canvas()));
}

// A request as raw bytes, made from the test's folder, and the status it must get.
struct RefusalCase {
    const char *name;
    std::function<std::string(const fs::path &folder)> request;
    int status;
};

std::string post(const std::string &path, const std::string &headers, const std::string &body) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
const std::string kBearer = std::string("Authorization: Bearer ") + kToken + "\r\n";
const std::string kJson = "Content-Type: application/json\r\n";

std::string picturePost(const std::string &body) {
    return post("/api/picture", kBearer + "Content-Type: image/png\r\n", body);
}

// The scene posted with the query given.
std::function<std::string(const fs::path &)> sceneWith(std::string query) {
    return [query = std::move(query)](const fs::path &folder) {
        return post("/api/picture?" + query, kBearer + "Content-Type: image/png\r\n", contentOf(folder / "scene.png"));
    };
}

// A picture's options refused, and the answer's message.
struct OptionRefusalCase {
    const char *name;
    std::string query;
    httplib::MultipartFormDataItems fields;  // besides the picture; none: the picture is the body
    std::string says;
};

void PrintTo(const OptionRefusalCase &c, std::ostream *out) { *out << c.name; }

class OptionRefusals : public WebServer, public ::testing::WithParamInterface<OptionRefusalCase> {};

TEST_P(OptionRefusals, SayWhichOptionAndWhy) {
    httplib::Client api = client();
    const std::string picture = contentOf(file("scene.png"));
    httplib::MultipartFormDataItems form = GetParam().fields;
    form.push_back({"picture", picture, "scene.png", "image/png"});
    const httplib::Result result = GetParam().fields.empty()
                                       ? api.Post("/api/picture?" + GetParam().query, picture, "image/png")
                                       : api.Post("/api/picture?" + GetParam().query, form);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(result->body, R"({"error":")" + GetParam().says + "\"}\n");
    EXPECT_TRUE(display_.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Picture, OptionRefusals,
    ::testing::Values(
        OptionRefusalCase{"GivenTwice", "fit=cover&preview=1&fit=contain", {}, "fit is given twice: give it once"},
        OptionRefusalCase{"InTheQueryAndTheForm",
                          "dither=none",
                          {{"dither", "ordered", "", ""}},
                          "dither is given twice: give it once"},
        OptionRefusalCase{"PreviewTwice", "preview=1&preview=0", {}, "preview is given twice: give it once"},
        OptionRefusalCase{
            "WholeNumberOutOfItsBounds", "sharpen=301", {}, "sharpen must be a whole number from 0 to 300, not '301'"},
        OptionRefusalCase{"NumberNotOne", "gamma=1,5", {}, "gamma must be a number from 0.2 to 5, not '1,5'"},
        OptionRefusalCase{"NotAName",
                          "anchor=middle",
                          {},
                          "anchor must be one of "
                          "center|top|bottom|left|right|top-left|top-right|bottom-left|bottom-right, not 'middle'"},
        OptionRefusalCase{"TheCommandLinesViewIsNoOptionHere", "rotate=90", {}, "unknown option 'rotate'"},
        OptionRefusalCase{"UnknownField", "", {{"blur", "2", "", ""}}, "unknown option 'blur'"},
        OptionRefusalCase{"FieldValueEscaped",
                          "",
                          {{"contrast", "1\n2", "", ""}},
                          "contrast must be a whole number from -100 to 100, not '1\\\\n2'"},
        OptionRefusalCase{"FieldOverItsBound",
                          "",
                          {{"fit", std::string(65, 'c'), "", ""}},
                          "the field 'fit' is longer than 64 bytes"},
        OptionRefusalCase{
            "TwoPictures", "", {{"picture", "x", "x.png", "image/png"}}, "the form has two fields 'picture'"}),
    [](const auto &info) { return std::string(info.param.name); });

class Refusals : public WebServer, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, AreAnsweredWithTheirStatusAndChangeNothing) {
    const std::string before = screen();
    const epd::test::Exchange got = exchange(port(), GetParam().request(folder_.path()));
    EXPECT_EQ(statusOf(got.response), GetParam().status) << got.response;
    EXPECT_NE(got.response.find("Content-Type: application/json"), std::string::npos) << got.response;
    EXPECT_NE(got.response.find(R"({"error":")"), std::string::npos) << got.response;
    EXPECT_EQ(got.response.find(kToken), std::string::npos);
    EXPECT_TRUE(display_.shown().empty());
    EXPECT_EQ(screen(), before);
    EXPECT_FALSE(fs::exists(file("state/screen.raw")));
}

INSTANTIATE_TEST_SUITE_P(
    Security, Refusals,
    ::testing::Values(
        RefusalCase{"NoToken", [](const fs::path &) { return post("/api/clear", "", ""); }, 401},
        RefusalCase{"NoTokenForTheStatus",
                    [](const fs::path &) { return std::string("GET /api/status HTTP/1.1\r\nHost: a\r\n\r\n"); }, 401},
        RefusalCase{"WrongToken",
                    [](const fs::path &) {
                        return post("/api/clear", "Authorization: Bearer 00112233445566778899aabbccddeefe\r\n", "");
                    },
                    401},
        RefusalCase{
            "AnotherOrigin",
            [](const fs::path &) { return post("/api/clear", kBearer + "Origin: http://evil.example\r\n", ""); }, 403},
        RefusalCase{
            "NoHost",
            [](const fs::path &) { return "POST /api/clear HTTP/1.1\r\n" + kBearer + "Content-Length: 0\r\n\r\n"; },
            400},
        RefusalCase{"BodyOverTheLimit",
                    [](const fs::path &folder) {
                        // Only the start of the body is sent: the answer comes without the rest.
                        return "POST /api/picture HTTP/1.1\r\nHost: a\r\n" + kBearer +
                               "Content-Type: image/png\r\nContent-Length: " + std::to_string(kBodyBytes + 1) +
                               "\r\n\r\n" + contentOf(folder / "scene.png");
                    },
                    413},
        RefusalCase{"PictureWhoseHeaderClaimsTooMuch",
                    [](const fs::path &folder) {
                        epd::test::writePngHeaderOnly(folder / "huge.png", 20000, 20000);
                        return picturePost(contentOf(folder / "huge.png"));
                    },
                    400},
        RefusalCase{"TruncatedPicture",
                    [](const fs::path &folder) {
                        const std::string png = contentOf(folder / "scene.png");
                        return picturePost(png.substr(0, png.size() / 2));
                    },
                    400},
        RefusalCase{"NotAPicture", [](const fs::path &) { return picturePost("GIF89a, or anything else"); }, 415},
        RefusalCase{"PictureOfAnotherType",
                    [](const fs::path &folder) {
                        return post("/api/picture", kBearer + "Content-Type: text/plain\r\n",
                                    contentOf(folder / "scene.png"));
                    },
                    415},
        RefusalCase{"UnknownOption", sceneWith("file=/etc/passwd"), 400},
        RefusalCase{"OptionOutOfRange", sceneWith("contrast=101"), 400},
        RefusalCase{"GammaOutOfRange", sceneWith("gamma=0.1"), 400},
        RefusalCase{"QueryNotUtf8", sceneWith("fit=%FF"), 400},
        RefusalCase{"InvalidUtf8",
                    [](const fs::path &) { return post("/api/text", kBearer + kJson, "{\"text\":\"caf\xC3\x28\"}"); },
                    400},
        RefusalCase{"AMegabyteOfText",
                    [](const fs::path &) {
                        return post("/api/text", kBearer + kJson,
                                    R"({"text":")" + std::string(1'000'000, 'a') + R"("})");
                    },
                    413},
        RefusalCase{"AMegabyteOfTextInChunks",
                    [](const fs::path &) {
                        const std::string chunk = R"({"text":")" + std::string(1'000'000, 'a') + R"("})";
                        std::ostringstream size;
                        size << std::hex << chunk.size();
                        return "POST /api/text HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + kBearer + kJson +
                               "Transfer-Encoding: chunked\r\n\r\n" + size.str() + "\r\n" + chunk + "\r\n0\r\n\r\n";
                    },
                    413},
        RefusalCase{"PreviewNeitherOneNorZero",
                    [](const fs::path &) { return post("/api/text?preview=yes", kBearer + kJson, R"({"text":"hi"})"); },
                    400},
        RefusalCase{"TextOverItsBound",
                    [](const fs::path &) {
                        return post("/api/text", kBearer + kJson, R"({"text":")" + std::string(2001, 'a') + R"("})");
                    },
                    413},
        RefusalCase{"TextThatDoesNotFit",
                    [](const fs::path &) {
                        std::string words;
                        for (int i = 0; i < 300; ++i) words += "word ";
                        return post("/api/text", kBearer + kJson, R"({"text":")" + words + R"("})");
                    },
                    400},
        RefusalCase{"BlankText",
                    [](const fs::path &) { return post("/api/text", kBearer + kJson, R"({"text":"  \n "})"); }, 400},
        RefusalCase{"MessageNotJson", [](const fs::path &) { return post("/api/text", kBearer + kJson, "text=hi"); },
                    400},
        RefusalCase{"MessageOfAnotherType",
                    [](const fs::path &) {
                        return post("/api/text", kBearer + "Content-Type: text/plain\r\n", R"({"text":"hi"})");
                    },
                    415},
        RefusalCase{
            "UnknownColour",
            [](const fs::path &) { return post("/api/text", kBearer + kJson, R"({"text":"hi","color":"white"})"); },
            400},
        RefusalCase{"PathOutOfTheServer",
                    [](const fs::path &) {
                        return "GET /../state/token HTTP/1.1\r\nHost: a\r\n" + kBearer + "Connection: close\r\n\r\n";
                    },
                    404},
        RefusalCase{"EncodedPathOutOfTheServer",
                    [](const fs::path &) {
                        return "GET /%2e%2e/state/screen.raw HTTP/1.1\r\nHost: a\r\n" + kBearer +
                               "Connection: close\r\n\r\n";
                    },
                    404},
        RefusalCase{"HeaderOverTheLimit",
                    [](const fs::path &) {
                        return "POST /api/clear HTTP/1.1\r\nHost: a\r\n" + kBearer +
                               "X-Filler: " + std::string(9000, 'x') + "\r\nContent-Length: 0\r\n\r\n";
                    },
                    400}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WebServer, ClientSendingOneByteAtATimeIsCutOff) {
    const std::string request = "GET /api/status HTTP/1.1\r\nHost: a\r\n" + kBearer + "\r\n";
    const auto start = std::chrono::steady_clock::now();
    const epd::test::Exchange got = exchange(port(), request, 1, 1000ms);
    EXPECT_TRUE(got.closed);
    EXPECT_EQ(statusOf(got.response), 0) << got.response;
    // Cut off at the header time, two seconds here, long before the request was all sent.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
}

TEST_F(WebServer, WrongTokensAreLimitedPerClient) {
    httplib::Client wrong(epd::test::kLoopback, port());
    wrong.set_bearer_token_auth("ffffffffffffffffffffffffffffffff");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(wrong.Get("/api/status")->status, 401) << i;
    EXPECT_EQ(wrong.Get("/api/status")->status, 429);
    // The limit holds for the right token too, and for signing in, until the minute is over.
    EXPECT_EQ(client().Get("/api/status")->status, 429);
    httplib::Client page(epd::test::kLoopback, port());
    EXPECT_EQ(page.Post("/api/signin", std::string(R"({"token":")") + kToken + "\"}", "application/json")->status, 429);
    EXPECT_TRUE(display_.shown().empty());
}

TEST_F(WebServer, SigningInSetsACookieThatWorksOnlyFromThePage) {
    httplib::Client page(epd::test::kLoopback, port());
    EXPECT_EQ(page.Post("/api/signin", R"({"token":"nope"})", "application/json")->status, 401);
    const httplib::Result signedIn =
        page.Post("/api/signin", std::string(R"({"token":")") + kToken + "\"}", "application/json");
    ASSERT_EQ(signedIn->status, 200);
    const std::string cookie = signedIn->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos) << cookie;
    const std::string session = cookie.substr(0, cookie.find(';'));
    EXPECT_EQ(session.find(kToken), std::string::npos);

    const std::string host = "127.0.0.1:" + std::to_string(port());
    const auto clearWith = [&](const std::string &headers) {
        return statusOf(exchange(port(), "POST /api/clear HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n" +
                                             headers + "Content-Length: 0\r\n\r\n")
                            .response);
    };
    EXPECT_EQ(clearWith("Cookie: " + session + "\r\nOrigin: http://evil.example\r\n"), 403);
    EXPECT_EQ(clearWith("Cookie: " + session + "\r\n"), 403);
    EXPECT_EQ(clearWith("Cookie: epd-web-session=0123\r\nOrigin: http://" + host + "\r\n"), 401);
    EXPECT_TRUE(display_.shown().empty());
    EXPECT_EQ(clearWith("Cookie: theme=dark; " + session + "\r\nOrigin: http://" + host + "\r\n"), 200);
    EXPECT_EQ(display_.shown().size(), 1U);
}

TEST_F(WebServer, SessionsOutlastARestartUntilSignedOutOrTheTokenChanges) {
    const std::string host = "127.0.0.1:" + std::to_string(port());
    const auto signIn = [&] {
        httplib::Client page(epd::test::kLoopback, port());
        const std::string cookie =
            page.Post("/api/signin", std::string(R"({"token":")") + kToken + "\"}", "application/json")
                ->get_header_value("Set-Cookie");
        EXPECT_NE(cookie.find("; Max-Age="), std::string::npos) << cookie;
        return cookie.substr(0, cookie.find(';'));
    };
    const auto post = [&](const std::string &path, const std::string &session, int serverPort) {
        return statusOf(epd::test::exchange(serverPort, "POST " + path + " HTTP/1.1\r\nHost: " + host +
                                                            "\r\nConnection: close\r\nCookie: " + session +
                                                            "\r\nOrigin: http://" + host +
                                                            "\r\nContent-Length: 0\r\n\r\n")
                            .response);
    };
    const std::string session = signIn();
    const std::string secret = session.substr(session.find('=') + 1);
    struct stat info {};
    ASSERT_EQ(::stat(file("state/sessions").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777U, 0600U);
    EXPECT_EQ(contentOf(file("state/sessions")).find(secret), std::string::npos) << "only its hash is kept";
    EXPECT_EQ(contentOf(file("state/sessions")).size(), 65U);

    FakeDisplay after;
    restart(after);
    EXPECT_EQ(post("/api/clear", session, port()), 200);
    EXPECT_EQ(post("/api/signout", session, port()), 200);
    EXPECT_EQ(post("/api/clear", session, port()), 401);
    EXPECT_EQ(contentOf(file("state/sessions")), "");

    const std::string kept = signIn();
    server_.reset();
    epd::web::ServerOptions renewed = options();
    renewed.token = "ffeeddccbbaa99887766554433221100";
    const epd::web::Server other(renewed, after);
    EXPECT_EQ(post("/api/clear", kept, other.port()), 401) << "a new token ends every session";
    EXPECT_EQ(after.shown().size(), 1U);
}

TEST_F(WebServer, PageComesWithItsOwnScriptAndStrictHeaders) {
    httplib::Client page(epd::test::kLoopback, port());
    const httplib::Result index = page.Get("/");
    ASSERT_EQ(index->status, 200);
    EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(index->body.find(R"(<script src="/app.js")"), std::string::npos);
    EXPECT_EQ(index->body.find("<script>"), std::string::npos);
    EXPECT_EQ(index->body.find("http"), std::string::npos) << "nothing from outside the server";
    const std::string policy = index->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
    EXPECT_EQ(index->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(page.Get("/app.js")->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(page.Get("/style.css")->get_header_value("Content-Type"), "text/css; charset=utf-8");
    EXPECT_EQ(page.Get("/index.html")->status, 404);
    EXPECT_EQ(client().Get("/api/status")->get_header_value("X-Content-Type-Options"), "nosniff");
}

std::optional<uint64_t> queuedId(const std::string &status) {
    const std::size_t at = status.find(R"("queued":{"id":)");
    if (at == std::string::npos) return std::nullopt;
    return std::stoull(status.substr(at + 15));
}

TEST_F(WebServer, BurstDuringASlowRefreshShowsTheLastAndAnswersEach) {
    display_.hold();
    std::vector<std::string> answers(5);
    std::vector<std::thread> senders;
    senders.emplace_back([&] { answers[0] = client().Post("/api/clear")->body; });
    display_.waitEntered(1);
    for (int i = 1; i <= 4; ++i) {
        senders.emplace_back([&, i] {
            answers[i] = client()
                             .Post("/api/text", R"({"text":"message )" + std::to_string(i) + "\"}", "application/json")
                             ->body;
        });
        // Each is queued before the next is sent, so that the order is known.
        std::string status;
        for (int tries = 0; tries < 500 && queuedId(status) != static_cast<uint64_t>(i + 1); ++tries) {
            status = client().Get("/api/status")->body;
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(queuedId(status), static_cast<uint64_t>(i + 1)) << status;
        EXPECT_NE(status.find(R"("refreshing":{"id":1,"what":"clear"})"), std::string::npos) << status;
        EXPECT_NE(status.find(R"("state":"refreshing")"), std::string::npos) << status;
    }
    display_.release();
    for (std::thread &sender : senders) sender.join();
    EXPECT_EQ(answers[0], "{\"id\":1,\"result\":\"shown\"}\n");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(answers[i], "{\"by\":" + std::to_string(i + 2) + ",\"id\":" + std::to_string(i + 1) +
                                  ",\"result\":\"replaced\"}\n");
    }
    EXPECT_EQ(answers[4], "{\"id\":5,\"result\":\"shown\"}\n");
    epd::message::Message last;
    last.text = "message 4";
    const std::vector<Canvas> shown = display_.shown();
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0], Canvas());
    EXPECT_EQ(shown[1], epd::message::compose(last, epd::Font::dejaVu(8)));
    EXPECT_EQ(
        client().Get("/api/status")->body,
        R"({"lastError":null,"live":null,"next":null,"playlist":null,"queued":null,"refreshing":null,"screen":2,"state":"idle"})"
        "\n");
}

TEST_F(WebServer, FailingPanelIsReportedAndTheServerKeepsServing) {
    display_.fail("the busy line stayed high");
    const httplib::Result failed = client().Post("/api/text", R"({"text":"hello"})", "application/json");
    EXPECT_EQ(failed->status, 503);
    EXPECT_EQ(failed->body, "{\"error\":\"the panel did not take it: the busy line stayed high\",\"id\":1}\n");
    EXPECT_EQ(
        client().Get("/api/status")->body,
        R"({"lastError":"the busy line stayed high","live":null,"next":null,"playlist":null,"queued":null,"refreshing":null,"screen":0,"state":"idle"})"
        "\n");
    EXPECT_EQ(pictureOf(screen()), epd::image::pictureOf(Canvas()));
    EXPECT_EQ(client(false).Get("/")->status, 200);

    display_.fail("");
    EXPECT_EQ(client().Post("/api/clear")->status, 200);
    EXPECT_NE(client().Get("/api/status")->body.find(R"("lastError":null)"), std::string::npos);
}

TEST_F(WebServer, RestartShowsTheStoredScreenWithoutARefresh) {
    ASSERT_EQ(client().Post("/api/text", kGreetingJson, "application/json")->status, 200);
    const std::string shown = screen();
    FakeDisplay after;
    restart(after);
    EXPECT_EQ(screen(), shown);
    EXPECT_EQ(pictureOf(shown), epd::image::pictureOf(epd::message::compose(greeting(), epd::Font::dejaVu(8))));
    EXPECT_TRUE(after.shown().empty());
    EXPECT_TRUE(fs::is_empty(file("state/work")));
}

// Shows that must not show something else, or show the same twice: each case plays its calls and
// gives their answers, "STATUS BODY", which must be those listed, and what the panel then showed.
class Repeats;
struct RepeatCase {
    const char *name;
    std::function<std::vector<std::string>(Repeats &)> play;
    std::vector<std::string> answers;  // "@" in one stands for the first preview's id
    std::function<std::vector<Canvas>(const fs::path &folder)> shown;
};

class Repeats : public WebServer, public ::testing::WithParamInterface<RepeatCase> {
public:
    static std::string said(const httplib::Result &result) {
        if (!result) return "no answer";
        std::string body = result->body;
        if (result->get_header_value("Content-Type") == "image/png") body = "PNG";
        if (body.ends_with('\n')) body.pop_back();
        return std::to_string(result->status) + " " + body;
    }
    // A preview of the scene with the dither given; its id.
    std::string preview(const std::string &dither) {
        const httplib::Result result =
            client().Post("/api/picture?preview=1&dither=" + dither, contentOf(file("scene.png")), "image/png");
        const std::string id = result ? result->get_header_value("X-Preview-Id") : "";
        if (first_.empty()) first_ = id;
        return id;
    }
    std::string showPreview(const std::string &id) {
        return said(client().Post("/api/show", R"({"preview":")" + id + "\"}", "application/json"));
    }
    std::string showScreen(int screen) {
        return said(client().Post("/api/show", R"({"screen":)" + std::to_string(screen) + "}", "application/json"));
    }
    std::string text(const std::string &words) {
        return said(client().Post("/api/text", R"({"text":")" + words + "\"}", "application/json"));
    }
    std::string get(const std::string &path) { return said(client().Get(path)); }
    void restartOnTheSamePanel() {
        server_.reset();
        start();
    }
    const std::string &firstPreview() const { return first_; }
    FakeDisplay &display() { return display_; }

private:
    std::string first_;
};

Canvas ordered(const fs::path &folder) {
    return epd::image::convert(folder / "scene.png", {.dither = epd::image::Dither::Ordered});
}
Canvas message(const std::string &words) {
    epd::message::Message text;
    text.text = words;
    return epd::message::compose(text, epd::Font::dejaVu(8));
}
const std::string kIdle =
    R"(200 {"lastError":null,"live":null,"next":null,"playlist":null,"queued":null,"refreshing":null,"screen":)";

TEST_P(Repeats, ShowWhatWasMeantOnce) {
    const std::vector<std::string> answers = GetParam().play(*this);
    std::vector<std::string> expected = GetParam().answers;
    for (std::string &line : expected) {
        const std::size_t at = line.find('@');
        if (at != std::string::npos) line.replace(at, 1, firstPreview());
    }
    EXPECT_EQ(answers, expected);
    EXPECT_EQ(display().shown(), GetParam().shown(folder_.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Api, Repeats,
    ::testing::Values(
        RepeatCase{"ShowAfterAnOptionChangeShowsThePreview",
                   [](Repeats &t) {
                       const std::string first = t.preview("ordered");
                       const std::string second = t.preview("none");
                       return std::vector<std::string>{std::to_string(first.size()),
                                                       first == second ? "same id" : "ids differ",
                                                       t.showPreview(first)};
                   },
                   {"32", "ids differ", R"(200 {"id":1,"result":"shown"})"},
                   [](const fs::path &folder) { return std::vector<Canvas>{ordered(folder)}; }},
        RepeatCase{"RestartWithAStaleIdIsRefusedAndTheScreenCountGoesOn",
                   [](Repeats &t) {
                       std::vector<std::string> answers{t.text("before"), t.preview("ordered")};
                       t.restartOnTheSamePanel();
                       answers.push_back(t.showPreview(t.firstPreview()));
                       answers.push_back(t.get("/api/status"));
                       answers.push_back(t.text("after"));
                       answers.push_back(t.get("/api/status"));
                       return answers;
                   },
                   {R"(200 {"id":1,"result":"shown"})", "@",
                    R"(409 {"error":"that preview is no longer kept (the server restarted, or 16 newer ones were )"
                    R"(made): preview it again"})",
                    kIdle + R"(1,"state":"idle"})", R"(200 {"id":1,"result":"shown"})", kIdle + R"(2,"state":"idle"})"},
                   [](const fs::path &) {
                       return std::vector<Canvas>{message("before"), message("after")};
                   }},
        RepeatCase{"DoubleTapRefreshesOnce",
                   [](Repeats &t) {
                       t.display().hold();
                       std::string first;
                       std::thread tap([&] { first = t.text("tea"); });
                       t.display().waitEntered(1);
                       std::string second;
                       std::thread again([&] { second = t.text("tea"); });
                       // The second waits behind the refresh in progress.
                       std::this_thread::sleep_for(100ms);
                       t.display().release();
                       tap.join();
                       again.join();
                       return std::vector<std::string>{first, second, t.text("tea"), t.get("/api/status")};
                   },
                   {R"(200 {"id":1,"result":"shown"})", R"(200 {"id":1,"result":"unchanged"})",
                    R"(200 {"id":2,"result":"unchanged"})", kIdle + R"(1,"state":"idle"})"},
                   [](const fs::path &) { return std::vector<Canvas>{message("tea")}; }},
        RepeatCase{"EarlierScreenShownAgainFromTheHistory",
                   [](Repeats &t) {
                       std::vector<std::string> answers{t.text("one"), t.text("two"), t.get("/api/history"),
                                                        t.get("/api/history/1.png"), t.showScreen(1)};
                       t.restartOnTheSamePanel();
                       answers.push_back(t.get("/api/history"));
                       answers.push_back(t.showScreen(7));
                       answers.push_back(t.get("/api/history/7.png"));
                       return answers;
                   },
                   {R"(200 {"id":1,"result":"shown"})", R"(200 {"id":2,"result":"shown"})", R"(200 {"screens":[2,1]})",
                    "200 PNG", R"(200 {"id":3,"result":"shown"})", R"(200 {"screens":[3,2,1]})",
                    R"(409 {"error":"screen 7 is no longer in the history, which keeps the last 8"})",
                    R"(404 {"error":"that screen is not in the history"})"},
                   [](const fs::path &) {
                       return std::vector<Canvas>{message("one"), message("two"), message("one")};
                   }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WebServer, HistoryPictureIsTheScreenShownThen) {
    ASSERT_EQ(client().Post("/api/text", kGreetingJson, "application/json")->status, 200);
    ASSERT_EQ(client().Post("/api/clear")->status, 200);
    EXPECT_EQ(pictureOf(client().Get("/api/history/1.png")->body),
              epd::image::pictureOf(epd::message::compose(greeting(), epd::Font::dejaVu(8))));
    EXPECT_EQ(fs::file_size(file("state/history/1.raw")), 8000U);
}

// The addresses printed at the start, for a phone: never the wildcard itself.
struct AddressCase {
    const char *name;
    std::string host;
    bool beyond;
};

class StartAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(StartAddresses, AreOnesABrowserCanOpen) {
    const std::vector<std::string> addresses = epd::web::reachableAddresses(GetParam().host);
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(epd::web::beyondLoopback(GetParam().host), GetParam().beyond);
    for (const std::string &address : addresses) {
        EXPECT_NE(address, "0.0.0.0");
        EXPECT_NE(address, "::");
        EXPECT_FALSE(address.starts_with("fe80:")) << "a link-local address needs a zone no browser takes";
    }
    if (GetParam().host == "0.0.0.0") {
        EXPECT_EQ(addresses.back(), "127.0.0.1") << "the phone's addresses first";
    } else if (GetParam().host != "::") {
        EXPECT_EQ(addresses, std::vector<std::string>{GetParam().host});
    }
    EXPECT_EQ(epd::web::pageAddress("::1", 8080), "http://[::1]:8080/");
    EXPECT_EQ(epd::web::signInLink("192.168.1.20", 80, kToken), std::string("http://192.168.1.20:80/#token=") + kToken);
}

INSTANTIATE_TEST_SUITE_P(Start, StartAddresses,
                         ::testing::Values(AddressCase{"Loopback", "127.0.0.1", false},
                                           AddressCase{"Ipv6Loopback", "::1", false},
                                           AddressCase{"OneAddress", "192.168.1.20", true},
                                           AddressCase{"EveryIpv4Interface", "0.0.0.0", true},
                                           AddressCase{"EveryInterface", "::", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WebServer, ConnectionsBeyondTheBoundAreRefusedAtOnce) {
    // Four served and four waiting for a worker, all eight open connections: each has sent its
    // headers and holds its body back. None can make room for another.
    std::vector<std::thread> quiet;
    for (int i = 0; i < 8; ++i) {
        quiet.emplace_back([this] {
            exchange(port(), "POST /api/text HTTP/1.1\r\nHost: a\r\n" + kBearer + kJson + "Content-Length: 100\r\n\r\n",
                     0, 0ms, 1200ms);
        });
        std::this_thread::sleep_for(50ms);
    }
    const epd::test::Exchange refused = exchange(port(), "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 0, 0ms, 500ms);
    EXPECT_EQ(statusOf(refused.response), 503) << refused.response;
    EXPECT_TRUE(refused.closed);
    for (std::thread &thread : quiet) thread.join();
    EXPECT_EQ(client(false).Get("/")->status, 200);
}

// An attack on the server from 127.0.0.1, which checks what the attacker and a normal client get.
struct Target {
    int port;
    const fs::path &folder;
};

struct AttackCase {
    const char *name;
    std::function<void(const Target &)> attack;
};

// A socket connected to the server, or -1.
int connected(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, epd::test::kLoopback, &address.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

// Whether the server has closed the socket, waiting at most `time` for it.
bool closedBy(int fd, std::chrono::milliseconds time) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(time.count())) <= 0) return false;
    std::array<char, 4096> bytes{};
    while (::recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT) > 0) {}
    return ::recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT) == 0;
}

httplib::Client signedIn(int port) {
    httplib::Client client(epd::test::kLoopback, port);
    client.set_read_timeout(10, 0);
    client.set_bearer_token_auth(kToken);
    return client;
}

class Attacks : public WebServer, public ::testing::WithParamInterface<AttackCase> {};

TEST_P(Attacks, AreBoundedAndTheServerGoesOnServing) {
    GetParam().attack({port(), folder_.path()});
    EXPECT_EQ(client().Get("/api/status")->status, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Security, Attacks,
    ::testing::Values(
        AttackCase{"ChunkedFloodWithoutAToken",
                   [](const Target &target) {
                       // 4 MiB in one chunk, sent 64 KiB at a time: each is answered once 64 KiB are in.
                       const std::string body(4 << 20, 'a');
                       std::ostringstream size;
                       size << std::hex << body.size();
                       const std::string request = "POST /api/signin HTTP/1.1\r\nHost: a\r\n" + kJson +
                                                   "Transfer-Encoding: chunked\r\n\r\n" + size.str() + "\r\n" + body +
                                                   "\r\n0\r\n\r\n";
                       std::vector<epd::test::Exchange> got(6);
                       std::vector<std::thread> floods;
                       for (epd::test::Exchange &one : got)
                           floods.emplace_back(
                               [&] { one = epd::test::exchange(target.port, request, 65536, 20ms, 3000ms); });
                       for (std::thread &flood : floods) flood.join();
                       for (const epd::test::Exchange &one : got) {
                           EXPECT_EQ(statusOf(one.response), 413) << one.response.substr(0, 200);
                           EXPECT_NE(one.response.find("larger than 65536 bytes"), std::string::npos);
                           EXPECT_TRUE(one.closed);
                           EXPECT_LT(one.sent, std::size_t{1} << 20);
                       }
                   }},
        AttackCase{"ParallelUploads",
                   [](const Target &target) {
                       // One picture is decoded at a time here, and none waits: of eight sent at once,
                       // the others are told to come back.
                       epd::test::writeJpeg(target.folder / "large.jpg", 3000, 2000, {}, scene);
                       const std::string jpeg = contentOf(target.folder / "large.jpg");
                       std::vector<int> statuses(8);
                       std::vector<std::string> retries(8);
                       std::vector<std::thread> uploads;
                       for (std::size_t i = 0; i < statuses.size(); ++i) {
                           uploads.emplace_back([&, i] {
                               const httplib::Result result =
                                   signedIn(target.port).Post("/api/picture?preview=1", jpeg, "image/jpeg");
                               statuses[i] = result ? result->status : 0;
                               if (result) retries[i] = result->get_header_value("Retry-After");
                           });
                       }
                       for (std::thread &upload : uploads) upload.join();
                       EXPECT_GE(std::count(statuses.begin(), statuses.end(), 200), 1);
                       EXPECT_GE(std::count(statuses.begin(), statuses.end(), 503), 1);
                       for (std::size_t i = 0; i < statuses.size(); ++i) {
                           EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 503) << statuses[i];
                           if (statuses[i] == 503) {
                               EXPECT_EQ(retries[i], "5");
                           }
                       }
                   }},
        AttackCase{"SlowClients",
                   [](const Target &target) {
                       // 200 connections, each with a few bytes of its headers: a normal client is
                       // answered at once all the same.
                       std::vector<int> slow;
                       for (int i = 0; i < 200; ++i) {
                           const int fd = connected(target.port);
                           if (fd >= 0) (void)::send(fd, "GET /api/status HTTP/1.1\r\nHo", 28, MSG_NOSIGNAL);
                           slow.push_back(fd);
                       }
                       const auto start = std::chrono::steady_clock::now();
                       const httplib::Result result = signedIn(target.port).Get("/api/status");
                       EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
                       ASSERT_TRUE(result);
                       EXPECT_EQ(result->status, 200) << result->body;
                       for (const int fd : slow) ::close(fd);
                   }},
        AttackCase{"Pipelining",
                   [](const Target &target) {
                       // Two requests in one packet: both are answered, in order.
                       const std::string status = "GET /api/status HTTP/1.1\r\nHost: a\r\n" + kBearer + "\r\n";
                       const epd::test::Exchange got = epd::test::exchange(
                           target.port, status + "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
                       const std::size_t json = got.response.find("Content-Type: application/json");
                       const std::size_t page = got.response.find("Content-Type: text/html");
                       EXPECT_EQ(statusOf(got.response), 200) << got.response;
                       EXPECT_NE(json, std::string::npos) << got.response;
                       EXPECT_NE(page, std::string::npos) << got.response;
                       EXPECT_LT(json, page);
                       EXPECT_NE(got.response.find("HTTP/1.1 200", 1), std::string::npos);
                   }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WebServer, AtTheBoundAnIdleConnectionMakesRoomBeforeASlowOne) {
    // Seven connections sending their headers, then one kept alive after its answer: the eight open.
    std::vector<int> slow;
    for (int i = 0; i < 7; ++i) {
        slow.push_back(connected(port()));
        ASSERT_EQ(::send(slow.back(), "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL), 16);
    }
    const int idle = connected(port());
    const std::string request = "GET /api/status HTTP/1.1\r\nHost: a\r\n" + kBearer + "\r\n";
    ASSERT_EQ(::send(idle, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::array<char, 4096> answer{};
    ASSERT_GT(::recv(idle, answer.data(), answer.size(), 0), 0);
    // Its worker hands it back once the answer is written.
    std::this_thread::sleep_for(200ms);
    // A ninth takes the idle one's place, and the slow ones are left as they are.
    EXPECT_EQ(client(false).Get("/")->status, 200);
    EXPECT_TRUE(closedBy(idle, 1000ms));
    for (const int fd : slow) EXPECT_FALSE(closedBy(fd, 0ms));
    for (const int fd : slow) ::close(fd);
    ::close(idle);
}

TEST_F(WebServer, StoppingFinishesTheRefreshAndDropsTheOneQueued) {
    display_.hold();
    std::string first;
    std::promise<std::string> secondAnswer;
    std::future<std::string> second = secondAnswer.get_future();
    std::thread clearing([&] { first = client().Post("/api/clear")->body; });
    display_.waitEntered(1);
    std::thread texting(
        [&] { secondAnswer.set_value(client().Post("/api/text", R"({"text":"later"})", "application/json")->body); });
    std::string status;
    for (int tries = 0; tries < 500 && queuedId(status) != 2U; ++tries) {
        status = client().Get("/api/status")->body;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(queuedId(status), 2U) << status;
    std::thread stopping([this] { server_.reset(); });
    // The one queued is answered while the refresh in progress still goes on.
    EXPECT_EQ(second.wait_for(5s), std::future_status::ready);
    display_.release();
    stopping.join();
    clearing.join();
    texting.join();
    EXPECT_EQ(second.get(), "{\"error\":\"the server is stopping\",\"id\":2}\n");
    EXPECT_EQ(first, "{\"id\":1,\"result\":\"shown\"}\n");
    EXPECT_EQ(display_.shown().size(), 1U);
}

TEST_F(WebServer, HttpsOriginsAreTakenBehindAProxyOrAsThePublicOrigin) {
    const std::string host = "127.0.0.1:" + std::to_string(port());
    const auto clearFrom = [](int port, const std::string &headers) {
        return statusOf(
            epd::test::exchange(port, "POST /api/clear HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                          "\r\nConnection: close\r\n" + kBearer + headers + "Content-Length: 0\r\n\r\n")
                .response);
    };
    EXPECT_EQ(clearFrom(port(), "Origin: https://" + host + "\r\n"), 403);
    EXPECT_EQ(clearFrom(port(), "Origin: https://" + host + "\r\nX-Forwarded-Proto: https\r\n"), 200);
    EXPECT_EQ(clearFrom(port(), "Origin: https://epd.example\r\nX-Forwarded-Proto: https\r\n"), 403);
    epd::web::ServerOptions proxied = options();
    proxied.state = file("state-proxied");
    proxied.publicOrigin = "https://epd.example";
    FakeDisplay display;
    const epd::web::Server server(proxied, display);
    EXPECT_EQ(clearFrom(server.port(), "Origin: https://epd.example\r\n"), 200);
    EXPECT_EQ(clearFrom(server.port(), "Origin: https://evil.example\r\n"), 403);
    EXPECT_EQ(display.shown().size(), 1U);
}

TEST_F(WebServer, ServesOnTheIpv6LoopbackToo) {
    epd::web::ServerOptions six = options();
    six.host = "::1";
    six.state = file("state-6");
    FakeDisplay display;
    const epd::web::Server server(six, display);
    httplib::Client api("::1", server.port());
    api.set_bearer_token_auth(kToken);
    const std::string host = "[::1]:" + std::to_string(server.port());
    EXPECT_EQ(api.Get("/")->status, 200);
    EXPECT_EQ(api.Post("/api/clear", {{"Origin", "http://" + host}}, "", "text/plain")->status, 200);
    EXPECT_EQ(display.shown().size(), 1U);
}

}  // namespace

// The epd-web program on the emulated panel: what it shows is what epd-show shows for the same input,
// the token is made once and printed once, and a restart serves the stored screen without a refresh.
#include "fixtures.h"
#include "picture.h"
#include "run_program.h"
#include "scratch_folder.h"
#include "web_client.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using epd::test::contentOf;
using epd::test::pictureIn;
using namespace std::chrono_literals;

// Covers the case structs of this file that have a `name`, so GoogleTest prints that name instead
// of raw bytes. The constraint keeps the template away from types without such a member.
template <typename Case>
requires requires(const Case &c) { c.name; }
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// epd-web running on the emulated panel, its pictures in `sim`, until stopped with SIGTERM.
class Running {
public:
    // Port 0 lets the system choose a free port, so tests can run side by side; the real port is
    // then known only from the program's first line. EPD_SIM_OUT gives the folder for the emulated
    // panel's pictures.
    Running(const fs::path &state, const fs::path &sim)
        : program_({EPD_WEB_PATH, "--listen", "127.0.0.1:0", "--state", state.string()},
                   {.environment = {{"EPD_SIM_OUT", sim.string()}}}) {
        const std::regex address(R"(epd-web: open http://127\.0\.0\.1:([0-9]+)/\n)");
        std::smatch match;
        first_ = program_.readLine().value_or("");
        // The whole line has to match, its newline included. Otherwise port_ stays 0 and the tests
        // stop at their ASSERT_GT on port(), printing the line that came instead.
        if (std::regex_match(first_, match, address)) port_ = std::stoi(match[1]);
    }

    int port() const { return port_; }
    pid_t pid() const { return program_.pid(); }
    const std::string &firstLine() const { return first_; }

    // SIGTERM; the exit status, and what it printed after its first line.
    int stop() {
        // The output is copied here, so rest() and errors() are empty until stop() has been
        // called.
        const epd::test::Outcome outcome = program_.stop();
        rest_ = outcome.output;
        errors_ = outcome.errors;
        return outcome.status;
    }
    const std::string &rest() const { return rest_; }
    const std::string &errors() const { return errors_; }

private:
    epd::test::Started program_;
    int port_ = 0;
    std::string first_;
    std::string rest_;
    std::string errors_;
};

httplib::Client clientOf(int port, const std::string &token) {
    httplib::Client client(epd::test::kLoopback, port);
    // A read timeout of 30 seconds leaves time for a request that has to wait for the panel or for
    // other clients.
    client.set_read_timeout(30, 0);
    client.set_bearer_token_auth(token);
    return client;
}

epd::test::Pixel scene(int x, int y) {
    // A red disc of radius about 14 around (30, 20), off the centre so that a turned, mirrored or
    // wrongly cropped picture differs from the right one. At 100 by 60 the gradient reaches 198
    // and 177 at the most, so the casts to uint8_t do not wrap.
    if ((x - 30) * (x - 30) + (y - 20) * (y - 20) < 200) return epd::test::opaque(230, 20, 20);
    return epd::test::opaque(static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 3), 60);
}

// The same input to epd-web's API and to epd-show's command line.
struct SameCase {
    const char *name;
    // The folder is handed in because the pictures are written by the test body, after the case
    // was built.
    std::function<httplib::Result(httplib::Client &, const fs::path &folder)> call;
    std::vector<std::string> show;  // epd-show's arguments; "@" stands for the test's folder
};

class AsEpdShow : public epd::test::FolderTest, public ::testing::WithParamInterface<SameCase> {};

// Sends the input to a running epd-web, stops it, gives the same input to epd-show and compares
// what each left in its own picture folder.
TEST_P(AsEpdShow, PutsTheSamePictureOnThePanel) {
    epd::test::writePng(file("scene.png"), 100, 60, {.colorType = 2, .bitDepth = 8}, scene);
    epd::test::writeJpeg(file("scene.jpg"), 100, 60, {}, scene);
    {
        // The inner block ends the server before epd-show runs and before its files are read.
        Running web(file("state"), file("web-sim"));
        ASSERT_GT(web.port(), 0) << web.firstLine();
        // The token file holds 32 characters and a newline; the newline must not get into the
        // header.
        httplib::Client api = clientOf(web.port(), contentOf(file("state/token")).substr(0, 32));
        const httplib::Result result = GetParam().call(api, folder_.path());
        // A result without an answer converts to false, and reading its status would then be
        // invalid, so this one has to be an ASSERT.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << result->body;
        EXPECT_EQ(web.stop(), 0);
    }
    std::vector<std::string> command{EPD_SHOW_PATH};
    // "@scene.png" becomes the path of scene.png in the test's folder, which is not known yet when
    // the cases are listed. Other arguments pass unchanged.
    for (const std::string &argument : GetParam().show)
        command.push_back(argument.starts_with("@") ? (folder_.path() / argument.substr(1)).string() : argument);
    const epd::test::Outcome shown =
        epd::test::runProgram(command, {.environment = {{"EPD_SIM_OUT", file("show-sim").string()}}});
    ASSERT_EQ(shown.status, 0) << shown.errors;
    EXPECT_EQ(pictureIn(file("web-sim/01-full.png")), pictureIn(file("show-sim/01-full.png")));
    // One request makes one full refresh; a second picture would mean that the panel was refreshed
    // again.
    EXPECT_FALSE(fs::exists(file("web-sim/02-full.png")));
    // The screen kept for the next start has to be the one on the panel too.
    EXPECT_EQ(pictureIn(file("state/screen.png")), pictureIn(file("show-sim/01-full.png")));
}

// Each case writes one input twice, and the two forms must stay in step: a query field or JSON
// member on the API side needs its option on the other, such as orientation=portrait and
// --portrait. An option given on one side alone makes the pictures differ.
INSTANTIATE_TEST_SUITE_P(
    Program, AsEpdShow,
    ::testing::Values(
        SameCase{"Png",
                 [](httplib::Client &api, const fs::path &folder) {
                     return api.Post("/api/picture", contentOf(folder / "scene.png"), "image/png");
                 },
                 {"@scene.png"}},
        SameCase{"JpegWithOptions",
                 [](httplib::Client &api, const fs::path &folder) {
                     return api.Post("/api/picture?fit=cover&dither=ordered&orientation=portrait",
                                     contentOf(folder / "scene.jpg"), "image/jpeg");
                 },
                 {"@scene.jpg", "--fit", "cover", "--dither", "ordered", "--portrait"}},
        SameCase{"Message",
                 [](httplib::Client &api, const fs::path &) {
                     return api.Post("/api/text",
                                     R"({"title":"Tea","text":"The kettle is on, come down","color":"red",)"
                                     R"("align":"right"})",
                                     "application/json");
                 },
                 {"--text", "The kettle is on, come down", "--title", "Tea", "--color", "red", "--align", "right"}}),
    [](const auto &info) { return std::string(info.param.name); });

class WebProgram : public epd::test::FolderTest {};

// Lines of Unicode half blocks of one width, enough of them for a QR code.
void expectQrCode(const std::string &text) {
    std::istringstream lines(text);
    std::size_t count = 0;
    std::size_t width = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        std::size_t characters = 0;
        // Steps by character, not by byte: a block is three bytes in UTF-8 and a space is one. Two
        // blocks and a space are 7 bytes but count as 3 characters. Near the end of the line
        // compare() takes the bytes that are left, so it does not read past them.
        for (std::size_t at = 0; at < line.size(); ++characters) {
            const bool block = line.compare(at, 3, "\u2588") == 0 || line.compare(at, 3, "\u2580") == 0 ||
                               line.compare(at, 3, "\u2584") == 0;
            // An ASSERT returns from this function alone; the calling test goes on and is still
            // marked as failed.
            ASSERT_TRUE(block || line[at] == ' ') << line;
            at += block ? 3 : 1;
        }
        // The first line sets the width that the others are held to.
        if (count == 0) width = characters;
        EXPECT_EQ(characters, width) << line;
    }
    // A half block holds two rows of the code in one line of text, so the least number of lines is
    // about half the least width.
    EXPECT_GE(count, 12U);
    EXPECT_GE(width, 25U);
}

TEST_F(WebProgram, LinkThatCannotStartEndsTheStartWithItsMessage) {
    const epd::test::Outcome outcome =
        epd::test::runProgram({EPD_WEB_PATH, "--listen", "127.0.0.1:0", "--state", file("state").string()},
                              {.environment = {{"EPD_LINK", "nowhere"}}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors,
              "epd-web: EPD_LINK=nowhere: unknown link 'nowhere'; choose one of: linux, wiringpi, emulated, trace\n");
    // The link has to be started before the token is made. With the order reversed, a failed start
    // would leave a token file behind, and the next start would find it and print no token.
    EXPECT_FALSE(fs::exists(file("state/token"))) << "no token made that was never printed";
}

// Three starts on one state folder, each with its own picture folder, so a picture found there can
// only come from that start. The first makes the token, the second shows a message and the third
// has to serve it from what was stored.
TEST_F(WebProgram, MakesTheTokenOnceAndServesTheStoredScreenAfterARestart) {
    std::string token;
    std::string screen;
    {
        Running first(file("state"), file("sim-1"));
        ASSERT_GT(first.port(), 0) << first.firstLine();
        // Stopped first, because rest() is filled by stop().
        ASSERT_EQ(first.stop(), 0);
        token = contentOf(file("state/token"));
        // 32 characters and the newline.
        ASSERT_EQ(token.size(), 33U);
        const std::string signIn = "epd-web: sign in with the token " + token.substr(0, 32) + " (kept in " +
                                   file("state/token").string() +
                                   ")\nepd-web: or open http://127.0.0.1:" + std::to_string(first.port()) +
                                   "/#token=" + token.substr(0, 32) + ", or scan it:\n";
        // The expected text is compared as a prefix, and what follows it goes to expectQrCode,
        // which accepts blocks and spaces alone. Any further message behind the link would
        // therefore fail the test.
        EXPECT_EQ(first.rest().substr(0, signIn.size()), signIn);
        expectQrCode(first.rest().substr(signIn.size()));
        // Asked for again, on the address given.
        const epd::test::Outcome shown = epd::test::runProgram(
            {EPD_WEB_PATH, "--show-token", "--state", file("state").string(), "--listen", "127.0.0.1:8123"});
        EXPECT_EQ(shown.status, 0) << shown.errors;
        const std::string again =
            "epd-web: sign in with the token " + token.substr(0, 32) + " (kept in " + file("state/token").string() +
            ")\nepd-web: or open http://127.0.0.1:8123/#token=" + token.substr(0, 32) + ", or scan it:\n";
        EXPECT_EQ(shown.output.substr(0, again.size()), again);
        expectQrCode(shown.output.substr(again.size()));
        struct stat info {};
        ASSERT_EQ(::stat(file("state/token").c_str(), &info), 0);
        // Only the permission bits are compared, without the file type that st_mode also holds.
        // 0600 lets the owner read and write and gives nobody else access.
        EXPECT_EQ(info.st_mode & 0777U, 0600U);
    }
    {
        Running second(file("state"), file("sim-2"));
        httplib::Client api = clientOf(second.port(), token.substr(0, 32));
        ASSERT_EQ(api.Post("/api/text", R"({"text":"kept"})", "application/json")->status, 200);
        // Kept for the comparison with the third start, which gets no message of its own.
        screen = api.Get("/api/screen.png")->body;
        EXPECT_EQ(second.stop(), 0);
        EXPECT_EQ(second.rest(), "") << "the token is printed only when it is made";
        EXPECT_TRUE(fs::exists(file("sim-2/01-full.png")));
    }
    Running third(file("state"), file("sim-3"));
    httplib::Client api = clientOf(third.port(), token.substr(0, 32));
    EXPECT_EQ(api.Get("/api/screen.png")->body, screen);
    EXPECT_EQ(contentOf(file("state/token")), token);
    EXPECT_EQ(third.stop(), 0);
    // Looked at after the stop, so a picture made at any time in this run would be found.
    EXPECT_FALSE(fs::exists(file("sim-3/01-full.png"))) << "a start alone refreshes nothing";
}

TEST_F(WebProgram, WarnsOfATokenFileThatOthersMayRead) {
    fs::create_directories(file("state"));
    // A folder with files but without this marker is refused, and the test would not get as far as
    // the token.
    std::ofstream(file("state/.epd-web-state"));  // the server's own folder, as an earlier start left it
    std::ofstream(file("state/token")) << "00112233445566778899aabbccddeeff\n";
    // Set explicitly, as the mode of a new file depends on the umask of whoever runs the tests.
    // These four bits make the 0644 that the warning names.
    fs::permissions(file("state/token"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    Running web(file("state"), file("sim"));
    ASSERT_GT(web.port(), 0) << web.firstLine();
    // The warning does not stop the server, and the token in the file is used as it stands instead
    // of being replaced.
    EXPECT_EQ(clientOf(web.port(), "00112233445566778899aabbccddeeff").Get("/api/status")->status, 200);
    EXPECT_EQ(web.stop(), 0);
    // Compared with the whole of the error output, so a second warning or a repeated one would
    // fail here.
    EXPECT_EQ(web.errors(), "epd-web: warning: '" + file("state/token").string() +
                                "' may be read by others (mode 0644): anyone who reads it can change the panel; "
                                "chmod 600 it\n");
}

// The peak resident memory of a process, in kB, from /proc; 0 when it cannot be read.
long peakMemory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line looks like "VmHWM:     5120 kB". Dropping the six characters of the label
        // leaves the number, and stol skips the blanks in front of it and stops at the unit,
        // giving 5120.
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return 0;
}

// Twenty threads send previews, reads and messages at once. Afterwards every request must have
// been answered with 200, the panel must show the accepted message with the largest id, and the
// server's peak memory must be under its limit.
TEST_F(WebProgram, TwentyClientsOfMixedRequestsAreEachAnsweredAndTheLastShownStays) {
    constexpr int kClients = 20;
    constexpr int kEach = 25;  // 500 requests in all
    // Past this time the clients start no further request. The count of answers then falls short
    // of 500 and the test fails instead of running on.
    constexpr auto kBound = 60s;
    epd::test::writePng(file("scene.png"), 100, 60, {.colorType = 2, .bitDepth = 8}, scene);
    const std::string picture = contentOf(file("scene.png"));
    Running web(file("state"), file("sim"));
    ASSERT_GT(web.port(), 0) << web.firstLine();
    const std::string token = contentOf(file("state/token")).substr(0, 32);

    // A message that reached the panel. Its body is kept so that the same picture can be asked for
    // again as a preview.
    struct Shown {
        uint64_t id = 0;
        std::string body;  // the message's JSON
    };
    // Guards `shown` and `failures`, which all the client threads append to.
    std::mutex mutex;
    std::vector<Shown> shown;
    std::vector<std::string> failures;
    std::atomic<int> answered{0};
    const auto start = std::chrono::steady_clock::now();
    // Runs on each thread with the shared variables captured by reference, which is valid because
    // the threads are joined before those variables go out of scope.
    const auto client = [&](int c) {
        // A connection of its own for each request: a kept-alive one that the server closes as idle
        // while the machine is loaded would make a request fail that the server never saw.
        httplib::Client api = clientOf(web.port(), token);
        for (int i = 0; i < kEach && std::chrono::steady_clock::now() - start < kBound; ++i) {
            // The text names the client and the request, such as "client 3 request 10", so no two
            // messages are alike and a picture belongs to one of them.
            const std::string body =
                R"({"text":"client )" + std::to_string(c) + " request " + std::to_string(i) + "\"}";
            // Called on the spot, so that the result of the switch can be a const.
            const httplib::Result result = [&] {
                // Twenty-five requests make five rounds of the five kinds, so each client sends
                // five of each. Case 0 alone changes the panel; the others preview or read.
                switch (i % 5) {
                case 0: return api.Post("/api/text", body, "application/json");
                case 1: return api.Post("/api/text?preview=1", body, "application/json");
                case 2: return api.Get("/api/status");
                case 3: return api.Get("/api/screen.png");
                default: return api.Post("/api/picture?preview=1&fit=cover", picture, "image/png");
                }
            }();
            // Taken after the answer has arrived. Held during the request, it would let one client
            // through at a time and the load would be gone.
            const std::lock_guard lock(mutex);
            if (!result || result->status != 200) {
                failures.push_back(std::to_string(c) + "/" + std::to_string(i) + ": " +
                                   (result ? std::to_string(result->status) + " " + result->body
                                           : "no answer (" + httplib::to_string(result.error()) + ")"));
                continue;
            }
            ++answered;
            // Only a message reported as shown counts; one answered 200 with another result is
            // left out. The text searched for, "id": with its quotes and colon, is five characters
            // long, so adding 5 leads to the first digit, and stoull stops behind the last one.
            if (i % 5 == 0 && result->body.find(R"("result":"shown")") != std::string::npos)
                shown.push_back({std::stoull(result->body.substr(result->body.find(R"("id":)") + 5)), body});
        }
    };
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) clients.emplace_back(client, c);
    // After the joins no thread is left to write, so the lists are read below without the mutex.
    for (std::thread &thread : clients) thread.join();
    EXPECT_EQ(answered, kClients * kEach);
    // The text behind the check is evaluated only when it fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
    // Has to stop the test: max_element of an empty list gives end(), which must not be
    // dereferenced.
    ASSERT_FALSE(shown.empty());

    // The panel shows the last message accepted: the preview of the one with the largest id.
    const Shown last =
        *std::max_element(shown.begin(), shown.end(), [](const Shown &a, const Shown &b) { return a.id < b.id; });
    httplib::Client api = clientOf(web.port(), token);
    // Both answers are PNG files compared byte by byte, so the preview must come out exactly as
    // the stored screen did.
    EXPECT_EQ(api.Get("/api/screen.png")->body, api.Post("/api/text?preview=1", last.body, "application/json")->body);
    // Read before the stop, as the entry in /proc goes away with the process.
    const long peak = peakMemory(web.pid());
    // Zero means that the figure could not be read, which would otherwise pass the upper limit
    // unnoticed.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, EPD_WEB_PEAK_KB) << "kB at the most";
    EXPECT_EQ(web.stop(), 0);
}

mode_t modeOf(const fs::path &path) {
    struct stat info {};
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value. After a
    // failed stat the zeroed struct gives mode 0, which matches none of the cases.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777U;
}

// --state on a folder of each kind: served or refused, and what is left of what was there.
struct StateCase {
    const char *name;
    std::function<void(const fs::path &folder)> before;  // makes folder/state, or not
    // False expects exit status 1, the message and an untouched folder; true expects a server that
    // answers and leaves its marker.
    bool serves;
    mode_t mode;  // the folder's mode after
};

class StateFolder : public epd::test::FolderTest, public ::testing::WithParamInterface<StateCase> {};

// The two branches check a refusal and a normal start; the mode of the folder is compared after
// either, so a refused folder must not have been changed.
TEST_P(StateFolder, IsServedOnlyWhenItIsTheServersOwn) {
    const fs::path state = file("state");
    GetParam().before(folder_.path());
    if (!GetParam().serves) {
        // Started in the test's folder and without EPD_SIM_OUT, so pictures of an emulated link
        // would land in epd-sim-out there, where the check below looks for them.
        const epd::test::Outcome refused = epd::test::runProgram(
            {EPD_WEB_PATH, "--listen", "127.0.0.1:0", "--state", state.string()}, {.folder = folder_.path()});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.errors, "epd-web: --state '" + state.string() +
                                      "' holds files that are not epd-web's (it has no .epd-web-state): give a new "
                                      "or an empty folder, which epd-web then keeps as its own\n");
        EXPECT_EQ(contentOf(state / "work/thesis/chapter1.txt"), "It was a dark and stormy night.");
        std::vector<fs::path> left;
        for (const auto &entry : fs::recursive_directory_iterator(state)) left.push_back(entry.path());
        // The iterator lists folders as well as files: work, work/thesis and chapter1.txt make
        // three. A marker or a token would be a fourth.
        EXPECT_EQ(left.size(), 3U) << "nothing added";
        EXPECT_FALSE(fs::exists(file("epd-sim-out"))) << "refused before the link started";
    } else {
        Running web(state, file("sim"));
        ASSERT_GT(web.port(), 0) << web.firstLine();
        httplib::Client api = clientOf(web.port(), contentOf(state / "token").substr(0, 32));
        EXPECT_EQ(api.Get("/api/status")->status, 200);
        EXPECT_EQ(web.stop(), 0);
        EXPECT_TRUE(fs::is_regular_file(state / ".epd-web-state"));
    }
    EXPECT_EQ(modeOf(state), GetParam().mode);
}

// A folder that the server makes itself gets mode 0700, while one that was already there keeps its
// own: 0755 when refused, 0750 when empty and taken over.
INSTANTIATE_TEST_SUITE_P(Program, StateFolder,
                         ::testing::Values(StateCase{"WithContent",
                                                     [](const fs::path &folder) {
                                                         fs::create_directories(folder / "state/work/thesis");
                                                         // The unnamed stream is closed at the end of the
                                                         // statement, so the text is on disk before the
                                                         // program looks at the folder.
                                                         std::ofstream(folder / "state/work/thesis/chapter1.txt")
                                                             << "It was a dark and stormy night.";
                                                         fs::permissions(folder / "state", fs::perms(0755));
                                                     },
                                                     false, 0755},
                                           StateCase{"ItsOwn",
                                                     [](const fs::path &folder) {
                                                         // A complete earlier run makes the folder, so it
                                                         // holds the files a real start leaves, and the start
                                                         // under test is the second.
                                                         Running first(folder / "state", folder / "sim-first");
                                                         EXPECT_EQ(first.stop(), 0);
                                                     },
                                                     true, 0700},
                                           StateCase{"Empty",
                                                     [](const fs::path &folder) {
                                                         fs::create_directory(folder / "state");
                                                         // Neither the 0700 of a folder the server makes nor
                                                         // dependent on the umask, so a change of mode would
                                                         // show.
                                                         fs::permissions(folder / "state", fs::perms(0750));
                                                     },
                                                     true, 0750},
                                           StateCase{"NewName", [](const fs::path &) {}, true, 0700}),
                         [](const auto &info) { return std::string(info.param.name); });

struct CommandCase {
    const char *name;
    std::vector<std::string> arguments;
    int status;
    // A part of the message is enough, as the text is searched for and not compared whole.
    const char *says;  // in the errors, or in the output when the status is 0
};

class WebCommandLine : public epd::test::FolderTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(WebCommandLine, IsRefusedOrAnsweredAsEveryProgramDoes) {
    std::vector<std::string> command{EPD_WEB_PATH};
    command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    // Run in the test's folder, because the cases give "state" as a relative path and it must
    // resolve there.
    const epd::test::Outcome outcome = epd::test::runProgram(command, {.folder = folder_.path()});
    EXPECT_EQ(outcome.status, GetParam().status);
    // Help goes to the standard output, a refusal to the errors.
    const std::string &text = GetParam().status == 0 ? outcome.output : outcome.errors;
    EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
    // Whatever the answer, a command that does not start the server must not make its folder.
    EXPECT_FALSE(fs::exists(file("state")));
}

// Status 2 is for a command line that is wrong in itself, status 1 for a valid one that cannot be
// carried out, such as --show-token before there is a token. Numbers lie one past their limits:
// 65536, 86401 and 59. The cases of a wrong --mqtt URL give no way to sign in either, yet expect
// the message about the URL, so the URL has to be checked first.
INSTANTIATE_TEST_SUITE_P(
    Program, WebCommandLine,
    ::testing::Values(
        CommandCase{"Help", {"--help"}, 0, "usage: epd-web [--listen ADDR:PORT]"},
        CommandCase{
            "ListenWithoutPort", {"--listen", "127.0.0.1", "--state", "state"}, 2, "for --listen: expected ADDR:PORT"},
        CommandCase{"PortOutOfRange", {"--listen", "127.0.0.1:65536", "--state", "state"}, 2, "epd-web: invalid value"},
        CommandCase{"BareIpv6", {"--listen", "::1:8080", "--state", "state"}, 2, "an IPv6 address in brackets"},
        CommandCase{"EmptyState", {"--state="}, 2, "epd-web: --state"},
        CommandCase{"ShowTokenBeforeTheFirstStart",
                    {"--show-token", "--state", "state"},
                    1,
                    "epd-web: 'state/token' does not exist yet: epd-web makes it at its first start"},
        CommandCase{"ShowTokenWithAValue", {"--show-token=yes", "--state", "state"}, 2, "--show-token takes no value"},
        CommandCase{"MinFullRefreshPastADay",
                    {"--min-full-refresh", "86401", "--state", "state"},
                    2,
                    "epd-web: invalid value '86401' for --min-full-refresh: expected a whole number from 0 to 86400"},
        CommandCase{"FullRefreshTooOften",
                    {"--full-refresh-every", "59", "--state", "state"},
                    2,
                    "expected a whole number from 60 to 604800"},
        CommandCase{"NoPartialWithAValue", {"--no-partial=1", "--state", "state"}, 2, "--no-partial takes no value"},
        CommandCase{"MqttWithoutSigningIn",
                    {"--mqtt", "mqtt://127.0.0.1", "--state", "state"},
                    2,
                    "--mqtt needs --mqtt-user and --mqtt-password-file, or --mqtt-anonymous"},
        CommandCase{"MqttUrlWithAPath",
                    {"--mqtt", "mqtt://broker/topic", "--state", "state"},
                    2,
                    "for --mqtt: expected a host and a port alone, without a path or a user"},
        CommandCase{"MqttUrlOfAnotherScheme",
                    {"--mqtt", "http://broker", "--state", "state"},
                    2,
                    "expected mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
        CommandCase{"NameWithoutMqtt", {"--name", "hall", "--state", "state"}, 2, "go with --mqtt"},
        CommandCase{"NameInCapitals",
                    {"--mqtt", "mqtt://b", "--mqtt-anonymous", "--name", "Hall", "--state", "state"},
                    2,
                    "expected 1 to 64 of a-z, 0-9, '_' and '-'"},
        CommandCase{"UnknownOption", {"--port", "80"}, 2, "epd-web: "}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

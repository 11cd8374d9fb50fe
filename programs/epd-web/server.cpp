/*
 * Serves the panel's web page and JSON API, and takes the same kinds of command over MQTT. A
 * request passes guard(), which bounds its body and checks origin and sign-in, then a handler that
 * turns it into a Canvas; the canvas is either kept as a preview or submitted to the refresh
 * queue. Refusals are thrown and become JSON answers at the route. The playlist, the live screen
 * and the direct commands share the one queue, so a direct command first ends the other two. The
 * queue's worker calls back to store what was shown and to tell the broker.
 */
#include "web/server.h"

#include "web/guarded_http.h"
#include "web/live_screen.h"
#include "web/page_choices.h"
#include "web/page_files.h"
#include "web/playlist.h"
#include "web/preview_store.h"
#include "web/refresh_queue.h"
#include "web/screen_store.h"
#include "web/secrets.h"
#include "web/state_folder.h"

#include "imageconv/imageconv.h"
#include "imageconv/options.h"
#include "imageio/file.h"
#include "message/message.h"
#include "screen/screen.h"

#include "epd2in13/text.hpp"

#include <nlohmann/json.hpp>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace epd::web {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char *kCookie = "epd-web-session";
constexpr std::size_t kSessions = 32;
// How many addresses have their failures remembered; past that, AttemptLimit forgets the one quiet
// for longest.
constexpr std::size_t kClientsRemembered = 1024;
// Also named in the answer to a client whose preview is no longer kept.
constexpr std::size_t kPreviews = 16;

// Every response says so: scripts, styles and pictures only from the server itself, never framed.
const httplib::Headers kSecurityHeaders{
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; connect-src 'self'; "
     "form-action 'self'; base-uri 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};

// A refusal: the status and the message the client is given.
struct Refusal {
    // The HTTP status. Over MQTT it is left out and only the message is passed on.
    int status;
    std::string message;
};

void answer(httplib::Response &res, int status, const json &body) {
    res.status = status;
    // Bytes that are not UTF-8 are written as U+FFFD rather than failing the answer.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", "application/json");
}

// Whether the text is UTF-8, as the JSON writer takes it.
bool isUtf8(const std::string &text) {
    // Without an error handler dump() is strict and throws type_error on bytes that are not UTF-8,
    // unlike the replacing dump in answer().
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::type_error &) {
        return false;
    }
}

void refuse(httplib::Response &res, const Refusal &refusal) {
    answer(res, refusal.status, {{"error", refusal.message}});
}

Refusal tooLarge(std::size_t bound) { return {413, "the request is larger than " + std::to_string(bound) + " bytes"}; }

// What a status means to a person, for the refusals that httplib itself makes.
std::string meaningOf(int status) {
    // httplib sets these statuses with no body of ours; the error handler in routes() asks for the
    // text then.
    switch (status) {
    case 400: return "the request is malformed";
    case 404: return "there is nothing here";
    case 405: return "that method is not taken here";
    case 413: return "the request is too large";
    case 414: return "the address is too long";
    default: return "the request was refused";
    }
}

template <typename Enum, std::size_t N>
Enum chosen(std::string_view what, const std::string &value, const cli::NameTable<Enum, N> &table) {
    // The name has to match exactly; the refusal lists the names the table holds.
    for (const cli::Named<Enum> &row : table) {
        if (row.name == value) return row.value;
    }
    throw Refusal{400, std::string(what) + " must be one of " + cli::choices(table) + ", not " + cli::quoted(value)};
}

// What a value of a conversion option must be, as a refusal says it.
template <typename Enum, std::size_t N>
std::string wanted(const image::ChoiceOption<Enum, N> &option) {
    return "one of " + image::expected(option);
}
std::string wanted(const image::WholeOption &option) { return image::expected(option); }
std::string wanted(const image::NumberOption &option) { return image::expected(option); }

// Strict, so that a value such as "true" is refused rather than read as no preview, which would
// change the panel.
bool previewOf(const std::string &value) {
    if (value != "1" && value != "0") throw Refusal{400, "preview must be 1 or 0, not " + cli::quoted(value)};
    return value == "1";
}

// Whether a call whose body is JSON (`what`, for the refusal) and whose query may hold only preview
// asks for a preview.
bool jsonPreviewed(const httplib::Request &req, const std::string &what) {
    bool preview = false;
    for (const auto &[name, value] : req.params) {
        if (name != "preview") throw Refusal{400, "unknown option " + cli::quoted(name)};
        preview = previewOf(value);
    }
    // Compared by its beginning, so that "application/json; charset=utf-8" passes too.
    if (!req.get_header_value("Content-Type").starts_with("application/json"))
        throw Refusal{415, "send " + what + " as application/json"};
    return preview;
}

// A JSON object of a body, its size bounded as it was read.
json objectOf(const httplib::Request &req, const char *what) {
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the check
    // below turns into a refusal.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw Refusal{400, std::string(what) + " is not a JSON object of UTF-8 text"};
    return body;
}

// A picture's options, from the query and the form's fields alike: the conversion options and
// preview, each at most once.
class PictureOptions {
public:
    // Refusal for a name that is no option, one given before, or a value the option does not take.
    void take(const std::string &name, const std::string &value) {
        // Query and form go through the same object, so an option given once in each is refused as
        // well.
        if (std::find(given_.begin(), given_.end(), name) != given_.end())
            throw Refusal{400, name + " is given twice: give it once"};
        given_.push_back(name);
        if (name == "preview") {
            preview = previewOf(value);
            return;
        }
        bool known = false;
        image::forEachConversionOption([&](const auto &option) {
            // The walk over the options cannot be left early, so once the name is found the rest
            // are passed over.
            if (known || option.name != name) return;
            known = true;
            // A value that is taken goes straight into options; the others keep their defaults.
            if (!image::read(option, value, options))
                throw Refusal{400, name + " must be " + wanted(option) + ", not " + cli::quoted(value)};
        });
        if (!known) throw Refusal{400, "unknown option " + cli::quoted(name)};
    }

    image::Options options;
    bool preview = false;

private:
    // The names taken so far, preview among them, to notice a repeated one.
    std::vector<std::string> given_;
};

// Looks only at the signature at the start; whether the rest can be decoded shows in the
// conversion.
bool isPicture(std::string_view bytes) {
    return bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.starts_with("\xFF\xD8\xFF");
}

// The Content-Length header's value; one that is not a number counts as too large.
std::size_t contentLength(const httplib::Request &req) {
    const std::string text = req.get_header_value("Content-Length");
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    // An empty text, trailing characters as in "12x" and a number too large for size_t all give
    // SIZE_MAX, which is over any bound the guard compares it with.
    return error == std::errc() && end == text.data() + text.size() ? length : SIZE_MAX;
}

// Empty if there is no such header or it uses another scheme; the guard then falls back to the
// cookie.
std::string bearerOf(const httplib::Request &req) {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view kScheme = "Bearer ";
    return header.starts_with(kScheme) ? header.substr(kScheme.size()) : std::string();
}

std::optional<std::string> cookieOf(const httplib::Request &req) {
    const std::string header = req.get_header_value("Cookie");
    const std::string key = std::string(kCookie) + "=";
    std::size_t at = 0;
    // Walks the parts between semicolons. For "a=1; epd-web-session=XY" the first part does not
    // match, the second loses its leading space and gives "XY". The key includes the "=", so a
    // cookie whose longer name merely begins the same way is not taken.
    while (at < header.size()) {
        std::size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::string_view part(header.data() + at, end - at);
        while (part.starts_with(' ')) part.remove_prefix(1);
        if (part.starts_with(key)) return std::string(part.substr(key.size()));
        at = end + 1;
    }
    return std::nullopt;
}

std::string textField(const json &body, const char *name, std::size_t bound) {
    const auto found = body.find(name);
    // A field that is missing or null gives an empty text, so callers cannot tell it from an empty
    // string.
    if (found == body.end() || found->is_null()) return {};
    if (!found->is_string()) throw Refusal{400, std::string(name) + " must be a string"};
    std::string text = found->get<std::string>();
    // Counted in bytes of UTF-8, not in characters.
    if (text.size() > bound)
        throw Refusal{413, std::string("the ") + name + " is longer than " + std::to_string(bound) + " bytes"};
    return text;
}

template <typename Enum, std::size_t N>
Enum choiceField(const json &body, const char *name, const cli::NameTable<Enum, N> &table, Enum byDefault) {
    const auto found = body.find(name);
    // Missing and null both mean the default; a string that is not in the table is refused by
    // chosen().
    if (found == body.end() || found->is_null()) return byDefault;
    if (!found->is_string()) throw Refusal{400, std::string(name) + " must be a string"};
    return chosen(name, found->get<std::string>(), table);
}

// The minute of the day, in local time, for the playlist's windows.
int localMinute() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // From 0 to 1439: 13:05 gives 13 * 60 + 5 = 785.
    return local.tm_hour * 60 + local.tm_min;
}

json jobOf(const std::optional<JobView> &job) {
    if (!job) return nullptr;
    return {{"id", job->id}, {"what", job->what}};
}

json plannedOf(const std::optional<Planned> &next) {
    if (!next) return nullptr;
    // A null id means that the panel's own cleaning is planned and no job.
    return {{"id", next->id ? json(*next->id) : json(nullptr)},
            {"refresh", next->refresh},
            {"in", next->in},
            {"why", next->why}};
}

}  // namespace

// Holds the whole server. Requests run on httplib's threads, MQTT commands come in through
// PanelCommands, and the queue's worker calls keep() and told(), so members may be used from
// several threads at once.
class Server::Impl final : public PanelCommands {
public:
    // Members are initialized in the order they are declared, and some need earlier ones: the
    // store needs the work folder, and the queue needs the screen and the number that the store
    // has loaded.
    Impl(const ServerOptions &options, Display &display)
        : options_(options), work_(prepared(options.state)), font_(Font::dejaVu(message::kSmallestSize)),
          http_({options.limits.headerTime, options.limits.requestTime, options.limits.idleTime,
                 options.limits.connections, options.limits.open, options.limits.perAddress}),
          sessions_(kSessions, options.state / "sessions", options.token),
          attempts_(options.limits.attemptsPerMinute, kClientsRemembered), store_(options.state, work_),
          previews_(kPreviews), queue_(display, std::bind_front(&Impl::keep, this), store_.storedNumber(),
                                       store_.storedScreen(), options.refresh, [this] { told(); }),
          decoding_(options.limits.uploads) {
        // The routes are in place before the listener starts, so no request finds them half made.
        routes();
        // Listening from here on: connections wait in the backlog until the listener takes them.
        port_ = options.port == 0 ? http_.bind_to_any_port(options.host)
                                  : (http_.bind_to_port(options.host, options.port) ? options.port : -1);
        // A failed bind leaves port_ at -1; for port 0 the system chooses one, which port() then
        // tells.
        if (port_ <= 0)
            throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port));
        http_.widenBacklog();
        listener_ = std::thread([this] { http_.listen_after_bind(); });
        // stop() ends only a listener that runs already: until then it would be missed.
        while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        resumePlaylist();
        // Made last, since commands may come in once it exists and they use the playlist, the live
        // screen and the queue.
        if (options.mqtt) bridge_ = std::make_unique<MqttBridge>(*options.mqtt, *this);
    }

    ~Impl() {
        // Offline first, so that a command no longer comes in.
        {
            const std::lock_guard lock(bridgeMutex_);
            bridge_.reset();
        }
        // A refresh waiting behind the one in progress is not made: its request is answered now.
        queue_.stop();
        http_.stop();
        // The handlers use this object's members, so the listener has to be over before they are
        // destroyed.
        listener_.join();
    }
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    int port() const { return port_; }

private:
    // The state folder, the server's own, and its work folder, made if missing; what an earlier run
    // left in work goes.
    static fs::path prepared(const fs::path &state) {
        // The folder is claimed before anything in it is removed.
        claimStateFolder(state);
        fs::path work = state / "work";
        fs::remove_all(work);
        fs::create_directory(work);
        // Uploads and previews pass through here, so only the owner may look into it.
        fs::permissions(work, fs::perms::owner_all);
        return work;
    }

    // Called by the queue's worker once the panel has taken a job's canvas. A screen that cannot
    // be stored is shown all the same, so the problem is logged and the time still set.
    void keep(const Canvas &canvas, uint64_t screen) {
        const std::string problem = store_.store(canvas, screen);
        if (!problem.empty()) std::cerr << "epd-web: the screen was not stored: " << problem << "\n";
        lastRefresh_ = std::chrono::system_clock::now();
    }

    // The state told on the broker.
    void told() {
        // Runs on the queue's worker. The lock keeps the destructor from taking the bridge down in
        // the middle of the call, and without a bridge nothing is told.
        const std::lock_guard lock(bridgeMutex_);
        if (bridge_) bridge_->changed();
    }

    // The commands that come over MQTT: as the HTTP calls, without waiting for the refresh.
    void showScreen(std::string_view text) override;
    void setValues(std::string_view text) override;
    void showMessage(std::string_view payload) override;
    void showPicture(std::span<const uint8_t> bytes) override;
    void clear() override { submitAsked(Canvas(), "clear"); }
    std::string state() const override;
    // The shared pointer returned by png() lives until the copy is made, so a refresh at that
    // moment does no harm.
    std::string screenPng() const override { return *store_.png(); }
    void submitAsked(const Canvas &canvas, const char *what);

    void routes();
    httplib::Server::HandlerResponse guard(const httplib::Request &req);
    void checkOrigin(const httplib::Request &req, bool byCookie) const;
    void signIn(const httplib::Request &req, httplib::Response &res);
    void signOut(const httplib::Request &req, httplib::Response &res);
    void picture(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader);
    void text(const httplib::Request &req, httplib::Response &res);
    void previewed(const Canvas &canvas, const char *what, httplib::Response &res);
    Canvas composed(const json &body);
    void showAgain(const httplib::Request &req, httplib::Response &res);
    void historyPicture(const httplib::Request &req, httplib::Response &res) const;
    void show(const Canvas &canvas, const char *what, httplib::Response &res);
    void answerTicket(const RefreshQueue::Ticket &ticket, httplib::Response &res) const;
    void screenDocument(const httplib::Request &req, httplib::Response &res);
    void playlist(const httplib::Request &req, httplib::Response &res);
    json playlistStatus() const;
    void takeOver();
    void resumePlaylist();
    void values(const httplib::Request &req, httplib::Response &res);
    void status(httplib::Response &res) const;
    Canvas convertUpload(const fs::path &file, const image::Options &options, httplib::Response &res);

    ServerOptions options_;
    // The route for "/" answers with a view into this string, so it must not change once routes()
    // has run.
    std::string page_;
    fs::path work_;
    Font font_;
    GuardedHttp http_;
    Sessions sessions_;
    AttemptLimit attempts_;
    ScreenStore store_;
    PreviewStore previews_;
    // Declared before live_ and playlist_, whose callbacks submit to it, so that it is destroyed
    // after them.
    RefreshQueue queue_;
    LiveScreen live_;
    // The first screen of a playlist given is shown at once, as a document sent is; the turns after
    // go through the refresh policy, as what values draw does.
    PlaylistPlayer playlist_{[this](const screen::Screen &shown, bool started) {
                                 const auto source =
                                     started ? RefreshQueue::Source::Document : RefreshQueue::Source::Values;
                                 // The source is captured by value, since it is a local of the
                                 // enclosing callback.
                                 live_.start(shown, [this, source](const Canvas &canvas) {
                                     (void)queue_.submit(canvas, "playlist", source);
                                 });
                             },
                             localMinute};
    // The epoch, its first value, means that no job has been shown since the start; state() tells
    // that as null.
    std::atomic<std::chrono::system_clock::time_point> lastRefresh_{};
    // The text is replaced as a whole through an atomic pointer, so a reader gets the old one or
    // the new one and needs no mutex.
    std::atomic<std::shared_ptr<const std::string>> lastMessage_{std::make_shared<const std::string>()};
    std::mutex bridgeMutex_;
    std::unique_ptr<MqttBridge> bridge_;
    // Numbers the upload files, so that pictures coming in at the same time have names of their
    // own.
    std::atomic<uint64_t> uploads_{0};
    // One slot for each picture that may be decoded at once; convertUpload() takes and releases
    // them.
    std::counting_semaphore<> decoding_;
    int port_ = 0;
    std::thread listener_;
};

// Handlers that refuse throw Refusal; each is answered as JSON.
template <typename Handler>
httplib::Server::Handler refusing(Handler handler) {
    // The handler is copied into the route. Exceptions other than Refusal go on to httplib and end
    // in the exception handler's 500.
    return [handler](const httplib::Request &req, httplib::Response &res) {
        try {
            handler(req, res);
        } catch (const Refusal &refusal) {
            refuse(res, refusal);
        }
    };
}

void Server::Impl::routes() {
    http_.set_default_headers(kSecurityHeaders);
    // The general limit for httplib; guard() sets a closer one for each path.
    http_.set_payload_max_length(options_.limits.bodyBytes);
    http_.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        try {
            return guard(req);
        } catch (const Refusal &refusal) {
            refuse(res, refusal);
            // The body, if any, is not read: the connection ends with the answer.
            if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) {
                res.set_header("Connection", "close");
                GuardedHttp::endWithAnswer();
            }
            return httplib::Server::HandlerResponse::Handled;
        }
    });
    http_.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        // A body that ran past its bound is answered as 413 with that bound, whatever status
        // httplib had chosen.
        if (const std::optional<std::size_t> bound = GuardedHttp::boundPassed()) {
            refuse(res, tooLarge(*bound));
        } else if (res.body.empty()) {
            // Only answers without a body are filled in, so the messages written by the handlers
            // stay as they are.
            answer(res, res.status, {{"error", meaningOf(res.status)}});
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    http_.set_exception_handler([](const httplib::Request &, httplib::Response &res, const std::exception_ptr &) {
        // The client is not told the cause of an unexpected exception.
        answer(res, 500, {{"error", "the server failed to answer"}});
    });
    for (const PageFile &file : pageFiles()) {
        std::string_view body = file.body;
        if (file.path == "/") {
            // The page's lists, filled in once from the tables that the API takes its values from.
            page_ = withChoices(file.body);
            body = page_;
        }
        // The handler keeps a reference to the entry and a view of its body, so what pageFiles()
        // returns has to live as long as the server.
        http_.Get(std::string(file.path), [body, &file](const httplib::Request &, httplib::Response &res) {
            res.set_content(body.data(), body.size(), std::string(file.type));
        });
    }
    http_.Post("/api/signin", refusing([this](const auto &req, auto &res) { signIn(req, res); }));
    http_.Post("/api/signout", refusing([this](const auto &req, auto &res) { signOut(req, res); }));
    // Takes a content reader, so that the body is streamed to a file and not held in memory;
    // refusing() fits only handlers without one, hence the try block here.
    http_.Post("/api/picture",
               [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
                   try {
                       picture(req, res, reader);
                   } catch (const Refusal &refusal) {
                       refuse(res, refusal);
                       // The body may not have been read whole.
                       GuardedHttp::endWithAnswer();
                   }
               });
    http_.Post("/api/text", refusing([this](const auto &req, auto &res) { text(req, res); }));
    // A blank canvas goes the same way as any other, so it ends the playlist and the live screen
    // too.
    http_.Post("/api/clear", refusing([this](const auto &, auto &res) { show(Canvas(), "clear", res); }));
    http_.Post("/api/show", refusing([this](const auto &req, auto &res) { showAgain(req, res); }));
    http_.Post("/api/screen", refusing([this](const auto &req, auto &res) { screenDocument(req, res); }));
    http_.Post("/api/values", refusing([this](const auto &req, auto &res) { values(req, res); }));
    http_.Post("/api/playlist", refusing([this](const auto &req, auto &res) { playlist(req, res); }));
    http_.Get("/api/playlist", [this](const auto &, auto &res) { answer(res, 200, playlistStatus()); });
    http_.Get("/api/status", [this](const auto &, auto &res) { status(res); });
    http_.Get("/api/history", [this](const auto &, auto &res) { answer(res, 200, {{"screens", store_.history()}}); });
    // At most 19 digits, so the number fits in 64 bits: the largest, 19 nines, is below 2^64, and
    // std::stoull in the handler cannot overflow.
    http_.Get(R"(/api/history/([0-9]{1,19})\.png)", [this](const auto &req, auto &res) { historyPicture(req, res); });
    http_.Get("/api/screen.png", [this](const auto &, auto &res) {
        // Held for as long as the bytes are copied, since a refresh may replace the store's PNG
        // meanwhile.
        const std::shared_ptr<const std::string> png = store_.png();
        res.set_content(png->data(), png->size(), "image/png");
    });
}

// Runs before routing. It returns Unhandled to let the request go on to its route and throws
// Refusal to end it.
httplib::Server::HandlerResponse Server::Impl::guard(const httplib::Request &req) {
    using Response = httplib::Server::HandlerResponse;
    const bool api = req.path.starts_with("/api/");
    const bool changes = req.method != "GET" && req.method != "HEAD";
    const bool picture = req.path == "/api/picture";
    // Pictures have the widest use of the limit, documents and playlists have their own, and the
    // other paths take the one for text.
    const std::size_t bound = picture ? options_.limits.bodyBytes
                              : req.path == "/api/screen" || req.path == "/api/playlist"
                                  ? options_.limits.screenBodyBytes
                                  : options_.limits.textBodyBytes;
    // Set before the first return, so that a body sent without a Content-Length is bounded as it
    // is read.
    GuardedHttp::boundBody(bound);
    // The page and its files are given to anyone, because the sign-in form has to load before
    // there is a session.
    if (!api && !changes) return Response::Unhandled;
    if (req.get_header_value("Host").empty()) throw Refusal{400, "the request names no Host"};
    const std::string &client = req.remote_addr;
    const std::string bearer = bearerOf(req);
    const std::optional<std::string> cookie = cookieOf(req);
    // A bearer token goes before a cookie. Browsers add cookies by themselves but not this header,
    // so only a request resting on the cookie has to name its origin.
    if (changes) checkOrigin(req, bearer.empty() && cookie.has_value());
    const bool signingIn = req.path == "/api/signin";
    // Applies only where a token is presented, so a browser that is signed in goes on working
    // while its address is held back for wrong tokens.
    if ((signingIn || !bearer.empty()) && !attempts_.allowed(client))
        throw Refusal{429, "too many wrong tokens from here: try again in a minute"};
    if (!signingIn) {
        if (!bearer.empty()) {
            if (!sameSecret(bearer, options_.token)) {
                // A wrong token counts toward the limit; a cookie that no longer holds does not,
                // as the branch below shows.
                attempts_.failed(client);
                throw Refusal{401, "the token is wrong"};
            }
        } else if (!cookie || !sessions_.valid(*cookie)) {
            throw Refusal{401, "not signed in: sign in with the token, or send it as Authorization: Bearer TOKEN"};
        }
    }
    // A length declared too large is refused before the body is read.
    if (changes && req.has_header("Content-Length") && contentLength(req) > bound) throw tooLarge(bound);
    for (const auto &[name, value] : req.params) {
        // Names and values of the query are quoted in refusals, which are JSON.
        if (!isUtf8(name) || !isUtf8(value)) throw Refusal{400, "the query is not UTF-8 text"};
    }
    return Response::Unhandled;
}

void Server::Impl::checkOrigin(const httplib::Request &req, bool byCookie) const {
    // A browser names the page a request comes from; one from another site is refused, and a
    // request that rests on the cookie must say where it comes from.
    const std::string origin = req.get_header_value("Origin");
    // Command line clients usually send no Origin, and with a bearer token they may go without.
    // Signing in is let through as well, since it rests on the token in its body and not on a
    // cookie.
    if (origin.empty()) {
        if (byCookie && req.path != "/api/signin") throw Refusal{403, "the request does not say where it comes from"};
        return;
    }
    // Behind a proxy that adds TLS the page is https://HOST, as the proxy says, or the public origin.
    const std::string host = req.get_header_value("Host");
    const bool ours = origin == "http://" + host ||
                      (req.get_header_value("X-Forwarded-Proto") == "https" && origin == "https://" + host) ||
                      (!options_.publicOrigin.empty() && origin == options_.publicOrigin);
    if (!ours) throw Refusal{403, "requests from another site are refused"};
}

void Server::Impl::signIn(const httplib::Request &req, httplib::Response &res) {
    const json body = objectOf(req, "the sign-in");
    // A missing token field reads as an empty text and is refused like any wrong one.
    if (!sameSecret(textField(body, "token", options_.limits.textBodyBytes), options_.token)) {
        // Counted under the same address as wrong bearer tokens, so both ways share one limit.
        attempts_.failed(req.remote_addr);
        throw Refusal{401, "the token is wrong"};
    }
    std::string problem;
    const std::string secret = sessions_.open(problem);
    // The session is valid in memory though its file could not be written, so signing in still
    // succeeds.
    if (!problem.empty()) std::cerr << "epd-web: the session holds until the server stops: " << problem << "\n";
    // Kept by the browser for a year, as the session is by the server until it is signed out.
    res.set_header("Set-Cookie",
                   std::string(kCookie) + "=" + secret + "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict");
    answer(res, 200, {{"result", "signed in"}});
}

void Server::Impl::signOut(const httplib::Request &req, httplib::Response &res) {
    const std::optional<std::string> cookie = cookieOf(req);
    // A client signed in by bearer token may have no cookie; there is nothing to close then, and
    // the answer is the same.
    if (cookie) {
        const std::string problem = sessions_.close(*cookie);
        if (!problem.empty()) std::cerr << "epd-web: the session ended, but not in the file: " << problem << "\n";
    }
    // Max-Age=0 makes the browser drop the cookie; name and path have to be those it was set with.
    res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
    answer(res, 200, {{"result", "signed out"}});
}

// Converts an upload to a canvas while holding one of the decoding slots. If none comes free
// within uploadWait, the client is told to try again.
Canvas Server::Impl::convertUpload(const fs::path &file, const image::Options &options, httplib::Response &res) {
    // Each picture decoded takes memory for its rows; a few at once keep the whole bounded.
    if (!decoding_.try_acquire_for(options_.limits.uploadWait)) {
        res.set_header("Retry-After", "5");
        throw Refusal{503, "the server is busy with other pictures: try again in a few seconds"};
    }
    // Gives the slot back on each way out, the refusal below included.
    struct Released {
        std::counting_semaphore<> &decoding;
        ~Released() {
            decoding.release();
            // The decoder's memory goes back to the system, not to the arena of this thread.
            (void)::malloc_trim(0);
        }
    } released{decoding_};
    try {
        return image::convert(file, options);
    } catch (const image::ImageError &error) {
        // The message names the work file, which means nothing to the client.
        std::string message = error.what();
        // Replaces the quoted path at the front of the message, so the client reads "the picture:
        // " and then the reason.
        const std::string name = cli::quoted(file) + ": ";
        if (message.starts_with(name)) message = "the picture: " + message.substr(name.size());
        throw Refusal{400, message};
    }
}

// Streams the body to a work file, reading the options on the way, then checks, converts and
// either previews or shows the picture. The steps after the reading run in order of cost, with the
// decoding last.
void Server::Impl::picture(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
    PictureOptions taken;
    // The options of the query are known before the body is read, so a wrong one is refused
    // without taking the picture.
    for (const auto &[name, value] : req.params) taken.take(name, value);
    const bool form = req.is_multipart_form_data();
    const std::string type = req.get_header_value("Content-Type");
    // octet-stream is let through for clients that do not know the type; the first bytes decide
    // later.
    if (!form && !type.starts_with("image/") && type != "application/octet-stream")
        throw Refusal{415, "send the picture as image/png, image/jpeg or multipart/form-data"};
    // The picture goes to a file as it comes, so that a request in flight holds no more than a read's bytes.
    const fs::path file = work_ / ("upload-" + std::to_string(++uploads_));
    // Removes the work file when the handler ends, by a return or by an exception. It refers to
    // file, so it has to be declared after it.
    struct Removed {
        const fs::path &file;
        ~Removed() {
            std::error_code ignored;  // what is left is removed at the next start
            fs::remove(file, ignored);
        }
    } removed{file};
    // As long as the longer of the two signatures that isPicture() looks for.
    constexpr std::size_t kMagic = 8;
    std::string head;  // the first bytes, which say what the picture is
    // Without a form the whole body is the picture, so there is no field to look for.
    bool found = !form;
    {
        std::ofstream out(file, std::ios::binary);
        const auto keep = [&](const char *data, std::size_t size) {
            // Fills head up to 8 bytes however the data is cut: with 5 there and 10 coming,
            // min(10, 8 - 5) takes 3; once it is full, none.
            head.append(data, std::min(size, kMagic - std::min(kMagic, head.size())));
            out.write(data, static_cast<std::streamsize>(size));
            // False on a failed write, which makes the reader stop.
            return static_cast<bool>(out);
        };
        // A field other than the picture is an option, its value bounded as it comes; a refusal
        // ends the reading, and is answered once it has.
        constexpr std::size_t kMostFieldBytes = 64;
        std::optional<Refusal> refused;
        std::optional<std::string> field;  // the option field being read
        std::string value;
        // The end of a field shows only when the next part begins or the body ends, so this runs
        // in both places. A refusal is kept and not thrown, so that it does not pass through
        // httplib's reader.
        const auto fieldEnded = [&] {
            if (!field || refused) return;
            try {
                taken.take(*field, value);
            } catch (const Refusal &refusal) {
                refused = refusal;
            }
            field.reset();
        };
        bool inPicture = false;
        const bool whole = form ? reader(
                                      [&](const httplib::MultipartFormData &part) {
                                          fieldEnded();
                                          // A part named "picture" goes to the file, any other
                                          // into value as an option.
                                          inPicture = part.name == "picture";
                                          if (inPicture) {
                                              if (found) refused = Refusal{400, "the form has two fields 'picture'"};
                                              found = true;
                                          } else {
                                              field = part.name;
                                              value.clear();
                                          }
                                          // False ends the reading at once, so the rest of a
                                          // refused form is not taken.
                                          return !refused;
                                      },
                                      [&](const char *data, std::size_t size) {
                                          if (inPicture) return keep(data, size);
                                          // Checked before appending, so value never grows past
                                          // the bound: 60 bytes held and 5 coming are refused.
                                          if (value.size() + size > kMostFieldBytes) {
                                              refused =
                                                  Refusal{400, "the field " + cli::quoted(*field) + " is longer than " +
                                                                   std::to_string(kMostFieldBytes) + " bytes"};
                                              return false;
                                          }
                                          value.append(data, size);
                                          return true;
                                      })
                                : reader(keep);
        // The last field has no part after it to end it.
        fieldEnded();
        // Each of these causes also makes the reading end early, so the more telling ones are
        // checked before the plain "did not come whole".
        if (refused) throw *refused;
        if (const std::optional<std::size_t> bound = GuardedHttp::boundPassed()) throw tooLarge(*bound);
        // Flushed here so that a full disk shows before the file is decoded; the exception becomes
        // a 500, since the client is not at fault.
        if (!out.flush()) throw std::runtime_error("cannot keep the picture while converting it");
        if (!whole) throw Refusal{400, "the picture did not come whole"};
    }
    if (!found) throw Refusal{400, "the form has no field 'picture'"};
    // Goes by the bytes that came, whatever type the client has named.
    if (!isPicture(head)) throw Refusal{415, "not a picture: send a PNG or a JPEG"};
    const Canvas canvas = convertUpload(file, taken.options, res);
    // A preview leaves the panel, the playlist and the live screen as they are.
    if (taken.preview) return previewed(canvas, "picture", res);
    show(canvas, "picture", res);
}

void Server::Impl::text(const httplib::Request &req, httplib::Response &res) {
    const bool preview = jsonPreviewed(req, "the message");
    // The message is composed for a preview as for the panel, so both refuse the same input.
    const Canvas canvas = composed(objectOf(req, "the message"));
    if (preview) return previewed(canvas, "text", res);
    show(canvas, "text", res);
}

Canvas Server::Impl::composed(const json &body) {
    // A misspelt field is refused, since ignoring it would silently show the message with a
    // default.
    for (const auto &[key, value] : body.items()) {
        if (key != "text" && key != "title" && key != "color" && key != "align" && key != "orientation")
            throw Refusal{400, "unknown field " + cli::quoted(key)};
    }
    // Supplies the values for the choices that the client leaves out.
    const message::Message defaults;
    message::Message message{
        .text = textField(body, "text", options_.limits.textBytes),
        .title = std::nullopt,
        .color = choiceField(body, "color", image::kTextColors, defaults.color),
        .align = choiceField(body, "align", image::kAligns, defaults.align),
        .orientation = choiceField(body, "orientation", image::kOrientations, defaults.orientation),
    };
    if (message::blank(message.text)) throw Refusal{400, "the message needs some text to show"};
    const std::string title = textField(body, "title", options_.limits.titleBytes);
    // A blank title is treated as none at all.
    if (!message::blank(title)) message.title = title;
    try {
        Canvas canvas = message::compose(message, font_);
        lastMessage_ = std::make_shared<const std::string>(message.text);
        return canvas;
    } catch (const image::ImageError &error) {
        // What cannot be composed is laid to the client, as a 400 and not a 500.
        throw Refusal{400, error.what()};
    }
}

// A refusal over MQTT is answered with its message alone.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs a command and turns both kinds of refusal into Refused. Refusal is not a std::exception, so
// a handler for those would miss it.
template <typename Command>
void answeredOnTheBroker(const Command &command) {
    try {
        command();
    } catch (const Refusal &refusal) {
        throw Refused(refusal.message);
    } catch (const screen::DocumentError &error) {
        throw Refused(error.what());
    }
}

void Server::Impl::submitAsked(const Canvas &canvas, const char *what) {
    // First ends the playlist and the live screen, so that neither draws over what was asked for.
    // The ticket is dropped below, as nobody waits for the outcome.
    takeOver();
    (void)queue_.submit(canvas, what);
}

void Server::Impl::showScreen(std::string_view text) {
    answeredOnTheBroker([&] {
        // Parsed before the playlist is stopped, so that a document with an error leaves what is
        // running alone.
        const screen::Screen document = screen::Screen::parse(text);
        playlist_.stop();
        live_.start(document, [&](const Canvas &canvas) {
            (void)queue_.submit(canvas, "screen", RefreshQueue::Source::Document);
        });
    });
}

void Server::Impl::setValues(std::string_view text) {
    answeredOnTheBroker([&] {
        // The playlist and the live screen are not ended here, since values change the screen that
        // is live.
        live_.set(text,
                  [&](const Canvas &canvas) { (void)queue_.submit(canvas, "screen", RefreshQueue::Source::Values); });
    });
}

void Server::Impl::showMessage(std::string_view payload) {
    answeredOnTheBroker([&] {
        // A JSON object as POST /api/text takes, or the text alone.
        json body = payload.starts_with('{') ? json::parse(payload, nullptr, false) : json{{"text", payload}};
        if (body.is_discarded() || !body.is_object())
            throw Refusal{400, "the message is not a JSON object of UTF-8 text"};
        // composed() is evaluated before submitAsked() is entered, so a refused message leaves the
        // playlist running.
        submitAsked(composed(body), "text");
    });
}

void Server::Impl::showPicture(std::span<const uint8_t> bytes) {
    // No more than 8 bytes are looked at, and fewer if the payload is shorter.
    const std::string_view head(reinterpret_cast<const char *>(bytes.data()), std::min<std::size_t>(bytes.size(), 8));
    if (!isPicture(head)) throw Refused("not a picture: send a PNG or a JPEG");
    try {
        // Converted straight from memory, without a work file, and before the takeover, so a
        // picture that fails changes nothing.
        submitAsked(image::convertInto(bytes, "the picture", Canvas().bounds()), "picture");
    } catch (const image::ImageError &error) {
        std::string message = error.what();
        // The name given to convertInto() above, as it is quoted in the error; the two have to
        // agree for the quotes to be taken off.
        const std::string name = "'the picture': ";
        if (message.starts_with(name)) message = "the picture: " + message.substr(name.size());
        throw Refused(message);
    }
}

// The state for the broker as one line of JSON, put together from the queue, the live screen and
// the last message.
std::string Server::Impl::state() const {
    const QueueStatus now = queue_.status();
    const std::optional<std::string> live = live_.id();
    const std::chrono::system_clock::time_point last = lastRefresh_;
    json refreshed = nullptr;
    if (last != std::chrono::system_clock::time_point{}) {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(last);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        std::array<char, 32> text{};
        // strftime returns the length without the terminator: 25 for "2024-01-02T03:04:05+00:00",
        // which fits in the 32. If it returned 0, the text would be empty.
        text.at(std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S+00:00", &utc)) = '\0';
        refreshed = text.data();
    }
    // A refresh in progress goes before a waiting job. Unlike status() over HTTP, this tells
    // waiting as a state of its own.
    return json{{"state", now.refreshing ? "refreshing"
                          : now.queued   ? "waiting"
                                         : "idle"},
                {"screen", now.screen},
                {"live", live ? json(*live) : json(nullptr)},
                {"lastRefresh", refreshed},
                {"pending", plannedOf(now.next)},
                {"lastError", now.lastError.empty() ? json(nullptr) : json(now.lastError)},
                {"message", *lastMessage_.load()}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

void Server::Impl::previewed(const Canvas &canvas, const char *what, httplib::Response &res) {
    const std::string png = pngOf(canvas, work_);
    // The header carries the id that POST /api/show takes to put this very canvas on the panel,
    // without converting it again.
    res.set_header("X-Preview-Id", previews_.keep(canvas, what));
    res.set_content(png.data(), png.size(), "image/png");
}

void Server::Impl::showAgain(const httplib::Request &req, httplib::Response &res) {
    if (!req.get_header_value("Content-Type").starts_with("application/json"))
        throw Refusal{415, "send {\"preview\": ID} or {\"screen\": N} as application/json"};
    const json body = objectOf(req, "the request");
    const auto preview = body.find("preview");
    const auto screen = body.find("screen");
    // Exactly one field, and one of these two: giving both, or an extra one, is refused.
    if (body.size() != 1 || (preview == body.end() && screen == body.end()))
        throw Refusal{400, "send either {\"preview\": ID} or {\"screen\": N}"};
    if (preview != body.end()) {
        if (!preview->is_string()) throw Refusal{400, "preview must be the id a preview answered with"};
        const std::optional<PreviewStore::Preview> found = previews_.find(preview->get<std::string>());
        // 409 rather than 404: the address is right, but what it refers to has been dropped, and
        // the client can make it again.
        if (!found)
            throw Refusal{409, "that preview is no longer kept (the server restarted, or " + std::to_string(kPreviews) +
                                   " newer ones were made): preview it again"};
        // found is a copy that lives until show() returns, so the pointer to its text stays valid.
        return show(found->canvas, found->what.c_str(), res);
    }
    // Refuses negative numbers, fractions and strings, so that the get below has an unsigned value
    // to read.
    if (!screen->is_number_unsigned()) throw Refusal{400, "screen must be the number of a screen in the history"};
    const std::optional<Canvas> earlier = store_.fromHistory(screen->get<uint64_t>());
    if (!earlier)
        throw Refusal{409, "screen " + std::to_string(screen->get<uint64_t>()) +
                               " is no longer in the history, which keeps the last " +
                               std::to_string(ScreenStore::kHistory)};
    show(*earlier, "earlier screen", res);
}

void Server::Impl::historyPicture(const httplib::Request &req, httplib::Response &res) const {
    // The route's pattern has let only digits through, so the conversion cannot fail.
    const std::optional<Canvas> earlier = store_.fromHistory(std::stoull(req.matches[1].str()));
    if (!earlier) {
        answer(res, 404, {{"error", "that screen is not in the history"}});
        return;
    }
    // The history holds canvases, so the PNG is made anew for each request.
    const std::string png = pngOf(*earlier, work_);
    res.set_content(png.data(), png.size(), "image/png");
}

void Server::Impl::resumePlaylist() {
    const fs::path file = options_.state / "playlist.json";
    std::error_code code;
    // No file, or an error in looking for it, means that there is no playlist to go on with.
    if (!fs::is_regular_file(file, code)) return;
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    try {
        Playlist kept = playlistOf(text);
        // An empty playlist in the file records that it was stopped, so nothing is played.
        if (!kept.entries.empty()) playlist_.play(std::move(kept));
    } catch (const screen::DocumentError &error) {
        // A file that does not parse must not keep the server from starting; it stays until the
        // next playlist replaces it.
        std::cerr << "epd-web: the playlist kept in " << file.string() << " is left aside: " << error.what() << "\n";
    }
}

void Server::Impl::takeOver() {
    // Whatever else is shown ends the playlist, then the screen that values drew.
    playlist_.stop();
    // After the playlist, whose next turn would otherwise start a live screen again.
    live_.end();
}

// The way for what a client asks to see at once: ends the playlist and the live screen, submits,
// and waits for the outcome up to the limit.
void Server::Impl::show(const Canvas &canvas, const char *what, httplib::Response &res) {
    takeOver();
    answerTicket(queue_.submit(canvas, what), res);
}

void Server::Impl::playlist(const httplib::Request &req, httplib::Response &res) {
    if (!req.params.empty()) throw Refusal{400, "unknown option " + cli::quoted(req.params.begin()->first)};
    if (!req.get_header_value("Content-Type").starts_with("application/json"))
        throw Refusal{415, "send the playlist as application/json"};
    Playlist given;
    try {
        given = playlistOf(req.body);
    } catch (const screen::DocumentError &error) {
        // The pointer tells the client where in its document the error lies, which a plain Refusal
        // has no room for.
        answer(res, 400, {{"error", error.what()}, {"pointer", error.pointer()}});
        return;
    }
    // Counted now, since given is moved away below before the answer needs the number.
    const std::size_t count = given.entries.size();
    // Kept for the next start; an empty one stops it there too.
    const int problem = imageio::replaceFile(options_.state / "playlist.json", req.body);
    // Refused before anything is played, so that what runs and what the next start would resume do
    // not drift apart.
    if (problem != 0) throw Refusal{503, "the playlist cannot be kept: " + imageio::failureText(problem)};
    // An empty playlist only stops the turns; the live screen is left as it is.
    if (count != 0) live_.end();
    playlist_.play(std::move(given));
    answer(res, 200, {{"result", count == 0 ? "stopped" : "playing"}, {"screens", count}});
}

// Null if the player has no status to give; on and next may each be null as well.
json Server::Impl::playlistStatus() const {
    const std::optional<PlaylistPlayer::Status> now = playlist_.status();
    if (!now) return nullptr;
    const auto entry = [](std::optional<std::size_t> index, const std::string &id) {
        return index ? json{{"index", *index}, {"id", id}} : json(nullptr);
    };
    json next = entry(now->next, now->nextId);
    // The time until the next turn is told only if there is one.
    if (!next.is_null()) next["in"] = now->in;
    return {{"on", entry(now->on, now->onId)}, {"next", next}, {"screens", now->ids}};
}

void Server::Impl::screenDocument(const httplib::Request &req, httplib::Response &res) {
    const bool preview = jsonPreviewed(req, "the screen document");
    std::optional<screen::Screen> document;
    try {
        // A client may not name files of this machine: pictures come as bytes in the document.
        document = screen::Screen::parse(req.body);
    } catch (const screen::DocumentError &error) {
        answer(res, 400, {{"error", error.what()}, {"pointer", error.pointer()}});
        return;
    }
    // draw() gives the canvas without starting the document, so the live screen stays what it was.
    if (preview) return previewed(live_.draw(*document), "screen", res);
    playlist_.stop();
    std::optional<RefreshQueue::Ticket> ticket;
    // start() has to call back before it returns: the ticket is read right after, and the callback
    // refers to a local.
    live_.start(*document, [&](const Canvas &canvas) {
        ticket = queue_.submit(canvas, "screen", RefreshQueue::Source::Document);
    });
    answerTicket(*ticket, res);
}

void Server::Impl::values(const httplib::Request &req, httplib::Response &res) {
    if (!req.params.empty()) throw Refusal{400, "unknown option " + cli::quoted(req.params.begin()->first)};
    if (!req.get_header_value("Content-Type").starts_with("application/json"))
        throw Refusal{415, "send the values as application/json"};
    // Stays empty if the new values lead to no submission; the answer then has a null id.
    std::optional<uint64_t> job;
    LiveScreen::Update update;
    try {
        update = live_.set(req.body, [&](const Canvas &canvas) {
            // Only the id is kept from the ticket; its outcome is not waited for.
            job = queue_.submit(canvas, "screen", RefreshQueue::Source::Values).id();
        });
    } catch (const screen::DocumentError &error) {
        answer(res, 400, {{"error", error.what()}, {"pointer", error.pointer()}});
        return;
    }
    // Not waiting for the refresh: values may come faster than the panel refreshes, the latest winning.
    answer(res, 200, {{"result", "set"}, {"changed", update.changed}, {"id", job ? json(*job) : json(nullptr)}});
}

// Waits up to refreshWait for the job and turns its outcome into an answer.
void Server::Impl::answerTicket(const RefreshQueue::Ticket &ticket, httplib::Response &res) const {
    const std::optional<Outcome> outcome = ticket.wait(options_.limits.refreshWait);
    if (!outcome) {
        // 202 with the id: the job goes on without the client, which can follow it by the status.
        answer(res, 202, {{"result", "queued"}, {"id", ticket.id()}});
        return;
    }
    switch (outcome->kind) {
    case Outcome::Kind::Shown:
        // A joined ticket belongs to an earlier job with the same canvas, so this request itself
        // has changed nothing.
        answer(res, 200, {{"result", ticket.joined() ? "unchanged" : "shown"}, {"id", outcome->id}});
        break;
    case Outcome::Kind::Unchanged: answer(res, 200, {{"result", "unchanged"}, {"id", outcome->id}}); break;
    case Outcome::Kind::Replaced:
        // Still a success: a newer request took the place of this one, and by names its job.
        answer(res, 200, {{"result", "replaced"}, {"id", outcome->id}, {"by", outcome->byId}});
        break;
    case Outcome::Kind::Failed:
        // 503, since the request was in order and the panel failed; the screen's number has not
        // moved on.
        answer(res, 503, {{"error", "the panel did not take it: " + outcome->error}, {"id", outcome->id}});
        break;
    case Outcome::Kind::Stopped: answer(res, 503, {{"error", "the server is stopping"}, {"id", outcome->id}}); break;
    }
}

void Server::Impl::status(httplib::Response &res) const {
    // One copy taken under the queue's lock, so its fields agree with each other; the live screen
    // and the playlist are read apart from it and may be a moment newer.
    const QueueStatus now = queue_.status();
    const std::optional<std::string> live = live_.id();
    answer(res, 200,
           {{"state", now.refreshing ? "refreshing" : "idle"},
            {"refreshing", jobOf(now.refreshing)},
            {"queued", jobOf(now.queued)},
            {"lastError", now.lastError.empty() ? json(nullptr) : json(now.lastError)},
            {"screen", now.screen},
            {"live", live ? json({{"id", *live}}) : json(nullptr)},
            {"next", plannedOf(now.next)},
            {"playlist", playlistStatus()}});
}

Server::Server(const ServerOptions &options, Display &display) : impl_(std::make_unique<Impl>(options, display)) {}
// Defined here, where Impl is complete, because the unique_ptr needs its destructor.
Server::~Server() = default;
int Server::port() const { return impl_->port(); }

}  // namespace epd::web

// epd-web's HTTP server: the page, the JSON API and the refresh queue behind them. It serves from
// construction, on a thread of its own, until destroyed.
#pragma once

#include "web/display.h"
#include "web/mqtt_bridge.h"

#include "screen/refresh_policy.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace epd::web {

// Bounds on what a client controls.
struct Limits {
    std::size_t bodyBytes = 25'000'000;       // a picture's request, after its headers
    std::size_t textBodyBytes = 65'536;       // any other request's, a message's or a sign-in's
    std::size_t screenBodyBytes = 1'048'576;  // a screen document's (epd::screen::kMaxDocumentBytes)
    std::size_t textBytes = 2000;             // a message's text, in UTF-8 bytes
    std::size_t titleBytes = 200;
    std::chrono::milliseconds headerTime{10'000};  // from a connection's start, or its last answer, to its headers' end
    std::chrono::milliseconds requestTime{60'000};   // from a request's first byte to its last
    std::chrono::milliseconds idleTime{5'000};       // between two bytes, or two requests of a connection
    int connections = 32;                            // requests served at once; as many more wait, others get 503
    int open = 256;                                  // connections open at once, in all
    int perAddress = 64;                             // connections open at once from one address
    int uploads = 2;                                 // pictures decoded at once
    std::chrono::milliseconds uploadWait{20'000};    // a picture waits this long to be decoded, else 503
    int attemptsPerMinute = 10;                      // wrong tokens from one client
    std::chrono::milliseconds refreshWait{120'000};  // a request waits this long for its refresh
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port
    std::filesystem::path state;
    std::string token;
    // Where the page is reached besides this server's own address, as a browser names it in Origin
    // ("https://epd.example"): behind a proxy that adds TLS. Empty: none.
    std::string publicOrigin;
    Limits limits;
    // How screen documents and their values are refreshed; what a person asks for is a full refresh at once.
    screen::RefreshRules refresh;
    // Commands and state on an MQTT broker too, when given.
    std::optional<MqttOptions> mqtt;
};

class Server {
public:
    // Binds the address and starts serving; std::runtime_error when it cannot. The display is
    // refreshed only when asked: what the state folder holds is served as the screen until then.
    Server(const ServerOptions &options, Display &display);
    // Stops taking connections, lets the refresh in progress finish, answers a refresh waiting
    // behind it 503 without making it, and answers the requests under way.
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    int port() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace epd::web

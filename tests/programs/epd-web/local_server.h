// epd-web's server in the test's process on 127.0.0.1, on any free port, its state in a folder of
// the test's, on a panel that takes every picture at once.
#pragma once

#include "web/server.h"

#include <httplib.h>

#include <filesystem>

namespace epd::test {

class LocalServer {
public:
    explicit LocalServer(const std::filesystem::path &state);

    // A client that sends the server's token.
    httplib::Client client() const;
    int port() const { return server_.port(); }

private:
    class Instant final : public web::Display {
    public:
        void show(const Canvas &) override {}
        bool showPartial(const Canvas &, const Rect &) override { return true; }
    };

    Instant display_;
    web::Server server_;
};

}  // namespace epd::test

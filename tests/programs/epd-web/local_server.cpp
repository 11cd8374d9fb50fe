/*
 * Sets up the server on the loopback address with a fixed token and makes clients that send the
 * same token, each waiting up to 30 seconds on a read.
 */
#include "local_server.h"

#include "web_client.h"

namespace epd::test {

namespace {

constexpr const char *kToken = "0123456789abcdef0123456789abcdef";

}  // namespace

// display_ is declared before server_ in the class, so it is constructed before it is passed on
// here and destroyed after the server.
LocalServer::LocalServer(const std::filesystem::path &state)
    : server_({.host = kLoopback,
               .port = 0,
               .state = state,
               .token = kToken,
               .publicOrigin = {},
               .limits = {},
               .refresh = {},
               .mqtt = {}},
              display_) {}

httplib::Client LocalServer::client() const {
    httplib::Client client(kLoopback, port());
    client.set_read_timeout(30, 0);
    client.set_bearer_token_auth(kToken);
    return client;
}

}  // namespace epd::test

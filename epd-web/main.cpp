// epd-web: the panel from a browser and from an HTTP API. It serves until SIGINT or SIGTERM, lets
// the refresh in progress finish and ends with status 0.
#include "web/command.h"
#include "web/secrets.h"
#include "web/server.h"
#include "web/state_folder.h"

#include "cli/options.h"

#include "epd2in13/stop.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace {

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Blocks without a timeout until a signal is taken. A poll interrupted by a signal (EINTR) is no
// failure: the loop goes round and asks taken() again, and any other error throws.
void waitForStop(epd::StopSignals &stop) {
    pollfd entry{stop.fd(), POLLIN, 0};
    while (!stop.taken()) {
        if (::poll(&entry, 1, -1) < 0 && errno != EINTR) throw std::runtime_error("cannot wait for signals");
    }
}

void serve(const epd::web::Command &command, epd::StopSignals &stop) {
    epd::web::claimStateFolder(command.state);
    const epd::web::Token token = epd::web::loadOrMakeToken(command.tokenFile);
    // Declared before the server, which is handed the display, so that on return or on an
    // exception the server is destroyed first.
    const std::unique_ptr<epd::web::Display> panel = epd::web::panelDisplay();
    epd::web::ServerOptions options{
        .host = command.host, .port = command.port, .state = command.state, .token = token.value, .limits = {}};
    const epd::web::Server server(options, *panel);
    const std::string host = command.host.find(':') != std::string::npos ? "[" + command.host + "]" : command.host;
    std::cout << "epd-web: open http://" << host << ":" << server.port() << "/" << std::endl;
    if (token.made)
        std::cout << "epd-web: sign in with the token " << token.value << " (kept in " << command.tokenFile.string()
                  << ")" << std::endl;
    // Returning from here is what ends the service: the server's destructor runs, then the
    // display's.
    waitForStop(stop);
}

}  // namespace

int main(int argc, char **argv) {
    // Made before anything else and passed down by reference, so it outlives the server and the
    // display.
    epd::StopSignals stop;
    const epd::web::Home home{
        .root = ::geteuid() == 0, .stateHome = environment("XDG_STATE_HOME"), .home = environment("HOME")};
    return epd::cli::runProgram(
        "epd-web", argc, argv, epd::web::usage(),
        [&home](std::span<const std::string_view> arguments) { return epd::web::parseCommand(arguments, home); },
        [&stop](const epd::web::Command &command) { serve(command, stop); });
}

// epd-web: the panel from a browser and from an HTTP API. It serves until SIGINT or SIGTERM, lets
// the refresh in progress finish and ends with status 0.
#include "web/command.h"
#include "web/secrets.h"
#include "web/server.h"
#include "web/sign_in.h"
#include "web/state_folder.h"

#include "cli/options.h"
#include "cli/usages.h"

#include "epd2in13/stop.hpp"

#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>

namespace {

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

void waitForStop(epd::StopSignals &stop) {
    pollfd entry{stop.fd(), POLLIN, 0};
    while (!stop.taken()) {
        if (::poll(&entry, 1, -1) < 0 && errno != EINTR) throw std::runtime_error("cannot wait for signals");
    }
}

// The token, its sign-in link for the first address, and the link as a QR code for a phone.
void printSignIn(const std::string &token, const std::filesystem::path &file, const std::string &address, int port) {
    const std::string link = epd::web::signInLink(address, port, token);
    std::cout << "epd-web: sign in with the token " << token << " (kept in " << file.string() << ")\n"
              << "epd-web: or open " << link << ", or scan it:\n"
              << epd::web::qrCode(link) << std::flush;
}

void showToken(const epd::web::Command &command) {
    const std::string token = epd::web::readToken(command.tokenFile);
    printSignIn(token, command.tokenFile, epd::web::reachableAddresses(command.host).front(), command.port);
}

// The password's file, read as the server starts: its first line, at most 1 KiB.
std::string passwordIn(const std::filesystem::path &file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line) || line.size() > 1024)
        throw std::runtime_error(epd::cli::cannotRead(file, "expected the password on its first line, at most 1 KiB"));
    return line;
}

std::optional<epd::web::MqttOptions> mqttOptions(const epd::web::Command &command) {
    if (command.mqtt.empty()) return std::nullopt;
    epd::web::MqttOptions options;
    options.broker = epd::web::brokerAddress(command.mqtt);
    std::array<char, 256> host{};
    options.name = !command.name.empty()                              ? command.name
                   : ::gethostname(host.data(), host.size() - 1) == 0 ? epd::web::panelNameOf(host.data())
                                                                      : "panel";
    options.user = command.mqttUser;
    if (!command.mqttPasswordFile.empty()) options.password = passwordIn(command.mqttPasswordFile);
    options.caFile = command.mqttCa;
    if (!command.discovery) options.discoveryPrefix.clear();
    return options;
}

void serve(const epd::web::Command &command, epd::StopSignals &stop) {
    epd::web::claimStateFolder(command.state);
    // The link is started now, so that one that cannot start is said at once rather than at each
    // refresh; and before the token is made, which is printed only at the start that makes it.
    const std::unique_ptr<epd::web::Display> panel = epd::web::panelDisplay();
    const epd::web::Token token = epd::web::loadOrMakeToken(command.tokenFile);
    if (!token.warning.empty()) std::cerr << "epd-web: warning: " << token.warning << std::endl;
    epd::web::ServerOptions options{.host = command.host,
                                    .port = command.port,
                                    .state = command.state,
                                    .token = token.value,
                                    .publicOrigin = command.publicOrigin,
                                    .limits = {},
                                    .refresh = command.refresh,
                                    .mqtt = mqttOptions(command)};
    const epd::web::Server server(options, *panel);
    const std::vector<std::string> addresses = epd::web::reachableAddresses(command.host);
    for (const std::string &address : addresses)
        std::cout << "epd-web: open " << epd::web::pageAddress(address, server.port()) << "\n";
    std::cout << std::flush;
    if (epd::web::beyondLoopback(command.host))
        std::cerr << "epd-web: listening on " << command.host
                  << ", beyond this machine: anyone on its networks can load the page, and the traffic, the token "
                     "included, is plain HTTP\n";
    if (token.made) printSignIn(token.value, command.tokenFile, addresses.front(), server.port());
    waitForStop(stop);
}

}  // namespace

int main(int argc, char **argv) {
    // Each worker thread would otherwise keep an arena of its own, and the memory of every picture
    // decoded on it: 40 uploads in a row took twice the memory of one. Two arenas keep it near one's.
    (void)::mallopt(M_ARENA_MAX, 2);
    epd::StopSignals stop;
    const epd::web::Home home{
        .root = ::geteuid() == 0, .stateHome = environment("XDG_STATE_HOME"), .home = environment("HOME")};
    return epd::cli::runProgram(
        epd::usage::web(), argc, argv,
        [&home](std::span<const std::string_view> arguments) { return epd::web::parseCommand(arguments, home); },
        [&stop](const epd::web::Command &command) {
            if (command.showToken) return showToken(command);
            serve(command, stop);
        });
}

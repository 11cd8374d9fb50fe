// epd-web's command line.
#pragma once

#include "screen/refresh_policy.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace epd::web {

struct Command {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::filesystem::path state;      // empty: defaultState()
    std::filesystem::path tokenFile;  // empty: STATE/token
    std::string publicOrigin;         // empty: none
    bool showToken = false;           // print the token, its sign-in link and QR code, and serve nothing
    screen::RefreshRules refresh;     // of screen documents and their values
    // --mqtt: the broker, and how to sign in there (a password only from a file).
    std::string mqtt;  // empty: none
    std::string mqttUser;
    std::filesystem::path mqttPasswordFile;
    std::filesystem::path mqttCa;
    bool mqttAnonymous = false;
    bool discovery = true;
    std::string name;  // the panel's, in its topics; empty: the machine's host name
    bool help = false;
};

// What the process's environment says about where state goes.
struct Home {
    bool root = false;
    std::string stateHome;  // $XDG_STATE_HOME
    std::string home;       // $HOME
};

// /var/lib/epd-web for root; $XDG_STATE_HOME/epd-web (or ~/.local/state/epd-web) for others.
std::filesystem::path defaultState(const Home &home);

// The address and port of --listen: "ADDR:PORT" or "[IPV6]:PORT"; UsageError when it is neither.
void parseListen(std::string_view value, std::string &host, int &port);

// The command line, the defaults filled in; UsageError when it cannot be followed.
Command parseCommand(std::span<const std::string_view> arguments, const Home &home);

// The panel's name made from a host name: lower case, anything but a-z, 0-9, '_' and '-' as '-',
// at most 64 characters; "panel" for nothing left.
std::string panelNameOf(std::string_view host);

}  // namespace epd::web

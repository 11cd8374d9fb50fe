#include "web/command.h"

#include "cli/options.h"

namespace epd::web {

namespace {

constexpr int kMostPort = 65535;

}  // namespace

std::filesystem::path defaultState(const Home &home) {
    if (home.root) return "/var/lib/epd-web";
    if (!home.stateHome.empty()) return std::filesystem::path(home.stateHome) / "epd-web";
    if (home.home.empty()) throw cli::UsageError("neither HOME nor XDG_STATE_HOME is set: give --state DIR");
    return std::filesystem::path(home.home) / ".local/state/epd-web";
}

void parseListen(std::string_view value, std::string &host, int &port) {
    const std::size_t colon = value.rfind(':');
    if (colon == std::string_view::npos) cli::invalid("--listen", value, "ADDR:PORT");
    std::string_view address = value.substr(0, colon);
    if (address.starts_with('[') && address.ends_with(']')) {
        address = address.substr(1, address.size() - 2);
    } else if (address.find(':') != std::string_view::npos) {
        cli::invalid("--listen", value, "ADDR:PORT, an IPv6 address in brackets");
    }
    if (address.empty()) cli::invalid("--listen", value, "ADDR:PORT");
    host = address;
    port = cli::number("--listen", value.substr(colon + 1), 0, kMostPort);
}

Command parseCommand(std::span<const std::string_view> arguments, const Home &home) {
    Command command;
    cli::Arguments args(arguments);
    while (!args.done()) {
        const std::string_view option = args.next();
        // None takes an operand, and an operand after -- is no option either.
        if (args.isOperand()) args.refuse();
        if (args.isHelp()) {
            command.help = true;
        } else if (option == "--listen") {
            parseListen(args.value(), command.host, command.port);
        } else if (option == "--state") {
            command.state = args.nonEmptyValue();
        } else if (option == "--show-token") {
            args.noValue();
            command.showToken = true;
        } else if (option == "--token-file") {
            command.tokenFile = args.nonEmptyValue();
        } else if (option == "--public-origin") {
            command.publicOrigin = args.value();
            // As a browser names it in Origin: a scheme and a host, perhaps a port, no path.
            const std::string_view rest = std::string_view(command.publicOrigin)
                                              .substr(command.publicOrigin.starts_with("https://")  ? 8
                                                      : command.publicOrigin.starts_with("http://") ? 7
                                                                                                    : 0);
            if (rest.size() == command.publicOrigin.size() || rest.empty() || rest.find('/') != std::string_view::npos)
                cli::invalid("--public-origin", command.publicOrigin, "https://HOST or https://HOST:PORT");
        } else {
            args.refuse();
        }
    }
    if (command.help) return command;
    if (command.state.empty()) command.state = defaultState(home);
    if (command.tokenFile.empty()) command.tokenFile = command.state / "token";
    return command;
}

}  // namespace epd::web

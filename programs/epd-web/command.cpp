/*
 * Turns the arguments and the caller's home settings into one Command, or stops with a usage
 * error. The loop in parseCommand stores each value and checks it by itself; rules that tie
 * options together wait until the loop is over, so the order of options does not matter to them.
 * Paths left out are filled in last, because the token's default depends on the state directory.
 * Separately, panelNameOf makes a usable panel name out of a host name.
 */
#include "web/command.h"

#include "cli/options.h"
#include "web/mqtt_bridge.h"

#include <stdexcept>

namespace epd::web {

namespace {

constexpr int kMostPort = 65535;
constexpr int kDay = 86400;
constexpr int kWeek = 7 * kDay;

}  // namespace

// Root gets the system directory even when the other two settings are filled in. Otherwise
// stateHome wins over home: with "/x" as stateHome the result is "/x/epd-web", with only "/x" as
// home it is "/x/.local/state/epd-web". The path is only put together here, not created.
std::filesystem::path defaultState(const Home &home) {
    if (home.root) return "/var/lib/epd-web";
    if (!home.stateHome.empty()) return std::filesystem::path(home.stateHome) / "epd-web";
    if (home.home.empty()) throw cli::UsageError("neither HOME nor XDG_STATE_HOME is set: give --state DIR");
    return std::filesystem::path(home.home) / ".local/state/epd-web";
}

void parseListen(std::string_view value, std::string &host, int &port) {
    // The last colon parts address and port, since an IPv6 address has colons of its own:
    // "[::1]:80" splits into "[::1]" and "80".
    const std::size_t colon = value.rfind(':');
    if (colon == std::string_view::npos) cli::invalid("--listen", value, "ADDR:PORT");
    std::string_view address = value.substr(0, colon);
    // The brackets come off, leaving "::1" as the host. Without them "::1:80" could be read in two
    // ways, so a colon left in a bare address is refused.
    if (address.starts_with('[') && address.ends_with(']')) {
        address = address.substr(1, address.size() - 2);
    } else if (address.find(':') != std::string_view::npos) {
        cli::invalid("--listen", value, "ADDR:PORT, an IPv6 address in brackets");
    }
    // Checked after the brackets are removed, so "[]:80" is refused as well as ":80".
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
        } else if (option == "--min-full-refresh") {
            // Zero is accepted here, up to one day; the interval of --full-refresh-every below
            // starts at 60 seconds and may reach a week.
            command.refresh.minFullInterval = std::chrono::seconds(cli::number(option, args.value(), 0, kDay));
        } else if (option == "--full-refresh-every") {
            command.refresh.fullEvery = std::chrono::seconds(cli::number(option, args.value(), 60, kWeek));
        } else if (option == "--no-partial") {
            args.noValue();
            command.refresh.partial = false;
        } else if (option == "--mqtt") {
            command.mqtt = args.value();
            // The parsed address is thrown away: the call is made only to find a malformed one now
            // and report it as a usage error that names the option.
            try {
                (void)brokerAddress(command.mqtt);
            } catch (const std::invalid_argument &error) {
                cli::invalid(option, command.mqtt, error.what());
            }
        } else if (option == "--mqtt-user") {
            command.mqttUser = args.nonEmptyValue();
        } else if (option == "--mqtt-password-file") {
            command.mqttPasswordFile = args.nonEmptyValue();
        } else if (option == "--mqtt-ca") {
            command.mqttCa = args.nonEmptyValue();
        } else if (option == "--mqtt-anonymous") {
            args.noValue();
            command.mqttAnonymous = true;
        } else if (option == "--no-discovery") {
            args.noValue();
            command.discovery = false;
        } else if (option == "--name") {
            command.name = args.value();
            if (!validPanelName(command.name)) {
                cli::invalid(option, command.name, "1 to 64 of a-z, 0-9, '_' and '-'");
            }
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
    // Help skips the joint rules and the defaults, so it works without a home directory. Values
    // were still checked in the loop.
    if (command.help) return command;
    // Empty strings stand for options not given, which is why the user and the file options insist
    // on a nonempty value. A new option that needs --mqtt must be added to this condition and to
    // the message.
    const bool broker = !command.mqttUser.empty() || !command.mqttPasswordFile.empty() || !command.mqttCa.empty() ||
                        command.mqttAnonymous || !command.discovery || !command.name.empty();
    if (command.mqtt.empty() && broker) {
        throw cli::UsageError("--mqtt-user, --mqtt-password-file, --mqtt-ca, --mqtt-anonymous, --no-discovery "
                              "and --name go with --mqtt");
    }
    // Anyone who reaches an open broker could put anything on the panel: signing in is the rule.
    if (!command.mqtt.empty() && !command.mqttAnonymous &&
        (command.mqttUser.empty() || command.mqttPasswordFile.empty())) {
        throw cli::UsageError("--mqtt needs --mqtt-user and --mqtt-password-file, or --mqtt-anonymous for a "
                              "broker that takes anyone");
    }
    if (command.mqttAnonymous && (!command.mqttUser.empty() || !command.mqttPasswordFile.empty()))
        throw cli::UsageError("--mqtt-anonymous goes without --mqtt-user and --mqtt-password-file");
    // The default is worked out only when needed, so --state also serves where no home is set.
    if (command.state.empty()) command.state = defaultState(home);
    // Must follow the line above: the token's place is taken from the final state directory, given
    // or default.
    if (command.tokenFile.empty()) command.tokenFile = command.state / "token";
    return command;
}

// Each byte gives exactly one character, so the result has 1 to 64 of the characters --name
// accepts: "Living.Room" becomes "living-room", and an empty host becomes "panel".
std::string panelNameOf(std::string_view host) {
    std::string name;
    for (const char c : host.substr(0, 64)) {
        // Plain ASCII comparisons keep the result independent of the locale; a letter of several
        // bytes becomes as many hyphens.
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        const bool plain = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '_';
        name += plain ? lower : '-';
    }
    return name.empty() ? "panel" : name;
}

}  // namespace epd::web

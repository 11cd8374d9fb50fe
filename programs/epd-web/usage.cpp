/*
 * Builds the program's command-line documentation as plain data: a name, a summary, the usage
 * form, a description and one section of options. The value is made anew at each call and depends
 * on no state. Limits and defaults stand in it as text, so a changed limit elsewhere does not
 * reach these strings by itself. An option appears twice, in the usage form and in the option
 * list, and both need the same edit; the shared help and version entries close the list and are
 * left out of the form.
 */
#include "cli/usages.h"

namespace epd::usage {

// Designated initializers must follow the order in which the members are declared, so flag,
// metavar, byDefault and help keep their places and what is left out takes its default. Entries
// without a metavar are switches that take no value. A default that depends on the case, as for
// --listen and --state, is told in the help text instead of byDefault. The times are in seconds:
// 180 is three minutes, 14400 four hours, 86400 a day and 604800 a week. In the form, --mqtt needs
// either a user with a password file or --mqtt-anonymous, and the other MQTT options are nested
// under it.
cli::ProgramDoc web() {
    return {
        .name = "epd-web",
        .summary = "the panel from a browser and an HTTP API",
        .forms = {"[--listen ADDR:PORT] [--state DIR] [--token-file FILE] [--public-origin URL]\n"
                  "[--min-full-refresh SECONDS] [--full-refresh-every SECONDS] [--no-partial]\n"
                  "[--mqtt URL (--mqtt-user NAME --mqtt-password-file FILE | --mqtt-anonymous)\n"
                  " [--mqtt-ca FILE] [--name NAME] [--no-discovery]] [--show-token]"},
        .description = "Serves a page and an HTTP API that put pictures, messages and screen documents on the "
                       "panel,\nand with --mqtt takes the same from an MQTT broker.\n",
        .sections = {
            {.options = {{.flag = "--listen",
                          .metavar = "ADDR:PORT",
                          .help = "where to listen (default: 127.0.0.1:8080; [::1]:8080 for IPv6, 0.0.0.0:8080 "
                                  "for the whole network)"},
                         {.flag = "--state",
                          .metavar = "DIR",
                          .help = "its own folder, made there, for the screens, the sessions and the token "
                                  "(default: /var/lib/epd-web for root, else $XDG_STATE_HOME/epd-web)"},
                         {.flag = "--token-file",
                          .metavar = "FILE",
                          .byDefault = "DIR/token",
                          .help = "the access token, made there at the first start"},
                         {.flag = "--public-origin",
                          .metavar = "URL",
                          .help = "the page's address behind a proxy that adds TLS, as https://HOST[:PORT]: "
                                  "requests from there are taken"},
                         {.flag = "--min-full-refresh",
                          .metavar = "SECONDS",
                          .byDefault = "180",
                          .help = "a screen document's full refreshes come at most this often, the latest "
                                  "picture waiting (0 to 86400)"},
                         {.flag = "--full-refresh-every",
                          .metavar = "SECONDS",
                          .byDefault = "14400",
                          .help = "a full refresh after partial ones at least this often, to clear their ghosts "
                                  "(60 to 604800)"},
                         {.flag = "--no-partial", .help = "refresh a screen document's every change in full"},
                         {.flag = "--mqtt",
                          .metavar = "URL",
                          .help = "also take commands from an MQTT broker, and tell it the panel's state: "
                                  "mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (TLS)"},
                         {.flag = "--mqtt-user", .metavar = "NAME", .help = "the broker's user"},
                         {.flag = "--mqtt-password-file",
                          .metavar = "FILE",
                          .help = "the user's password, the file's first line"},
                         {.flag = "--mqtt-anonymous", .help = "sign in to the broker as no one (it must take anyone)"},
                         {.flag = "--mqtt-ca",
                          .metavar = "FILE",
                          .byDefault = "the system's",
                          .help = "with mqtts://, the authorities trusted"},
                         {.flag = "--name",
                          .metavar = "NAME",
                          .byDefault = "the host name",
                          .help = "the panel's name in its topics, epd2in13/NAME/..."},
                         {.flag = "--no-discovery", .help = "no Home Assistant discovery messages"},
                         {.flag = "--show-token",
                          .help = "print the token with its sign-in link and QR code for the page at --listen's "
                                  "address, and exit"},
                         cli::helpOption(),
                         cli::versionOption()}}}};
}

}  // namespace epd::usage

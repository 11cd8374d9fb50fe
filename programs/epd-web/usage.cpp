#include "cli/usages.h"

namespace epd::usage {

cli::ProgramDoc web() {
    return {.name = "epd-web",
            .summary = "the panel from a browser and an HTTP API",
            .forms = {"[--listen ADDR:PORT] [--state DIR] [--token-file FILE] [--public-origin URL]\n[--show-token]"},
            .description = "Serves a page and an HTTP API that put pictures and messages on the panel.\n",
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
                             {.flag = "--show-token",
                              .help = "print the token with its sign-in link and QR code for the page at --listen's "
                                      "address, and exit"},
                             cli::helpOption(),
                             cli::versionOption()}}}};
}

}  // namespace epd::usage

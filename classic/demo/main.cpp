// epd-demo: the demonstration show on the panel. It takes no arguments but --help and --version.
#include "cli/options.h"
#include "cli/usages.h"
#include "demo.h"

#include <epd2in13/stop.hpp>

#include <span>
#include <string_view>

namespace {

struct Command {
    bool help = false;
};

Command parse(std::span<const std::string_view> arguments) {
    Command command;
    epd::cli::Arguments args(arguments);
    while (!args.done()) {
        (void)args.next();
        if (!args.isHelp()) args.refuse();
        command.help = true;
    }
    return command;
}

}  // namespace

int main(int argc, char **argv) {
    return epd::cli::runProgram(epd::usage::demo(), argc, argv, parse, [](const Command &) {
        // SIGINT and SIGTERM stop the show at its next byte, busy wait's end or pause, with an awake panel
        // put to sleep and the lines idle; the status is then 130 or 143.
        epd::StopSignals signals;
        const epd::DriverStop stop(signals);
        return Demo_Run();
    });
}

/*
 * Supplies the help for epd-doctor as one returned value, which the program's main passes to
 * runProgram beside its argv, parser and checks.
 */
#include "cli/usages.h"

namespace epd::usage {

// The text repeats facts held by other code, so they change together: --panel and --help are the
// options parse takes, and the 0 and 1 under exit status are what check returns.
cli::ProgramDoc doctor() {
    return {.name = "epd-doctor",
            .summary = "what is wrong with this Raspberry Pi's set-up for the panel",
            .forms = {"[--panel]"},
            .description =
                "Checks this Raspberry Pi's set-up for the 2.13-inch e-paper panel, one line a check, \"ok:\" or\n"
                "\"problem:\" with what to do about it: that this is a Raspberry Pi, the SPI device, the gpio and spi\n"
                "groups, the GPIO lines and who holds them, and spidev's buffer; \"note:\" says whether the lines "
                "stay\n"
                "driven after a program ends.\n",
            .sections = {{.options = {{.flag = "--panel",
                                       .help = "also resets the panel and watches its BUSY line (this moves\n"
                                               "the panel's lines), then puts the panel into deep sleep"},
                                      cli::helpOption(),
                                      cli::versionOption()},
                          .text = "Exit status: 0 when every check passes, 1 when one fails, 2 for a wrong "
                                  "argument.\n"}}};
}

}  // namespace epd::usage

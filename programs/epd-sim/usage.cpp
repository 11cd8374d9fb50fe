/*
 * Builds the help page of the emulator program as plain data. The text is written out here by
 * hand, while the figures that belong to the emulated panel are read from its own header as the
 * page is built. Nothing is parsed or printed here; the caller gets a finished document by value.
 */
#include "cli/usages.h"
#include "emulated_panel.h"
#include "sheet.h"

#include <string>

namespace epd::usage {

// Each call builds a fresh document, so the caller may change or keep its copy without touching
// another's.
cli::ProgramDoc sim() {
    // Designated initializers must follow the order in which the fields are declared, so a new
    // one, such as .least before .most, has to go in its place. The default of --busy-reads comes
    // from a default-constructed EmulatedPanelOptions and the top of --scale from kMaxScale, so
    // both follow the emulator when it changes; the scale's 1s are literals.
    return {.name = "epd-sim",
            .summary = "the demonstration show on an emulated panel",
            .forms = {"[options]"},
            .description =
                "Runs the e-paper demonstration show against the host link and an emulated panel (no panel\n"
                "needed). Its standard output is the show's; its exit status the show's, or 3 when the panel\n"
                "found a protocol fault.\n"
                "\n",
            .sections = {
                {.options = {{.flag = "--out",
                              .metavar = "DIR",
                              .help = "write every refresh as DIR/NN-kind.png and all of them as\nDIR/sheet.png"},
                             {.flag = "--log",
                              .metavar = "FILE",
                              .help = "write the decoded protocol and its faults to FILE\n('-' for standard output)"},
                             {.flag = "--busy-reads",
                              .metavar = "N",
                              .byDefault = std::to_string(emulated::EmulatedPanelOptions{}.busyReads),
                              .help = "reads of the busy line that show busy after each 0x12 reset and\n"
                                      "0x20 refresh"},
                             {.flag = "--scale",
                              .metavar = "K",
                              .least = "1",
                              .most = std::to_string(emulated::kMaxScale),
                              .byDefault = "1",
                              .help = "enlarge the pictures K times"},
                             {.flag = "--trace",
                              .metavar = "FILE",
                              .help = "write every link call to FILE ('-' for standard output)"},
                             {.flag = "--fail-setup", .help = "make wiringPiSetup fail (returns -1)"},
                             {.flag = "--fail-spi-setup", .help = "make wiringPiSPISetup fail (returns -1)"},
                             cli::helpOption(),
                             cli::versionOption()},
                 .text = "\n"
                         "The trace, the log and standard output may not be one file, but --trace - and --log - "
                         "may\n"
                         "share standard output. A command line that is refused leaves every file as it was.\n"}}};
}

}  // namespace epd::usage

/*
 * Supplies the program's name, summary and option list as plain data, which main passes to
 * runProgram beside its parser.
 */
#include "cli/usages.h"

namespace epd::usage {

cli::ProgramDoc demo() {
    // Nothing ties this wording to the code: a change to Demo_Run's stages or status must be
    // repeated here by hand.
    return {.name = "epd-demo",
            .summary = "the demonstration show on the e-paper panel",
            .forms = {""},
            .description =
                "Runs the e-paper demonstration show on the panel: pictures with fast and full refresh, a clock\n"
                "in partial refreshes and a page drawn by the drawing library, each stage ending in deep sleep.\n"
                "Its exit status is 1 when the panel's lines or its SPI channel could not be started.\n",
            .sections = {{.options = {cli::helpOption(), cli::versionOption()}}}};
}

}  // namespace epd::usage

// epd-doctor: what is wrong with this Raspberry Pi's set-up for the panel?
#ifdef EPD_DOCTOR_HAS_LINK
#include "cli/options.h"
#include "cli/usages.h"
#include "doctor.h"

#include <iostream>

int main(int argc, char **argv) {
    epd::cli::ignoreBrokenPipes();
    return epd::cli::runProgram(
        epd::usage::doctor(), argc, argv, epd::doctor::parse, [](const epd::doctor::Command &command) {
            const int status = epd::doctor::check(command, epd::linux_link::systemKernel(), std::cout);
            return epd::cli::standardOutputWritten("epd-doctor") ? status : epd::cli::kFailed;
        });
}
#else
#include <cstdio>

// Built where the kernel's GPIO and SPI headers were missing, there is no link to check with.
int main() {
    std::fputs("epd-doctor checks a Raspberry Pi's set-up for the panel (SPI, groups, GPIO lines, the panel's "
               "answer), through the linux link; this build has no linux link, so there is nothing it can check.\n",
               stderr);
    return 2;
}
#endif

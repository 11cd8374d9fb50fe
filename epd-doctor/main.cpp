// epd-doctor: what is wrong with this Raspberry Pi's set-up for the panel?
#ifdef EPD_DOCTOR_HAS_LINK
#include "doctor.h"

#include <iostream>
#include <span>

int main(int argc, char **argv) {
    const std::span<const char *const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
    return epd::doctor::run(arguments, epd::linux_link::systemKernel(), std::cout, std::cerr);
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

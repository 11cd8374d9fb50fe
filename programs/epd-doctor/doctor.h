// epd-doctor's checks of a Raspberry Pi's set-up for the panel: that this is a Pi, the SPI device and
// the GPIO chips as nodes, the user's groups, the GPIO lines and their holders, what the kernel does
// with released lines, spidev's buffer and, when asked, the panel's answer to a reset. Every
// system call goes through the linux link's Kernel table, so a stand-in can play the machine.
#pragma once

#include "link/linux_link.h"

#include <chrono>
#include <ostream>
#include <span>
#include <string_view>

namespace epd::doctor {

// The controller holds BUSY high for some milliseconds after its software reset; these bounds leave
// a wide margin. Both count from the reset command.
inline constexpr std::chrono::milliseconds kBusyRiseBound{100};
inline constexpr std::chrono::milliseconds kBusyFallBound{2000};

// What the command line asks for.
struct Command {
    bool help = false;
    bool panel = false;  // also reset the panel and watch its BUSY line
};

// cli::UsageError for anything but --panel and --help.
Command parse(std::span<const std::string_view> arguments);

// The checks through the kernel, one line a check on out. Returns the exit status: 0 when every check
// passed, 1 when one failed.
int check(const Command &command, const linux_link::Kernel &kernel, std::ostream &out);

}  // namespace epd::doctor

// The Linux link: the seven GPIO-library operations on what every current Linux on a
// Raspberry Pi offers, the kernel's GPIO character device (uAPI v2) and its SPI device. Lines are
// found by name on whichever /dev/gpiochip* carries them, so the renumbered chips of the Pi 5 work.
//
// Chip select: when the SPI driver holds GPIO 8 as its chip select 0 (the default once SPI is
// enabled), spidev frames every transfer with it and the program's chip-select writes cost nothing.
// When GPIO 8 is free (dtoverlay=spi0-0cs), the provider drives it as an ordinary output.
//
// Transfers at one data/command level are queued and leave as one SPI message of one transfer per
// call, chip select released between them, as many as spidev's buffer takes (spidev_rules.h); the
// queue goes out before any line changes, the busy line is read, the driver pauses, something fails,
// or the program ends. Queued transfers return nothing clocked back. Setting
// EPD_LINUX_LINK_UNBATCHED=1 sends each transfer at once, full duplex.
//
// A set-up that fails says why through linkError() only, for the program to tell in its own name.
// A failure while running is kept in linkError() too, for the caller to say or raise (epd::Panel
// raises it, the classic interface prints it), makes linkFailed() true, and stops all traffic to
// the panel for the rest of the run; only one at the program's end, with no caller left, is
// printed on standard error by the link itself. After a failure, at the program's end and
// at shutdown the outputs are left idle (chip select high, reset released, command level) before
// they are released, and each is pulled towards that level: a kernel that keeps released outputs
// driven keeps them so, one that makes them inputs leaves them to the pulls.
//
// The provider reaches the kernel only through the calls of a Kernel table, so that a stand-in
// can answer them on machines without GPIO or SPI devices. This header is the link's interface
// beyond epd::Link: that table, and where the lines are and what they read, for the set-up checks.
#pragma once

#include <dirent.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace epd::linux_link {

struct Kernel {
    int (*open)(const char *path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void *arg);
    ssize_t (*read)(int fd, void *buffer, std::size_t size);
    int (*poll)(pollfd *fds, nfds_t count, int timeoutMs);
    int (*nanosleep)(const timespec *duration, timespec *remaining);
    DIR *(*opendir)(const char *path);
    dirent *(*readdir)(DIR *dir);
    int (*closedir)(DIR *dir);
    // For the set-up checks: who the user is, what the devices allow, and a clock for bounded waits.
    int (*access)(const char *path, int mode);
    uid_t (*geteuid)();
    gid_t (*getegid)();
    int (*getgroups)(int size, gid_t *list);
    group *(*getgrnam)(const char *name);
    int (*clock_gettime)(clockid_t clock, timespec *now);
    // What a device node is (a character device, or something else of its name), and its group and mode.
    int (*stat)(const char *path, struct stat *out);
};

// The real system calls.
const Kernel &systemKernel();

// Membership as the kernel counts it for access to a device: the effective group or a supplementary one.
bool inGroup(const Kernel &kernel, gid_t wanted);

// The link's state beside its epd::Link, linkNamed("linux"). Why the link last failed (a failed
// set-up: read it straight after), empty when it has not.
const char *linkError(void);
// True once a transfer, line write or read failed since the last set-up.
bool linkFailed(void);
// Calls told with the reason of each failure while running as it happens, before the lines are
// left idle, for a checker that places it among the kernel's calls; nullptr: nobody is told.
void tellFailures(void (*told)(const char *reason));

// Sends what is queued, releases every line and device held through the current kernel, then makes
// all further calls through the given one; nullptr restores the real system calls.
void useKernel(const Kernel *kernel);

// The environment variable that turns batching off, for troubleshooting.
inline constexpr const char *kUnbatchedVariable = "EPD_LINUX_LINK_UNBATCHED";

// How long one read of a busy line that is high waits for its falling edge, and the pause between
// reads where the line cannot report edges.
inline constexpr int kBusyEdgeWaitMs = 10;
inline constexpr long kBusyPollPauseNs = 1'000'000;

// One of the panel's lines as the link finds it, before asking for it.
struct FoundLine {
    int pin;           // in wiringPi numbering, as the driver calls it
    const char *name;  // e.g. "GPIO8"
    std::string chip;  // "/dev/gpiochipN"; empty where no chip carries the line
    uint32_t offset = 0;
    bool used = false;     // held by a driver or another program
    std::string consumer;  // the holder's label, if it gave one
};

// Where the panel's lines are, looked up through the current kernel the way the link looks when it
// starts, without requesting any.
struct LineSurvey {
    std::vector<std::string> chips;   // every GPIO chip in /dev, in the order of their numbers
    std::vector<std::string> denied;  // those that refused to open for want of permission
    std::vector<FoundLine> lines;     // chip select, reset, data/command, busy
};
LineSurvey surveyLines();

// The level of a line the link has requested, read at once: unlike digitalRead, a busy line found
// high is not waited on. -1 when the line is not requested or the link has failed.
int levelOf(int pin);

}  // namespace epd::linux_link

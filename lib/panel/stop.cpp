/*
 * Turns signals into events the program polls for: they are blocked in the constructing thread,
 * stay pending, and a non-blocking descriptor hands them out one per taken() call. DriverStop
 * lends a StopSignals to the stop_point hook through a global pointer, so that object must outlive
 * it.
 */
#include "epd2in13/stop.hpp"

#include "stop_point.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace epd {
namespace {

constexpr std::array kInterruptAndTerminate{SIGINT, SIGTERM};

sigset_t setOf(std::span<const int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : signals) sigaddset(&set, signal);
    return set;
}

// The earlier mask, after blocking the stop signals.
sigset_t blockStopSignals(const sigset_t &set) {
    sigset_t previous;
    if (const int error = pthread_sigmask(SIG_BLOCK, &set, &previous); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    }
    return previous;
}

int stopSignalFd(const sigset_t &set, const sigset_t &previous) {
    const int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        // Kept before the next call can change errno. The mask is restored here because a
        // constructor that throws never reaches its destructor.
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw std::system_error(error, std::generic_category(), "signalfd");
    }
    return fd;
}

StopSignals *g_driverStop = nullptr;

int driverProbe() { return g_driverStop->taken() ? g_driverStop->last() : 0; }

}  // namespace

StopSignals::StopSignals() : StopSignals(kInterruptAndTerminate) {}

StopSignals::StopSignals(std::span<const int> signals)
    : previous_(blockStopSignals(setOf(signals))), fd_(stopSignalFd(setOf(signals), previous_)) {}

StopSignals::~StopSignals() {
    // Pending signals are drained before the mask returns; one left over would be delivered on
    // unblocking, and SIGINT by default ends the process.
    while (taken()) {}
    ::close(fd_);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool StopSignals::taken() {
    signalfd_siginfo info;
    if (::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return false;
    last_ = static_cast<int>(info.ssi_signo);
    return true;
}

DriverStop::DriverStop(StopSignals &signals) {
    if (g_driverStop != nullptr) throw std::logic_error("one epd::DriverStop at a time");
    g_driverStop = &signals;
    stop_point::watch(driverProbe);
}

DriverStop::~DriverStop() {
    // Unhooked first, since the probe dereferences the pointer without a null check.
    stop_point::watch(nullptr);
    g_driverStop = nullptr;
}

}  // namespace epd

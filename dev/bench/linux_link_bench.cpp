// What the linux link costs the machine, over the counting stand-in kernel (DMA alignment 128, as
// on arm64): system calls for a two-plane transfer and for the whole show in both chip-select modes,
// with spidev's default buffer and a raised one, beside the SPI core's own busy waits and the
// transfers it would skip for want of a buffer; the processor time a two-second busy wait takes; and
// how soon a stop asked for while BUSY stays high ends the program. Each figure is printed beside its
// target; then the wall time of the link's own work per transfer, with Google Benchmark.
#include "2in13_epd.h"
#include "demo.h"
#include "pictures.h"
#include "stand_in_kernel.h"

#include <epd2in13/stop.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace epd;  // the board's and the controller's names

namespace {

using epd::test::StandInKernel;

// Standard output is the show's; the figures go to standard error.
class Quiet {
public:
    Quiet() : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;

private:
    int saved_;
};

// spidev's buffer: the module's default, and raised with spidev.bufsiz=65536 on the kernel command line.
constexpr const char *kDefaultBuffer = nullptr;
constexpr const char *kRaisedBuffer = "65536\n";

void arrange(StandInKernel &kernel, bool gpioChipSelect, const char *bufsiz = kDefaultBuffer) {
    if (gpioChipSelect) kernel.freeChipSelect();
    if (bufsiz != nullptr) kernel.spidevBufsiz = bufsiz;
}

long panelBytes(const StandInKernel &kernel) {
    long bytes = 0;
    for (const std::string &event : kernel.wire().events()) {
        if (event.starts_with("C ") || event.starts_with("D ")) ++bytes;
    }
    return bytes;
}

bool figure(const char *name, double value, const char *unit, double target) {
    const bool met = value <= target;
    std::fprintf(stderr, "%-66s %10.2f %-8s target at most %8.2f  %s\n", name, value, unit, target,
                 met ? "met" : "MISSED");
    return met;
}

// A frame of bytes that are neither all ink nor all paper.
constexpr std::array<uint8_t, EPD_PLANE_BYTES> kNoZeroPlane = [] {
    std::array<uint8_t, EPD_PLANE_BYTES> plane{};
    plane.fill(0x55);
    return plane;
}();

// A full refresh's two planes, sent as they lie (the red one inverted, 0xAA).
long transferCalls(const char *bufsiz, const uint8_t *black, const uint8_t *red) {
    StandInKernel kernel;
    arrange(kernel, false, bufsiz);
    const Quiet quiet;
    EPD_GPIO_Init();
    EPD_HW_Init();
    const long before = kernel.calls();
    EPD_Display(black, red);
    return kernel.calls() - before;
}

struct Show {
    long calls;
    long framing;  // chip-select writes and SPI messages
    long bytes;
    long csChangeDelays;
    double coreWaitMs;    // the SPI core's busy waits
    std::size_t skipped;  // transfers the core clocked nothing for
};

Show showCalls(bool gpioChipSelect, const char *bufsiz = kDefaultBuffer) {
    StandInKernel kernel;
    arrange(kernel, gpioChipSelect, bufsiz);
    kernel.busy = StandInKernel::Busy::UntilWaited;
    const Quiet quiet;
    Demo_Run();
    return {kernel.calls(),
            kernel.writes("CS") + kernel.calls(StandInKernel::Call::SpiMessage),
            panelBytes(kernel),
            kernel.csChangeDelays(),
            std::chrono::duration<double, std::milli>(kernel.spiCoreWaits()).count(),
            kernel.kernelLog().size()};
}

double processorMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Wait {
    double processorMs;
    double wallMs;
};

// Processor time spent in one busy wait while the line stays high for two seconds of wall time.
Wait busyWait(int edgeError) {
    StandInKernel kernel;
    kernel.busy = StandInKernel::Busy::ForDuration;
    kernel.busyFor = std::chrono::seconds(2);
    kernel.edgeError = edgeError;
    const Quiet quiet;
    EPD_GPIO_Init();
    Epaper_Write_Command(EPD_CMD_MASTER_ACTIVATION);
    const double before = processorMs();
    const auto start = std::chrono::steady_clock::now();
    Epaper_READBUSY();
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    return {processorMs() - before, wall.count()};
}

// Wall time from a stop asked for while BUSY stays high (the line never falls, and the waits really
// sleep) to the end of the program, which runs in a child process since the stop ends it.
double stuckBusyStopSeconds() {
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        StandInKernel kernel;
        kernel.busy = StandInKernel::Busy::ForDuration;
        kernel.busyFor = std::chrono::hours(1);
        kernel.signalOn(StandInKernel::Call::EdgeWait, 1, SIGTERM);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        epd::StopSignals signals;
        const epd::DriverStop stop(signals);
        Demo_Run();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 128 + SIGTERM) return 1e9;
    return wall.count();
}

void printShow(const char *mode, const Show &show) {
    std::fprintf(stderr, "%-66s %10ld %-8s (%.1f ms in %ld cs_change delays of 10 us)\n",
                 (std::string(mode) + ": SPI core busy waits").c_str(), show.csChangeDelays, "delays", show.coreWaitMs,
                 show.csChangeDelays);
}

bool printFigures() {
    bool met = true;
    met &= figure("hardware chip select, bufsiz 4096: calls for a two-plane frame",
                  static_cast<double>(transferCalls(kDefaultBuffer, kNoZeroPlane.data(), kNoZeroPlane.data())), "calls",
                  300);
    std::fprintf(stderr, "%-66s %10ld %-8s (no target: a stored picture)\n",
                 "hardware chip select, bufsiz 4096: calls for a picture's frame",
                 transferCalls(kDefaultBuffer, gImage_2, gImage_3), "calls");
    const Show show = showCalls(false);
    met &= figure("hardware chip select, bufsiz 4096: calls for the whole show", static_cast<double>(show.calls),
                  "calls", 4000);
    met &= figure("hardware chip select, bufsiz 4096: transfers clocked without their bytes",
                  static_cast<double>(show.skipped), "transfers", 0);
    printShow("hardware chip select, bufsiz 4096", show);
    met &= figure("hardware chip select, bufsiz 65536: calls for a two-plane frame",
                  static_cast<double>(transferCalls(kRaisedBuffer, kNoZeroPlane.data(), kNoZeroPlane.data())), "calls",
                  40);
    const Show raised = showCalls(false, kRaisedBuffer);
    met &= figure("hardware chip select, bufsiz 65536: calls for the whole show", static_cast<double>(raised.calls),
                  "calls", 2000);
    printShow("hardware chip select, bufsiz 65536", raised);
    const Show gpio = showCalls(true);
    met &= figure("GPIO chip select: framing calls per byte (CS low, SPI, CS high)",
                  static_cast<double>(gpio.framing) / static_cast<double>(gpio.bytes), "calls", 3.02);
    met &= figure("GPIO chip select: transfers clocked without their bytes", static_cast<double>(gpio.skipped),
                  "transfers", 0);
    std::fprintf(stderr, "%-66s %10.4f %-8s (no target: was 5; %ld calls for %ld bytes)\n",
                 "GPIO chip select: all calls per byte, DC and set-up included",
                 static_cast<double>(gpio.calls) / static_cast<double>(gpio.bytes), "calls", gpio.calls, gpio.bytes);
    const Wait edges = busyWait(0);
    met &= figure("busy line high for 2 s: processor time in the wait", edges.processorMs, "ms", 20);
    const Wait polling = busyWait(EINVAL);
    std::fprintf(stderr, "%-66s %10.2f %-8s (no target: the fallback without edges)\n",
                 "busy line high for 2 s, read every millisecond", polling.processorMs, "ms");
    std::fprintf(stderr, "%-66s %10.0f %-8s and %.0f ms\n", "wall time of the two waits", edges.wallMs, "ms",
                 polling.wallMs);
    const BusyTimes &busy = models::k2in13Bwr.busy;
    const auto bound = std::chrono::duration<double>(busy.longest + busy.resetAnswer).count();
    met &= figure("a stop while BUSY stays high: seconds until the program is gone", stuckBusyStopSeconds(), "s",
                  bound + 1);
    return met;
}

// The link's own work for a two-plane transfer and its trigger, the stand-in answering.
void BM_TwoPlaneTransfer(benchmark::State &state) {
    StandInKernel kernel;
    arrange(kernel, state.range(0) != 0);
    const Quiet quiet;
    EPD_GPIO_Init();
    for (auto _ : state) EPD_Display(gImage_2, gImage_3);
    state.SetBytesProcessed(state.iterations() * 2 * EPD_PLANE_BYTES);
    state.SetLabel(state.range(0) != 0 ? "GPIO chip select" : "hardware chip select");
}
BENCHMARK(BM_TwoPlaneTransfer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    const bool met = printFigures();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return met ? 0 : 1;
}

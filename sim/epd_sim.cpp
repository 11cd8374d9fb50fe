// epd-sim: runs the demonstration show in-process over the host link, for working without a panel.
#include "demo.h"
#include "host_link.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "usage: epd-sim [options]\n"
    "Runs the e-paper demonstration show against the host link (no panel needed).\n"
    "Its standard output and exit status are the show's.\n"
    "\n"
    "  --trace FILE        write every link call to FILE ('-' for standard output)\n"
    "  --fail-setup        make wiringPiSetup fail (returns -1)\n"
    "  --fail-spi-setup    make wiringPiSPISetup fail (returns -1)\n"
    "  --help              show this text\n";

constexpr int kUsageError = 2;

struct Options {
    std::optional<std::string> tracePath;
    bool failSetup = false;
    bool failSpiSetup = false;
    bool help = false;
};

// Returns the options, or an error text for the first argument that cannot be used.
std::optional<Options> parse(int argc, char **argv, std::string &error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--fail-setup") {
            options.failSetup = true;
        } else if (arg == "--fail-spi-setup") {
            options.failSpiSetup = true;
        } else if (arg == "--trace") {
            if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
                error = "--trace needs a file name (or '-' for standard output)";
                return std::nullopt;
            }
            options.tracePath = argv[++i];
        } else {
            error = "unknown option '" + std::string(arg) + "'";
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char **argv) {
    std::string error;
    const std::optional<Options> options = parse(argc, argv, error);
    if (!options) {
        std::cerr << "epd-sim: " << error << "\n" << kUsage;
        return kUsageError;
    }
    if (options->help) {
        std::cout << kUsage;
        return 0;
    }

    std::ofstream traceFile;
    epd::host::LinkConfig config;
    if (options->tracePath) {
        if (*options->tracePath == "-") {
            config.trace = &std::cout;
        } else {
            traceFile.open(*options->tracePath, std::ios::out | std::ios::trunc);
            if (!traceFile) {
                std::cerr << "epd-sim: cannot write the trace to '" << *options->tracePath << "'\n";
                return kUsageError;
            }
            config.trace = &traceFile;
        }
    }
    if (options->failSetup) config.setupResult = -1;
    if (options->failSpiSetup) config.spiSetupResult = -1;
    epd::host::configure(config);

    int status = Demo_Run();
    std::cout.flush();
    if (traceFile.is_open()) {
        traceFile.close();
        if (!traceFile) {
            std::cerr << "epd-sim: writing the trace to '" << *options->tracePath << "' failed\n";
            status = 1;
        }
    }
    epd::host::reset();
    return status;
}

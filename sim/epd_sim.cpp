// epd-sim: runs the demonstration show in-process over the host link, for working without a panel.
// The emulated panel answers the lines, checks the protocol and keeps every refresh as a picture.
#include "demo.h"
#include "fonts.h"
#include "host_link.h"
#include "panel_emulator.h"
#include "sheet.h"

#include <charconv>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "usage: epd-sim [options]\n"
    "Runs the e-paper demonstration show against the host link and an emulated panel (no panel\n"
    "needed). Its standard output is the show's; its exit status the show's, or 3 when the panel\n"
    "found a protocol fault.\n"
    "\n"
    "  --out DIR           write every refresh as DIR/NN-kind.png and all of them as DIR/sheet.png\n"
    "  --log FILE          write the decoded protocol and its faults to FILE ('-' for standard output)\n"
    "  --busy-reads N      reads of the busy line that show busy after each 0x12 reset and 0x20 refresh (default 3)\n"
    "  --scale K           enlarge the pictures K times, 1 to 16 (default 1)\n"
    "  --trace FILE        write every link call to FILE ('-' for standard output)\n"
    "  --fail-setup        make wiringPiSetup fail (returns -1)\n"
    "  --fail-spi-setup    make wiringPiSPISetup fail (returns -1)\n"
    "  --help              show this text\n";

constexpr int kUsageError = 2;
constexpr int kFaultStatus = 3;
constexpr int kMaxScale = 16;

struct Options {
    std::optional<std::string> tracePath;
    std::optional<std::string> logPath;
    std::optional<std::string> outDir;
    uint32_t busyReads = epd::emulator::EmulatorOptions{}.busyReads;
    int scale = 1;
    bool failSetup = false;
    bool failSpiSetup = false;
    bool help = false;
};

template <typename Number>
bool parseNumber(std::string_view text, Number &value, Number low, Number high) {
    Number parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// Returns the options, or an error text for the first argument that cannot be used.
std::optional<Options> parse(int argc, char **argv, std::string &error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The argument after an option that takes one; an error when there is none.
        const auto value = [&](std::string_view what) -> std::optional<std::string_view> {
            if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
                error = std::string(arg) + " needs " + std::string(what);
                return std::nullopt;
            }
            return std::string_view(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--fail-setup") {
            options.failSetup = true;
        } else if (arg == "--fail-spi-setup") {
            options.failSpiSetup = true;
        } else if (arg == "--trace" || arg == "--log") {
            const std::optional<std::string_view> path = value("a file name (or '-' for standard output)");
            if (!path) return std::nullopt;
            (arg == "--trace" ? options.tracePath : options.logPath) = std::string(*path);
        } else if (arg == "--out") {
            const std::optional<std::string_view> dir = value("a directory");
            if (!dir) return std::nullopt;
            options.outDir = std::string(*dir);
        } else if (arg == "--busy-reads") {
            const std::optional<std::string_view> text = value("a number of reads");
            if (!text) return std::nullopt;
            if (!parseNumber<uint32_t>(*text, options.busyReads, 0, UINT32_MAX)) {
                error = "--busy-reads takes a number of reads, not '" + std::string(*text) + "'";
                return std::nullopt;
            }
        } else if (arg == "--scale") {
            const std::optional<std::string_view> text = value("a factor");
            if (!text) return std::nullopt;
            if (!parseNumber(*text, options.scale, 1, kMaxScale)) {
                error = "--scale takes a factor from 1 to " + std::to_string(kMaxScale) + ", not '" +
                        std::string(*text) + "'";
                return std::nullopt;
            }
        } else {
            error = "unknown option '" + std::string(arg) + "'";
            return std::nullopt;
        }
    }
    return options;
}

// A text output named on the command line: a file, or standard output for '-'.
class TextOutput {
public:
    TextOutput(std::string what, const std::optional<std::string> &path) : what_(std::move(what)) {
        if (!path) return;
        path_ = *path;
        if (path_ == "-") {
            stream_ = &std::cout;
            return;
        }
        file_.open(path_, std::ios::out | std::ios::trunc);
        if (file_) stream_ = &file_;
    }
    bool failedToOpen() const { return !path_.empty() && stream_ == nullptr; }
    std::ostream *stream() const { return stream_; }
    const std::string &path() const { return path_; }
    // Closes the file; false (with a message) when writing it failed.
    bool close() {
        if (!file_.is_open()) return true;
        file_.close();
        if (file_) return true;
        std::cerr << "epd-sim: writing the " << what_ << " to '" << path_ << "' failed\n";
        return false;
    }

private:
    std::string what_;
    std::string path_;
    std::ofstream file_;
    std::ostream *stream_ = nullptr;
};

epd::emulator::GlyphFont captionFont() {
    return {std::span(Font16.table, Gui_Font_Table_Bytes(Font16.width, Font16.height)), Font16.width, Font16.height};
}

// Runs the show against the panel; a panel that stops the run counts as a fault.
int runShow(epd::emulator::PanelEmulator &panel) {
    int status = 0;
    try {
        status = Demo_Run();
    } catch (const epd::emulator::RunStopped &stopped) {
        std::cout.flush();
        std::cerr << "epd-sim: " << stopped.what() << "\n";
    }
    panel.finish();
    if (panel.faultCount() == 0) return status;
    const epd::emulator::Fault &first = panel.faults().front();
    std::cerr << "epd-sim: the panel found " << panel.faultCount() << " protocol fault"
              << (panel.faultCount() == 1 ? "" : "s") << ", the first at byte " << first.byte << ": " << first.text
              << "\n";
    return kFaultStatus;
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

    TextOutput trace("trace", options->tracePath);
    TextOutput log("log", options->logPath);
    for (const TextOutput *output : {&trace, &log}) {
        if (output->failedToOpen()) {
            std::cerr << "epd-sim: cannot write to '" << output->path() << "'\n";
            return kUsageError;
        }
    }

    // The picture folder is made before the show, so that a path that cannot be one fails at once.
    if (options->outDir) {
        std::error_code code;
        std::filesystem::create_directories(*options->outDir, code);
        if (code || !std::filesystem::is_directory(*options->outDir)) {
            std::cerr << "epd-sim: cannot use '" << *options->outDir << "' as the picture folder"
                      << (code ? ": " + code.message() : std::string()) << "\n";
            return kUsageError;
        }
    }

    epd::emulator::PanelEmulator panel({.busyReads = options->busyReads, .log = log.stream()});
    epd::host::LinkConfig config;
    config.trace = trace.stream();
    config.panel = &panel;
    if (options->failSetup) config.setupResult = -1;
    if (options->failSpiSetup) config.spiSetupResult = -1;
    epd::host::configure(config);

    int status = runShow(panel);
    std::cout.flush();
    epd::host::reset();
    if (options->outDir) {
        const std::string failure = epd::emulator::writePictures(*options->outDir, panel.refreshes(), captionFont(),
                                                                 options->scale);
        if (failure.empty()) {
            std::cerr << "epd-sim: " << panel.refreshes().size() << " refreshes written to " << *options->outDir
                      << "/ (NN-kind.png each, sheet.png all)\n";
        } else {
            std::cerr << "epd-sim: " << failure << "\n";
            status = status == 0 ? 1 : status;
        }
    }
    if (!trace.close() || !log.close()) status = status == 0 ? 1 : status;
    return status;
}

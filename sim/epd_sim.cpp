// epd-sim: runs the demonstration show in-process over the host link, for working without a panel.
// The emulated panel answers the lines, checks the protocol and keeps every refresh as a picture.
#include "caption_font.h"
#include "demo.h"
#include "host_link.h"
#include "panel_emulator.h"
#include "sheet.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
    "  --help              show this text\n"
    "\n"
    "The trace, the log and standard output may not be one file, but --trace - and --log - may\n"
    "share standard output. A command line that is refused leaves every file as it was.\n";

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

// ": reason" for an error number, nothing when there is none.
std::string reasonOf(int code) { return code == 0 ? std::string() : std::string(": ") + std::strerror(code); }

// Standard output as a file, to tell whether an output named on the command line is the same file.
constexpr const char *kStandardOutputFile = "/dev/stdout";

// A text output named on the command line: a file, or standard output for '-'. Until the run is
// sure to go ahead the file is only opened for appending, so that a refused command line leaves
// it as it was.
class TextOutput {
public:
    TextOutput(std::string what, const std::optional<std::string> &path)
        : what_(std::move(what)), path_(path.value_or("")) {}
    const std::string &what() const { return what_; }
    const std::string &path() const { return path_; }
    bool named() const { return !path_.empty(); }
    bool toStandardOutput() const { return path_ == "-"; }
    // Where the file is found: standard output's own for '-'.
    std::string file() const { return toStandardOutput() ? kStandardOutputFile : path_; }

    // False (with a message) when the file cannot be written.
    bool open() {
        if (!named() || toStandardOutput()) return true;
        std::error_code code;
        existed_ = std::filesystem::exists(std::filesystem::symlink_status(path_, code));
        errno = 0;
        file_.open(path_, std::ios::out | std::ios::app);
        if (file_) return true;
        std::cerr << "epd-sim: cannot write to '" << path_ << "'" << reasonOf(errno) << "\n";
        return false;
    }
    // The run is refused: a file that open() made goes again.
    void discard() {
        if (!file_.is_open()) return;
        file_.close();
        std::error_code code;
        if (!existed_) std::filesystem::remove(path_, code);
    }
    // The run goes ahead: an earlier file of the name is emptied. False (with a message) when it
    // cannot be.
    bool start() {
        std::error_code code;
        if (!file_.is_open() || !std::filesystem::is_regular_file(path_, code)) return true;
        std::filesystem::resize_file(path_, 0, code);
        if (!code) return true;
        std::cerr << "epd-sim: cannot empty '" << path_ << "': " << code.message() << "\n";
        return false;
    }
    std::ostream *stream() {
        if (toStandardOutput()) return &std::cout;
        return file_.is_open() ? &file_ : nullptr;
    }
    // Closes the file; false (with a message) when writing it failed.
    bool close() {
        if (!file_.is_open()) return true;
        errno = 0;
        file_.close();
        if (file_) return true;
        std::cerr << "epd-sim: writing the " << what_ << " to '" << path_ << "' failed" << reasonOf(errno) << "\n";
        return false;
    }

private:
    std::string what_;
    std::string path_;
    bool existed_ = false;
    std::ofstream file_;
};

// Two outputs that are one regular file would each spoil the other's lines. The trace and the log
// both on '-' share the one stream of standard output, in order, and are let through.
bool sameFile(const TextOutput &a, const TextOutput &b) {
    if (!a.named() || !b.named() || (a.toStandardOutput() && b.toStandardOutput())) return false;
    std::error_code code;
    return std::filesystem::is_regular_file(a.file(), code) && std::filesystem::equivalent(a.file(), b.file(), code);
}

// Opens the outputs and makes the picture folder, or refuses the run with every reason found and
// leaves the files as they were.
bool prepare(TextOutput &trace, TextOutput &log, const std::optional<std::string> &outDir) {
    bool usable = trace.open();
    usable = log.open() && usable;
    if (usable) {
        const TextOutput show("show's output", std::string("-"));
        using Pair = std::pair<const TextOutput *, const TextOutput *>;
        for (const auto &[a, b] : {Pair{&show, &trace}, Pair{&show, &log}, Pair{&trace, &log}}) {
            if (!sameFile(*a, *b)) continue;
            std::cerr << "epd-sim: the " << a->what() << " and the " << b->what() << " would both go to '" << b->path()
                      << "'\n";
            usable = false;
        }
    }
    // The picture folder is made before the show, so that a path that cannot be one fails at once.
    if (usable && outDir) {
        std::error_code code;
        std::filesystem::create_directories(*outDir, code);
        if (code || !std::filesystem::is_directory(*outDir)) {
            std::cerr << "epd-sim: cannot use '" << *outDir << "' as the picture folder"
                      << (code ? ": " + code.message() : std::string()) << "\n";
            usable = false;
        }
    }
    usable = usable && trace.start() && log.start();
    if (!usable) {
        trace.discard();
        log.discard();
    }
    return usable;
}

// Whatever the show wrote to standard output got there; false (with a message) when not.
bool standardOutputWritten() {
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    const int code = errno;
    if (flushed && std::cout && std::ferror(stdout) == 0) return true;
    std::cerr << "epd-sim: writing the standard output failed" << reasonOf(code) << "\n";
    return false;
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
        return standardOutputWritten() ? 0 : 1;
    }

    TextOutput trace("trace", options->tracePath);
    TextOutput log("log", options->logPath);
    if (!prepare(trace, log, options->outDir)) return kUsageError;

    epd::emulator::PanelEmulator panel({.busyReads = options->busyReads, .log = log.stream()});
    epd::host::LinkConfig config;
    config.trace = trace.stream();
    config.panel = &panel;
    if (options->failSetup) config.setupResult = -1;
    if (options->failSpiSetup) config.spiSetupResult = -1;
    epd::host::configure(config);

    int status = runShow(panel);
    const bool outputWritten = standardOutputWritten();
    epd::host::reset();
    if (options->outDir) {
        const std::string failure = epd::emulator::writePictures(*options->outDir, panel.refreshes(),
                                                                 epd::emulator::captionFont(), options->scale);
        if (failure.empty()) {
            std::cerr << "epd-sim: " << panel.refreshes().size() << " refreshes written to " << *options->outDir
                      << "/ (NN-kind.png each, sheet.png all)\n";
        } else {
            std::cerr << "epd-sim: " << failure << "\n";
            status = status == 0 ? 1 : status;
        }
    }
    const bool traceWritten = trace.close();
    const bool logWritten = log.close();
    if (!traceWritten || !logWritten || !outputWritten) status = status == 0 ? 1 : status;
    return status;
}

// epd-sim: runs the demonstration show in-process over the host link (the trace link, whatever
// EPD_LINK names), for working without a panel.
// The emulated panel answers the lines, checks the protocol and keeps every refresh as a picture.
#include "caption_font.h"
#include "demo.h"
#include "emulated_panel.h"
#include "epd_classic_link.h"
#include "host_link.h"
#include "sheet.h"

#include "cli/options.h"
#include "cli/usages.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace {

namespace cli = epd::cli;

struct Options {
    std::optional<std::string> tracePath;
    std::optional<std::string> logPath;
    std::optional<std::string> outDir;
    uint32_t busyReads = epd::emulated::EmulatedPanelOptions{}.busyReads;
    int scale = 1;
    bool failSetup = false;
    bool failSpiSetup = false;
    bool help = false;
};

Options parse(std::span<const std::string_view> arguments) {
    Options options;
    cli::Arguments args(arguments);
    while (!args.done()) {
        const std::string_view option = args.next();
        // None takes an operand, and an operand after -- is no option either.
        if (args.isOperand()) args.refuse();
        if (args.isHelp()) {
            options.help = true;
        } else if (option == "--fail-setup") {
            args.noValue();
            options.failSetup = true;
        } else if (option == "--fail-spi-setup") {
            args.noValue();
            options.failSpiSetup = true;
        } else if (option == "--trace") {
            options.tracePath = std::string(args.nonEmptyValue());
        } else if (option == "--log") {
            options.logPath = std::string(args.nonEmptyValue());
        } else if (option == "--out") {
            options.outDir = std::string(args.nonEmptyValue());
        } else if (option == "--busy-reads") {
            options.busyReads = cli::number<uint32_t>(option, args.value(), 0, UINT32_MAX);
        } else if (option == "--scale") {
            options.scale = cli::number(option, args.value(), 1, epd::emulated::kMaxScale);
        } else {
            args.refuse();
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
        std::cerr << "epd-sim: " << cli::cannotWrite(path_, std::strerror(errno)) << "\n";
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
        std::cerr << "epd-sim: cannot empty " << cli::quoted(path_) << ": " << code.message() << "\n";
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
        std::cerr << "epd-sim: writing the " << what_ << " to " << cli::quoted(path_) << " failed" << reasonOf(errno)
                  << "\n";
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
            std::cerr << "epd-sim: the " << a->what() << " and the " << b->what() << " would both go to "
                      << cli::quoted(b->path()) << "\n";
            usable = false;
        }
    }
    // The picture folder is made before the show, so that a path that cannot be one fails at once.
    if (usable && outDir) {
        std::error_code code;
        std::filesystem::create_directories(*outDir, code);
        if (code || !std::filesystem::is_directory(*outDir)) {
            std::cerr << "epd-sim: cannot use " << cli::quoted(*outDir) << " as the picture folder"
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

// Runs the show against the panel; a panel that stops the run counts as a fault.
int runShow(epd::emulated::EmulatedPanel &panel) {
    int status = cli::kDone;
    try {
        status = Demo_Run();
    } catch (const epd::emulated::RunStopped &stopped) {
        std::cout.flush();
        std::cerr << "epd-sim: " << stopped.what() << "\n";
    }
    panel.finish();
    if (panel.faultCount() == 0) return status;
    const epd::emulated::Fault &first = panel.faults().front();
    std::cerr << "epd-sim: the panel found " << panel.faultCount() << " protocol fault"
              << (panel.faultCount() == 1 ? "" : "s") << ", the first at byte " << first.byte << ": " << first.text
              << "\n";
    return cli::kProtocolFault;
}

// Runs the show with the outputs the command line names; the status is the show's, or worse.
int run(const Options &options) {
    TextOutput trace("trace", options.tracePath);
    TextOutput log("log", options.logPath);
    if (!prepare(trace, log, options.outDir)) return cli::kUsage;

    epd::emulated::EmulatedPanel panel({.busyReads = options.busyReads, .log = log.stream()});
    epd::host::LinkConfig config;
    config.trace = trace.stream();
    config.panel = &panel;
    if (options.failSetup) config.setupResult = -1;
    if (options.failSpiSetup) config.spiSetupResult = -1;
    epd::host::configure(config);
    // The show runs on the host link whatever EPD_LINK says.
    EPD_Use_Link(epd::host::traceLink());

    int status = runShow(panel);
    const bool outputWritten = cli::standardOutputWritten("epd-sim");
    epd::host::reset();
    if (options.outDir) {
        const std::string failure = epd::emulated::writePictures(*options.outDir, panel.refreshes(),
                                                                 epd::emulated::captionFont(), options.scale);
        if (failure.empty()) {
            std::cerr << "epd-sim: " << panel.refreshes().size() << " refreshes written to "
                      << cli::quoted(*options.outDir + "/") << " (NN-kind.png each, sheet.png all)\n";
        } else {
            std::cerr << "epd-sim: " << failure << "\n";
            status = status == cli::kDone ? cli::kFailed : status;
        }
    }
    const bool traceWritten = trace.close();
    const bool logWritten = log.close();
    if (!traceWritten || !logWritten || !outputWritten) status = status == cli::kDone ? cli::kFailed : status;
    return status;
}

}  // namespace

int main(int argc, char **argv) { return cli::runProgram(epd::usage::sim(), argc, argv, parse, run); }

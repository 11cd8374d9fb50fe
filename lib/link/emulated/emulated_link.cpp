// The emulated link's default panel, so that any program on this link
// runs unchanged on a machine without a panel and leaves a picture of every
// refresh.
//
// - Each refresh is written as it happens, as NN-kind.png (the names and drawing of epd-sim --out),
//   into the folder named by the environment variable EPD_SIM_OUT, or epd-sim-out in the working
//   directory. The folder is made if missing; the NN-kind.png files of an earlier run are removed
//   before the first picture is written. At exit the contact sheet, sheet.png, joins them.
// - The environment variable EPD_SIM_SCALE, a whole number from 1 to 16, enlarges every picture
//   and the sheet that many times (default 1). Any other value is an error: no picture is written.
// - It plays the model of the first epd::Panel that starts the link (the default model for the
//   classic interface, which names none), and that model for the rest of the run: one panel is
//   wired to the pins.
// - A program that asks for simulated time (epd::PanelOptions::simulatedTime) gets the emulator's
//   own clock: its pauses and busy waits pass it instead of sleeping (docs/emulated-panel.md).
// - Its messages go to standard error after the program's name. Protocol faults are described
//   there as the panel finds them. A run with a fault ends with exit status 3, and a run whose
//   pictures could not be written with status 1, whatever main returned: the process is ended at
//   exit with _Exit, after the streams are flushed, so the exit handlers registered before the
//   panel was first used do not run.
#include "caption_font.h"
#include "default_panel.h"
#include "emulated_panel.h"
#include "quoted.h"
#include "sheet.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace epd::host {
namespace {

constexpr const char *kDefaultFolder = "epd-sim-out";
constexpr int kFaultStatus = 3;
constexpr int kWriteStatus = 1;
constexpr int kDefaultScale = 1;

// Its messages go out under the program's own name, as the program's own do: "epd-show: 1 refresh
// written to ...".
std::string prefix() { return std::string(program_invocation_short_name) + ": "; }

std::filesystem::path outputFolder() {
    const char *folder = std::getenv("EPD_SIM_OUT");
    return folder != nullptr && folder[0] != '\0' ? folder : kDefaultFolder;
}

// The enlargement EPD_SIM_SCALE asks for (the default when it is unset or empty), or why it is
// not one.
struct Scale {
    int times = kDefaultScale;
    std::string error;
};

Scale pictureScale() {
    const char *text = std::getenv("EPD_SIM_SCALE");
    if (text == nullptr || text[0] == '\0') return {};
    const std::string_view value(text);
    int times = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), times);
    if (error != std::errc() || end != value.data() + value.size() || times < 1 || times > emulated::kMaxScale)
        return {.times = kDefaultScale,
                .error = "EPD_SIM_SCALE is '" + std::string(value) + "': give a whole number from 1 to " +
                         std::to_string(emulated::kMaxScale)};
    return {.times = times, .error = {}};
}

[[noreturn]] void endWith(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

class Session {
public:
    Session() : folder_(outputFolder()), scale_(pictureScale()) {}

    ~Session() {
        if (!panel_) return;
        panel_->finish();
        if (ready()) {
            const std::string error =
                emulated::writeSheet(folder_, panel_->refreshes(), emulated::captionFont(), scale_.times);
            if (error.empty()) {
                const std::size_t count = panel_->refreshes().total();
                std::cerr << prefix() << count << (count == 1 ? " refresh" : " refreshes") << " written to "
                          << quoted(folder_.string() + "/") << " (NN-kind.png each, sheet.png "
                          << (panel_->refreshes().leftOut() > 0 ? "the last " + std::to_string(emulated::kKeptRefreshes)
                                                                : std::string("all"))
                          << ")\n";
            } else {
                failed(error);
            }
        }
        if (panel_->faultCount() > 0) {
            std::cerr << prefix() << "the panel found " << panel_->faultCount() << " protocol fault"
                      << (panel_->faultCount() == 1 ? "" : "s") << "\n";
            endWith(kFaultStatus);
        }
        if (writeFailed_) endWith(kWriteStatus);
    }

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The panel, made for the model on first use.
    emulated::EmulatedPanel &panel(const PanelModel *model) {
        const PanelModel &wanted = model != nullptr ? *model : defaultModel();
        if (!panel_) {
            panel_.emplace(emulated::EmulatedPanelOptions{
                .onRefresh = [this](const emulated::Refresh &refresh) { keep(refresh); },
                .onFault =
                    [](const emulated::Fault &fault) {
                        std::cerr << prefix() << "protocol fault at byte " << fault.byte << ": " << fault.text << "\n";
                    },
                .model = &wanted});
        } else if (&panel_->model() != &wanted) {
            throw PanelError("the emulated panel is a " + std::string(panel_->model().name) +
                             " panel for this run; it cannot play a " + std::string(wanted.name) + " one");
        }
        return *panel_;
    }

private:
    void keep(const emulated::Refresh &refresh) {
        if (!ready()) return;
        const std::string error = emulated::writeRefresh(folder_, refresh, scale_.times);
        if (!error.empty()) failed(error);
    }

    // Makes the folder and clears an earlier run's pictures, once; false after any write failed.
    bool ready() {
        if (writeFailed_ || prepared_) return !writeFailed_;
        prepared_ = true;
        if (!scale_.error.empty()) {
            failed(scale_.error);
            return false;
        }
        std::error_code code;
        std::filesystem::create_directories(folder_, code);
        if (code || !std::filesystem::is_directory(folder_)) {
            failed("cannot use " + quoted(folder_) + " as the picture folder" +
                   (code ? ": " + code.message() : std::string()));
            return false;
        }
        const std::filesystem::directory_iterator entries(folder_, code);
        if (code) {
            failed("cannot read " + quoted(folder_) + ": " + code.message());
            return false;
        }
        for (const auto &entry : entries) {
            if (!emulated::isRefreshFileName(entry.path().filename().string())) continue;
            std::filesystem::remove(entry.path(), code);
            if (code) {
                failed("cannot remove the earlier picture '" + entry.path().string() + "': " + code.message());
                return false;
            }
        }
        return true;
    }

    void failed(const std::string &error) {
        std::cerr << prefix() << error << "\n";
        writeFailed_ = true;
    }

    std::filesystem::path folder_;
    Scale scale_;
    bool prepared_ = false;
    bool writeFailed_ = false;
    std::optional<emulated::EmulatedPanel> panel_;
};

}  // namespace

PanelSide &emulatedPanel(const PanelModel *model) {
    static Session session;
    return session.panel(model);
}

Link &emulatedLink() {
    static HostLink link("emulated", emulatedPanel);
    return link;
}

}  // namespace epd::host

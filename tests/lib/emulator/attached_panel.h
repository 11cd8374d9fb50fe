// An emulated panel attached behind the host link for the lifetime of the object.
#pragma once

#include "host_link.h"
#include "panel_emulator.h"

namespace epd::test {

class AttachedPanel {
public:
    explicit AttachedPanel(emulator::EmulatorOptions options = {}) : panel_(options) {
        epd::host::LinkConfig config;
        config.panel = &panel_;
        epd::host::configure(config);
    }
    ~AttachedPanel() { epd::host::reset(); }
    AttachedPanel(const AttachedPanel &) = delete;
    AttachedPanel &operator=(const AttachedPanel &) = delete;

    emulator::PanelEmulator &operator*() { return panel_; }
    emulator::PanelEmulator *operator->() { return &panel_; }

private:
    emulator::PanelEmulator panel_;
};

}  // namespace epd::test

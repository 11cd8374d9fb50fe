// An emulated panel attached behind the host link for the lifetime of the object.
#pragma once

#include "emulated_panel.h"
#include "host_link.h"

namespace epd::test {

class AttachedPanel {
public:
    explicit AttachedPanel(emulated::EmulatedPanelOptions options = {}) : panel_(options) {
        epd::host::LinkConfig config;
        config.panel = &panel_;
        epd::host::configure(config);
    }
    ~AttachedPanel() { epd::host::reset(); }
    AttachedPanel(const AttachedPanel &) = delete;
    AttachedPanel &operator=(const AttachedPanel &) = delete;

    emulated::EmulatedPanel &operator*() { return panel_; }
    emulated::EmulatedPanel *operator->() { return &panel_; }

private:
    emulated::EmulatedPanel panel_;
};

}  // namespace epd::test

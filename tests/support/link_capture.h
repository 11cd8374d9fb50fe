// Runs code over the host link and reads back what reached the wire, for tests that compare whole
// line and byte sequences with expectations worked out by hand.
#pragma once

#include "host_link.h"

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace epd::test {

// A byte as the controller takes it: data when the data/command line was high during the transfer.
struct PanelByte {
    bool data;
    uint8_t value;
    bool operator==(const PanelByte &) const = default;
};

// A command byte with the data bytes that follow it.
struct Command {
    uint8_t code;
    std::vector<uint8_t> data;
    bool operator==(const Command &) const = default;
};

std::ostream &operator<<(std::ostream &out, const PanelByte &byte);
std::ostream &operator<<(std::ostream &out, const Command &command);

// While alive, the host links write their trace here and answer through the given panel (if any):
// the trace and emulated links, and a link of the capture's own for code that is given its link.
// The destructor restores the shared links' defaults.
class LinkCapture {
public:
    explicit LinkCapture(epd::host::LinkConfig config = {});
    ~LinkCapture();
    LinkCapture(const LinkCapture &) = delete;
    LinkCapture &operator=(const LinkCapture &) = delete;

    epd::host::HostLink &link() { return link_; }

    std::string text() const { return trace_.str(); }
    std::vector<std::string> lines() const;
    std::vector<PanelByte> bytes() const;
    std::vector<Command> commands() const;
    std::vector<std::string> events() const;
    // Forgets everything recorded so far.
    void clear();

private:
    std::ostringstream trace_;
    epd::host::HostLink link_;
};

// Parsers of the trace format, usable on any trace text.
std::vector<std::string> traceLines(const std::string &trace);
std::vector<PanelByte> tracePanelBytes(const std::string &trace);
std::vector<Command> groupCommands(const std::vector<PanelByte> &bytes);
// The trace with every well-framed byte (chip select high, low, data/command level, one-byte transfer,
// chip select high) folded into one event "C xx" (command) or "D xx" (data); all other lines, and the
// lines of any byte framed otherwise, are kept as they are.
std::vector<std::string> foldFrames(const std::vector<std::string> &lines);

}  // namespace epd::test

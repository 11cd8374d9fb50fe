#include "link_capture.h"

#include <cstdio>
#include <stdexcept>

namespace epd::test {

std::ostream &operator<<(std::ostream &out, const PanelByte &byte) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%c%02x", byte.data ? 'd' : 'c', byte.value);
    return out << hex;
}

std::ostream &operator<<(std::ostream &out, const Command &command) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", command.code);
    out << hex << " [" << command.data.size() << "]";
    for (const uint8_t byte : command.data) {
        std::snprintf(hex, sizeof hex, " %02x", byte);
        out << hex;
    }
    return out;
}

LinkCapture::LinkCapture(epd::host::LinkConfig config) {
    config.trace = &trace_;
    epd::host::configure(config);
}

LinkCapture::~LinkCapture() { epd::host::reset(); }

std::vector<std::string> LinkCapture::lines() const { return traceLines(trace_.str()); }

std::vector<PanelByte> LinkCapture::bytes() const { return tracePanelBytes(trace_.str()); }

std::vector<Command> LinkCapture::commands() const { return groupCommands(bytes()); }

void LinkCapture::clear() {
    trace_.str({});
    trace_.clear();
}

std::vector<std::string> traceLines(const std::string &trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<PanelByte> tracePanelBytes(const std::string &trace) {
    constexpr std::string_view kDcWrite = "digitalWrite 6 ";
    constexpr std::string_view kTransfer = "wiringPiSPIDataRW 0";
    std::vector<PanelByte> bytes;
    bool dataLevel = false;
    for (const std::string &line : traceLines(trace)) {
        const std::string_view view = line;
        if (view.starts_with(kDcWrite)) {
            dataLevel = view.substr(kDcWrite.size()) != "0";
        } else if (view.starts_with(kTransfer)) {
            std::istringstream fields(line.substr(kTransfer.size()));
            for (std::string field; fields >> field && field != "->";) {
                bytes.push_back({dataLevel, static_cast<uint8_t>(std::stoul(field, nullptr, 16))});
            }
        }
    }
    return bytes;
}

std::vector<Command> groupCommands(const std::vector<PanelByte> &bytes) {
    std::vector<Command> commands;
    for (const PanelByte &byte : bytes) {
        if (!byte.data) {
            commands.push_back({byte.value, {}});
        } else if (commands.empty()) {
            throw std::runtime_error("data byte before any command");
        } else {
            commands.back().data.push_back(byte.value);
        }
    }
    return commands;
}

}  // namespace epd::test

/*
 * Records the host links' trace in one string stream and parses that text into more telling forms.
 * The text is split into lines first; from there one path picks out the transferred bytes and
 * groups them into commands, while the other folds framed bytes into events and keeps the
 * remaining lines. Each accessor of LinkCapture parses the whole text again, so it reflects
 * everything recorded since construction or the last clear.
 */
#include "link_capture.h"

#include "epd_board.h"

#include <cstdio>
#include <regex>
#include <stdexcept>

namespace epd::test {
namespace {

// A trace line of a write to the line of the given role.
std::string lineWrite(EpdRole role, int level) {
    return "digitalWrite " + std::to_string(EPD_Pin(role).wiringPi) + " " + std::to_string(level);
}

// The configuration with the capture's trace.
epd::host::LinkConfig traced(epd::host::LinkConfig config, std::ostream &trace) {
    // Replaces a trace the caller may have set; the copy taken by value leaves the caller's
    // configuration alone.
    config.trace = &trace;
    return config;
}

}  // namespace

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

// trace_ is declared before link_ and so already exists when its address is handed over. The
// shared links get the same stream, which puts the lines of both in one sequence.
LinkCapture::LinkCapture(epd::host::LinkConfig config) : link_("trace", traced(config, trace_)) {
    epd::host::configure(traced(config, trace_));
}

// Runs before the members are destroyed, so the shared links let go of trace_ while it still
// exists.
LinkCapture::~LinkCapture() { epd::host::reset(); }

std::vector<std::string> LinkCapture::lines() const { return traceLines(trace_.str()); }

std::vector<PanelByte> LinkCapture::bytes() const { return tracePanelBytes(trace_.str()); }

std::vector<Command> LinkCapture::commands() const { return groupCommands(bytes()); }

std::vector<std::string> LinkCapture::events() const { return foldFrames(lines()); }

void LinkCapture::clear() {
    trace_.str({});
    // str only replaces the text; this resets the stream's error flags.
    trace_.clear();
}

std::vector<std::string> traceLines(const std::string &trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Replays the trace while remembering the last level written to the data/command line, which
// decides the kind of each byte. A write of 1 there followed by "wiringPiSPIDataRW 0 01 -> 1" on
// channel 0 gives a data byte 0x01.
std::vector<PanelByte> tracePanelBytes(const std::string &trace) {
    // The closing space keeps pin 1 from matching pin 10.
    const std::string dcWrite = "digitalWrite " + std::to_string(EPD_Pin(EpdRole::DataCommand).wiringPi) + " ";
    const std::string transfer = "wiringPiSPIDataRW " + std::to_string(EPD_SPI_CHANNEL);
    std::vector<PanelByte> bytes;
    // Bytes sent before the first write to the line count as commands.
    bool dataLevel = false;
    for (const std::string &line : traceLines(trace)) {
        const std::string_view view = line;
        if (view.starts_with(dcWrite)) {
            dataLevel = view.substr(dcWrite.size()) != "0";
        } else if (view.starts_with(transfer)) {
            std::istringstream fields(line.substr(transfer.size()));
            // The fields before the arrow are the bytes in hex, all taking the same level; what
            // follows is the call's result.
            for (std::string field; fields >> field && field != "->";) {
                bytes.push_back({dataLevel, static_cast<uint8_t>(std::stoul(field, nullptr, 16))});
            }
        }
    }
    return bytes;
}

// The bytes c22 dc7 c20 become command 0x22 with data c7 and command 0x20 with none.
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

std::vector<std::string> foldFrames(const std::vector<std::string> &lines) {
    // Matches only a transfer of exactly one byte that returned 1; others stay unfolded.
    static const std::regex kTransfer("wiringPiSPIDataRW " + std::to_string(EPD_SPI_CHANNEL) + " ([0-9a-f]{2}) -> 1");
    static const std::string kCsHigh = lineWrite(EpdRole::ChipSelect, 1);
    static const std::string kCsLow = lineWrite(EpdRole::ChipSelect, 0);
    static const std::string kCommandLevel = lineWrite(EpdRole::DataCommand, 0);
    static const std::string kDataLevel = lineWrite(EpdRole::DataCommand, 1);
    std::vector<std::string> events;
    std::size_t i = 0;
    while (i < lines.size()) {
        std::smatch byte;
        // The size check comes first, so the look ahead never passes the last line. All five lines
        // are used up, so the next frame must bring its own leading chip select high.
        const bool framed = i + 4 < lines.size() && lines[i] == kCsHigh && lines[i + 1] == kCsLow &&
                            (lines[i + 2] == kCommandLevel || lines[i + 2] == kDataLevel) &&
                            std::regex_match(lines[i + 3], byte, kTransfer) && lines[i + 4] == kCsHigh;
        if (framed) {
            events.push_back((lines[i + 2] == kDataLevel ? "D " : "C ") + byte[1].str());
            i += 5;
        } else {
            // Moving on by a single line lets a frame that starts at the very next line still be
            // found.
            events.push_back(lines[i]);
            i += 1;
        }
    }
    return events;
}

}  // namespace epd::test

// epd::PanelModel: what a panel of one kind is, as data: its name, its geometry, how long its
// controller stays busy, and the controller's command sequences for it. A Canvas is sized by its
// model, a Panel drives its model's sequences, and the emulated panel shows what a panel of that
// model would. Each model the library knows is one file of its own; modelNamed() finds them by name.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

namespace epd {

namespace detail {
struct ModelSequences;
}

// How long the controller keeps its busy line high. The emulated panel takes the first five as the
// time each command takes in simulated time; the stop of a program waits at most `longest` for a
// refresh to end, and `resetAnswer` for the controller to answer a reset pulse.
struct BusyTimes {
    std::chrono::milliseconds softwareReset;
    std::chrono::milliseconds loadSettings;  // the fast refresh's settings, and a refresh of no known sequence
    std::chrono::milliseconds partial;
    std::chrono::milliseconds fast;
    std::chrono::milliseconds full;  // the full and the base refresh
    std::chrono::milliseconds longest;
    std::chrono::milliseconds resetAnswer;
};

struct PanelModel {
    std::string_view name;         // as modelNamed() and --model take it
    std::string_view description;  // in plain words, for help texts
    int sources;                   // pixels across the panel's short side, one a source line
    int gates;                     // pixels along its long side, one a gate line
    int rowBytes;                  // bytes of a plane row: the sources in whole bytes
    BusyTimes busy;
    const detail::ModelSequences *sequences;  // the controller's set-ups for it

    // One plane of the panel: gates rows of rowBytes bytes.
    constexpr std::size_t planeBytes() const {
        return static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(gates);
    }
    // Both planes, black then red, as Canvas::raw() gives them.
    constexpr std::size_t rawBytes() const { return 2 * planeBytes(); }
};

// The model of the panel this project was made for, which everything takes unless told otherwise.
const PanelModel &defaultModel();

// The model of that name (one of knownModels()); std::invalid_argument naming the choices for any other.
const PanelModel &modelNamed(std::string_view name);

// Every model the library knows, the default first.
std::span<const PanelModel *const> knownModels();

}  // namespace epd

// The models the library knows, by name.
#include "epd2in13/model.hpp"
#include "panel_2in13_bwr.h"

#include <array>
#include <stdexcept>
#include <string>

namespace epd {
namespace {

constexpr std::array<const PanelModel *, 1> kModels{&models::k2in13Bwr};

}  // namespace

const PanelModel &defaultModel() { return models::k2in13Bwr; }

// The match is exact, case included. A miss throws with the names gathered on the way, so "2IN13"
// ends in "choose one of: 2in13-bwr".
const PanelModel &modelNamed(std::string_view name) {
    std::string choices;
    for (const PanelModel *model : kModels) {
        if (model->name == name) return *model;
        // The copy is needed because a string_view cannot be added to a string with +.
        choices += (choices.empty() ? "" : ", ") + std::string(model->name);
    }
    throw std::invalid_argument("unknown panel model '" + std::string(name) + "'; choose one of: " + choices);
}

std::span<const PanelModel *const> knownModels() { return kModels; }

}  // namespace epd

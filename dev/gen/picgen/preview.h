// PNG previews of the pictures as the panel shows them, decoded back from the bytes that are
// committed, so they show the layout the panel receives.
#pragma once

#include "artwork.h"

#include <filesystem>

namespace picgen {

// Writes fast.png, full.png, clock_base.png, clock_0010.png, clock_5959.png and digits.png.
void writePreviews(const Artwork &art, const std::filesystem::path &directory);

}  // namespace picgen

// Small pieces shared by the readers and writers.
#pragma once

#include "imageio/file.h"

#include <filesystem>

namespace epd::image::detail {

using imageio::File;

// The file opened for reading; ImageError naming the reason when it cannot be.
File openForReading(const std::filesystem::path &file);

// ImageError when the size is 0 or above kMaxPixels.
void checkSize(const std::filesystem::path &file, unsigned long long width, unsigned long long height);

}  // namespace epd::image::detail

// Small pieces shared by the readers and writers.
#pragma once

#include "imageio/file.h"

#include "imageconv.h"

#include <filesystem>
#include <string>

namespace epd::image::detail {

using imageio::File;

// The file opened for reading; ImageError naming the reason when it cannot be.
File openForReading(const std::filesystem::path &file);
// ImageError for a read of the file that failed with errno, which it carries.
[[noreturn]] void cannotRead(const std::filesystem::path &file);

// The most a decoder holds of one picture: the rows a PNG is decoded through (libpng's two and the
// converter's, all of them for an interlaced one), libjpeg's arrays (the coefficients of a
// progressive JPEG): 64 MiB. The converter's own buffers are those of the picture it makes.
inline constexpr unsigned long long kMaxHeldBytes = 64ULL << 20;

// "'FILE': not enough memory to decode (W x H)", and why when there is more to say.
ImageError outOfMemory(const std::filesystem::path &file, unsigned long long width, unsigned long long height,
                       const std::string &why = {});

// ImageError when the size is 0 or above kMaxPixels.
void checkSize(const std::filesystem::path &file, unsigned long long width, unsigned long long height);

}  // namespace epd::image::detail

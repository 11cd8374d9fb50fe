// Small pieces shared by the readers and writers.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace epd::image::detail {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file opened for reading; ImageError naming the reason when it cannot be.
File openForReading(const std::filesystem::path &file);

// ImageError when the size is 0 or above kMaxPixels.
void checkSize(const std::filesystem::path &file, unsigned long long width, unsigned long long height);

}  // namespace epd::image::detail

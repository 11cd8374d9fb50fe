// Files as the readers take them and as the writers leave them: a target is replaced whole or
// left as it was, never cut off.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace epd::imageio {

// For files only read: a failed close loses nothing.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A file written under a temporary name beside its target (NAME.PID.tmp) and renamed over the
// target once complete. Until then the target is untouched; the temporary is removed unless
// committed.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::filesystem::path &target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Creates the temporary: 0, or the errno of the failure.
    int open();
    std::FILE *stream() const { return file_; }
    // Flushes and closes the temporary and renames it over the target: 0, or the errno of the
    // first step that failed.
    int commit();

private:
    std::filesystem::path target_;
    std::string temporary_;
    std::FILE *file_ = nullptr;
    bool committed_ = false;
};

// The bytes as the whole new content of the file, through a ReplacingFile: 0, or the errno of
// the failure.
int replaceFile(const std::filesystem::path &file, std::string_view bytes);

}  // namespace epd::imageio

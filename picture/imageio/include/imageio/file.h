// Files as the readers take them and as the writers leave them: a regular file is replaced whole
// or left as it was, never cut off; anything else is written in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace epd::imageio {

// For files only read: a failed close loses nothing.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file opened for reading, "-" standard input (which stays open); null, errno set, when it
// cannot be.
File openInput(const std::filesystem::path &path);

// A stream that gives the head's bytes, then the rest of the file, for a reader that looked at
// the start of a file it can read only once (a pipe); null, errno set, when it cannot be made.
File replayed(std::span<const uint8_t> head, File rest);

// The error code an output that is one of several names of a regular file (a hard link) is
// refused with: replacing it would part it from the others.
inline constexpr int kHardLinked = EMLINK;

// What went wrong, for an error code of the writers: strerror's text, or the hard-link refusal.
std::string failureText(int code);

// An output, by what its target is:
// - a regular file, or a missing one: written under a temporary name beside it (NAME.PID.tmp, NAME
//   shortened when the whole would be too long a name) and renamed over it once complete, with
//   the old file's permissions. Until then the target is untouched; the temporary is removed
//   unless placed. A regular file with other hard links is refused (kHardLinked).
// - a symbolic link: the file it names, as above; the link stays. A link to nothing is refused.
// - anything else (a character device, a FIFO, a socket): opened and written in place.
// - "-": standard output, written in place; so are /dev/stdout, /dev/stderr, /dev/fd/N and
//   /proc/self/fd/N, through the descriptor they name (a file the shell opens with >> is appended
//   to, not replaced).
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path &target);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Opens the temporary, or the target in place: 0, or the errno of the failure.
    int open();
    std::FILE *stream() const { return file_; }
    // Whether open() took the target itself rather than a temporary.
    bool inPlace() const { return temporary_.empty(); }
    // Flushes and closes what was written: 0, or the errno of the first step that failed.
    int finish();
    // Renames a finished temporary over the target (nothing to do in place): 0, or the errno.
    int place();
    // finish() then place().
    int commit();

private:
    // Writes in place on fd (errno when it is -1): 0, or the errno of the failure.
    int writeOn(int fd);

    std::filesystem::path target_;
    std::string temporary_;  // empty when written in place
    std::FILE *file_ = nullptr;
    bool placed_ = false;
};

// The bytes as the whole new content of the file, through an OutputFile: 0, or the errno of the
// failure.
int replaceFile(const std::filesystem::path &file, std::string_view bytes);

}  // namespace epd::imageio

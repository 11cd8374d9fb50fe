/*
 * Replaces a file by writing a temporary and renaming it over the target. The order is open(),
 * writing to stream(), then commit(); stream() and commit() need an open() that returned 0. Any
 * return before the rename leaves the cleanup to the destructor.
 */
#include "imageio/file.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace epd::imageio {

ReplacingFile::ReplacingFile(const std::filesystem::path &target)
    : target_(target), temporary_(target.string() + "." + std::to_string(getpid()) + ".tmp") {}

ReplacingFile::~ReplacingFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!committed_ && !temporary_.empty()) std::remove(temporary_.c_str());
}

int ReplacingFile::open() {
    // "x": a file of that name left by another run is not ours to overwrite.
    file_ = std::fopen(temporary_.c_str(), "wbx");
    if (file_ != nullptr) return 0;
    const int code = errno;
    temporary_.clear();  // nothing of ours to remove
    return code;
}

int ReplacingFile::commit() {
    const int flushed = std::fflush(file_) == 0 ? 0 : errno;
    // Closed even after a failed flush, so that file_ can be cleared and the destructor does not
    // close it twice. The flush's error, being the earlier, is reported first.
    const int closed = std::fclose(file_) == 0 ? 0 : errno;
    file_ = nullptr;
    if (flushed != 0) return flushed;
    if (closed != 0) return closed;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
    committed_ = true;
    return 0;
}

int replaceFile(const std::filesystem::path &file, std::string_view bytes) {
    ReplacingFile out(file);
    if (const int code = out.open(); code != 0) return code;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size()) return errno;
    return out.commit();
}

}  // namespace epd::imageio

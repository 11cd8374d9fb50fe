#include "imageio/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace epd::imageio {
namespace {

bool isStandardStream(const std::filesystem::path &path) { return path == "-"; }

// The descriptor that a name of one of this process's open files stands for (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1. Opened anew, such a name would reach the file
// behind the descriptor from its start, and a file the shell opened to append to (>>) would be
// replaced; the descriptor itself, as "-" is standard output, writes where the shell meant.
int descriptorNamed(const std::filesystem::path &path) {
    const std::string name = path.lexically_normal().string();
    if (name == "/dev/stdout") return STDOUT_FILENO;
    if (name == "/dev/stderr") return STDERR_FILENO;
    for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
        if (!name.starts_with(folder)) continue;
        const std::string_view number = std::string_view(name).substr(folder.size());
        int fd = -1;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
        if (error == std::errc() && end == number.data() + number.size() && !number.empty()) return fd;
    }
    return -1;
}

// NAME.PID.tmp beside the file, NAME cut short where the whole would pass NAME_MAX.
std::string temporaryFor(const std::filesystem::path &file) {
    const std::string suffix = "." + std::to_string(getpid()) + ".tmp";
    std::string name = file.filename().string();
    if (name.size() + suffix.size() > NAME_MAX) name.resize(NAME_MAX - suffix.size());
    return (file.parent_path() / (name + suffix)).string();
}

// The temporary gets the replaced file's permissions (and, for root, its owner).
int keepPermissions(std::FILE *file, const struct stat &old) {
    const int fd = fileno(file);
    if (fchmod(fd, old.st_mode & 07777) != 0) return errno;
    if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) return errno;
    return 0;
}

// The head read before, then the rest.
struct Replay {
    std::vector<uint8_t> head;
    std::size_t at = 0;
    File rest;
};

ssize_t readReplay(void *cookie, char *buffer, std::size_t size) {
    Replay &replay = *static_cast<Replay *>(cookie);
    if (replay.at < replay.head.size()) {
        const std::size_t count = std::min(size, replay.head.size() - replay.at);
        std::memcpy(buffer, replay.head.data() + replay.at, count);
        replay.at += count;
        return static_cast<ssize_t>(count);
    }
    const std::size_t got = std::fread(buffer, 1, size, replay.rest.get());
    if (got == 0 && std::ferror(replay.rest.get()) != 0) return -1;
    return static_cast<ssize_t>(got);
}

int closeReplay(void *cookie) {
    std::default_delete<Replay>()(static_cast<Replay *>(cookie));
    return 0;
}

}  // namespace

File replayed(std::span<const uint8_t> head, File rest) {
    auto replay = std::make_unique<Replay>(Replay{{head.begin(), head.end()}, 0, std::move(rest)});
    File file(fopencookie(replay.get(), "rb", {readReplay, nullptr, nullptr, closeReplay}));
    // closeReplay owns it now.
    if (file) static_cast<void>(replay.release());
    return file;
}

File openInput(const std::filesystem::path &path) {
    if (!isStandardStream(path)) return File(std::fopen(path.c_str(), "rb"));
    const int fd = dup(STDIN_FILENO);
    if (fd < 0) return nullptr;
    File file(fdopen(fd, "rb"));
    if (!file) ::close(fd);
    return file;
}

std::string failureText(int code) {
    if (code == kHardLinked) return "it is a hard link (the file has other names), which replacing it would break";
    return std::strerror(code);
}

OutputFile::OutputFile(const std::filesystem::path &target) : target_(target) {}

OutputFile::~OutputFile() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    if (!placed_ && !temporary_.empty()) std::remove(temporary_.c_str());
}

int OutputFile::open() {
    const int descriptor = descriptorNamed(target_);
    if (isStandardStream(target_) || descriptor == STDOUT_FILENO) {
        file_ = stdout;
        return 0;
    }
    if (descriptor >= 0) return writeOn(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    struct stat found {};
    if (::stat(target_.c_str(), &found) != 0) {
        const int code = errno;
        struct stat link {};
        if (code != ENOENT) return code;
        // A link to nothing: where it would lead is not for this program to make.
        if (::lstat(target_.c_str(), &link) == 0) return ENOENT;
    } else if (!S_ISREG(found.st_mode)) {
        return writeOn(::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    } else {
        if (found.st_nlink > 1) return kHardLinked;
        // Replace the file a symbolic link names, beside it.
        char *const resolved = ::realpath(target_.c_str(), nullptr);
        if (resolved == nullptr) return errno;
        target_ = resolved;
        std::free(resolved);
    }
    const std::string temporary = temporaryFor(target_);
    // "x": a file of that name left by another run is not ours to overwrite.
    file_ = std::fopen(temporary.c_str(), "wbx");
    if (file_ == nullptr) return errno;
    temporary_ = temporary;
    if (S_ISREG(found.st_mode)) return keepPermissions(file_, found);
    return 0;
}

int OutputFile::writeOn(int fd) {
    if (fd < 0) return errno;
    file_ = fdopen(fd, "wb");
    if (file_ != nullptr) return 0;
    const int code = errno;
    ::close(fd);
    return code;
}

int OutputFile::finish() {
    if (file_ == nullptr) return 0;
    const int flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0 ? 0 : (errno != 0 ? errno : EIO);
    int closed = 0;
    if (file_ != stdout) closed = std::fclose(file_) == 0 ? 0 : errno;
    file_ = nullptr;
    return flushed != 0 ? flushed : closed;
}

int OutputFile::place() {
    if (temporary_.empty() || placed_) return 0;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
    placed_ = true;
    return 0;
}

int OutputFile::commit() {
    if (const int code = finish(); code != 0) return code;
    return place();
}

int replaceFile(const std::filesystem::path &file, std::string_view bytes) {
    OutputFile out(file);
    if (const int code = out.open(); code != 0) return code;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size()) return errno;
    return out.commit();
}

}  // namespace epd::imageio

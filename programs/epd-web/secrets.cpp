/*
 * Makes, keeps and checks what lets a client in: the server's token in a file, sessions stored as
 * hashes, and a limit on failed attempts for each client. A session's secret is handed out once,
 * and afterwards only its keyed hash is compared or saved. Sessions and AttemptLimit each guard
 * their state with a mutex of their own and drop the oldest entries past a bound, so neither grows
 * without end.
 */
#include "web/secrets.h"

#include "cli/options.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nettle/sha2.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace epd::web {

namespace {

constexpr std::size_t kSecretBytes = 16;
// Two hex digits a byte: 16 random bytes make 32 digits.
constexpr std::size_t kSecretDigits = 2 * kSecretBytes;
// A SHA-256 digest of 32 bytes makes 64 digits.
constexpr std::size_t kHashDigits = std::size_t{2} * SHA256_DIGEST_SIZE;

constexpr std::string_view kDigits = "0123456789abcdef";

std::string errnoText(int error) { return std::generic_category().message(error); }

// Only lowercase digits pass, the form that hexOf writes.
bool isHex(std::string_view text, std::size_t digits) {
    return text.size() == digits && text.find_first_not_of(kDigits) == std::string_view::npos;
}

bool wellFormed(std::string_view secret) { return isHex(secret, kSecretDigits); }

template <std::size_t N>
std::string hexOf(const std::array<uint8_t, N> &bytes) {
    std::string text;
    for (const uint8_t byte : bytes) {
        // The high four bits come first: 0xA3 becomes "a3".
        text += kDigits[byte >> 4U];
        text += kDigits[byte & 0xFU];
    }
    return text;
}

// Writes the text to the file through a temporary beside it, made with mode 0600 and renamed over it.
void writePrivately(const std::filesystem::path &file, std::string_view text) {
    // In the same folder, so that the rename stays within one file system and puts the new text in
    // place in one step.
    const std::filesystem::path temporary = file.string() + ".tmp";
    ::unlink(temporary.c_str());
    // O_EXCL makes the file anew or fails, which is why a leftover temporary is unlinked first; an
    // existing file would keep its own mode.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) throw std::runtime_error("cannot make " + cli::quoted(temporary) + ": " + errnoText(errno));
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved before close(), which may set errno itself.
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int why = !written ? error : errno;
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + cli::quoted(file) + ": " + errnoText(why));
    }
}

}  // namespace

std::string randomSecret() {
    std::array<uint8_t, kSecretBytes> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the
        // loop goes on from what it has.
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot read the system's random source: " + errnoText(errno));
        got += static_cast<std::size_t>(n);
    }
    return hexOf(bytes);
}

// Hashes the bytes by their length, so zero bytes within them count as well.
std::string sha256Hex(std::string_view bytes) {
    sha256_ctx context{};
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t *>(bytes.data()));
    std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return hexOf(digest);
}

bool sameSecret(std::string_view given, std::string_view secret) {
    // Every byte of the secret is compared, and a length that differs only adds to the difference.
    unsigned difference = given.size() == secret.size() ? 0U : 1U;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        // Past the end of a shorter text zeros are compared, so the loop covers the whole secret
        // without reading out of range.
        const auto a = static_cast<unsigned char>(i < given.size() ? given[i] : '\0');
        // A bit that differs stays set in the sum, and there is no early exit, so the time does
        // not tell where the first difference is.
        difference |= a ^ static_cast<unsigned char>(secret[i]);
    }
    return difference == 0;
}

// Loading would make a missing token, which here is an error, so existence is checked first.
std::string readToken(const std::filesystem::path &file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        throw std::runtime_error(cli::quoted(file) + " does not exist yet: epd-web makes it at its first start");
    return loadOrMakeToken(file).value;
}

Token loadOrMakeToken(const std::filesystem::path &file) {
    std::ifstream in(file);
    if (in) {
        std::string line;
        std::getline(in, line);
        // Only the first line is read. A file that holds something else is an error and is not
        // replaced by a new token.
        if (!wellFormed(line))
            throw std::runtime_error(cli::quoted(file) + " does not hold a token of " + std::to_string(kSecretDigits) +
                                     " hex digits");
        Token token{line, false, {}};
        struct stat info {};
        // Any permission bit for group or others counts: 0640 gives the warning, 0600 does not.
        // The token is used either way.
        if (::stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            std::array<char, 8> mode{};
            std::snprintf(mode.data(), mode.size(), "%04o", info.st_mode & 07777U);
            token.warning = cli::quoted(file) + " may be read by others (mode " + mode.data() +
                            "): anyone who reads it can change the panel; chmod 600 it";
        }
        return token;
    }
    // Only a missing file leads to a new token; one that is there but cannot be opened is
    // reported.
    if (errno != ENOENT) throw std::runtime_error("cannot read " + cli::quoted(file) + ": " + errnoText(errno));
    Token token{randomSecret(), true, {}};
    // Made with its final mode and never replaced, so that it is never readable by others.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) throw std::runtime_error("cannot make " + cli::quoted(file) + ": " + errnoText(errno));
    const std::string text = token.value + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    // A file left half written would be refused as malformed at the next start, so it is removed.
    if (!written || !closed) {
        ::unlink(file.c_str());
        throw std::runtime_error("cannot write " + cli::quoted(file) + ": " + errnoText(written ? errno : error));
    }
    return token;
}

// A missing file means no sessions, and lines that are not a full hash are skipped. Lines are in
// order of age, so a smaller bound drops the oldest.
Sessions::Sessions(std::size_t bound, std::filesystem::path file, std::string key)
    : bound_(bound), file_(std::move(file)), key_(std::move(key)) {
    std::ifstream in(file_);
    for (std::string line; std::getline(in, line);) {
        if (isHex(line, kHashDigits)) hashes_.push_back(line);
    }
    while (hashes_.size() > bound_) hashes_.pop_front();
}

// The key is part of what is hashed. The server passes its token as the key, so sessions saved
// under another token no longer match.
std::string Sessions::hashOf(std::string_view secret) const { return sha256Hex(key_ + ":" + std::string(secret)); }

// Writes the whole list anew; the caller holds mutex_. Returns the problem's text, or an empty
// string.
std::string Sessions::save() const {
    std::string text;
    for (const std::string &hash : hashes_) text += hash + "\n";
    try {
        writePrivately(file_, text);
        return {};
    } catch (const std::runtime_error &error) {
        return error.what();
    }
}

// The session holds in memory even if saving fails; problem then says why it would not outlast the
// process.
std::string Sessions::open(std::string &problem) {
    std::string secret = randomSecret();
    const std::lock_guard lock(mutex_);
    hashes_.push_back(hashOf(secret));
    while (hashes_.size() > bound_) hashes_.pop_front();
    problem = save();
    return secret;
}

bool Sessions::valid(std::string_view secret) const {
    const std::string hash = hashOf(secret);
    const std::lock_guard lock(mutex_);
    bool found = false;
    // The comparison stands before the ||, so each entry is compared even after a match.
    for (const std::string &known : hashes_) found = sameSecret(hash, known) || found;
    return found;
}

std::string Sessions::close(std::string_view secret) {
    const std::string hash = hashOf(secret);
    const std::lock_guard lock(mutex_);
    const auto before = hashes_.size();
    std::erase_if(hashes_, [&](const std::string &known) { return sameSecret(hash, known); });
    // The file is written only if a session was removed.
    return hashes_.size() == before ? std::string() : save();
}

// Times are added in order, so the oldest is in front and the loop can stop at the first one
// within the window.
void AttemptLimit::forgetOld(std::deque<Clock::time_point> &times, Clock::time_point now) const {
    while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
}

bool AttemptLimit::allowed(const std::string &client, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    const auto found = failures_.find(client);
    if (found == failures_.end()) return true;
    forgetOld(found->second, now);
    if (found->second.empty()) {
        // A client whose failures have all aged out leaves the map, which keeps it small.
        failures_.erase(found);
        return true;
    }
    // With a limit of 5, four recent failures still allow another attempt and five do not.
    return static_cast<int>(found->second.size()) < limit_;
}

void AttemptLimit::failed(const std::string &client, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    std::deque<Clock::time_point> &times = failures_[client];
    forgetOld(times, now);
    // Only the newest limit_ times are kept, since allowed() needs no more to decide.
    times.push_back(now);
    while (static_cast<int>(times.size()) > limit_) times.pop_front();
    while (failures_.size() > clients_) {
        auto oldest = failures_.begin();
        for (auto it = failures_.begin(); it != failures_.end(); ++it) {
            // Picks a client without failures, or else the one whose last failure is longest ago.
            // The checks for empty come first because back() on an empty deque is undefined.
            if (it->second.empty() || (!oldest->second.empty() && it->second.back() < oldest->second.back()))
                oldest = it;
        }
        failures_.erase(oldest);
    }
}

}  // namespace epd::web

/*
 * Makes and checks the secrets that let a client in, and slows down guessing. The token and the
 * session secrets come from the same random source in the same form; the token lasts in its file,
 * while sessions and wrong attempts live in memory and end with the process. Sessions and
 * AttemptLimit each guard their state with a mutex of their own. AttemptLimit counts nothing by
 * itself: a caller asks allowed() before a try and reports a wrong one with failed().
 */
#include "web/secrets.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr std::size_t kSecretDigits = 2 * kSecretBytes;

std::string errnoText(int error) { return std::generic_category().message(error); }

bool wellFormed(std::string_view secret) {
    return secret.size() == kSecretDigits && secret.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::string randomSecret() {
    std::array<uint8_t, kSecretBytes> bytes{};
    std::size_t got = 0;
    // getrandom may be interrupted or give fewer bytes than asked, so the loop goes on from what
    // it has got.
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot read the system's random source: " + errnoText(errno));
        got += static_cast<std::size_t>(n);
    }
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    // High half first, leading zeros kept: 0x0A becomes "0a", so the length is the same for any
    // bytes.
    for (const uint8_t byte : bytes) {
        text += kDigits[byte >> 4U];
        text += kDigits[byte & 0xFU];
    }
    return text;
}

bool sameSecret(std::string_view given, std::string_view secret) {
    // Every byte of the secret is compared, and a length that differs only adds to the difference.
    unsigned difference = given.size() == secret.size() ? 0U : 1U;
    // The loop runs over the secret's length, not the given one's. Against "ab", a given "a" is
    // padded with a zero byte, and "abc" matches in both bytes compared but is refused for its
    // length.
    for (std::size_t i = 0; i < secret.size(); ++i) {
        const auto a = static_cast<unsigned char>(i < given.size() ? given[i] : '\0');
        difference |= a ^ static_cast<unsigned char>(secret[i]);
    }
    return difference == 0;
}

Token loadOrMakeToken(const std::filesystem::path &file) {
    std::ifstream in(file);
    if (in) {
        std::string line;
        std::getline(in, line);
        // The line must be exact: a trailing space or a carriage return makes 33 characters and is
        // refused.
        if (!wellFormed(line))
            throw std::runtime_error("'" + file.string() + "' does not hold a token of " +
                                     std::to_string(kSecretDigits) + " hex digits");
        Token token{line, false, {}};
        struct stat info {};
        // Any permission bit for group or others counts: mode 0640 leaves 0040 and warns, 0600
        // leaves nothing. When stat fails the token is returned without a warning.
        if (::stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            std::array<char, 8> mode{};
            std::snprintf(mode.data(), mode.size(), "%04o", info.st_mode & 07777U);
            token.warning = "'" + file.string() + "' may be read by others (mode " + mode.data() +
                            "): anyone who reads it can change the panel; chmod 600 it";
        }
        return token;
    }
    if (errno != ENOENT) throw std::runtime_error("cannot read '" + file.string() + "': " + errnoText(errno));
    Token token{randomSecret(), true, {}};
    // Made with its final mode and never replaced, so that it is never readable by others.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) throw std::runtime_error("cannot make '" + file.string() + "': " + errnoText(errno));
    const std::string text = token.value + "\n";
    // A short write counts as a failure too, since part of a token is of no use.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    // The file is removed because a partial one would be refused as malformed at the next start,
    // and O_EXCL would not write over it.
    if (!written || !closed) {
        ::unlink(file.c_str());
        throw std::runtime_error("cannot write '" + file.string() + "': " + errnoText(written ? errno : error));
    }
    return token;
}

// With a bound of 3, a fourth sign-in drops the first session, whose browser must then sign in
// again.
std::string Sessions::open() {
    std::string secret = randomSecret();
    const std::lock_guard lock(mutex_);
    secrets_.push_back(secret);
    while (secrets_.size() > bound_) secrets_.pop_front();
    return secret;
}

bool Sessions::valid(std::string_view secret) const {
    const std::lock_guard lock(mutex_);
    bool found = false;
    // sameSecret stands before the || so that it runs for each session even after a match; the
    // time taken then does not tell which one matched.
    for (const std::string &known : secrets_) found = sameSecret(secret, known) || found;
    return found;
}

// Times are appended as they come, so the oldest is in front and the loop can stop at the first
// recent one. An attempt exactly 60 seconds old is dropped.
void AttemptLimit::forgetOld(std::deque<Clock::time_point> &times, Clock::time_point now) const {
    while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
}

// With a limit of 5, four recent failures still allow a try and five refuse it. A client whose
// failures have all aged out is erased, so the map does not keep it.
bool AttemptLimit::allowed(const std::string &client, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    const auto found = failures_.find(client);
    if (found == failures_.end()) return true;
    forgetOld(found->second, now);
    if (found->second.empty()) {
        failures_.erase(found);
        return true;
    }
    return static_cast<int>(found->second.size()) < limit_;
}

// Only the latest `limit` times are kept, enough for allowed() to decide, so one client's list
// stays short however often it fails.
void AttemptLimit::failed(const std::string &client, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    std::deque<Clock::time_point> &times = failures_[client];
    forgetOld(times, now);
    times.push_back(now);
    while (static_cast<int>(times.size()) > limit_) times.pop_front();
    // The new client is added first and the surplus removed after. The scan looks for the client
    // whose last failure is furthest back, taking one with no times left ahead of the others, as
    // back() needs a non-empty list.
    while (failures_.size() > clients_) {
        auto oldest = failures_.begin();
        for (auto it = failures_.begin(); it != failures_.end(); ++it) {
            if (it->second.empty() || (!oldest->second.empty() && it->second.back() < oldest->second.back()))
                oldest = it;
        }
        failures_.erase(oldest);
    }
}

}  // namespace epd::web

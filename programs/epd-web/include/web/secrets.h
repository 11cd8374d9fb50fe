// The access token, the sessions of signed-in browsers, and the limit on wrong attempts.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace epd::web {

// 128 bits from the system's random source, as 32 lower-case hex digits.
std::string randomSecret();

// Whether two secrets are the same, taking as long whatever the first difference is.
bool sameSecret(std::string_view given, std::string_view secret);

struct Token {
    std::string value;
    bool made = false;    // made now, rather than read from the file
    std::string warning;  // what is wrong with a file read, though the token is taken: others may read it
};

// The SHA-256 digest of the bytes, as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

// The token in the file: read if the file exists (its first line, which must be a secret of
// randomSecret's form; a warning when others than its owner may read it), otherwise made and written
// with mode 0600. std::runtime_error when the file
// cannot be read or made, or holds anything else.
Token loadOrMakeToken(const std::filesystem::path &file);

// The token in the file, as loadOrMakeToken reads it; std::runtime_error when there is none yet.
std::string readToken(const std::filesystem::path &file);

// The sessions signed in, newest last; the oldest is forgotten beyond the bound. They are kept in
// a file (mode 0600), so that they outlast a restart, as one hash a line: the secrets themselves are
// never written. Each hash is keyed by the token too, so that a new token ends every session.
class Sessions {
public:
    // The sessions in the file, if it exists; lines that hold no hash are left out.
    Sessions(std::size_t bound, std::filesystem::path file, std::string key);
    // A new session's secret, for the cookie; `problem` says why it was not written to the file
    // (it holds all the same until the server stops), or is left empty.
    std::string open(std::string &problem);
    bool valid(std::string_view secret) const;
    // The session ends, here and in the file; a failure to write is returned as its message.
    std::string close(std::string_view secret);

private:
    std::string hashOf(std::string_view secret) const;
    std::string save() const;  // with the mutex held

    std::size_t bound_;
    std::filesystem::path file_;
    std::string key_;
    mutable std::mutex mutex_;
    std::deque<std::string> hashes_;
};

// Wrong attempts counted for each client over the last minute; a client with `limit` of them is
// refused until the oldest is a minute old. The clients remembered are bounded too: beyond the
// bound the one with the oldest latest attempt is forgotten.
class AttemptLimit {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kWindow{60};

    AttemptLimit(int limit, std::size_t clients) : limit_(limit), clients_(clients) {}
    // Whether the client may try now.
    bool allowed(const std::string &client, Clock::time_point now = Clock::now());
    void failed(const std::string &client, Clock::time_point now = Clock::now());

private:
    void forgetOld(std::deque<Clock::time_point> &times, Clock::time_point now) const;

    int limit_;
    std::size_t clients_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> failures_;
};

}  // namespace epd::web

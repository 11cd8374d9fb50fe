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

// The token in the file: read if the file exists (its first line, which must be a secret of
// randomSecret's form; a warning when others than its owner may read it), otherwise made and written
// with mode 0600. std::runtime_error when the file
// cannot be read or made, or holds anything else.
Token loadOrMakeToken(const std::filesystem::path &file);

// The sessions signed in, newest last; the oldest is forgotten beyond the bound.
class Sessions {
public:
    explicit Sessions(std::size_t bound) : bound_(bound) {}
    // A new session's secret, for the cookie.
    std::string open();
    bool valid(std::string_view secret) const;

private:
    std::size_t bound_;
    mutable std::mutex mutex_;
    std::deque<std::string> secrets_;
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

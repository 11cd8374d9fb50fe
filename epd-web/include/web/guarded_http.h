// cpp-httplib's server with the bounds it lacks: a deadline for each whole request (a client that
// sends one byte at a time is cut off), and a bound on connections (those beyond it are answered
// 503 at once and closed).
#pragma once

#include <httplib.h>

#include <chrono>

namespace epd::web {

struct ConnectionLimits {
    std::chrono::milliseconds requestTime;  // from a request's first byte to the end of its body
    std::chrono::milliseconds idleTime;     // between two reads, and between two requests
    int connections;                        // served at once; as many again wait for a thread
};

class GuardedHttp : public httplib::Server {
public:
    explicit GuardedHttp(const ConnectionLimits &limits);

    // After a bind: room in the socket's backlog for every connection served and waiting. The
    // library listens with room for 5; a burst beyond it has its handshakes retried, and on a loaded
    // machine a request could then arrive after the idle time, its connection closed unanswered.
    void widenBacklog() const;

private:
    bool process_and_close_socket(socket_t sock) override;
    bool waitForRequest(int fd) const;

    ConnectionLimits limits_;
};

}  // namespace epd::web

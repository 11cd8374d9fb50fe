#include "web/guarded_http.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace epd::web {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a connection waiting for its next request looks whether the server is stopping.
constexpr milliseconds kStopCheck{100};

// Set while the accepting thread answers a connection beyond the bound itself.
thread_local bool answeringBeyondBound = false;

// Waits for the socket to be ready for `events`, at most `time`; whether it is.
bool ready(int fd, short events, milliseconds time) {
    pollfd entry{fd, events, 0};
    const int waited = ::poll(&entry, 1, static_cast<int>(std::max<milliseconds::rep>(time.count(), 0)));
    return waited > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
}

void addressOf(int fd, bool peer, std::string &ip, int &port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto *generic = reinterpret_cast<sockaddr *>(&address);  // NOLINT(*-reinterpret-cast): the sockets API's own types
    if ((peer ? ::getpeername(fd, generic, &length) : ::getsockname(fd, generic, &length)) != 0) return;
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (::getnameinfo(generic, length, host.data(), host.size(), service.data(), service.size(),
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    ip = host.data();
    port = std::atoi(service.data());
}

// A connection read through a buffer, each read bounded by the idle time and by the deadline of
// the request under way.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(int fd, const ConnectionLimits &limits) : fd_(fd), limits_(limits) {}

    void startRequest() { deadline_ = Clock::now() + limits_.requestTime; }

    bool is_readable() const override { return next_ < end_ || ready(fd_, POLLIN, readTime()); }
    bool is_writable() const override { return ready(fd_, POLLOUT, limits_.idleTime); }

    ssize_t read(char *ptr, size_t size) override {
        if (next_ == end_) {
            if (!ready(fd_, POLLIN, readTime())) return -1;
            const ssize_t got = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            if (got <= 0) return got;
            next_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        const std::size_t taken = std::min(size, end_ - next_);
        std::memcpy(ptr, buffer_.data() + next_, taken);
        next_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char *ptr, size_t size) override {
        if (!is_writable()) return -1;
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { addressOf(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { addressOf(fd_, false, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    milliseconds readTime() const {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
        return std::min(limits_.idleTime, left);
    }

    int fd_;
    ConnectionLimits limits_;
    Clock::time_point deadline_ = Clock::now();
    std::array<char, 4096> buffer_{};
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

// Threads for the connections, and a queue as long again; a connection beyond both is run on
// the accepting thread with `answeringBeyondBound` set, which answers it at once.
class BoundedPool final : public httplib::TaskQueue {
public:
    explicit BoundedPool(int threads) : capacity_(2 * static_cast<std::size_t>(threads)) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    ~BoundedPool() override { shutdown(); }
    BoundedPool(const BoundedPool &) = delete;
    BoundedPool &operator=(const BoundedPool &) = delete;

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_ && waiting_.size() + busy_ < capacity_) {
                waiting_.push_back(std::move(fn));
                wake_.notify_one();
                return;
            }
        }
        answeringBeyondBound = true;
        fn();
        answeringBeyondBound = false;
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread &thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // The connections taken are served to the end, even while stopping.
            if (waiting_.empty()) return;
            std::function<void()> fn = std::move(waiting_.front());
            waiting_.pop_front();
            ++busy_;
            lock.unlock();
            fn();
            lock.lock();
            --busy_;
        }
    }

    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> waiting_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

void refuse(int fd) {
    static constexpr std::string_view kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 53\r\n"
        "Connection: close\r\n\r\n{\"error\":\"the server is busy: too many connections\"}\n";
    static_assert(kBusy.size() - kBusy.find("\r\n\r\n") - 4 == 53);
    // A fresh connection's send buffer takes this whole; a client that cannot is not waited for.
    (void)::send(fd, kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // What the client sent already is read away, so that closing does not reset the connection
    // before the answer is read.
    ::shutdown(fd, SHUT_WR);
    std::array<char, 4096> ignored{};
    while (::recv(fd, ignored.data(), ignored.size(), MSG_DONTWAIT) > 0) {}
}

}  // namespace

// Waits for a connection's next request while the server runs, at most the idle time; whether one came.
bool GuardedHttp::waitForRequest(int fd) const {
    const Clock::time_point end = Clock::now() + limits_.idleTime;
    for (;;) {
        if (svr_sock_ == INVALID_SOCKET) return false;
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
        if (left <= milliseconds(0)) return false;
        if (ready(fd, POLLIN, std::min(left, kStopCheck))) return true;
    }
}

GuardedHttp::GuardedHttp(const ConnectionLimits &limits) : limits_(limits) {
    // httplib takes ownership of the queue it is given.
    new_task_queue = [threads = limits.connections]() -> httplib::TaskQueue * { return new BoundedPool(threads); };
    // A response that cannot be written within the idle time ends the connection.
    const auto idle = std::chrono::duration_cast<std::chrono::microseconds>(limits.idleTime);
    set_write_timeout(idle);
    set_read_timeout(idle);
}

void GuardedHttp::widenBacklog() const {
    // Listening again on a listening socket sets its backlog anew.
    if (svr_sock_ != INVALID_SOCKET) (void)::listen(svr_sock_, 2 * limits_.connections);
}

bool GuardedHttp::process_and_close_socket(socket_t sock) {
    bool served = true;
    if (answeringBeyondBound) {
        refuse(sock);
    } else {
        // Answers go out as written: no waiting for the client's acknowledgement of the last packet.
        const int on = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        DeadlineStream stream(sock, limits_);
        served = false;
        for (std::size_t left = keep_alive_max_count_; left > 0 && waitForRequest(sock); --left) {
            stream.startRequest();
            bool closed = false;
            served = process_request(stream, left == 1, closed, nullptr);
            if (!served || closed) break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

}  // namespace epd::web

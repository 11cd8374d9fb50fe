// One worker refreshing the display, one job at a time. A job waiting behind the refresh in
// progress is replaced by a newer one (the latest wins); its ticket then says which one took its
// place. A picture or message asked for is shown with a full refresh at once; a screen document
// with a partial refresh when only its black changed, else a full one at once; a screen drawn again
// for its values goes by the whole refresh policy, a full refresh waiting until the policy lets it.
// While idle, the worker makes the full refresh that clears the ghosts of partial ones when it is due. The same canvas
// again, while it waits or refreshes or once the panel shows it, is not refreshed a second time: its ticket joins the
// job that shows it, or is answered Unchanged. After each refresh that the display took, the screen and its number are
// handed to the `shown` callback, which must not throw, before the job's ticket is answered.
#pragma once

#include "web/display.h"

#include "screen/refresh_policy.h"

#include "epd2in13/canvas.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace epd::web {

struct Outcome {
    enum class Kind : uint8_t { Shown, Replaced, Failed, Stopped, Unchanged };
    Kind kind = Kind::Shown;
    uint64_t id = 0;    // the job's own
    uint64_t byId = 0;  // Replaced: the job that took its place
    std::string error;  // Failed: why the display did not take it
};

struct JobView {
    uint64_t id = 0;
    std::string what;
};

// A refresh that the policy has put off: of which job (none for the ghosts' full refresh), what
// kind, in how many seconds, and why.
struct Planned {
    std::optional<uint64_t> id;
    std::string refresh;
    int64_t in = 0;
    std::string why;
};

struct QueueStatus {
    std::optional<JobView> refreshing;
    std::optional<JobView> queued;
    std::optional<Planned> next;
    std::string lastError;  // the last refresh's failure, empty once one succeeds
    uint64_t screen = 0;    // the number of the screen shown, counted on across restarts, so that a change is seen
};

class RefreshQueue {
public:
    using Shown = std::function<void(const Canvas &canvas, uint64_t screen)>;

    // `screen` is the number of the screen the panel shows, and `showing` that screen when it is known.
    // `changed`, when given, is called (without the queue's lock) after each refresh and each plan
    // to wait, for the status to be told on.
    RefreshQueue(Display &display, Shown shown, uint64_t screen, const std::optional<Canvas> &showing,
                 const screen::RefreshRules &rules = {}, std::function<void()> changed = {});
    // stop(), then waits for the refresh in progress.
    ~RefreshQueue();
    RefreshQueue(const RefreshQueue &) = delete;
    RefreshQueue &operator=(const RefreshQueue &) = delete;

    class Ticket {
    public:
        uint64_t id() const { return id_; }
        // Whether it joined a job with the same canvas rather than making one.
        bool joined() const { return joined_; }
        // The outcome, or nullopt when it has not come within the time.
        std::optional<Outcome> wait(std::chrono::milliseconds time) const;

    private:
        friend class RefreshQueue;
        Ticket(uint64_t id, std::shared_future<Outcome> outcome, bool joined = false)
            : id_(id), outcome_(std::move(outcome)), joined_(joined) {}
        uint64_t id_;
        std::shared_future<Outcome> outcome_;
        bool joined_;
    };

    enum class Source : uint8_t { Asked, Document, Values };
    // `what` names the job in the status ("picture", "text", "clear").
    Ticket submit(const Canvas &canvas, std::string what, Source source = Source::Asked);
    QueueStatus status() const;
    // Takes no more jobs: the one waiting, and any submitted from now on, is answered Stopped; the
    // refresh in progress goes on to its end.
    void stop();

private:
    struct Job {
        uint64_t id = 0;
        std::string what;
        Source source = Source::Asked;
        Canvas canvas;
        std::promise<Outcome> outcome;
        std::shared_future<Outcome> future;
    };
    // The refresh in progress, for a ticket that joins it.
    struct Refreshing {
        uint64_t id = 0;
        Canvas canvas;
        std::shared_future<Outcome> future;
    };

    // An answer at once.
    static Ticket answered(const Outcome &outcome);

    void work();
    // Under the lock: how the job would be refreshed now, and that as the status says it.
    screen::RefreshPlan planOf(const Job &job, screen::Clock::time_point now) const;
    static Planned plannedOf(std::optional<uint64_t> id, const screen::RefreshPlan &plan,
                             screen::Clock::time_point now);
    // The refresh the policy plans for the job waiting, or the ghosts' one while none waits; made
    // under the lock, the display called without it. false when there is nothing to do before `until`.
    bool refreshNext(std::unique_lock<std::mutex> &lock, screen::Clock::time_point &until);
    void refresh(std::unique_lock<std::mutex> &lock, std::optional<Job> job, const screen::RefreshPlan &plan);

    Display &display_;
    Shown shown_;
    std::function<void()> changed_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    uint64_t nextId_ = 1;
    std::optional<Job> pending_;
    std::optional<Refreshing> inProgress_;
    std::optional<Canvas> showing_;  // what the panel shows, while it is known
    screen::RefreshPolicy policy_;
    QueueStatus status_;
    std::thread worker_;
};

}  // namespace epd::web

/*
 * Runs refreshes one at a time on a worker thread, with a single slot for the job that waits.
 * submit() fills the slot, displacing a job already there, and hands back a ticket; work() empties
 * the slot, shows the canvas and settles the ticket's future. The slot, the status, the ids and
 * the stop flag are shared under one mutex, which is released while the display works.
 */
#include "web/refresh_queue.h"

#include <exception>
#include <utility>

namespace epd::web {

// The thread may run work() at once, so worker_ has to be declared after the members that work()
// uses: members are initialised in the order of their declaration.
RefreshQueue::RefreshQueue(Display &display, Shown shown)
    : display_(display), shown_(std::move(shown)), worker_([this] { work(); }) {}

RefreshQueue::~RefreshQueue() {
    stop();
    worker_.join();
}

// The waiting job is answered Stopped here because the worker leaves without looking at the slot
// again. A refresh in progress runs on to its own outcome. Emptying the slot lets a second call,
// such as the destructor's, pass without settling a promise twice.
void RefreshQueue::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        if (pending_) {
            pending_->outcome.set_value({.kind = Outcome::Kind::Stopped, .id = pending_->id, .byId = 0, .error = {}});
            pending_.reset();
        }
    }
    wake_.notify_all();
}

// Nothing is returned when the time runs out; the job is untouched and the ticket can be waited on
// again, the future being shared.
std::optional<Outcome> RefreshQueue::Ticket::wait(std::chrono::milliseconds time) const {
    if (outcome_.wait_for(time) != std::future_status::ready) return std::nullopt;
    return outcome_.get();
}

RefreshQueue::Ticket RefreshQueue::submit(const Canvas &canvas, std::string what) {
    std::promise<Outcome> promise;
    std::shared_future<Outcome> future = promise.get_future().share();
    uint64_t id = 0;
    {
        const std::lock_guard lock(mutex_);
        id = nextId_++;
        if (stopping_) {
            promise.set_value({.kind = Outcome::Kind::Stopped, .id = id, .byId = 0, .error = {}});
            return {id, future};
        }
        // Settled before emplace destroys the old job, whose waiters would otherwise get a broken
        // promise. If job 7 waits when 8 arrives, 7 ends as Replaced with byId 8.
        if (pending_)
            pending_->outcome.set_value({.kind = Outcome::Kind::Replaced, .id = pending_->id, .byId = id, .error = {}});
        pending_.emplace(Job{id, what, canvas, std::move(promise)});
        status_.queued = JobView{id, std::move(what)};
    }
    wake_.notify_all();
    return {id, future};
}

QueueStatus RefreshQueue::status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

void RefreshQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_; });
        if (stopping_) return;
        Job job = std::move(*pending_);
        // Moving from an optional leaves it engaged, so without the reset the same job would be
        // taken again.
        pending_.reset();
        status_.queued.reset();
        status_.refreshing = JobView{job.id, job.what};
        // A refresh is run unlocked so that submit(), status() and stop() need not wait for it.
        lock.unlock();
        Outcome outcome{.kind = Outcome::Kind::Shown, .id = job.id, .byId = 0, .error = {}};
        try {
            display_.show(job.canvas);
        } catch (const std::exception &error) {
            outcome = {.kind = Outcome::Kind::Failed, .id = job.id, .byId = 0, .error = error.what()};
        }
        if (outcome.kind == Outcome::Kind::Shown) shown_(job.canvas);
        lock.lock();
        status_.refreshing.reset();
        if (outcome.kind == Outcome::Kind::Shown) {
            status_.lastError.clear();
            ++status_.screen;
        } else {
            status_.lastError = outcome.error;
        }
        // Settled last, so that whoever wakes from wait() finds shown_ already called and the
        // status up to date.
        job.outcome.set_value(outcome);
    }
}

}  // namespace epd::web

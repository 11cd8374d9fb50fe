#include "web/refresh_queue.h"

#include <exception>
#include <utility>

namespace epd::web {

RefreshQueue::RefreshQueue(Display &display, Shown shown, uint64_t screen, const std::optional<Canvas> &showing)
    : display_(display), shown_(std::move(shown)),
      showing_(showing), status_{.refreshing = {}, .queued = {}, .lastError = {}, .screen = screen},
      worker_([this] { work(); }) {}

RefreshQueue::~RefreshQueue() {
    stop();
    worker_.join();
}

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

std::optional<Outcome> RefreshQueue::Ticket::wait(std::chrono::milliseconds time) const {
    if (outcome_.wait_for(time) != std::future_status::ready) return std::nullopt;
    return outcome_.get();
}

RefreshQueue::Ticket RefreshQueue::answered(const Outcome &outcome) {
    std::promise<Outcome> promise;
    promise.set_value(outcome);
    return {outcome.id, promise.get_future().share()};
}

RefreshQueue::Ticket RefreshQueue::submit(const Canvas &canvas, std::string what) {
    std::promise<Outcome> promise;
    std::shared_future<Outcome> future = promise.get_future().share();
    uint64_t id = 0;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return answered({.kind = Outcome::Kind::Stopped, .id = nextId_++, .byId = 0, .error = {}});
        // A double tap: the same canvas is on its way to the panel, or there already.
        if (pending_ && pending_->canvas == canvas) return {pending_->id, pending_->future, true};
        if (!pending_ && inProgress_ && inProgress_->canvas == canvas)
            return {inProgress_->id, inProgress_->future, true};
        if (!pending_ && !inProgress_ && showing_ == canvas)
            return answered({.kind = Outcome::Kind::Unchanged, .id = nextId_++, .byId = 0, .error = {}});
        id = nextId_++;
        if (pending_)
            pending_->outcome.set_value({.kind = Outcome::Kind::Replaced, .id = pending_->id, .byId = id, .error = {}});
        pending_.emplace(Job{id, what, canvas, std::move(promise), future});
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
        pending_.reset();
        status_.queued.reset();
        status_.refreshing = JobView{job.id, job.what};
        inProgress_ = Refreshing{job.id, job.canvas, job.future};
        // Until it is over, the panel shows neither the old screen nor surely the new one.
        showing_.reset();
        const uint64_t screen = status_.screen + 1;  // only this thread changes it
        lock.unlock();
        Outcome outcome{.kind = Outcome::Kind::Shown, .id = job.id, .byId = 0, .error = {}};
        try {
            display_.show(job.canvas);
        } catch (const std::exception &error) {
            outcome = {.kind = Outcome::Kind::Failed, .id = job.id, .byId = 0, .error = error.what()};
        }
        if (outcome.kind == Outcome::Kind::Shown) shown_(job.canvas, screen);
        lock.lock();
        status_.refreshing.reset();
        inProgress_.reset();
        if (outcome.kind == Outcome::Kind::Shown) {
            status_.lastError.clear();
            status_.screen = screen;
            showing_ = job.canvas;
        } else {
            status_.lastError = outcome.error;
        }
        job.outcome.set_value(outcome);
    }
}

}  // namespace epd::web

/*
 * Draws canvases on the panel one at a time from a single worker thread, while callers hold
 * tickets to wait on. At most one job waits: a newer canvas takes its place and answers it as
 * replaced. The worker asks the refresh policy how and when to draw, sleeps until then, and lets
 * go of the lock while the panel works. One mutex covers the waiting job, the one in progress, the
 * canvas showing and the status, which have to change together.
 */
#include "web/refresh_queue.h"

#include <exception>
#include <utility>

namespace epd::web {

// The worker runs as soon as worker_ is initialized and uses the other members, so the class has
// to declare worker_ after them.
RefreshQueue::RefreshQueue(Display &display, Shown shown, uint64_t screen, const std::optional<Canvas> &showing,
                           const screen::RefreshRules &rules, std::function<void()> changed)
    : display_(display), shown_(std::move(shown)), changed_(std::move(changed)), showing_(showing),
      policy_(rules), status_{.refreshing = {}, .queued = {}, .next = {}, .lastError = {}, .screen = screen},
      worker_([this] { work(); }) {}

// stop() does not wait for the worker; the join does, so a refresh in progress is finished before
// the members go.
RefreshQueue::~RefreshQueue() {
    stop();
    worker_.join();
}

// The waiting job is answered as Stopped, while a refresh in progress runs to its end. A second
// call finds no pending job and changes nothing.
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

// Nothing if the time runs out first. The job goes on all the same, and the ticket can be waited
// on again because the future is shared.
std::optional<Outcome> RefreshQueue::Ticket::wait(std::chrono::milliseconds time) const {
    if (outcome_.wait_for(time) != std::future_status::ready) return std::nullopt;
    return outcome_.get();
}

// For outcomes known without the worker: the promise is set before the ticket exists, so a wait on
// it returns at once.
RefreshQueue::Ticket RefreshQueue::answered(const Outcome &outcome) {
    std::promise<Outcome> promise;
    promise.set_value(outcome);
    return {outcome.id, promise.get_future().share()};
}

RefreshQueue::Ticket RefreshQueue::submit(const Canvas &canvas, std::string what, Source source) {
    std::promise<Outcome> promise;
    std::shared_future<Outcome> future = promise.get_future().share();
    uint64_t id = 0;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return answered({.kind = Outcome::Kind::Stopped, .id = nextId_++, .byId = 0, .error = {}});
        // A double tap: the same canvas is on its way to the panel, or there already.
        if (pending_ && pending_->canvas == canvas) return {pending_->id, pending_->future, true};
        // The canvas in progress counts only if nothing waits behind it. With A being drawn and B
        // waiting, a new A has to replace B, or the panel would end up showing B.
        if (!pending_ && inProgress_ && inProgress_->canvas == canvas)
            return {inProgress_->id, inProgress_->future, true};
        // showing_ is empty after a failed refresh, so sending the same canvas again then makes a
        // new job rather than an Unchanged answer.
        if (!pending_ && !inProgress_ && showing_ == canvas)
            return answered({.kind = Outcome::Kind::Unchanged, .id = nextId_++, .byId = 0, .error = {}});
        id = nextId_++;
        if (pending_)
            pending_->outcome.set_value({.kind = Outcome::Kind::Replaced, .id = pending_->id, .byId = id, .error = {}});
        pending_.emplace(Job{id, what, source, canvas, std::move(promise), future});
        // The job above took a copy of the text, so this last use may move it.
        status_.queued = JobView{id, std::move(what)};
        // What the status says waits is this job from now, before the worker plans it again.
        if (status_.next && status_.next->id) {
            const screen::Clock::time_point now = screen::Clock::now();
            const screen::RefreshPlan plan = planOf(*pending_, now);
            // A job that is due already has no wait to tell of, so next is emptied.
            status_.next = plan.at > now ? std::optional<Planned>(plannedOf(id, plan, now)) : std::nullopt;
        }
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
    while (!stopping_) {
        // max() stands for nothing planned; refreshNext sets an earlier time when a job or a
        // cleaning has to wait.
        screen::Clock::time_point until = screen::Clock::time_point::max();
        const bool refreshed = refreshNext(lock, until);
        if (changed_ && (refreshed || until != screen::Clock::time_point::max())) {
            // Called without the lock, since a callback that asks for status() would otherwise
            // lock the same mutex twice.
            lock.unlock();
            changed_();
            lock.lock();
        }
        // A job may have come in while the lock was released for the refresh, so look again before
        // sleeping.
        if (refreshed) continue;
        if (until == screen::Clock::time_point::max()) {
            wake_.wait(lock);
        } else {
            wake_.wait_until(lock, until);
        }
    }
}

screen::RefreshPlan RefreshQueue::planOf(const Job &job, screen::Clock::time_point now) const {
    // What was asked for passes by the policy: a full refresh of the whole canvas, due now.
    if (job.source == Source::Asked) return {screen::RefreshKind::Full, job.canvas.bounds(), now, "asked for"};
    screen::RefreshPlan plan = policy_.plan(showing_, job.canvas, now);
    // A document sent is shown now, as a picture is; only what its values draw waits.
    if (job.source == Source::Document) plan.at = now;
    return plan;
}

// Seconds are rounded up, so a wait of 0.2 s is told as 1 and not as 0.
Planned RefreshQueue::plannedOf(std::optional<uint64_t> id, const screen::RefreshPlan &plan,
                                screen::Clock::time_point now) {
    return {id, plan.kind == screen::RefreshKind::Full ? "full" : "partial",
            std::chrono::ceil<std::chrono::seconds>(plan.at - now).count(), plan.why};
}

// True if a job was finished or a cleaning made. False if there is nothing to do yet, with until
// set when something is planned. The lock is held on entry and on return.
bool RefreshQueue::refreshNext(std::unique_lock<std::mutex> &lock, screen::Clock::time_point &until) {
    using screen::RefreshKind;
    const screen::Clock::time_point now = screen::Clock::now();
    const auto put = [&](std::optional<uint64_t> id, const screen::RefreshPlan &plan) {
        status_.next = plannedOf(id, plan, now);
        until = plan.at;
        return false;
    };
    status_.next.reset();
    if (!pending_) {
        const screen::RefreshPlan cleaning = policy_.cleaning(now);
        // A cleaning draws the current screen again, so it needs to know what is showing; after a
        // failure that is unknown.
        if (cleaning.kind == RefreshKind::None || !showing_) return false;
        if (cleaning.at > now) return put(std::nullopt, cleaning);
        refresh(lock, std::nullopt, cleaning);
        return true;
    }
    const screen::RefreshPlan plan = planOf(*pending_, now);
    if (plan.kind == RefreshKind::None) {
        pending_->outcome.set_value({.kind = Outcome::Kind::Unchanged, .id = pending_->id, .byId = 0, .error = {}});
        pending_.reset();
        status_.queued.reset();
        // Nothing was drawn, but the queue has changed, and true makes the worker tell of it.
        return true;
    }
    if (plan.at > now) return put(pending_->id, plan);
    std::optional<Job> job = std::move(pending_);
    // Moving from an optional leaves it engaged, so without the reset submit() would still find a
    // job waiting.
    pending_.reset();
    status_.queued.reset();
    refresh(lock, std::move(job), plan);
    return true;
}

// Takes the lock held and gives it back held, releasing it while the panel draws, so that submit()
// and status() need not wait for the panel.
void RefreshQueue::refresh(std::unique_lock<std::mutex> &lock, std::optional<Job> job,
                           const screen::RefreshPlan &plan) {
    // Without a job, the screen shown again, to clear its ghosts: it keeps its number.
    const Canvas canvas = job ? job->canvas : *showing_;
    const uint64_t id = job ? job->id : 0;
    status_.refreshing = JobView{id, job ? job->what : "clearing the ghosts"};
    if (job) inProgress_ = Refreshing{id, canvas, job->future};
    // Until it is over, the panel shows neither the old screen nor surely the new one.
    showing_.reset();
    // With screen 7 showing, a job becomes 8 and a cleaning stays 7; the number enters the status
    // only once the panel has taken it.
    const uint64_t screen = status_.screen + (job ? 1 : 0);  // only this thread changes it
    lock.unlock();
    Outcome outcome{.kind = Outcome::Kind::Shown, .id = id, .byId = 0, .error = {}};
    screen::RefreshKind made = plan.kind;
    try {
        if (plan.kind == screen::RefreshKind::Partial) {
            // A partial refresh that returns false is told to the policy as a full one.
            if (!display_.showPartial(canvas, plan.area)) made = screen::RefreshKind::Full;
        } else {
            display_.show(canvas);
        }
    } catch (const std::exception &error) {
        outcome = {.kind = Outcome::Kind::Failed, .id = id, .byId = 0, .error = error.what()};
    }
    // Taken before the screen is stored, so that the time storing takes does not count in the
    // policy's intervals.
    const screen::Clock::time_point at = screen::Clock::now();
    if (job && outcome.kind == Outcome::Kind::Shown) shown_(canvas, screen);
    lock.lock();
    status_.refreshing.reset();
    inProgress_.reset();
    if (outcome.kind == Outcome::Kind::Shown) {
        status_.lastError.clear();
        status_.screen = screen;
        showing_ = canvas;
        // On failure neither showing_ nor the policy is updated, so the next plan is made with no
        // known screen.
        policy_.made(made, at);
    } else {
        status_.lastError = outcome.error;
    }
    // Answered last, after shown_ and the status, so a caller that wakes finds both up to date.
    if (job) job->outcome.set_value(outcome);
}

}  // namespace epd::web

/*
 * Decides whether a changed picture needs no refresh, a partial one or a full one, and from when.
 * plan() gets the changed box from changeOf, asks cleaning() whether a full refresh is due anyway,
 * and takes the time of a full one from fullAllowed(). These only compute: the caller must report
 * each refresh through made(), or the intervals and the count of partial refreshes no longer match
 * the panel.
 */
#include "screen/refresh_policy.h"

#include <algorithm>

namespace epd::screen {

namespace {

std::string seconds(std::chrono::seconds time) { return std::to_string(time.count()) + " s"; }

}  // namespace

Change changeOf(const Canvas &from, const Canvas &to) {
    Change change{{}, std::ranges::equal(from.red(), to.red())};
    // Pixels of differently turned views do not correspond, so the whole new view counts as
    // changed, and sameRed = false keeps plan() from a partial refresh.
    if (from.orientation() != to.orientation()) return {to.bounds(), false};
    int left = to.width();
    int top = to.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < to.height(); ++y) {
        for (int x = 0; x < to.width(); ++x) {
            if (from.at(x, y) == to.at(x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // right is still -1 when no pixel differed. Both edges are inclusive, hence the 1: columns 10
    // to 12 are 3 wide.
    if (right >= 0) change.area = {left, top, right - left + 1, bottom - top + 1};
    return change;
}

Clock::time_point RefreshPolicy::fullAllowed(Clock::time_point now) const {
    if (!lastFull_) return now;
    // With an interval of 180 s and the last full refresh 60 s ago, this is 120 s from now.
    return std::max(now, *lastFull_ + rules_.minFullInterval);
}

RefreshPlan RefreshPolicy::plan(const std::optional<Canvas> &shown, const Canvas &next, Clock::time_point now) const {
    if (!shown)
        return {RefreshKind::Full, next.bounds(), fullAllowed(now),
                "a full refresh: what the panel shows is not known"};
    const Change change = changeOf(*shown, next);
    if (change.area.empty()) return {RefreshKind::None, {}, now, "nothing: the panel shows it already"};
    const RefreshPlan cleaned = cleaning(now);
    // cleaning() never gives a time before now, so at <= now means that it is due already.
    const bool cleanNow = cleaned.kind == RefreshKind::Full && cleaned.at <= now;
    if (rules_.partial && change.sameRed && !cleanNow) {
        return {RefreshKind::Partial, change.area, now, "a partial refresh: only black changed, red is as it was"};
    }
    const Clock::time_point at = fullAllowed(now);
    std::string why = cleanNow          ? "a full refresh, to clear the partial refreshes' ghosts"
                      : !rules_.partial ? "a full refresh: partial refreshes are off"
                                        : "a full refresh: red changed";
    if (at > now) {
        // Rounded up, so that a wait of 0.4 s reads as 1 s and not 0 s.
        why += "; full refreshes come at most every " + seconds(rules_.minFullInterval) + ", so it waits " +
               seconds(std::chrono::ceil<std::chrono::seconds>(at - now));
    }
    return {RefreshKind::Full, next.bounds(), at, std::move(why)};
}

RefreshPlan RefreshPolicy::cleaning(Clock::time_point now) const {
    if (partialsSinceFull_ == 0) return {RefreshKind::None, {}, now, {}};
    // With no full refresh known, the time runs from the first partial one.
    const Clock::time_point due = lastFull_.value_or(firstPartial_) + rules_.fullEvery;
    return {RefreshKind::Full,
            {},
            std::max(now, due),
            "a full refresh, to clear the ghosts of " + std::to_string(partialsSinceFull_) +
                " partial refreshes, every " + seconds(rules_.fullEvery)};
}

void RefreshPolicy::made(RefreshKind kind, Clock::time_point at) {
    if (kind == RefreshKind::Full) {
        lastFull_ = at;
        partialsSinceFull_ = 0;
    } else if (kind == RefreshKind::Partial) {
        // The count is tested before it goes up, so only the first partial refresh sets the time.
        if (partialsSinceFull_++ == 0 && !lastFull_) firstPartial_ = at;
    }
}

}  // namespace epd::screen

// How a changing screen is refreshed so that the panel bears it: a change of black alone, with the
// red plane as it was, by a partial refresh of the area that changed; any other change by a full
// refresh, at most one every minFullInterval (the latest picture waiting for it); a full refresh of
// the screen shown once fullEvery has passed with partial refreshes on it, which leave ghosts; and
// nothing when nothing changed. The policy only says what to do and when; the caller's clock and
// panel do it.
#pragma once

#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace epd::screen {

using Clock = std::chrono::steady_clock;

struct RefreshRules {
    std::chrono::seconds minFullInterval{180};
    std::chrono::seconds fullEvery{std::chrono::hours(4)};
    bool partial = true;  // false: every change by a full refresh
};

enum class RefreshKind : uint8_t { None, Partial, Full };

struct RefreshPlan {
    RefreshKind kind = RefreshKind::None;
    Rect area;             // Partial: the pixels of the view that changed
    Clock::time_point at;  // when it may be made: now, or later for a full refresh
    std::string why;       // for the status: what is done, and why then
};

// The difference of two canvases of one view: the box around the pixels that differ (Rect{} for
// none), and whether their red planes are the same.
struct Change {
    Rect area;
    bool sameRed = false;
};
Change changeOf(const Canvas &from, const Canvas &to);

class RefreshPolicy {
public:
    explicit RefreshPolicy(const RefreshRules &rules = {}) : rules_(rules) {}

    // What brings the panel from `shown` (nullopt when what it shows is not known) to `next`.
    RefreshPlan plan(const std::optional<Canvas> &shown, const Canvas &next, Clock::time_point now) const;
    // The full refresh that clears the ghosts of partial refreshes, once due; None when no partial
    // refresh was made since the last full one.
    RefreshPlan cleaning(Clock::time_point now) const;
    // A refresh was made at that time.
    void made(RefreshKind kind, Clock::time_point at);

    const RefreshRules &rules() const { return rules_; }

private:
    // The earliest time of the next full refresh.
    Clock::time_point fullAllowed(Clock::time_point now) const;

    RefreshRules rules_;
    std::optional<Clock::time_point> lastFull_;
    Clock::time_point firstPartial_;  // of those since the last full refresh, while none is known
    int partialsSinceFull_ = 0;
};

}  // namespace epd::screen

// The refresh policy on a day of changes, step by step at stated times: partial refreshes for black
// alone, full ones for red no more often than the interval, the ghosts cleared, nothing for nothing.
#include "screen/refresh_policy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using epd::Canvas;
using epd::Color;
using epd::Rect;
using epd::screen::Clock;
using epd::screen::RefreshKind;
using namespace std::chrono_literals;

struct Step {
    const char *what;
    std::chrono::seconds now;
    std::function<void(Canvas &)> change;  // to the canvas of the step before
    RefreshKind kind;
    Rect area;                // of a partial refresh
    std::chrono::seconds at;  // when it may be made
    std::string why;          // a part of the plan's reason
};

// From a screen whose content is not known: a black label and a red badge.
const std::vector<Step> kDay = {
    {"UnknownPanelGetsAFullRefresh",
     0s,
     [](Canvas &c) {
         c.fillRect({0, 0, 40, 10}, Color::Black);
     },
     RefreshKind::Full,
     {},
     0s,
     "not known"},
    {"BlackAloneIsPartial",
     10s,
     [](Canvas &c) {
         c.fillRect({100, 50, 5, 7}, Color::Black);
     },
     RefreshKind::Partial,
     {100, 50, 5, 7},
     10s,
     "only black changed"},
    {"BlackOverTwoPlacesIsTheBoxAroundThem",
     20s,
     [](Canvas &c) {
         c.pixel(3, 100, Color::Black);
         c.pixel(200, 60, Color::Black);
     },
     RefreshKind::Partial,
     {3, 60, 198, 41},
     20s,
     "only black changed"},
    {"NothingChanged", 30s, [](Canvas &) {}, RefreshKind::None, {}, 30s, "shows it already"},
    {"RedWaitsForTheInterval",
     40s,
     [](Canvas &c) {
         c.fillRect({200, 100, 10, 10}, Color::Red);
     },
     RefreshKind::Full,
     {},
     180s,
     "red changed; full refreshes come at most every 180 s, so it waits 140 s"},
    // The last full refresh was made at 180 s, when it was let.
    {"RedAfterTheIntervalAtOnce",
     400s,
     [](Canvas &c) {
         c.fillRect({220, 100, 10, 10}, Color::Red);
     },
     RefreshKind::Full,
     {},
     400s,
     "red changed"},
    // Black over red changes the red plane too: black wins over red.
    {"BlackOverRedIsFull",
     600s,
     [](Canvas &c) { c.pixel(221, 101, Color::Black); },
     RefreshKind::Full,
     {},
     600s,
     "red changed"},
    {"PartialAgain",
     700s,
     [](Canvas &c) {
         c.fillRect({0, 0, 40, 10}, Color::White);
     },
     RefreshKind::Partial,
     {0, 0, 40, 10},
     700s,
     "only black changed"},
    {"GhostsClearedOnceDue",
     600s + 4h,
     [](Canvas &c) { c.pixel(5, 5, Color::Black); },
     RefreshKind::Full,
     {},
     600s + 4h,
     "to clear the partial refreshes' ghosts"},
};

TEST(RefreshPolicy, TakesADayOfChangesAsThePanelBearsThem) {
    epd::screen::RefreshPolicy policy;
    const Clock::time_point start{};
    std::optional<Canvas> shown;
    Canvas next;
    for (const Step &step : kDay) {
        SCOPED_TRACE(step.what);
        step.change(next);
        const epd::screen::RefreshPlan plan = policy.plan(shown, next, start + step.now);
        EXPECT_EQ(plan.kind, step.kind);
        if (step.kind == RefreshKind::Partial) {
            EXPECT_EQ(plan.area, step.area);
        }
        EXPECT_EQ(plan.at, start + step.at);
        EXPECT_NE(plan.why.find(step.why), std::string::npos) << plan.why;
        // Made when it may be, which for a waiting full refresh is later.
        if (plan.kind != RefreshKind::None) {
            policy.made(plan.kind, plan.at);
            shown = next;
        }
    }
}

TEST(RefreshPolicy, ClearsTheGhostsOfPartialRefreshesOnTheScreenShown) {
    epd::screen::RefreshPolicy policy({.minFullInterval = 60s, .fullEvery = 1h, .partial = true});
    const Clock::time_point start{};
    EXPECT_EQ(policy.cleaning(start).kind, RefreshKind::None);
    policy.made(RefreshKind::Full, start);
    EXPECT_EQ(policy.cleaning(start + 2h).kind, RefreshKind::None);
    policy.made(RefreshKind::Partial, start + 10min);
    policy.made(RefreshKind::Partial, start + 20min);
    const epd::screen::RefreshPlan due = policy.cleaning(start + 30min);
    EXPECT_EQ(due.kind, RefreshKind::Full);
    EXPECT_EQ(due.at, start + 1h);
    EXPECT_NE(due.why.find("the ghosts of 2 partial refreshes, every 3600 s"), std::string::npos) << due.why;
    policy.made(RefreshKind::Full, start + 1h);
    EXPECT_EQ(policy.cleaning(start + 5h).kind, RefreshKind::None);
}

TEST(RefreshPolicy, WithoutPartialsOrAcrossViewsEveryChangeIsFull) {
    const Clock::time_point now{};
    Canvas before;
    Canvas after;
    after.pixel(1, 1, Color::Black);
    const epd::screen::RefreshPolicy full({.minFullInterval = 0s, .fullEvery = 4h, .partial = false});
    EXPECT_EQ(full.plan(before, after, now).kind, RefreshKind::Full);
    const epd::screen::RefreshPolicy policy;
    EXPECT_EQ(policy.plan(before, Canvas(epd::Orientation::Portrait), now).kind, RefreshKind::Full);
    EXPECT_EQ(policy.plan(before, after, now).kind, RefreshKind::Partial);
}

}  // namespace

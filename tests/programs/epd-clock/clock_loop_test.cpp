// The clock run in-process on the emulated panel in simulated time: which refreshes happen when,
// what each picture shows, what changes from one to the next, and how the run ends.
#include "attached_panel.h"
#include "epd_clock/clock_face.h"
#include "epd_clock/clock_loop.h"
#include "epd_clock/local_time.h"
#include "epd_clock/time_source.h"
#include "expect_picture.h"
#include "face_reading.h"
#include "imageconv/imageconv.h"

#include <epd2in13/panel.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace epd::clock;
using epd::Rect;
using epd::clock::test::utc;
using epd::emulated::Picture;
using epd::emulated::RefreshKind;

constexpr epd::PanelOptions kQuick{.busyPoll = 1ms};

// The x extent of each partial refresh's window, from the decoded protocol: memory lines are view columns.
std::vector<std::pair<int, int>> partialColumns(const std::string &log) {
    std::vector<std::pair<int, int>> columns;
    // Matches no real area, so a partial refresh logged before its window was set would fail the
    // comparison in check().
    std::pair<int, int> window{-1, -1};
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        int first = 0;
        int second = 0;
        // sscanf returns 2 only when both numbers were read, which passes over the other lines of
        // the log.
        if (std::sscanf(line.c_str(), "0x45 Y window %d..%d", &first, &second) == 2) {
            // The ends may be logged in descending order, so they are sorted. The window is kept
            // until the next such line, and a refresh is paired with the last one set before it.
            window = std::minmax(first, second);
        } else if (line == "0x20 refresh: partial") {
            columns.push_back(window);
        }
    }
    return columns;
}

// One letter a refresh: F full; p partial round the cells that changed; W partial round the whole time.
struct Expected {
    // The letter at index k belongs to refresh k, and the length is the number of refreshes
    // expected: "FpFp" is four.
    std::string refreshes;
    std::vector<std::string> times;  // read back from the first pictures
};

class ClockLoopTest : public ::testing::Test {
protected:
    // Rendering, reading --start texts and finding the start of a minute depend on TZ, so it is
    // set before the test's body.
    void SetUp() override { test::useZone(); }

    // The Panel lives only as long as the run; panel_, the emulated one that check() looks at,
    // outlives it. The result is the number of refreshes the loop reports.
    long run(const ClockFace &face, TimeSource &time, const Schedule &schedule) {
        epd::Panel panel(kQuick);
        return ClockLoop(face, panel, time, schedule).run();
    }

    // The refreshes' kinds and windows, the times shown, and that only changed cells change.
    void check(const ClockFace &face, const Expected &expected) {
        panel_->finish();
        EXPECT_EQ(panel_->faultCount(), 0u);
        EXPECT_TRUE(panel_->asleep());
        const auto &refreshes = panel_->refreshes();
        // ASSERT, because the loop below indexes the letters by the number of the refresh.
        ASSERT_EQ(refreshes.size(), expected.refreshes.size());
        const test::FaceReader reader(face);
        const std::vector<std::pair<int, int>> windows = partialColumns(log_.str());
        // Index into windows, which has entries for partial refreshes only and so falls behind k:
        // in "FpFp" the fourth refresh uses windows[1].
        std::size_t partials = 0;
        for (std::size_t k = 0; k < refreshes.size(); ++k) {
            const char letter = expected.refreshes[k];
            SCOPED_TRACE("refresh " + std::to_string(k + 1) + " '" + letter + "'");
            const Picture &picture = refreshes[k].picture();
            const std::vector<std::string> cells = reader.cells(picture);
            // The list of times may be shorter than the run: the hourly scenario names 2 of its
            // 63.
            if (k < expected.times.size()) {
                EXPECT_EQ(reader.time(picture), expected.times[k]);
            }
            // Both 'p' and 'W' are partial refreshes to the panel; they differ only in the window
            // checked below.
            EXPECT_EQ(refreshes[k].kind, letter == 'F' ? RefreshKind::Full : RefreshKind::Partial);
            // A full refresh has no entry in windows, and the first refresh has no picture before
            // it to compare with.
            if (letter == 'F' || k == 0) continue;

            const std::vector<std::string> before = reader.cells(refreshes[k - 1].picture());
            std::vector<Rect> changed;
            // Cells run from left to right, so the first and last entries of changed are the ends
            // of the area.
            for (std::size_t cell = 0; cell < cells.size(); ++cell) {
                if (cells[cell] != before[cell]) changed.push_back(face.cellBox(cell));
            }
            // Compares pixels, not the texts read back, so a stray change between cells or in the
            // date band is found as well.
            EXPECT_TRUE(test::changesOnlyInside(refreshes[k - 1].picture(), picture, changed));
            ASSERT_LT(partials, windows.size());
            Rect area = face.timeArea();
            if (letter == 'p') {
                // A 'p' needs at least one changed cell, or front() and back() would be undefined.
                // A 'W' may have none, as when the clock is set within the minute shown.
                ASSERT_FALSE(changed.empty());
                area.x = changed.front().x;
                area.width = changed.back().x + changed.back().width - area.x;
            }
            // The log names the last column itself, hence the - 1: an area at x 40 with width 30
            // is the window 40..69. Only the x extent is compared.
            EXPECT_EQ(windows[partials++], std::make_pair(area.x, area.x + area.width - 1));
        }
    }

    // Declared before panel_, which keeps a pointer to it: members are destroyed in reverse order,
    // so the log outlives the panel that writes to it. The same holds for onRefresh_.
    std::ostringstream log_;
    std::function<void()> onRefresh_;
    // Every refresh of the longest scenario kept.
    epd::test::AttachedPanel panel_{{.log = &log_,
                                     .onRefresh =
                                         [this](const epd::emulated::Refresh &) {
                                             // Looked up at each refresh, so a test can set
                                             // onRefresh_ after the panel has been built. The
                                             // check is needed because calling an empty
                                             // std::function throws.
                                             if (onRefresh_) onRefresh_();
                                         },
                                     .keptRefreshes = 64}};
};

struct Scenario {
    const char *name;
    const char *start;  // as --start takes it
    FaceStyle style;
    Schedule schedule;
    Expected expected;
};

void PrintTo(const Scenario &s, std::ostream *out) { *out << s.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside that of ClockLoopTest.
class ClockLoopScenario : public ClockLoopTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ClockLoopScenario, RefreshesOnTheMinuteAndShowsTheSimulatedTime) {
    const Scenario &s = GetParam();
    const std::optional<std::chrono::sys_seconds> start = parseLocalTime(s.start);
    ASSERT_TRUE(start);
    const ClockFace face = test::dejaVuFace(s.style);
    StopSignals signals;
    // Without a speed the time goes straight from one update to the next. The source uses signals,
    // which is declared first and so outlives it.
    SimulatedTimeSource time(signals, TimePoint(*start), std::nullopt);
    EXPECT_EQ(run(face, time, s.schedule), static_cast<long>(s.expected.refreshes.size()));
    check(face, s.expected);

    // Each picture, the date line and the red included, is the face at its moment.
    const std::chrono::seconds step = s.style.seconds ? 1s : 60s;
    // Start of the minute or second in which the run begins: 10:17:30 gives 10:17:00. The
    // remainder of the UTC instant is enough here because the test zone's offsets are whole
    // minutes and the starts lie after 1970; ClockLoopZone covers the rest.
    const auto first = *start - start->time_since_epoch() % step;
    for (std::size_t k = 0; k < panel_->refreshes().size(); ++k) {
        // Refresh k must show exactly k steps after the first, so a minute left out or shown twice
        // fails. Steps are added to the UTC instant: two minutes after 01:58 on 2027-03-28 the
        // face reads 03:00.
        EXPECT_EQ(panel_->refreshes()[k].picture(),
                  epd::image::pictureOf(face.render(localTime(first + static_cast<long>(k) * step))))
            << "refresh " << k + 1;
    }
}

std::string partials(std::size_t count) { return std::string(count, 'p'); }

// The first refresh is full, and midnight brings another because the date changes. With a period
// of 3 minutes from 19:59, full ones fall at 20:02 and 20:05; with the default of 60 from 09:59,
// 59 partials lead to the full one at 10:59. Where summer time begins or ends the whole time is
// refreshed partially, even when the local hour goes back from 02:59 to 02:00.
INSTANTIATE_TEST_SUITE_P(
    Runs, ClockLoopScenario,
    ::testing::Values(
        Scenario{"Minutes", "2026-12-21 10:17:30", {}, {.updates = 3}, {"Fpp", {"10:17", "10:18", "10:19"}}},
        Scenario{"Hour", "2026-12-21 10:58", {}, {.updates = 3}, {"Fpp", {"10:58", "10:59", "11:00"}}},
        Scenario{"Midnight", "2026-12-21 23:58", {}, {.updates = 4}, {"FpFp", {"23:58", "23:59", "00:00", "00:01"}}},
        Scenario{"FullEveryThreeMinutes",
                 "2026-12-21 19:59",
                 {},
                 {.fullEvery = 3min, .updates = 7},
                 {"FppFppF", {"19:59", "20:00", "20:01", "20:02", "20:03", "20:04", "20:05"}}},
        Scenario{"FullEveryHourByDefault",
                 "2026-12-21 09:59",
                 {},
                 {.updates = 63},
                 {"F" + partials(59) + "Fpp", {"09:59", "10:00"}}},
        Scenario{
            "SummerTimeBegins", "2027-03-28 01:58", {}, {.updates = 4}, {"FpWp", {"01:58", "01:59", "03:00", "03:01"}}},
        Scenario{"SummerTimeEnds",
                 "2026-10-25 02:58 CEST",
                 {},
                 {.updates = 4},
                 {"FpWp", {"02:58", "02:59", "02:00", "02:01"}}},
        Scenario{"Seconds",
                 "2026-12-21 10:59:58",
                 {.seconds = true},
                 {.updates = 3},
                 {"Fpp", {"10:59:58", "10:59:59", "11:00:00"}}},
        Scenario{"TwelveHourNoon",
                 "2026-12-21 11:59",
                 {.twelveHour = true},
                 {.updates = 3},
                 {"Fpp", {"11:59AM", "12:00PM", "12:01PM"}}},
        Scenario{
            "TwelveHourOne", "2026-12-21 12:59", {.twelveHour = true}, {.updates = 2}, {"Fp", {"12:59PM", " 1:00PM"}}},
        Scenario{"RedStaysRed",
                 "2026-12-21 10:59:58",
                 {.seconds = true, .redColons = true, .redDate = true},
                 {.updates = 4},
                 {"Fppp", {"10:59:58", "10:59:59", "11:00:00", "11:00:01"}}}),
    [](const auto &info) { return info.param.name; });

// Time as a script has it: each wait ends as its step says, the clock then at the time waited for
// (or later) or, after a step of the clock, at the step's own time.
class ScriptedTime final : public TimeSource {
public:
    struct Step {
        Wake wake;
        // Read only when wake is ClockSet; the other steps leave it at its default.
        std::chrono::sys_seconds then{};
    };
    ScriptedTime(std::chrono::sys_seconds start, std::deque<Step> steps) : now_(start), steps_(std::move(steps)) {}
    TimePoint now() override { return now_; }
    Wake waitUntil(TimePoint when) override {
        // A script that has run out stops the loop, so a run makes one refresh more than the
        // script has steps.
        if (steps_.empty()) return Wake::Stop;
        const Step step = steps_.front();
        steps_.pop_front();
        // Time never goes back on a normal wait: if a slow refresh already passed the time waited
        // for, the later time stays. Only a set clock may move it backwards.
        now_ = step.wake == Wake::ClockSet ? TimePoint(step.then) : std::max(now_, when);
        return step.wake;
    }
    // Called from the refresh callback to let time go by while the panel is busy.
    void pass(std::chrono::seconds time) { now_ += time; }

private:
    TimePoint now_;
    std::deque<Step> steps_;
};

struct ScriptCase {
    const char *name;
    std::deque<ScriptedTime::Step> steps;
    std::chrono::seconds refreshTakes;
    Expected expected;
};

void PrintTo(const ScriptCase &c, std::ostream *out) { *out << c.name; }

class ClockLoopScript : public ClockLoopTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ClockLoopScript, ShowsWhatTheClockSays) {
    const ScriptCase &c = GetParam();
    const ClockFace face = test::dejaVuFace({});
    ScriptedTime time(utc(2026, 12, 21, 9, 17), c.steps);
    // Captures locals by reference, which is sound only because refreshes happen while this body
    // runs.
    onRefresh_ = [&] { time.pass(c.refreshTakes); };
    // The schedule sets no number of updates; the end of the script ends the run.
    EXPECT_EQ(run(face, time, {}), static_cast<long>(c.expected.refreshes.size()));
    check(face, c.expected);
}

constexpr ScriptedTime::Step kOnTime{Wake::Reached};

// Setting the clock forwards, or within the minute shown, refreshes the whole time partially, even
// if no digit differs. Setting it back or to another day makes a full refresh. With refreshes of
// 70 s, the first starts at 10:17:00 and ends at 10:18:10, so the wait for 10:18 is over at once;
// the second ends at 10:19:20 and the third at 10:20:30, each still in time to show the minute
// that follows.
INSTANTIATE_TEST_SUITE_P(
    Steps, ClockLoopScript,
    ::testing::Values(
        ScriptCase{
            "SetWithinTheMinute", {{Wake::ClockSet, utc(2026, 12, 21, 9, 17, 40)}}, 0s, {"FW", {"10:17", "10:17"}}},
        ScriptCase{"SetForwards", {{Wake::ClockSet, utc(2026, 12, 21, 9, 47, 12)}}, 0s, {"FW", {"10:17", "10:47"}}},
        ScriptCase{"SetAfterAMinute",
                   {kOnTime, {Wake::ClockSet, utc(2026, 12, 21, 9, 30)}, kOnTime},
                   0s,
                   {"FpWp", {"10:17", "10:18", "10:30", "10:31"}}},
        ScriptCase{"SetBackwards", {{Wake::ClockSet, utc(2026, 12, 21, 8, 30)}}, 0s, {"FF", {"10:17", "09:30"}}},
        ScriptCase{"SetToTheNextDay", {{Wake::ClockSet, utc(2026, 12, 22, 7, 0)}}, 0s, {"FF", {"10:17", "08:00"}}},
        // A refresh that outlasts its minute is followed at once by the next one, no minute left out.
        ScriptCase{"RefreshesLongerThanAMinute",
                   {kOnTime, kOnTime, kOnTime},
                   70s,
                   {"Fppp", {"10:17", "10:18", "10:19", "10:20"}}}),
    [](const auto &info) { return info.param.name; });

// Time that jumps to each time waited for, and keeps those times.
class RecordingTime final : public TimeSource {
public:
    explicit RecordingTime(std::chrono::sys_seconds start) : now_(start) {}
    TimePoint now() override { return now_; }
    Wake waitUntil(TimePoint when) override {
        // Cut to whole seconds, the unit of the expected list, since TimePoint may be finer.
        waits.push_back(std::chrono::time_point_cast<std::chrono::seconds>(when));
        // Jumps ahead without sleeping, and never backwards.
        now_ = std::max(now_, when);
        return Wake::Reached;
    }
    std::vector<std::chrono::sys_seconds> waits;

private:
    TimePoint now_;
};

// start and waits are UTC, times are local. Three refreshes need only two waits, as the first is
// made at once.
struct LoopZoneCase {
    const char *name;
    const char *zone;
    std::chrono::sys_seconds start;
    std::vector<std::chrono::sys_seconds> waits;  // worked out from the zone's offset by hand
    std::vector<std::string> times;
};

void PrintTo(const LoopZoneCase &c, std::ostream *out) { *out << c.name; }

class ClockLoopZone : public ClockLoopTest, public ::testing::WithParamInterface<LoopZoneCase> {
protected:
    // The test replaces the process's TZ, so the usual zone is put back for the tests that follow.
    void TearDown() override { test::useZone(); }
};

TEST_P(ClockLoopZone, RefreshesWhenTheLocalMinuteBegins) {
    const LoopZoneCase &c = GetParam();
    ::setenv("TZ", c.zone, 1);
    const ClockFace face = test::dejaVuFace({});
    RecordingTime time(c.start);
    EXPECT_EQ(run(face, time, {.updates = 3}), 3);
    // Compares the exact instants waited for. The pictures alone would not show a refresh that
    // comes some seconds after the local minute began.
    EXPECT_EQ(time.waits, c.waits);
    check(face, {"Fpp", c.times});
}

// The next minute must be found in local time: at 09:58:00 UTC with 19:32 added it is 10:17:32,
// and 10:18 begins 28 s later, not at 09:59:00 UTC. Before 1970 the remainder of a negative count
// is negative in C++: for 20:17:40 it is -20, not 40, and subtracting it would give 20:18 as the
// start of the current minute.
INSTANTIATE_TEST_SUITE_P(Zones, ClockLoopZone,
                         ::testing::Values(
                             // 10:17:32 local; its minutes begin at 28 s past those of UTC.
                             LoopZoneCase{"OffsetWithSeconds",
                                          "LMT-0:19:32",
                                          utc(2026, 12, 21, 9, 58),
                                          {utc(2026, 12, 21, 9, 58, 28), utc(2026, 12, 21, 9, 59, 28)},
                                          {"10:17", "10:18", "10:19"}},
                             // 09:17:10 local, 20 s behind UTC.
                             LoopZoneCase{"OffsetWithSecondsWest",
                                          "XXX+0:00:20",
                                          utc(2026, 12, 21, 9, 17, 30),
                                          {utc(2026, 12, 21, 9, 18, 20), utc(2026, 12, 21, 9, 19, 20)},
                                          {"09:17", "09:18", "09:19"}},
                             LoopZoneCase{"QuarterHour",
                                          "<+0545>-5:45",
                                          utc(2026, 12, 21, 3, 17, 30),
                                          {utc(2026, 12, 21, 3, 18), utc(2026, 12, 21, 3, 19)},
                                          {"09:02", "09:03", "09:04"}},
                             // Before 1970 the instants are negative: the minute still begins at :00.
                             LoopZoneCase{"Before1970",
                                          "CET-1",
                                          utc(1969, 7, 20, 20, 17, 40),
                                          {utc(1969, 7, 20, 20, 18), utc(1969, 7, 20, 20, 19)},
                                          {"21:17", "21:18", "21:19"}}),
                         [](const auto &info) { return info.param.name; });

struct StopCase {
    const char *name;
    int signal;
    std::size_t during;  // the refresh during which it comes
};

void PrintTo(const StopCase &c, std::ostream *out) { *out << c.name; }

class ClockLoopStop : public ClockLoopTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ClockLoopStop, FinishesTheRefreshThenSleeps) {
    const StopCase &c = GetParam();
    const ClockFace face = test::dejaVuFace({});
    StopSignals signals;
    onRefresh_ = [&] {
        // The refresh under way is already in the list when the callback runs, so during counts
        // from 1. The signal is blocked by StopSignals and stays pending until the loop asks for
        // it.
        if (panel_->refreshes().size() == c.during) std::raise(c.signal);
    };
    SimulatedTimeSource time(signals, TimePoint(utc(2026, 12, 21, 9, 17)), std::nullopt);
    // No number of updates is given, so it is the signal that ends the run, and the interrupted
    // refresh still counts.
    EXPECT_EQ(run(face, time, {}), static_cast<long>(c.during));
    panel_->finish();

    EXPECT_EQ(panel_->faultCount(), 0u);
    EXPECT_TRUE(panel_->asleep());
    ASSERT_EQ(panel_->refreshes().size(), c.during);
    // The run starts at 10:17 local, so refresh 1 shows 10:17 and refresh 3 shows 10:19. The sum
    // gives a single digit only up to during = 3.
    EXPECT_EQ(test::FaceReader(face).time(panel_->shown()), "10:1" + std::to_string(6 + c.during));
    // After the refresh the panel keeps it as the base for the next, then sleeps: nothing cut short.
    const std::string text = log_.str();
    // From the last refresh on. The size asserted above ensures there is one; otherwise rfind
    // would return npos and substr would throw.
    const std::string tail = text.substr(text.rfind("0x20 refresh"));
    EXPECT_NE(tail.find("\n0x26 red memory"), std::string::npos) << tail;
    // The faults line must follow the sleep command directly, so no other command came after it.
    EXPECT_NE(tail.find("\n0x10 deep sleep 0x01\nfaults: 0\n"), std::string::npos) << tail;
}

INSTANTIATE_TEST_SUITE_P(Signals, ClockLoopStop,
                         ::testing::Values(StopCase{"TermDuringTheFirst", SIGTERM, 1},
                                           StopCase{"TermDuringAPartial", SIGTERM, 3},
                                           StopCase{"InterruptDuringAPartial", SIGINT, 2}),
                         [](const auto &info) { return info.param.name; });

bool stopSignalsBlocked() {
    sigset_t mask;
    // With a null set the first argument is ignored and the call only reads the thread's current
    // mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGINT) == 1;
}

TEST(ClockStopSignals, TakenWithoutWaitingAndDroppedAtTheEnd) {
    // The test needs the signals unblocked at first, or the last checks could not tell that
    // StopSignals restored the mask.
    ASSERT_FALSE(stopSignalsBlocked());
    {
        StopSignals signals;
        EXPECT_TRUE(stopSignalsBlocked());
        EXPECT_FALSE(signals.taken());
        // Blocked, so it stays pending instead of ending the process.
        std::raise(SIGTERM);
        EXPECT_TRUE(signals.taken());
        // Taking a signal uses it up, so one signal stops one wait.
        EXPECT_FALSE(signals.taken());
        // Left pending on purpose. The destructor has to drop it before it unblocks the signals,
        // or SIGINT would be delivered there and end the test program.
        std::raise(SIGINT);
    }
    EXPECT_FALSE(stopSignalsBlocked());
    sigset_t pending;
    sigpending(&pending);
    // Unblocked and not pending: the signal was consumed, not merely held back.
    EXPECT_EQ(sigismember(&pending, SIGINT), 0);
}

TEST(ClockTimeSources, AWaitEndsAtATimePassedOrAtAStopSignal) {
    StopSignals signals;
    SystemTimeSource time(signals);
    EXPECT_EQ(time.waitUntil(time.now() - 1s), Wake::Reached);
    std::raise(SIGTERM);
    // The signal comes before the wait begins and must still end it. The 24 hours make a missed
    // signal plain, as the test would hang.
    EXPECT_EQ(time.waitUntil(time.now() + 24h), Wake::Stop);
    SimulatedTimeSource simulated(signals, time.now(), 60.0);
    // Raised again because the wait above took the first one. At 60 times real speed the 24 hours
    // would still last 24 minutes.
    std::raise(SIGTERM);
    EXPECT_EQ(simulated.waitUntil(simulated.now() + 24h), Wake::Stop);
}

}  // namespace

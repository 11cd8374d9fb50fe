// epd::Panel over the host link, with the emulated panel behind it: the bytes each operation sends,
// worked out by hand from the controller's command list, and the pictures the panel then shows.
#include "epd2in13/panel.hpp"

#include "2in13_epd.h"
#include "emulated_panel.h"
#include "expect_picture.h"
#include "host_link.h"
#include "link_capture.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using epd::Canvas;
using epd::Color;
using epd::Orientation;
using epd::Panel;
using epd::PanelError;
using epd::Rect;
using epd::Refresh;
using epd::emulated::Picture;
using epd::emulated::RefreshKind;
using epd::test::Command;

constexpr epd::PanelOptions kQuick{.busyPoll = 1ms};

// Plane bytes set by hand: (plane index, byte).
struct PlaneByte {
    std::size_t index;
    uint8_t value;
};

std::vector<uint8_t> plane(uint8_t fill, std::initializer_list<PlaneByte> bytes = {}) {
    std::vector<uint8_t> result(4000, fill);
    for (const PlaneByte &byte : bytes) result[byte.index] = byte.value;
    return result;
}

Canvas canvasOf(const std::vector<uint8_t> &black, const std::vector<uint8_t> &red,
                Orientation orientation = Orientation::Landscape) {
    std::vector<uint8_t> raw = black;
    raw.insert(raw.end(), red.begin(), red.end());
    return Canvas::fromRaw(raw, orientation);
}

constexpr std::size_t at(std::size_t row, std::size_t byte) { return row * 16 + byte; }

// The hand-drawn canvas: plane row 0 byte 0 black (sources 0..7); plane row 249 byte 15 red in its
// two visible sources 120, 121; plane row 100 byte 7 black in sources 56..59, red in 56, 57.
const std::vector<uint8_t> kBlack = plane(0xFF, {{at(0, 0), 0x00}, {at(100, 7), 0x0F}});
const std::vector<uint8_t> kRed = plane(0xFF, {{at(249, 15), 0x3F}, {at(100, 7), 0x3F}});

// What the panel shows of it, in landscape view coordinates (row r is x = 249 - r, source s is y = 121 - s).
Picture drawnPicture() {
    Picture picture;
    for (int y = 114; y <= 121; ++y) picture.set(249, y, Color::Black);
    picture.set(0, 0, Color::Red);
    picture.set(0, 1, Color::Red);
    picture.set(149, 65, Color::Red);
    picture.set(149, 64, Color::Red);
    picture.set(149, 63, Color::Black);
    picture.set(149, 62, Color::Black);
    return picture;
}

std::vector<uint8_t> inverted(std::vector<uint8_t> bytes) {
    for (uint8_t &byte : bytes) byte = static_cast<uint8_t>(~byte);
    return bytes;
}

// The whole memory as the window of every plane transfer: X bytes 0 up to 15, lines 249 down to 0.
std::vector<Command> wholeWindow() {
    return {{0x44, {0x00, 0x0F}}, {0x45, {0xF9, 0x00, 0x00, 0x00}}, {0x4E, {0x00}}, {0x4F, {0xF9, 0x00}}};
}

std::vector<Command> &operator+=(std::vector<Command> &commands, const std::vector<Command> &more) {
    commands.insert(commands.end(), more.begin(), more.end());
    return commands;
}

// Every test starts with the emulated panel attached, and ends with the host link's defaults.
class PanelTest : public ::testing::Test {
protected:
    epd::emulated::EmulatedPanel emulator_;
    epd::test::LinkCapture capture_{{.panel = &emulator_}};
};

struct ShowCase {
    Refresh refresh;
    RefreshKind kind;
    std::vector<Command> loads;  // what the set-up adds for the refresh
    uint8_t sequence;
};

void PrintTo(const ShowCase &c, std::ostream *out) { *out << (c.refresh == Refresh::Full ? "full" : "fast"); }

class PanelShowTest : public PanelTest, public ::testing::WithParamInterface<ShowCase> {};

// What showing the hand-drawn canvas and then the destructor's sleep send.
std::vector<Command> showCommands(const ShowCase &c) {
    std::vector<Command> expected{
        {0x12, {}}, {0x01, {0xF9, 0x00, 0x00}}, {0x11, {0x01}}, {0x3C, {0x05}}, {0x18, {0x80}}};
    expected += c.loads;
    expected += wholeWindow();
    expected += {{0x24, kBlack}};
    expected += wholeWindow();
    expected += {{0x26, inverted(kRed)}, {0x22, {c.sequence}}, {0x20, {}}};
    expected += wholeWindow();
    // Black where the canvas is black and not red: row 100 byte 7 keeps sources 58, 59 only.
    expected += {{0x26, plane(0xFF, {{at(0, 0), 0x00}, {at(100, 7), 0xCF}})}, {0x10, {0x01}}};
    return expected;
}

TEST_P(PanelShowTest, SendsTheCanvasThenKeepsItAsTheBaseAndSleepsAtTheEnd) {
    const ShowCase &c = GetParam();
    {
        Panel panel(kQuick);
        panel.show(canvasOf(kBlack, kRed), c.refresh);
    }
    EXPECT_EQ(capture_.commands(), showCommands(c));

    ASSERT_EQ(emulator_.refreshes().size(), 1u);
    EXPECT_EQ(emulator_.refreshes()[0].kind, c.kind);
    EXPECT_PICTURE_EQ(emulator_.refreshes()[0].picture(), drawnPicture());
    EXPECT_TRUE(emulator_.asleep());
    EXPECT_EQ(emulator_.faultCount(), 0u);
}

// The emulated panel holds its busy line high for three reads after the master activation: a
// start that waited for the refresh would find it low.
TEST_P(PanelShowTest, StartedItReturnsWithTheRefreshUnderWayAndWaitedForItEndsAsShowDoes) {
    const ShowCase &c = GetParam();
    const std::vector<Command> expected = showCommands(c);
    // Up to the master activation of the refresh itself: all but the red memory's rewrite and the sleep.
    const std::vector<Command> begun(expected.begin(), expected.end() - 6);
    ASSERT_EQ(begun.back(), (Command{0x20, {}}));
    {
        Panel panel(kQuick);
        EXPECT_FALSE(panel.busy());
        panel.start(canvasOf(kBlack, kRed), c.refresh);
        EXPECT_EQ(capture_.commands(), begun);
        EXPECT_TRUE(panel.busy());
        panel.wait();
        EXPECT_FALSE(panel.busy());
        panel.wait();
    }
    EXPECT_EQ(capture_.commands(), expected);
    ASSERT_EQ(emulator_.refreshes().size(), 1u);
    EXPECT_EQ(emulator_.refreshes()[0].kind, c.kind);
    EXPECT_PICTURE_EQ(emulator_.refreshes()[0].picture(), drawnPicture());
    EXPECT_EQ(emulator_.faultCount(), 0u);
}

// Never waited for, the refresh is completed by the next call, the destructor's sleep included:
// nothing is sent while the panel is busy.
TEST_P(PanelShowTest, StartedItIsWaitedForByTheNextCall) {
    const ShowCase &c = GetParam();
    {
        Panel panel(kQuick);
        panel.start(canvasOf(kBlack, kRed), c.refresh);
        panel.showPartial(canvasOf(plane(0xFF), plane(0xFF)), {0, 0, 250, 122});
        panel.start(canvasOf(kBlack, kRed), c.refresh);
    }
    ASSERT_EQ(emulator_.refreshes().size(), 3u);
    EXPECT_EQ(emulator_.refreshes()[1].kind, RefreshKind::Partial);
    // White everywhere, but red stays under white.
    Picture redOnly;
    for (const auto &[x, y] : {std::pair{0, 0}, {0, 1}, {149, 65}, {149, 64}}) redOnly.set(x, y, Color::Red);
    EXPECT_PICTURE_EQ(emulator_.refreshes()[1].picture(), redOnly);
    EXPECT_PICTURE_EQ(emulator_.refreshes()[2].picture(), drawnPicture());
    EXPECT_TRUE(emulator_.asleep());
    EXPECT_EQ(emulator_.faultCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Refreshes, PanelShowTest,
    ::testing::Values(ShowCase{Refresh::Full, RefreshKind::Full, {}, 0xF7},
                      ShowCase{Refresh::Fast,
                               RefreshKind::Fast,
                               {{0x22, {0xB1}}, {0x20, {}}, {0x1A, {0x64, 0x00}}, {0x22, {0x91}}, {0x20, {}}},
                               0xC7}),
    [](const auto &info) { return info.param.refresh == Refresh::Full ? "Full" : "Fast"; });

TEST_F(PanelTest, PartialSendsOnlyItsWindowThenKeepsItAsTheBase) {
    Panel panel(kQuick);
    panel.show(Canvas{});
    capture_.clear();
    // Landscape x 10..39, y 20..24 is plane rows 210..239, sources 97..101: byte 12 of each row,
    // memory lines 39 down to 10. Row 220 byte 12 is red in its last four sources: sent white.
    panel.showPartial(canvasOf(plane(0x00), plane(0xFF, {{at(220, 12), 0xF0}})), {10, 20, 30, 5});
    std::vector<uint8_t> window(30, 0x00);
    window[10] = 0x0F;
    const std::vector<Command> position{
        {0x44, {0x0C, 0x0C}}, {0x45, {0x27, 0x00, 0x0A, 0x00}}, {0x4E, {0x0C}}, {0x4F, {0x27, 0x00}}};
    std::vector<Command> expected{{0x3C, {0x80}}};
    expected += position;
    expected += {{0x24, window}, {0x22, {0xFF}}, {0x20, {}}};
    expected += position;
    expected += {{0x26, window}};
    EXPECT_EQ(capture_.commands(), expected);
    EXPECT_EQ(emulator_.faultCount(), 0u);
}

// The view pixel (x, y) of an orientation as the panel's picture (the landscape view) shows it.
void paint(Picture &picture, Orientation orientation, const Rect &rect, Color color) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            switch (orientation) {
            case Orientation::Landscape: picture.set(x, y, color); break;
            case Orientation::Portrait: picture.set(y, 121 - x, color); break;
            case Orientation::LandscapeFlipped: picture.set(249 - x, 121 - y, color); break;
            case Orientation::PortraitFlipped: picture.set(249 - y, x, color); break;
            }
        }
    }
}

struct PartialCase {
    const char *name;
    Orientation orientation;
    Rect area;
    // Worked out by hand: landscape y bytes 0-1, 2-9, ..., 114-121; portrait x bytes 0-7, ..., 120-121;
    // flipped landscape y bytes 0-7, ..., 112-119, 120-121; flipped portrait x 114-121, ..., 2-9, 0-1.
    Rect widened;
};

void PrintTo(const PartialCase &c, std::ostream *out) { *out << c.name; }

class PanelPartialTest : public PanelTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PanelPartialTest, ChangesOnlyTheAreaWidenedToBytes) {
    const PartialCase &c = GetParam();
    EXPECT_EQ(Panel::partialArea(c.orientation, c.area), c.widened);

    Panel panel(kQuick);
    // A red band at the panel's top edge (sources 120, 121) stays red under a partial refresh.
    panel.show(canvasOf(plane(0xFF), plane(0xFF, {{at(249, 15), 0x3F}, {at(248, 15), 0x3F}})));
    panel.showPartial(canvasOf(plane(0x00), plane(0xFF), c.orientation), c.area);

    Picture expected;
    paint(expected, Orientation::Landscape, {0, 0, 2, 2}, Color::Red);
    if (c.widened.empty()) {
        EXPECT_EQ(emulator_.refreshes().size(), 1u);
    } else {
        paint(expected, c.orientation, c.widened, Color::Black);
        ASSERT_EQ(emulator_.refreshes().size(), 2u);
        EXPECT_EQ(emulator_.refreshes()[1].kind, RefreshKind::Partial);
    }
    EXPECT_PICTURE_EQ(emulator_.shown(), expected);
    EXPECT_EQ(emulator_.faultCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, PanelPartialTest,
    ::testing::Values(
        PartialCase{"LandscapeInside", Orientation::Landscape, {10, 20, 30, 5}, {10, 18, 30, 8}},
        PartialCase{"LandscapeWhole", Orientation::Landscape, {0, 0, 250, 122}, {0, 0, 250, 122}},
        PartialCase{"LandscapeTopEdgeByte", Orientation::Landscape, {-5, 1, 10, 1}, {0, 0, 5, 2}},
        PartialCase{"LandscapeClippedAtTheCorner", Orientation::Landscape, {240, 118, 50, 50}, {240, 114, 10, 8}},
        PartialCase{"LandscapeHugeWidth", Orientation::Landscape, {-1000, 9, INT_MAX, 1}, {0, 2, 250, 8}},
        PartialCase{"LandscapeAboveTheView", Orientation::Landscape, {-5, -5, 10, 3}, {}},
        PartialCase{"LandscapeRightOfTheView", Orientation::Landscape, {250, 0, 10, 10}, {}},
        PartialCase{"LandscapeNoWidth", Orientation::Landscape, {5, 5, 0, 10}, {}},
        PartialCase{"LandscapeEdgesPastTheIntRange", Orientation::Landscape, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {}},
        PartialCase{"PortraitInside", Orientation::Portrait, {9, 100, 2, 3}, {8, 100, 8, 3}},
        PartialCase{"PortraitRightEdge", Orientation::Portrait, {118, 0, 10, 1}, {112, 0, 10, 1}},
        PartialCase{"PortraitBottomRow", Orientation::Portrait, {0, 249, 1, 5}, {0, 249, 8, 1}},
        PartialCase{"PortraitRightOfTheView", Orientation::Portrait, {122, 0, 5, 5}, {}},
        PartialCase{"LandscapeFlippedInside", Orientation::LandscapeFlipped, {10, 20, 30, 5}, {10, 16, 30, 16}},
        PartialCase{"LandscapeFlippedWhole", Orientation::LandscapeFlipped, {0, 0, 250, 122}, {0, 0, 250, 122}},
        PartialCase{"LandscapeFlippedTopEdgeByte", Orientation::LandscapeFlipped, {-5, 1, 10, 1}, {0, 0, 5, 8}},
        PartialCase{"LandscapeFlippedBottomEdgeByte", Orientation::LandscapeFlipped, {3, 121, 2, 9}, {3, 120, 2, 2}},
        PartialCase{"LandscapeFlippedClippedAtTheCorner",
                    Orientation::LandscapeFlipped,
                    {240, 118, 50, 50},
                    {240, 112, 10, 10}},
        PartialCase{"LandscapeFlippedHugeWidth", Orientation::LandscapeFlipped, {-1000, 9, INT_MAX, 1}, {0, 8, 250, 8}},
        PartialCase{"LandscapeFlippedBelowTheView", Orientation::LandscapeFlipped, {0, 122, 10, 10}, {}},
        PartialCase{"PortraitFlippedInside", Orientation::PortraitFlipped, {9, 100, 2, 3}, {2, 100, 16, 3}},
        PartialCase{"PortraitFlippedRightEdge", Orientation::PortraitFlipped, {118, 0, 10, 1}, {114, 0, 8, 1}},
        PartialCase{"PortraitFlippedLeftEdge", Orientation::PortraitFlipped, {1, 5, 1, 1}, {0, 5, 2, 1}},
        PartialCase{"PortraitFlippedBottomRow", Orientation::PortraitFlipped, {0, 249, 1, 5}, {0, 249, 2, 1}},
        PartialCase{
            "PortraitFlippedTallestStrip", Orientation::PortraitFlipped, {60, -10, 1, INT_MAX}, {58, 0, 8, 250}},
        PartialCase{"PortraitFlippedRightOfTheView", Orientation::PortraitFlipped, {122, 0, 5, 5}, {}}),
    [](const auto &info) { return info.param.name; });

struct EmptyAreaCase {
    const char *name;
    Rect area;
};

void PrintTo(const EmptyAreaCase &c, std::ostream *out) { *out << c.name; }

class PanelEmptyAreaTest : public PanelTest,
                           public ::testing::WithParamInterface<std::tuple<Orientation, EmptyAreaCase>> {};

// An area with no pixel in the view refreshes nothing, whatever its ints: no sum of them may
// overflow or wrap into the view.
TEST_P(PanelEmptyAreaTest, RefreshesNothing) {
    const auto &[orientation, c] = GetParam();
    EXPECT_EQ(Panel::partialArea(orientation, c.area), Rect{});
    Panel panel(kQuick);
    panel.show(Canvas{});
    capture_.clear();
    panel.showPartial(Canvas(orientation), c.area);
    EXPECT_TRUE(capture_.commands().empty());
    EXPECT_EQ(emulator_.refreshes().size(), 1u);
}

// The orientations by value, for the test names.
constexpr const char *kViewNames[] = {"Landscape", "Portrait", "LandscapeFlipped", "PortraitFlipped"};

INSTANTIATE_TEST_SUITE_P(
    Areas, PanelEmptyAreaTest,
    ::testing::Combine(::testing::Values(Orientation::Landscape, Orientation::Portrait, Orientation::LandscapeFlipped,
                                         Orientation::PortraitFlipped),
                       ::testing::Values(EmptyAreaCase{"LeftmostNegativeWidth", {INT_MIN, 0, -1, 10}},
                                         EmptyAreaCase{"MostNegativeWidth", {0, 0, INT_MIN, 10}},
                                         EmptyAreaCase{"MostNegativeHeight", {0, 0, 10, INT_MIN}},
                                         EmptyAreaCase{"AllLeftmost", {INT_MIN, INT_MIN, INT_MIN, INT_MIN}},
                                         EmptyAreaCase{"WidestEndingLeftOfTheView", {INT_MIN, 0, INT_MAX, 10}},
                                         EmptyAreaCase{"TallestEndingAboveTheView", {0, INT_MIN, 10, INT_MAX}},
                                         EmptyAreaCase{"WidestFromTheRightmost", {INT_MAX, 0, INT_MAX, 10}},
                                         EmptyAreaCase{"NegativeWidthFromTheRightmost", {INT_MAX, 0, INT_MIN, 10}},
                                         EmptyAreaCase{"NegativeWidthInside", {100, 5, -50, 10}},
                                         EmptyAreaCase{"NoHeightInside", {10, 10, 20, 0}},
                                         EmptyAreaCase{"NegativeHeightTallest", {0, INT_MAX, 10, INT_MIN}})),
    [](const auto &info) {
        return std::string(kViewNames[static_cast<int>(std::get<0>(info.param))]) + std::get<1>(info.param).name;
    });

TEST_F(PanelTest, PartialAfterSleepWakesThePanelAndKeepsWhatItShows) {
    Panel panel(kQuick);
    panel.show(canvasOf(plane(0xFF, {{at(0, 0), 0x00}}), plane(0xFF)));
    panel.sleep();
    ASSERT_TRUE(emulator_.asleep());
    panel.showPartial(canvasOf(plane(0x00), plane(0xFF)), {0, 0, 1, 2});

    Picture expected;
    paint(expected, Orientation::Landscape, {249, 114, 1, 8}, Color::Black);
    paint(expected, Orientation::Landscape, {0, 0, 1, 2}, Color::Black);
    ASSERT_EQ(emulator_.refreshes().size(), 2u);
    EXPECT_PICTURE_EQ(emulator_.refreshes()[1].picture(), expected);
    EXPECT_EQ(emulator_.faultCount(), 0u);
}

TEST_F(PanelTest, ClearShowsWhiteWithAFullRefresh) {
    Panel panel(kQuick);
    panel.show(canvasOf(plane(0x00), plane(0x00)), Refresh::Fast);
    panel.clear();
    ASSERT_EQ(emulator_.refreshes().size(), 2u);
    EXPECT_EQ(emulator_.refreshes()[1].kind, RefreshKind::Full);
    EXPECT_PICTURE_EQ(emulator_.refreshes()[1].picture(), Picture{});
    EXPECT_EQ(emulator_.faultCount(), 0u);
}

TEST_F(PanelTest, PartialBeforeAnyShowIsAnError) {
    Panel panel(kQuick);
    EXPECT_THROW(panel.showPartial(Canvas{}, {0, 0, 8, 8}), PanelError);
    EXPECT_TRUE(capture_.commands().empty());
}

TEST_F(PanelTest, OnePanelAtATime) {
    std::optional<Panel> first(std::in_place, kQuick);
    EXPECT_THROW(Panel{kQuick}, PanelError);
    first.reset();
    capture_.clear();
    Panel second(kQuick);
    // The link came up with the first one and is not started again.
    EXPECT_TRUE(capture_.lines().empty());
}

TEST_F(PanelTest, DestroyedUnusedItSendsNothing) {
    { Panel panel(kQuick); }
    EXPECT_TRUE(capture_.commands().empty());
    EXPECT_FALSE(emulator_.asleep());
}

// Whatever the panel was doing, it is left deselected, out of reset and at the command level: the
// lines keep their levels once the program has gone.
TEST_F(PanelTest, DestroyedItLeavesTheLinesIdleAfterTheSleep) {
    {
        Panel panel(kQuick);
        panel.show(Canvas{});
    }
    const std::vector<std::string> lines = capture_.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"digitalWrite 10 1", "digitalWrite 0 1", "digitalWrite 6 0"}));
    EXPECT_TRUE(emulator_.asleep());
}

// The trace link, failed while running once told so: it then sends nothing more, as the linux link.
class FailingLink final : public epd::Link {
public:
    std::string_view name() const override { return "failing"; }
    int setUp() override { return trace_.setUp(); }
    void setMode(int pin, epd::PinMode mode) override { trace_.setMode(pin, mode); }
    void setPull(int pin, epd::Pull pull) override { trace_.setPull(pin, pull); }
    int setUpSpi(int channel, int speed) override { return trace_.setUpSpi(channel, speed); }
    void write(int pin, int level) override {
        if (!failed_) trace_.write(pin, level);
    }
    int read(int pin) override { return failed_ ? 0 : trace_.read(pin); }
    int transfer(int channel, std::span<uint8_t> bytes) override {
        return failed_ ? -1 : trace_.transfer(channel, bytes);
    }
    void pause(uint32_t count) override { trace_.pause(count); }
    bool failed() const override { return failed_; }
    std::string error() const override { return failed_ ? "the wire came loose" : ""; }
    void shutdown() override {}

    void fail() { failed_ = true; }

private:
    epd::Link &trace_ = epd::host::traceLink();
    bool failed_ = false;
};

// A link that failed while running: the refresh is lost, and that is an error naming the link's
// reason, not a silent success.
TEST_F(PanelTest, ALinkThatFailedWhileRunningEndsTheRefreshInAnError) {
    FailingLink link;
    Panel panel({.link = &link, .busyPoll = 1ms});
    link.fail();
    std::string message;
    try {
        panel.show(Canvas{});
    } catch (const PanelError &error) {
        message = error.what();
    }
    EXPECT_EQ(message, "the panel link failed: the wire came loose");
    EXPECT_TRUE(emulator_.refreshes().empty());
    EXPECT_TRUE(capture_.commands().empty());
}

// A busy line stuck high.
class StuckBusy : public epd::host::PanelSide {
public:
    int digitalRead(int /*pin*/) override { return 1; }
};

TEST(PanelBusy, AStuckBusyLineEndsInAnErrorNamingTheWire) {
    StuckBusy stuck;
    epd::host::configure({.panel = &stuck});
    Panel panel({.busyTimeout = 20ms, .busyPoll = 1ms});
    std::string message;
    try {
        panel.show(Canvas{});
    } catch (const PanelError &error) {
        message = error.what();
    }
    epd::host::reset();
    EXPECT_EQ(message,
              "the panel stayed busy for 20 ms: check the BUSY wire (header pin 18, GPIO 24) and the panel's supply");
}

// The emulated panel, its busy line held high from when the test says so.
class HeldBusy : public epd::host::PanelSide {
public:
    explicit HeldBusy(epd::host::PanelSide &panel) : panel_(panel) {}
    bool held = false;

    void pinMode(int pin, int mode) override { panel_.pinMode(pin, mode); }
    void pullUpDnControl(int pin, int pud) override { panel_.pullUpDnControl(pin, pud); }
    void digitalWrite(int pin, int value) override { panel_.digitalWrite(pin, value); }
    int digitalRead(int pin) override { return held ? 1 : panel_.digitalRead(pin); }
    void spiTransfer(int channel, std::span<unsigned char> data) override { panel_.spiTransfer(channel, data); }
    void delay(uint32_t count) override { panel_.delay(count); }

private:
    epd::host::PanelSide &panel_;
};

TEST(PanelBusy, AStartedRefreshThatNeverEndsIsTheWaitsError) {
    epd::emulated::EmulatedPanel emulator;
    HeldBusy held(emulator);
    epd::host::configure({.panel = &held});
    std::string message;
    {
        Panel panel({.busyTimeout = 20ms, .busyPoll = 1ms});
        panel.start(Canvas{});
        held.held = true;
        EXPECT_TRUE(panel.busy());
        try {
            panel.wait();
        } catch (const PanelError &error) {
            message = error.what();
        }
        // Done with, failed: nothing is left to wait for.
        EXPECT_FALSE(panel.busy());
        EXPECT_NO_THROW(panel.wait());
    }
    epd::host::reset();
    EXPECT_EQ(message,
              "the panel stayed busy for 20 ms: check the BUSY wire (header pin 18, GPIO 24) and the panel's supply");
}

// A refresh whose busy line outlasts the time-out leaves the controller busy: sleep() resets it and
// puts it into deep sleep once the busy line has fallen; with the line still high, it says why it
// could not, and the Panel going tries again.
TEST(PanelBusy, AFailedRefreshIsResetThenPutToSleep) {
    for (const bool fallsAfterTheReset : {true, false}) {
        epd::emulated::EmulatedPanel emulator;
        HeldBusy held(emulator);
        epd::host::configure({.panel = &held});
        std::string message;
        {
            // Long enough for the reset's busy reads on a loaded machine; the held line waits it out.
            Panel panel({.busyTimeout = 200ms, .busyPoll = 1ms});
            panel.start(Canvas{});
            held.held = true;
            EXPECT_THROW(panel.wait(), PanelError);
            held.held = !fallsAfterTheReset;
            try {
                panel.sleep();
            } catch (const PanelError &error) {
                message = error.what();
            }
            EXPECT_EQ(emulator.asleep(), fallsAfterTheReset) << fallsAfterTheReset;
            held.held = false;
        }
        epd::host::reset();
        EXPECT_TRUE(emulator.asleep()) << fallsAfterTheReset;
        EXPECT_EQ(emulator.faultCount(), 0u) << fallsAfterTheReset;
        EXPECT_EQ(message, fallsAfterTheReset ? ""
                                              : "the panel stayed busy for 200 ms: check the BUSY wire (header pin "
                                                "18, GPIO 24) and the panel's supply");
    }
}

}  // namespace

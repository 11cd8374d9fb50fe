// Two epd::Panels in one process, each on a host link of its own with an emulated panel behind it:
// each shows its own canvas while the other refreshes, and a second Panel is refused only on the
// link that is taken. The pictures are worked out by hand from the views' plane maps.
#include "epd2in13/panel.hpp"

#include "emulated_panel.h"
#include "expect_picture.h"
#include "host_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>

namespace epd::test {
namespace {

using namespace std::chrono_literals;
using emulated::RefreshKind;
using epd::Color;

// One panel on its own link, its traffic in its own trace.
struct Side {
    explicit Side(std::string_view name) : link(name, {.trace = &trace, .panel = &panel}) {}

    emulated::EmulatedPanel panel;
    std::ostringstream trace;
    host::HostLink link;
};

TEST(TwoPanels, EachShowsItsOwnCanvasWhileTheOtherRefreshes) {
    Side left("left");
    Side right("right");
    Canvas black;
    black.fillRect({0, 0, 3, 2}, Color::Black);
    Canvas red(Orientation::Portrait);
    red.pixel(0, 0, Color::Red);
    {
        Panel one({.link = &left.link, .busyPoll = 1ms});
        Panel two({.link = &right.link, .busyPoll = 1ms});
        one.start(black);
        two.show(red, Refresh::Fast);
        EXPECT_TRUE(one.busy());
        one.wait();
        two.showPartial(black, {0, 0, 8, 8});
    }
    // Landscape view pixel (x, y) is picture pixel (x, y); portrait (x, y) is (y, 121 - x).
    emulated::Picture inked;
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 2; ++y) inked.set(x, y, Color::Black);
    }
    EXPECT_PICTURE_EQ(left.panel.shown(), inked);
    ASSERT_EQ(right.panel.refreshes().size(), 2u);
    EXPECT_EQ(right.panel.refreshes()[0].kind, RefreshKind::Fast);
    EXPECT_PICTURE_EQ(right.panel.refreshes()[0].picture(), whiteWith({{0, 121, Color::Red}}));
    // The partial refresh draws the landscape canvas's black and keeps the red under white.
    inked.set(0, 121, Color::Red);
    EXPECT_PICTURE_EQ(right.panel.shown(), inked);
    ASSERT_EQ(left.panel.refreshes().size(), 1u);
    EXPECT_EQ(left.panel.refreshes()[0].kind, RefreshKind::Full);
    for (const Side *side : {&left, &right}) {
        EXPECT_EQ(side->panel.faultCount(), 0u) << side->link.name();
        EXPECT_TRUE(side->panel.asleep()) << side->link.name();
    }
}

TEST(TwoPanels, ASecondPanelIsRefusedOnlyOnTheLinkThatIsTaken) {
    Side left("left");
    Side right("right");
    const Panel one({.link = &left.link, .busyPoll = 1ms});
    try {
        const Panel again({.link = &left.link, .busyPoll = 1ms});
        FAIL() << "a second Panel on the left link";
    } catch (const PanelError &error) {
        EXPECT_STREQ(error.what(), "another epd::Panel is using the left link: one at a time on a link");
    }
    const Panel two({.link = &right.link, .busyPoll = 1ms});
}

}  // namespace
}  // namespace epd::test

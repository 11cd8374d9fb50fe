// The public headers bring no global names of the link seam or of the show's library: had they
// declared any of these, the definitions below would not compile (they are static, so that they
// cannot meet the libraries' own symbols when linked).
#include <epd2in13/epd2in13.hpp>

#include <gtest/gtest.h>

static int INPUT, OUTPUT, LOW, HIGH, PUD_DOWN, Image, BWimage, RWimage, delay, wiringPiSetup, Font8, Font24;

TEST(PublicHeaders, LeaveTheGlobalNamespaceAlone) {
    EXPECT_EQ(
        INPUT + OUTPUT + LOW + HIGH + PUD_DOWN + Image + BWimage + RWimage + delay + wiringPiSetup + Font8 + Font24, 0);
}

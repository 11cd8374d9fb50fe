// epd::StopSignals and epd::DriverStop: the signals wait, blocked, until the program takes them;
// the status follows the shell's rule; the mask is as it was once the object is gone.
#include "epd2in13/stop.hpp"

#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace {

bool blocked(int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

struct SignalCase {
    const char *name;
    int signal;
    int status;
};

const SignalCase kSignalCases[] = {
    {"Interrupt", SIGINT, 130},
    {"Terminate", SIGTERM, 143},
};

class StopSignalsTaken : public testing::TestWithParam<SignalCase> {};

TEST_P(StopSignalsTaken, GiveTheSignalAndTheShellsStatusUntilTheNext) {
    ASSERT_FALSE(blocked(GetParam().signal));
    {
        epd::StopSignals stop;
        EXPECT_TRUE(blocked(SIGINT));
        EXPECT_TRUE(blocked(SIGTERM));
        EXPECT_FALSE(stop.taken());
        EXPECT_EQ(stop.last(), 0);
        EXPECT_EQ(stop.exitStatus(), 0);
        std::raise(GetParam().signal);
        EXPECT_TRUE(stop.taken());
        EXPECT_FALSE(stop.taken());
        EXPECT_EQ(stop.last(), GetParam().signal);
        EXPECT_EQ(stop.exitStatus(), GetParam().status);
        // One left waiting is dropped with the object, not delivered once the mask is restored.
        std::raise(GetParam().signal);
    }
    EXPECT_FALSE(blocked(GetParam().signal));
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, GetParam().signal), 0);
}

INSTANTIATE_TEST_SUITE_P(Stop, StopSignalsTaken, testing::ValuesIn(kSignalCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DriverStop, OneAtATime) {
    epd::StopSignals stop;
    const epd::DriverStop first(stop);
    EXPECT_THROW(epd::DriverStop{stop}, std::logic_error);
}

}  // namespace

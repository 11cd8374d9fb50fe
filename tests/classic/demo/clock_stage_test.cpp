// The clock stage as the panel receives it: base picture, eleven frames read back from the window
// bytes, the pauses, and the stage's place in the show.
#include "2in13_epd.h"
#include "demo.h"
#include "expected_events.h"
#include "link_capture.h"
#include "pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using epd::test::Command;
using epd::test::LinkCapture;
using Bytes = std::vector<uint8_t>;

// The figure a window shows, found by comparing its bytes with the stored images.
char figureOf(const Bytes &content) {
    if (content == Bytes(gImage_numdot, gImage_numdot + 256)) return ':';
    for (int d = 0; d < 10; ++d)
        if (content == Bytes(Num + 256 * d, Num + 256 * (d + 1))) return static_cast<char>('0' + d);
    return '?';
}

// The commands of the full set-up, EPD_HW_Init.
const std::vector<Command> kFullSetUp = {
    {0x12, {}},     {0x01, {0xF9, 0x00, 0x00}}, {0x11, {0x02}}, {0x44, {0x0F, 0x00}}, {0x45, {0x00, 0x00, 0xF9, 0x00}},
    {0x4E, {0x0F}}, {0x4F, {0x00, 0x00}},       {0x3C, {0x05}}, {0x21, {0x00, 0x80}}, {0x18, {0x80}}};

struct Frame {
    std::vector<Command> commands;
    std::string time;  // mm:ss, read from the windows (which go seconds first)
};

class ClockStage : public testing::Test {
protected:
    void SetUp() override {
        Demo_Clock_Stage();
        commands_ = capture_.commands();
        lines_ = capture_.lines();
        const auto firstFrame = std::find(commands_.begin(), commands_.end(), Command{0x3C, {0x80}});
        ASSERT_NE(firstFrame, commands_.end());
        before_.assign(commands_.begin(), firstFrame);
        auto it = firstFrame;
        while (it != commands_.end() && *it == Command{0x3C, {0x80}}) {
            constexpr std::ptrdiff_t kFrameCommands = 1 + 5 * 5 + 2;
            ASSERT_GE(commands_.end() - it, kFrameCommands);
            Frame frame{{it, it + kFrameCommands}, ""};
            for (int w = 4; w >= 0; --w)
                frame.time += figureOf(frame.commands[static_cast<std::size_t>(1 + 5 * w + 4)].data);
            frames_.push_back(frame);
            it += kFrameCommands;
        }
        after_.assign(it, commands_.end());
    }

    LinkCapture capture_;
    std::vector<Command> commands_;
    std::vector<std::string> lines_;
    std::vector<Command> before_;  // set-up and base picture
    std::vector<Frame> frames_;
    std::vector<Command> after_;  // closing set-up, white screen, deep sleep
};

TEST_F(ClockStage, CountsFromZeroToTenSeconds) {
    std::vector<std::string> times;
    for (const Frame &frame : frames_) times.push_back(frame.time);
    EXPECT_EQ(times, (std::vector<std::string>{"00:00", "00:01", "00:02", "00:03", "00:04", "00:05", "00:06", "00:07",
                                               "00:08", "00:09", "00:10"}));
}

TEST_F(ClockStage, EveryFrameSendsTheClockWindows) {
    const std::vector<Bytes> yWindows = {{0x3E, 0xF9, 0x1E, 0xF9},
                                         {0x5E, 0xF9, 0x3E, 0xF9},
                                         {0x88, 0xF9, 0x68, 0xF9},
                                         {0xB0, 0xF9, 0x90, 0xF9},
                                         {0xD0, 0xF9, 0xB0, 0xF9}};
    const std::vector<Bytes> yAddresses = {{0xBB, 0x00}, {0x9B, 0x00}, {0x71, 0x00}, {0x49, 0x00}, {0x29, 0x00}};
    for (const Frame &frame : frames_) {
        std::vector<Command> expected{{0x3C, {0x80}}};
        for (std::size_t w = 0; w < 5; ++w) {
            expected.push_back({0x44, {0x0A, 0x03}});
            expected.push_back({0x45, yWindows[w]});
            expected.push_back({0x4E, {0x0A}});
            expected.push_back({0x4F, yAddresses[w]});
            expected.push_back({0x24, frame.commands[1 + 5 * w + 4].data});
            EXPECT_EQ(frame.commands[1 + 5 * w + 4].data.size(), 256u);
        }
        expected.push_back({0x22, {0xFF}});
        expected.push_back({0x20, {}});
        EXPECT_EQ(frame.commands, expected) << frame.time;
    }
}

TEST_F(ClockStage, BasePictureGoesOutOnceAfterTheFullSetUp) {
    std::vector<Command> expected = kFullSetUp;
    expected.insert(expected.end(), {{0x24, epd::test::realignedPlane(gImage_basemap0, 0x00)},
                                     {0x26, epd::test::realignedPlane(gImage_basemap1, 0xFF)},
                                     {0x22, {0xF4}},
                                     {0x20, {}},
                                     {0x26, epd::test::realignedPlane(gImage_basemap0, 0x00)}});
    EXPECT_EQ(before_, expected);
}

TEST_F(ClockStage, LastFrameIsFollowedByASetUpNotBySleep) {
    std::vector<Command> expected = kFullSetUp;
    expected.insert(expected.end(),
                    {{0x24, Bytes(4000, 0xFF)}, {0x26, Bytes(4000, 0x00)}, {0x22, {0xF7}}, {0x20, {}}, {0x10, {0x01}}});
    EXPECT_EQ(after_, expected);
}

// The pauses of the whole stage in order: the set-up's reset pulse and gate-line pauses, each
// frame's reset pulse and its pause of 100, the closing set-up, deep sleep, and the final 3000.
TEST_F(ClockStage, PausesInOrder) {
    std::vector<std::string> delays;
    for (const std::string &line : lines_)
        if (line.starts_with("delay ")) delays.push_back(line.substr(6));
    const std::vector<std::string> setUp(5, "10");
    std::vector<std::string> expected = setUp;
    for (int frame = 0; frame < 11; ++frame) expected.insert(expected.end(), {"10", "10", "100"});
    expected.insert(expected.end(), setUp.begin(), setUp.end());
    expected.insert(expected.end(), {"100", "3000"});
    EXPECT_EQ(delays, expected);
}

// In the show, the clock comes straight after the full stage: the refresh codes run fast set-up,
// white, fast picture, full picture, then base picture, eleven partial refreshes and white.
TEST(ClockInTheShow, FollowsTheFullStage) {
    LinkCapture capture;
    ASSERT_EQ(Demo_Run(), 0);
    std::vector<uint8_t> codes;
    for (const Command &command : capture.commands())
        if (command.code == 0x22) codes.push_back(command.data.at(0));
    std::vector<uint8_t> expected = {0xB1, 0x91, 0xF7, 0xC7, 0xF7, 0xF4};
    expected.insert(expected.end(), 11, 0xFF);
    expected.push_back(0xF7);
    ASSERT_GE(codes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
}

}  // namespace

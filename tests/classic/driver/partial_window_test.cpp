// Partial windows: the exact commands and bytes of EPD_Dis_Part and EPD_Dis_Part_myself.
#include "2in13_epd.h"
#include "link_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using epd::test::Command;
using epd::test::LinkCapture;
using Bytes = std::vector<uint8_t>;

// Window content that differs byte by byte, so a window sent from the wrong place shows.
std::array<uint8_t, 2560> makeContent() {
    std::array<uint8_t, 2560> content{};
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + 3);
    return content;
}
// One shared buffer that lives for the whole run, so the pointers handed out by window() stay
// valid for the driver calls and for the expected bytes copied afterwards.
const std::array<uint8_t, 2560> kContent = makeContent();
// Slices are 256 bytes, the content of a 32 by 64 window (32 * 64 / 8). The buffer holds ten of
// them, so n must stay within 0 to 9.
const uint8_t *window(int n) { return kContent.data() + 256 * n; }
Bytes bytesOf(const uint8_t *data, std::size_t count) { return Bytes(data, data + count); }

// One window block as the controller must receive it.
void appendBlock(std::vector<Command> &out, Bytes xWindow, Bytes yWindow, uint8_t xAddress, Bytes yAddress,
                 Bytes content) {
    // The comparison is between ordered lists, so these pushes fix the order as well as the bytes:
    // both window ranges, then both start addresses, then the content. The parameters are taken by
    // value and moved, so callers can pass braced lists and temporaries.
    out.push_back({0x44, std::move(xWindow)});
    out.push_back({0x45, std::move(yWindow)});
    out.push_back({0x4E, {xAddress}});
    out.push_back({0x4F, std::move(yAddress)});
    out.push_back({0x24, std::move(content)});
}

// Sent once per operation, before the first window block, however many blocks follow.
const Command kPartialMode{0x3C, {0x80}};
// This pair closes an operation once, after the last block, so five windows share a single
// refresh.
const Command kSequence{0x22, {0xFF}};
const Command kActivate{0x20, {}};

// The call takes x, y and data for each window, then one row count (32) and one width (64) that
// apply to all five.
TEST(PartialWindows, FiveClockWindowsFollowTheWorkedTable) {
    LinkCapture capture;
    EPD_Dis_Part_myself(40, 188, window(0), 40, 156, window(1), 40, 114, window(2), 40, 74, window(3), 40, 42,
                        window(4), 32, 64);

    std::vector<Command> expected{kPartialMode};
    // X counts down from byte 15: 15 - 40 / 8 = 10, and eight bytes end at 3. The first line is
    // 188 - 1 = 187 and the last 187 + 32 = 219. In the 0x45 range the low and high parts are each
    // taken from 249, giving 62 (0x3E) and 30 (0x1E) with 0xF9 for a high part of 0. The 0x4F
    // address is the plain 187 (0xBB), low byte first.
    appendBlock(expected, {0x0A, 0x03}, {0x3E, 0xF9, 0x1E, 0xF9}, 0x0A, {0xBB, 0x00}, bytesOf(window(0), 256));
    appendBlock(expected, {0x0A, 0x03}, {0x5E, 0xF9, 0x3E, 0xF9}, 0x0A, {0x9B, 0x00}, bytesOf(window(1), 256));
    appendBlock(expected, {0x0A, 0x03}, {0x88, 0xF9, 0x68, 0xF9}, 0x0A, {0x71, 0x00}, bytesOf(window(2), 256));
    appendBlock(expected, {0x0A, 0x03}, {0xB0, 0xF9, 0x90, 0xF9}, 0x0A, {0x49, 0x00}, bytesOf(window(3), 256));
    appendBlock(expected, {0x0A, 0x03}, {0xD0, 0xF9, 0xB0, 0xF9}, 0x0A, {0x29, 0x00}, bytesOf(window(4), 256));
    expected.push_back(kSequence);
    expected.push_back(kActivate);
    EXPECT_EQ(capture.commands(), expected);
}

TEST(PartialWindows, SingleWindowAt188StartsOnTheLineItself) {
    LinkCapture capture;
    EPD_Dis_Part(40, 188, window(0), 32, 64);

    std::vector<Command> expected{kPartialMode};
    // Here the first line is y itself, 249 - 188 = 61 (0x3D), and the last is 188 + 32 - 1 = 219.
    // The range therefore ends on the same 0x1E as in the five-window call but is one line
    // shorter, 32 lines instead of 33.
    appendBlock(expected, {0x0A, 0x03}, {0x3D, 0xF9, 0x1E, 0xF9}, 0x0A, {0xBC, 0x00}, bytesOf(window(0), 256));
    expected.push_back(kSequence);
    expected.push_back(kActivate);
    EXPECT_EQ(capture.commands(), expected);
}

// Both operations start with a bare reset pulse (no busy wait) and wait only once, at the end.
TEST(PartialWindows, ResetPulseFirstAndOneBusyWaitLast) {
    for (const bool five : {false, true}) {
        LinkCapture capture;
        if (five) {
            EPD_Dis_Part_myself(40, 188, window(0), 40, 156, window(1), 40, 114, window(2), 40, 74, window(3), 40, 42,
                                window(4), 32, 64);
        } else {
            EPD_Dis_Part(40, 188, window(0), 32, 64);
        }
        const std::vector<std::string> lines = capture.lines();
        // Must be an ASSERT, because it leaves the test before the slice of four lines and the
        // back() below could run past a short recording. Five is the four pulse lines plus at
        // least one busy read.
        ASSERT_GE(lines.size(), 5u);
        const std::vector<std::string> pulse(lines.begin(), lines.begin() + 4);
        EXPECT_EQ(pulse, (std::vector<std::string>{"digitalWrite 0 0", "delay 10", "digitalWrite 0 1", "delay 10"}));
        EXPECT_EQ(lines.back(), "digitalRead 5 -> 0");
        int reads = 0;
        // The simulated line answers 0 at once and a wait stops at its first 0, so the number of
        // reads equals the number of waits.
        for (const std::string &line : lines) reads += line.starts_with("digitalRead") ? 1 : 0;
        EXPECT_EQ(reads, 1) << (five ? "EPD_Dis_Part_myself" : "EPD_Dis_Part");
    }
}

// Window positions and sizes away from the clock's: wraps, truncation and the high/low split.
struct WindowCase {
    // Also becomes the suffix of the generated test name, where GoogleTest accepts only letters,
    // digits and underscores, and must be unique within the suite.
    const char *name;
    bool five;  // EPD_Dis_Part_myself with five equal windows, else EPD_Dis_Part
    // Unsigned 32-bit, so y = 0 in the five-window call wraps when 1 is subtracted instead of
    // becoming negative.
    uint32_t x, y, rows, width;
    Bytes xWindow, yWindow;
    uint8_t xAddress;
    Bytes yAddress;
    // rows * width / 8, at most 256 here because the expected bytes are taken from window(0).
    std::size_t contentLength;
};

// Names the case in test listings, instead of a dump of its bytes.
void PrintTo(const WindowCase &windowCase, std::ostream *out) { *out << windowCase.name; }

// Needs no state of its own; it only ties the table of cases to the TEST_P body.
class WindowCases : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowCases, SendTheWorkedBytes) {
    const WindowCase &c = GetParam();
    LinkCapture capture;
    if (c.five) {
        // All five windows get the same position and data, so one row of the table describes each
        // block and the loop below simply repeats it.
        EPD_Dis_Part_myself(c.x, c.y, window(0), c.x, c.y, window(0), c.x, c.y, window(0), c.x, c.y, window(0), c.x,
                            c.y, window(0), c.rows, c.width);
    } else {
        EPD_Dis_Part(c.x, c.y, window(0), c.rows, c.width);
    }
    std::vector<Command> expected{kPartialMode};
    for (int w = 0; w < (c.five ? 5 : 1); ++w)
        appendBlock(expected, c.xWindow, c.yWindow, c.xAddress, c.yAddress, bytesOf(window(0), c.contentLength));
    expected.push_back(kSequence);
    expected.push_back(kActivate);
    EXPECT_EQ(capture.commands(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    PartialWindows, WindowCases,
    testing::Values(
        WindowCase{"XTruncatedToItsByte",
                   true,
                   47,
                   188,
                   32,
                   64,
                   {0x0A, 0x03},
                   {0x3E, 0xF9, 0x1E, 0xF9},
                   0x0A,
                   {0xBB, 0x00},
                   256},
        WindowCase{"SingleXTruncatedToItsByte",
                   false,
                   47,
                   188,
                   32,
                   64,
                   {0x0A, 0x03},
                   {0x3D, 0xF9, 0x1E, 0xF9},
                   0x0A,
                   {0xBC, 0x00},
                   256},
        // ys = 0 - 1 wraps to 0xFFFFFFFF; y itself decides the split, so it stays one low part.
        WindowCase{"StartLineWrapsBelowZero",
                   true,
                   40,
                   0,
                   32,
                   64,
                   {0x0A, 0x03},
                   {0xFA, 0xF9, 0xDA, 0xF9},
                   0x0A,
                   {0xFF, 0x00},
                   256},
        WindowCase{
            "SingleAtLineZero", false, 40, 0, 32, 64, {0x0A, 0x03}, {0xF9, 0xF9, 0xDA, 0xF9}, 0x0A, {0x00, 0x00}, 256},
        // ys = 299 = 1:43, ye = 331 = 1:75.
        WindowCase{
            "BeyondLine255", true, 40, 300, 32, 64, {0x0A, 0x03}, {0xCE, 0xF8, 0xAE, 0xF8}, 0x0A, {0x2B, 0x01}, 256},
        WindowCase{"SingleBeyondLine255",
                   false,
                   40,
                   300,
                   32,
                   64,
                   {0x0A, 0x03},
                   {0xCD, 0xF8, 0xAE, 0xF8},
                   0x0A,
                   {0x2C, 0x01},
                   256},
        // y = 240 keeps ys = 239 whole while ye = 271 = 1:15 splits.
        WindowCase{"OnlyTheEndCrossesLine255",
                   true,
                   40,
                   240,
                   32,
                   64,
                   {0x0A, 0x03},
                   {0x0A, 0xF9, 0xEA, 0xF8},
                   0x0A,
                   {0xEF, 0x00},
                   256},
        // y = 256: ys = 256 = 1:0 for the single window.
        WindowCase{"SingleStartsAtLine256",
                   false,
                   40,
                   256,
                   32,
                   64,
                   {0x0A, 0x03},
                   {0xF9, 0xF8, 0xDA, 0xF8},
                   0x0A,
                   {0x00, 0x01},
                   256},
        // 32 x 60 / 8 = 240 content bytes; the X window 10 down to 4 covers 7 bytes.
        WindowCase{"WidthNotAMultipleOfEight",
                   true,
                   40,
                   188,
                   32,
                   60,
                   {0x0A, 0x04},
                   {0x3E, 0xF9, 0x1E, 0xF9},
                   0x0A,
                   {0xBB, 0x00},
                   240},
        WindowCase{"SingleWidthNotAMultipleOfEight",
                   false,
                   40,
                   188,
                   32,
                   60,
                   {0x0A, 0x04},
                   {0x3D, 0xF9, 0x1E, 0xF9},
                   0x0A,
                   {0xBC, 0x00},
                   240},
        // x = 0: X from byte 15 down to 8.
        WindowCase{"LeftEdge", false, 0, 10, 8, 64, {0x0F, 0x08}, {0xEF, 0xF9, 0xE8, 0xF9}, 0x0F, {0x0A, 0x00}, 64}),
    [](const testing::TestParamInfo<WindowCase> &info) { return std::string(info.param.name); });

}  // namespace

// The compile-time checks over the command table, tried on small tables of their own: a handler
// table must cover every command in order, and a step must carry its command's data count.
#include "epd_commands.h"
#include "model_sequences.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace epd;  // the board's and the controller's names

namespace {

// Codes with their data counts: one byte, none, and a command whose count is left open. The
// handler rows below are measured against these three codes in this order.
constexpr EpdCommand kCommands[] = {{0x10, 1}, {0x12, 0}, {0x24, EPD_DATA_ANY}};

// The least a handler entry needs for this check: a code to compare with the command's.
struct Entry {
    uint8_t code;
};

struct HandlerCase {
    const char *name;
    std::vector<Entry> entries;
    bool covers;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the case type.
void PrintTo(const HandlerCase &c, std::ostream *out) { *out << c.name; }

class HandlerTable : public ::testing::TestWithParam<HandlerCase> {};

// Calls the check at run time, so that tables it must refuse can be tried as well; a false result
// in a static assertion would stop the build.
TEST_P(HandlerTable, CoversTheCommandsOnlyWhenEveryOneHasItsEntryInOrder) {
    const HandlerCase &c = GetParam();
    EXPECT_EQ(handlesEveryCommand<Entry>(c.entries, kCommands), c.covers);
}

// The refused tables cover a missing last entry, a missing first one, the right codes in the wrong
// order, and a full table with one entry too many. The last shows that matching the leading
// entries is not enough.
INSTANTIATE_TEST_SUITE_P(Cases, HandlerTable,
                         ::testing::Values(HandlerCase{"EveryCommandInOrder", {{0x10}, {0x12}, {0x24}}, true},
                                           HandlerCase{"ACommandWithoutEntry", {{0x10}, {0x12}}, false},
                                           HandlerCase{"TheFirstCommandWithoutEntry", {{0x12}, {0x24}}, false},
                                           HandlerCase{"EntriesOutOfOrder", {{0x12}, {0x10}, {0x24}}, false},
                                           HandlerCase{"AnEntryForNoCommand", {{0x10}, {0x12}, {0x24}, {0x26}}, false}),
                         [](const ::testing::TestParamInfo<HandlerCase> &info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique in the suite and hold just letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// One sequence of steps and whether the check should accept it as a whole.
struct StepsCase {
    const char *name;
    std::vector<EpdStep> steps;
    bool fits;
};

void PrintTo(const StepsCase &c, std::ostream *out) { *out << c.name; }

class StepTable : public ::testing::TestWithParam<StepsCase> {};

// Unlike the handler check, this one is given no command table, so the rows depend on the counts
// of the controller's own commands and not on the small table above.
TEST_P(StepTable, FitsOnlyWhenEveryCommandTakesTheDataBytesItIsGiven) {
    const StepsCase &c = GetParam();
    EXPECT_EQ(stepsFitCommands(c.steps), c.fits);
}

// The accepted row mixes commands with a reset pulse, a busy wait and a trigger, which must not
// upset the check. Its gate lines command carries three bytes, so the paced row with two is
// refused. A memory write is refused even with a single byte, as is a code the controller's table
// does not know.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepTable,
    ::testing::Values(
        StepsCase{"CommandsWithTheirCounts",
                  {EpdStep::resetPulse(10), EpdStep::send(EPD_CMD_SW_RESET), EpdStep::waitBusy(),
                   EpdStep::sendPaced(EPD_CMD_GATE_LINES, {0xF9, 0x00, 0x00}, 10),
                   EpdStep::send(EPD_CMD_Y_WINDOW, {0x00, 0x00, 0xF9, 0x00}), EpdStep::trigger(EPD_SEQ_FULL)},
                  true},
        StepsCase{"TooFewDataBytes", {EpdStep::send(EPD_CMD_X_WINDOW, {0x0F})}, false},
        StepsCase{"TooManyDataBytes", {EpdStep::send(EPD_CMD_SW_RESET, {0x00})}, false},
        StepsCase{"PacedWithTooFew", {EpdStep::sendPaced(EPD_CMD_GATE_LINES, {0xF9, 0x00}, 10)}, false},
        StepsCase{"MoreBytesThanAStepHolds", {EpdStep::send(EPD_CMD_Y_WINDOW, {0x00, 0x00, 0xF9, 0x00, 0x00})}, false},
        StepsCase{"UnknownCommand", {EpdStep::send(0x99, {0x01})}, false},
        StepsCase{"MemoryWriteAsAStep", {EpdStep::send(EPD_CMD_WRITE_BLACK, {0xFF})}, false}),
    [](const ::testing::TestParamInfo<StepsCase> &info) { return std::string(info.param.name); });

}  // namespace

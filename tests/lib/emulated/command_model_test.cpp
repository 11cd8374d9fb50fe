// Every command of the controller's command table reaches a model in the emulated panel: sent alone
// to a fresh panel with as many data bytes as it takes, it is decoded and shown in the log under its
// own code, never taken in silence.
#include "emulated_panel.h"
#include "epd_commands.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace epd;  // the board's and the controller's names

namespace epd {

// Beside EpdCommand, where the test framework looks for it.
static void PrintTo(const EpdCommand &command, std::ostream *out) { *out << static_cast<int>(command.code); }

}  // namespace epd

namespace epd::test {
namespace {

class CommandModel : public ::testing::TestWithParam<EpdCommand> {};

TEST_P(CommandModel, IsDecodedAndLoggedUnderItsCode) {
    const EpdCommand &command = GetParam();
    std::ostringstream log;
    emulated::EmulatedPanel panel({.log = &log});
    Wire wire(panel);
    wire.byte(false, command.code);
    // A memory write takes any number of bytes; one shows it.
    const std::size_t count = command.dataBytes == EPD_DATA_ANY ? 1 : static_cast<std::size_t>(command.dataBytes);
    wire.data(std::vector<uint8_t>(count, 0x00));
    panel.finish();

    char code[8];
    std::snprintf(code, sizeof code, "0x%02X ", command.code);
    const std::string first = log.str().substr(0, log.str().find('\n'));
    EXPECT_TRUE(first.starts_with(code)) << log.str();
    for (const emulated::Fault &fault : panel.faults()) {
        EXPECT_NE(fault.kind, emulated::FaultKind::UnknownCommand) << fault.text;
        EXPECT_NE(fault.kind, emulated::FaultKind::WrongDataCount) << fault.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandModel, ::testing::ValuesIn(EPD_COMMANDS),
                         [](const ::testing::TestParamInfo<EpdCommand> &info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Command%02X", info.param.code);
                             return std::string(name);
                         });

}  // namespace
}  // namespace epd::test

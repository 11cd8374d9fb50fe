// The README's wiring table, read as a user reads it, against the board's table of the wires: every
// signal line with its wiringPi pin, BCM GPIO and header pin, its direction and pull where the table
// says, and the supply lines with no GPIO at all, on the header pins the board's table gives.
#include "epd_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace epd;  // the board's and the controller's names

namespace epd {

// Beside EpdPin, where the test framework looks for it.
static void PrintTo(const EpdPin &pin, std::ostream *out) { *out << pin.label; }

}  // namespace epd

namespace {

struct ReadmeRow {
    std::string use;
    std::string wiringPi;
    std::string gpio;
    std::string header;
};

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> cells(const std::string &line) {
    std::vector<std::string> result;
    std::istringstream in(line.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) result.push_back(trimmed(cell));
    return result;
}

// The rows of the README's wiring table, by panel line: the table whose headings name a panel line
// and a header pin, wherever it stands, its columns found by their headings.
std::map<std::string, ReadmeRow> readmeWiring() {
    std::ifstream in(EPD_README_PATH);
    std::map<std::string, ReadmeRow> rows;
    std::map<std::string, std::size_t> column;
    for (std::string line; std::getline(in, line);) {
        const bool tableLine = line.starts_with("|");
        if (!column.empty() && !tableLine) break;  // the end of the wiring table
        if (!tableLine || line.starts_with("|---")) continue;
        const std::vector<std::string> row = cells(line);
        if (column.empty()) {
            if (std::ranges::count(row, "panel line") == 0 || std::ranges::count(row, "header pin") == 0) continue;
            for (std::size_t i = 0; i < row.size(); ++i) column[row[i]] = i;
            continue;
        }
        if (row.size() != column.size()) continue;
        rows[row.at(column.at("panel line"))] = {row.at(column.at("use")), row.at(column.at("wiringPi pin")),
                                                 row.at(column.at("BCM GPIO")), row.at(column.at("header pin"))};
    }
    return rows;
}

class WiringTable : public ::testing::TestWithParam<EpdPin> {};

TEST_P(WiringTable, ReadmeRowGivesTheSamePinsDirectionAndPull) {
    const EpdPin &pin = GetParam();
    const std::map<std::string, ReadmeRow> rows = readmeWiring();
    const auto found = rows.find(pin.label);
    ASSERT_NE(found, rows.end()) << "no README row for " << pin.label;
    const ReadmeRow &row = found->second;
    EXPECT_EQ(row.wiringPi, std::to_string(pin.wiringPi));
    EXPECT_EQ(row.gpio, std::to_string(pin.gpio));
    EXPECT_EQ(row.header, std::to_string(pin.header));
    EXPECT_EQ(row.use.find("input") != std::string::npos, pin.direction == EpdDirection::Input) << row.use;
    EXPECT_EQ(row.use.find("pull-down") != std::string::npos, pin.pullDown) << row.use;
}

INSTANTIATE_TEST_SUITE_P(Pins, WiringTable, ::testing::ValuesIn(EPD_PINS),
                         [](const ::testing::TestParamInfo<EpdPin> &info) { return std::string(info.param.label); });

TEST(WiringTable, EveryOtherReadmeRowIsASupplyWithoutPins) {
    const std::map<std::string, ReadmeRow> rows = readmeWiring();
    ASSERT_EQ(rows.size(), std::size(EPD_PINS) + 2);
    for (const auto &[label, row] : rows) {
        const bool inTable =
            std::ranges::any_of(EPD_PINS, [&label = label](const EpdPin &pin) { return label == pin.label; });
        if (inTable) continue;
        EXPECT_TRUE(label == "VCC" || label == "GND") << label;
        EXPECT_EQ(row.wiringPi, "–") << label;
        EXPECT_EQ(row.gpio, "–") << label;
    }
}

// The supplies' rows name first the header pin the board's table (and the header's picture) gives.
TEST(WiringTable, SupplyRowsNameTheBoardsHeaderPinFirst) {
    const std::map<std::string, ReadmeRow> rows = readmeWiring();
    for (const EpdSupply &supply : EPD_SUPPLIES) {
        const auto found = rows.find(supply.label);
        ASSERT_NE(found, rows.end()) << "no README row for " << supply.label;
        const std::string &header = found->second.header;
        EXPECT_EQ(header.substr(0, header.find(' ')), std::to_string(supply.header)) << supply.label;
        EXPECT_NE(found->second.use.find(supply.use), std::string::npos) << supply.label;
    }
}

// The line names the kernel's GPIO chips give the Pi's lines: GPIOn for BCM GPIO n.
TEST(WiringTable, LineNamesAreTheBcmNumbers) {
    for (const EpdPin &pin : EPD_PINS) EXPECT_EQ(pin.line, "GPIO" + std::to_string(pin.gpio)) << pin.label;
    EXPECT_STREQ(EPD_Pin(EpdRole::ChipSelect).alias, "SPI_CE0_N");
}

}  // namespace

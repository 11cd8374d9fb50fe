// The docs' tables of the conversion options against their declarations: epd-img's (the command
// line) and epd-web's (the query) list every option in the declarations' order, each with its
// names or bounds and its default.
#include "imageconv/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace cli = epd::cli;

std::string programsDoc() {
    std::ifstream in(std::string(EPD_DOCS_DIR) + "/programs.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of the table under the header line, each row's cells without their outer spaces.
std::vector<std::vector<std::string>> tableUnder(const std::string &doc, const std::string &header) {
    std::vector<std::vector<std::string>> rows;
    const std::size_t at = doc.find("\n" + header + "\n");
    if (at == std::string::npos) return rows;
    std::istringstream lines(doc.substr(at + header.size() + 2));
    std::string line;
    std::getline(lines, line);  // | --- | --- | --- |
    while (std::getline(lines, line) && line.starts_with("| ")) {
        std::vector<std::string> cells;
        // Cells part at a '|' that no backslash escapes.
        const std::regex cell(R"re(\| ((?:[^|\\]|\\.)*?) ?(?=\|))re");
        for (auto found = std::sregex_iterator(line.begin(), line.end(), cell); found != std::sregex_iterator();
             ++found)
            cells.push_back((*found)[1]);
        rows.push_back(cells);
    }
    return rows;
}

std::string withoutBackticks(std::string text) {
    std::erase(text, '`');
    return text;
}

// The names a cell lists in backticks, in order.
std::vector<std::string> namesIn(const std::string &cell) {
    std::vector<std::string> names;
    const std::regex name("`([^`]+)`");
    for (auto found = std::sregex_iterator(cell.begin(), cell.end(), name); found != std::sregex_iterator(); ++found)
        names.push_back((*found)[1]);
    return names;
}

TEST(DocsTables, TheCommandLinesTableListsEveryConversionOptionAsDeclared) {
    const std::vector<std::vector<std::string>> rows = tableUnder(programsDoc(), "| option | meaning | default |");
    const std::vector<cli::OptionDoc> declared = epd::image::conversionOptions();
    ASSERT_EQ(rows.size(), declared.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const cli::OptionDoc &option = declared[i];
        ASSERT_EQ(rows[i].size(), 3U) << option.flag;
        std::string spelled = option.flag;
        if (!option.metavar.empty()) spelled += " " + option.metavar;
        for (std::size_t k = 0; k < option.choices.size(); ++k)
            spelled += (k == 0 ? " " : "\\|") + option.choices[k].name;
        EXPECT_EQ(rows[i][0], "`" + spelled + "`");
        // A number's meaning starts with its bounds.
        if (!option.least.empty()) {
            EXPECT_TRUE(rows[i][1].starts_with(option.least + " to " + option.most + ":")) << rows[i][1];
        }
        EXPECT_EQ(withoutBackticks(rows[i][2]), option.byDefault) << option.flag;
    }
}

TEST(DocsTables, TheQuerysTableListsEveryConversionOptionAsDeclared) {
    const std::vector<std::vector<std::string>> rows = tableUnder(programsDoc(), "| option | takes | default |");
    std::size_t i = 0;
    epd::image::forEachConversionOption([&](const auto &option) {
        ASSERT_LT(i, rows.size()) << option.name;
        const std::vector<std::string> &row = rows[i++];
        ASSERT_EQ(row.size(), 3U) << option.name;
        EXPECT_EQ(row[0], "`" + std::string(option.name) + "`");
        const epd::image::Options defaults;
        if constexpr (epd::image::TakesChoice<std::decay_t<decltype(option)>>) {
            std::vector<std::string> names;
            for (const auto &named : *option.names) names.emplace_back(named.name);
            EXPECT_EQ(namesIn(row[1]), names) << option.name;
        } else {
            const cli::OptionDoc doc = epd::image::docOf(option);
            EXPECT_TRUE(row[1].starts_with(doc.least + " to " + doc.most)) << row[1];
        }
        EXPECT_EQ(withoutBackticks(row[2]), epd::image::written(option, defaults)) << option.name;
    });
    EXPECT_EQ(i, rows.size());
}

}  // namespace

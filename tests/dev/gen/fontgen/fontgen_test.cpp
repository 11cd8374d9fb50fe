// The committed font tables are exactly what the generator makes from the installed fonts.
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Reads in binary so the comparison is byte for byte. A file that cannot be opened gives an empty
// string, not an error.
std::string contents(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FontGenerator, RecreatesTheCommittedTables) {
    if (std::string_view(EPD_FONTGEN).empty()) {
        GTEST_SKIP() << "epd-fontgen is not built here (needs FreeType, xfonts-base and xfonts-75dpi)";
    }
    const std::filesystem::path out = std::filesystem::path(EPD_FONTGEN_OUT);
    // Clearing the folder keeps output of an earlier run from standing in for a table this run
    // failed to write.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const epd::test::Outcome generated = epd::test::runProgram({EPD_FONTGEN, EPD_X11_FONT_DIR, out.string()});
    ASSERT_EQ(generated.status, 0) << generated.errors;
    for (const char *file : {"font8.cpp", "font12.cpp", "font16.cpp", "font20.cpp", "font24.cpp"}) {
        const std::string committed = contents(std::filesystem::path(EPD_GUI_DIR) / file);
        // A missing committed file reads as empty and would equal a missing generated one, so
        // emptiness is ruled out before the two are compared.
        ASSERT_FALSE(committed.empty()) << file;
        EXPECT_TRUE(contents(out / file) == committed) << file << " differs from a fresh run";
    }
}

}  // namespace

// The picture generator: its two byte layouts worked by hand, and a fresh generation matching the
// committed sources byte for byte.
#include "artwork.h"
#include "font.h"
#include "planes.h"
#include "sources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using picgen::Canvas;
using picgen::Color;

TEST(PicgenLayout, LandscapePixelGoesToRowColumnAndBitRow) {
    Canvas canvas(250, 122);
    canvas.set(5, 3, Color::Black);    // column 5, row 3: plane row 5, byte 0, bit 4
    canvas.set(249, 121, Color::Red);  // last column, last row: plane row 249, byte 15, bit 6
    const picgen::FramePlane black = picgen::packPlane(canvas, Color::Black);
    const picgen::FramePlane red = picgen::packPlane(canvas, Color::Red);
    for (std::size_t i = 0; i < black.size(); ++i) {
        EXPECT_EQ(black[i], i == 5 * 16 ? 0xEF : 0xFF) << "black byte " << i;
        EXPECT_EQ(red[i], i == 249 * 16 + 15 ? 0xBF : 0xFF) << "red byte " << i;
    }
}

TEST(PicgenLayout, CellColumnIsWindowRow) {
    Canvas cell(32, 64);
    cell.set(2, 9, Color::Black);    // column 2, row 9: window row 2, byte 1, bit 6
    cell.set(31, 63, Color::Black);  // last column, last row: window row 31, byte 7, bit 0
    const picgen::WindowImage window = picgen::packWindow(cell);
    for (std::size_t i = 0; i < window.size(); ++i) {
        const uint8_t expected = i == 2 * 8 + 1 ? 0xBF : i == 31 * 8 + 7 ? 0xFE : 0xFF;
        EXPECT_EQ(window[i], expected) << "byte " << i;
    }
}

std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PicgenOutput, MatchesTheCommittedSources) {
    const std::filesystem::path font = EPD_PICTURE_FONT_FILE;
    if (font.empty() || !std::filesystem::exists(font)) GTEST_SKIP() << "font not installed: " << font;
    const picgen::Font face(font);
    const std::filesystem::path app = std::filesystem::path(EPD_SOURCE_DIR) / "classic" / "demo";
    const std::string committed = readFile(app / "pictures_full_screen.cpp");
    if (committed.substr(0, committed.find('\n')).find("rendered by " + face.rasterizer() + " ") == std::string::npos)
        GTEST_SKIP() << "the committed pictures were rendered by another FreeType release than " << face.rasterizer();
    const picgen::Sources sources =
        picgen::writeSources(picgen::drawArtwork(face), font.filename().string(), face.rasterizer());
    // Written beside the build for a look with diff when they differ.
    std::ofstream(std::filesystem::path(EPD_BINARY_DIR) / "pictures_full_screen.cpp", std::ios::binary)
        << sources.fullScreen;
    std::ofstream(std::filesystem::path(EPD_BINARY_DIR) / "pictures_clock.cpp", std::ios::binary) << sources.clock;
    EXPECT_TRUE(sources.fullScreen == committed) << "classic/demo/pictures_full_screen.cpp is stale";
    EXPECT_TRUE(sources.clock == readFile(app / "pictures_clock.cpp")) << "classic/demo/pictures_clock.cpp is stale";
}

}  // namespace

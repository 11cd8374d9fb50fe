// picgen: draws the show's stored pictures and writes them as C++ sources, with optional previews.
#include "artwork.h"
#include "font.h"
#include "preview.h"
#include "sources.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "usage: picgen --font FILE [--full-screen FILE] [--clock FILE] [--preview DIR]\n"
    "  --font FILE         the scalable font the texts and clock figures are rendered from\n"
    "  --full-screen FILE  write the fast- and full-refresh pictures (gImage_0 to gImage_3)\n"
    "  --clock FILE        write the clock's base picture, digits and colon\n"
    "  --preview DIR       write PNG previews of everything, in landscape\n";

// Only the font is required; an output left unset is not written.
struct Options {
    std::filesystem::path font;
    std::optional<std::filesystem::path> fullScreen;
    std::optional<std::filesystem::path> clock;
    std::optional<std::filesystem::path> preview;
};

// Reads the arguments as pairs of name and value, and returns nothing for an unknown name. A
// repeated option keeps its last value.
std::optional<Options> parse(int argc, char **argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const std::filesystem::path value = argv[i + 1];
        if (option == "--font")
            options.font = value;
        else if (option == "--full-screen")
            options.fullScreen = value;
        else if (option == "--clock")
            options.clock = value;
        else if (option == "--preview")
            options.preview = value;
        else
            return std::nullopt;
    }
    // With the program name counted, complete pairs make argc odd: one option gives 3. An even
    // argc means a name without its value, which the loop above has not looked at.
    if (argc % 2 == 0 || options.font.empty()) return std::nullopt;
    return options;
}

// Replaces the file's whole content. Binary mode keeps line ends the same on every platform.
void writeFile(const std::filesystem::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the test brings out errors that buffering would hide until the destructor,
    // which reports nothing. A file that failed to open is caught here too.
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// Exits with 2 for a bad command line, 1 for a failure while working and 0 on success. The
// pictures and source texts are complete before the first file is written, so an unreadable font
// leaves existing outputs untouched.
int main(int argc, char **argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        const picgen::Font font(options->font);
        const picgen::Artwork art = picgen::drawArtwork(font);
        // Only the font's file name is passed on, so the directory it lies in does not affect the
        // generated text.
        const picgen::Sources sources = picgen::writeSources(art, options->font.filename().string(), font.rasterizer());
        if (options->fullScreen) writeFile(*options->fullScreen, sources.fullScreen);
        if (options->clock) writeFile(*options->clock, sources.clock);
        if (options->preview) picgen::writePreviews(art, *options->preview);
    } catch (const std::exception &error) {
        std::cerr << "picgen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

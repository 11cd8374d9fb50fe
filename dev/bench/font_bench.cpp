// The cost of hostile fonts (tests/lib/text/make_test_fonts.py): a 600-byte TrueType file whose glyphs
// cover thousands of pixels at any size, and one whose hinting programs recurse and whose 'z' has
// 30,000 points; each opened, measured, laid out and drawn with 100 characters of text. Target:
// under a second and 64 MB for each whole run, at any size; each iteration reports the glyph
// cache's bytes.
#include "font_face.h"
#include "test_fonts.h"

#include <epd2in13/epd2in13.hpp>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The font in a file of its own for the run.
class FontFile {
public:
    template <std::size_t N>
    explicit FontFile(const unsigned char (&bytes)[N])
        : path_(std::filesystem::temp_directory_path() / ("epd-font-bench-" + std::to_string(getpid()) + ".ttf")) {
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char *>(bytes), N);
    }
    ~FontFile() { std::filesystem::remove(path_); }
    FontFile(const FontFile &) = delete;
    FontFile &operator=(const FontFile &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

void drawWith(benchmark::State &state, const FontFile &file, const std::string &pattern) {
    // Its glyphs, those it lacks, and breaks, a hundred characters in all.
    std::string text;
    while (text.size() < 100) text += pattern;
    text.resize(100);
    std::size_t cached = 0;
    for (auto _ : state) {
        const epd::Font font = epd::Font::open(file.path(), static_cast<int>(state.range(0)));
        epd::Canvas canvas;
        benchmark::DoNotOptimize(epd::measure(text, font));
        benchmark::DoNotOptimize(
            canvas.textBox({0, 0, canvas.width(), canvas.height()}, text, font, epd::Color::Black));
        cached = epd::detail::FontAccess::face(font).cachedBytes();
        benchmark::DoNotOptimize(canvas);
    }
    state.counters["cache_bytes"] = static_cast<double>(cached);
    state.SetLabel("target: under 1 s and 64 MB");
}
void BM_HostileFont(benchmark::State &state) { drawWith(state, FontFile(epd::test::kHostileFont), "Hab c\xC3\xA9Z "); }
BENCHMARK(BM_HostileFont)->Arg(1)->Arg(8)->Arg(40)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SlowProgramsFont(benchmark::State &state) { drawWith(state, FontFile(epd::test::kSlowProgramsFont), "aza z "); }
BENCHMARK(BM_SlowProgramsFont)->Arg(8)->Arg(16)->Arg(40)->Arg(250)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

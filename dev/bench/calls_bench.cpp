// The drawing calls that dev/bench/python_bench.py makes from Python, made here in C++: 1,000 small
// shapes and 100 short strings on a cleared canvas, so that the script prints the cost of each
// call through the Python package beside the same call's own.
#include <epd2in13/epd2in13.hpp>

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

using epd::Color;

// Keep in step with shapes() and strings() of dev/bench/python_bench.py.
void drawCalls(epd::Canvas &canvas, const epd::Font &font, const std::array<std::string, 100> &strings) {
    canvas.clear(Color::White);
    for (int i = 0; i < 100; ++i) {
        const int x = i * 37 % 230;
        const int y = i * 53 % 100;
        canvas.line(x, y, x + 20, y + 15, Color::Black);
        canvas.rect({x, y, 20, 15}, Color::Red);
        canvas.fillRect({x, y, 10, 8}, Color::Black);
        canvas.roundRect({x, y, 20, 16}, 4, Color::Black);
        canvas.fillRoundRect({x, y, 12, 10}, 3, Color::Red);
        canvas.circle(x + 10, y + 10, 8, Color::Red);
        canvas.fillCircle(x + 10, y + 10, 5, Color::Black);
        canvas.ellipse(x + 10, y + 10, 10, 6, Color::Red);
        canvas.fillTriangle({x, y}, {x + 15, y + 3}, {x + 5, y + 12}, Color::Black);
        canvas.arc(x + 10, y + 10, 9, 0, 180, Color::Black);
    }
    for (int i = 0; i < 100; ++i)
        canvas.text(i * 41 % 200, i * 29 % 110, strings[static_cast<std::size_t>(i)], font, Color::Black);
}

void BM_DrawingCalls(benchmark::State &state) {
    epd::Canvas canvas;
    const epd::Font font = epd::Font::builtin(epd::BuiltinFont::Font12);
    std::array<std::string, 100> strings;
    for (std::size_t i = 0; i < strings.size(); ++i) strings[i] = "Item " + std::to_string(i);
    for (auto _ : state) {
        drawCalls(canvas, font, strings);
        benchmark::DoNotOptimize(canvas.black().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawingCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

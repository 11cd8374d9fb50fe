// Drawing costs: the show's drawing page painted by the show's procedural library and the same
// shapes and strings painted through epd::Canvas (in the landscape view and turned half a turn), a wrapped TrueType
// paragraph, single shapes one call at a time, and a large filled polygon and ellipse.
//
// Instruction counts come from dev/bench/drawing_cost.sh, which runs `epd_drawing_bench --paint-once
// WHICH` under callgrind, counting only inside the counted painting (the page each way, the
// paragraph, whose target is at most 300 K instructions, and each single shape, whose targets
// `--shapes` lists). Run without those options, this is an ordinary Google Benchmark program (wall time).
#include "demo.h"
#include "epd_gui.h"

#include "imageconv/imageconv.h"
#include "message/message.h"

#include <epd2in13/epd2in13.hpp>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string_view>

namespace {

// The page as the show paints it, in its own coordinates and conventions.
[[gnu::noinline]] void paintPageWithDrawingLibrary() {
    Image_Init(BWimage, 122, 250, 270, 255);
    Image_Init(RWimage, 122, 250, 270, 255);
    Demo_Paint_Drawing_Page();
}

struct PageFonts {
    epd::Font font12 = epd::Font::builtin(epd::BuiltinFont::Font12);
    epd::Font font16 = epd::Font::builtin(epd::BuiltinFont::Font16);
    epd::Font font20 = epd::Font::builtin(epd::BuiltinFont::Font20);
    epd::Font font24 = epd::Font::builtin(epd::BuiltinFont::Font24);
};

// The same page through the canvas: dots as the small squares the show draws, the same lines,
// rectangles, circles and strings.
[[gnu::noinline]] void paintPageWithCanvas(epd::Canvas &canvas, const PageFonts &fonts) {
    using epd::Color;
    canvas.clear(Color::White);
    canvas.pixel(2, 0, Color::Black);
    canvas.fillRect({1, 13, 3, 3}, Color::Black);
    canvas.fillRect({2, 37, 5, 5}, Color::Black);
    canvas.fillRect({1, 51, 7, 7}, Color::Black);
    canvas.line(4, 4, 29, 109, Color::Black);
    canvas.line(4, 29, 44, 29, Color::Black);
    canvas.rect({14, 4, 41, 41}, Color::Black);
    canvas.fillRect({74, 4, 35, 25}, Color::Black);
    canvas.circle(149, 24, 18, Color::Black);
    canvas.fillCircle(215, 24, 18, Color::Red);
    canvas.text(20, 50, "abcdefg", fonts.font12, Color::Black);
    canvas.text(100, 50, "ABCabc012345", fonts.font16, Color::Black);
    canvas.text(40, 70, "2.13\" E-Paper", fonts.font20, Color::Red);
    canvas.text(60, 95, "KALDOMIRE", fonts.font24, Color::Red);
}

constexpr std::string_view kParagraph =
    "The panel keeps its picture without power, so a clock or a weather page can stay on it for "
    "hours between two refreshes.";  // 20 words

[[gnu::noinline]] void paintParagraph(epd::Canvas &canvas, const epd::Font &font) {
    canvas.clear(epd::Color::White);
    canvas.textBox({4, 4, 242, 114}, kParagraph, font, epd::Color::Black);
}

void BM_DrawingPage_DrawingLibrary(benchmark::State &state) {
    for (auto _ : state) {
        paintPageWithDrawingLibrary();
        benchmark::DoNotOptimize(BWimage);
        benchmark::DoNotOptimize(RWimage);
    }
}
BENCHMARK(BM_DrawingPage_DrawingLibrary);

void BM_DrawingPage_Canvas(benchmark::State &state, epd::Orientation orientation) {
    epd::Canvas canvas(orientation);
    const PageFonts fonts;
    paintPageWithCanvas(canvas, fonts);  // glyph masks are made once, on first use
    for (auto _ : state) {
        paintPageWithCanvas(canvas, fonts);
        benchmark::DoNotOptimize(canvas);
    }
    state.SetLabel(
        "target: at most 83,000 instructions and a third of the drawing library's (drawing_cost.sh counts them)");
}
BENCHMARK_CAPTURE(BM_DrawingPage_Canvas, Landscape, epd::Orientation::Landscape);
// The flipped view draws its runs and glyph masks as fast as the unturned one.
BENCHMARK_CAPTURE(BM_DrawingPage_Canvas, LandscapeFlipped, epd::Orientation::LandscapeFlipped);

// Target: at most 300 K instructions with the font loaded and its glyphs cached (drawing_cost.sh
// counts them), which is well under 2 ms.
void BM_TrueTypeParagraph16px(benchmark::State &state) {
    epd::Canvas canvas;
    const epd::Font font = epd::Font::dejaVu(16);
    paintParagraph(canvas, font);
    for (auto _ : state) {
        paintParagraph(canvas, font);
        benchmark::DoNotOptimize(canvas);
    }
    state.SetLabel("target: at most 300 K instructions (drawing_cost.sh counts them)");
}
BENCHMARK(BM_TrueTypeParagraph16px)->Unit(benchmark::kMicrosecond);

// A filled polygon of 20 corners, a star over a quarter of the landscape view (125 x 61 pixels),
// alternately on an outer and an inner ring.
std::array<epd::Point, 20> quarterStar() {
    std::array<epd::Point, 20> corners{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const double angle = 2 * 3.14159265358979323846 * static_cast<double>(i) / corners.size();
        const double reach = i % 2 == 0 ? 1.0 : 0.7;
        corners[i] = {62 + static_cast<int>(std::lround(62 * reach * std::cos(angle))),
                      30 + static_cast<int>(std::lround(30 * reach * std::sin(angle)))};
    }
    return corners;
}

void BM_FillPolygon20Corners(benchmark::State &state) {
    epd::Canvas canvas;
    const std::array<epd::Point, 20> corners = quarterStar();
    for (auto _ : state) {
        canvas.fillPolygon(corners, epd::Color::Black);
        benchmark::DoNotOptimize(canvas);
    }
    state.SetLabel("target: under 50 us");
}
BENCHMARK(BM_FillPolygon20Corners)->Unit(benchmark::kMicrosecond);

void BM_FillEllipseOfTheView(benchmark::State &state) {
    epd::Canvas canvas;
    for (auto _ : state) {
        canvas.fillEllipse(124, 60, 124, 60, epd::Color::Red);
        benchmark::DoNotOptimize(canvas);
    }
    state.SetLabel("target: under 50 us");
}
BENCHMARK(BM_FillEllipseOfTheView)->Unit(benchmark::kMicrosecond);

// What dev/bench/drawing_cost.sh counts: one painting of the page each way, steady state (the canvas's
// glyph masks are made on first use, here by the painting before).
[[gnu::noinline]] void countedDrawingLibraryPage() { paintPageWithDrawingLibrary(); }
[[gnu::noinline]] void countedCanvasPage(epd::Canvas &canvas, const PageFonts &fonts) {
    paintPageWithCanvas(canvas, fonts);
}
// The paragraph set with its glyphs cached: the layout, kerning and glyph drawing alone.
[[gnu::noinline]] void countedParagraph(epd::Canvas &canvas, const epd::Font &font) { paintParagraph(canvas, font); }

// A message of that many words, as people write them, at the largest size that fits: the size
// search from a fresh font, the layout and the drawing. Past what fits even at 8 px it is refused.
std::string wordsOf(int count) {
    static constexpr std::array kWords{"the", "bins",     "go",     "out", "tonight", "and",    "recycling", "is",
                                       "on",  "Thursday", "dinner", "at",  "seven",   "please", "water",     "plants"};
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(i == 0 ? "" : " ") + kWords[static_cast<std::size_t>(i * 7) % kWords.size()];
    return text;
}

[[gnu::noinline]] bool countedMessage(const std::string &text) {
    try {
        epd::message::Message message;
        message.text = text;
        benchmark::DoNotOptimize(epd::message::compose(message, epd::Font::dejaVu(8)));
        return true;
    } catch (const epd::image::ImageError &) {
        return false;
    }
}

// Single calls on a white landscape canvas in black, each with the most instructions it may take:
// the count of a two-plane one-bit canvas of the panel's layout drawn by a general graphics library.
struct Shape {
    std::string_view name;  // for --paint-once
    std::string_view call;  // as printed
    long target;
    void (*draw)(epd::Canvas &);
};

constexpr epd::Color kInk = epd::Color::Black;
constexpr std::array kShapes{
    Shape{"horizontal-line", "line(0, 5, 249, 5)", 2'700, [](epd::Canvas &c) { c.line(0, 5, 249, 5, kInk); }},
    Shape{"vertical-line", "line(5, 0, 5, 121)", 1'100, [](epd::Canvas &c) { c.line(5, 0, 5, 121, kInk); }},
    Shape{"diagonal", "line(0, 0, 249, 121)", 37'000, [](epd::Canvas &c) { c.line(0, 0, 249, 121, kInk); }},
    Shape{"shallow-line", "line(10, 60, 240, 70)", 34'000, [](epd::Canvas &c) { c.line(10, 60, 240, 70, kInk); }},
    Shape{"rect", "rect({10, 10, 60, 40})", 3'200,
          [](epd::Canvas &c) {
              c.rect({10, 10, 60, 40}, kInk);
          }},
    Shape{"large-rect", "rect({2, 2, 246, 118})", 6'800,
          [](epd::Canvas &c) {
              c.rect({2, 2, 246, 118}, kInk);
          }},
    Shape{"circle", "circle(40, 70, 18)", 16'000, [](epd::Canvas &c) { c.circle(40, 70, 18, kInk); }},
    Shape{"round-rect", "roundRect({60, 55, 50, 30}, 6)", 7'700,
          [](epd::Canvas &c) {
              c.roundRect({60, 55, 50, 30}, 6, kInk);
          }},
    Shape{"triangle", "triangle({10, 118}, {60, 80}, {110, 118})", 16'700,
          [](epd::Canvas &c) {
              c.triangle({10, 118}, {60, 80}, {110, 118}, kInk);
          }},
    Shape{"fill-triangle", "fillTriangle({130, 118}, {165, 85}, {200, 118})", 18'600,
          [](epd::Canvas &c) {
              c.fillTriangle({130, 118}, {165, 85}, {200, 118}, kInk);
          }},
};

[[gnu::noinline]] void countedShape(epd::Canvas &canvas, const Shape &shape) { shape.draw(canvas); }

int paintOnce(std::string_view which) {
    for (const Shape &shape : kShapes) {
        if (which == shape.name) {
            // Once before, on another canvas, as a program that has drawn before has.
            epd::Canvas before;
            shape.draw(before);
            epd::Canvas canvas;
            countedShape(canvas, shape);
            return 0;
        }
    }
    if (which == "drawing-library") {
        paintPageWithDrawingLibrary();
        countedDrawingLibraryPage();
        return 0;
    }
    if (which == "canvas" || which == "canvas-flipped") {
        epd::Canvas canvas(which == "canvas" ? epd::Orientation::Landscape : epd::Orientation::LandscapeFlipped);
        const PageFonts fonts;
        paintPageWithCanvas(canvas, fonts);
        countedCanvasPage(canvas, fonts);
        return 0;
    }
    if (which == "paragraph") {
        epd::Canvas canvas;
        const epd::Font font = epd::Font::dejaVu(16);
        paintParagraph(canvas, font);
        countedParagraph(canvas, font);
        return 0;
    }
    if (which == "message-100" || which == "message-10000") {
        const std::string text = wordsOf(which == "message-100" ? 100 : 10000);
        // The font's file and FreeType's own set-up are read once before, as a program that has drawn before has.
        benchmark::DoNotOptimize(epd::measure("x", epd::Font::dejaVu(8)));
        countedMessage(text);
        return 0;
    }
    std::cerr << "--paint-once takes drawing-library, canvas, canvas-flipped, paragraph, message-100, message-10000 "
                 "or a shape that --shapes lists\n";
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--paint-once") == 0) return paintOnce(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--shapes") == 0) {
        // One a line: name, target, call, tab-separated, for drawing_cost.sh.
        for (const Shape &shape : kShapes)
            std::cout << shape.name << '\t' << shape.target << '\t' << shape.call << '\n';
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Screen documents: a 30-element document (text in DejaVu Sans and a built-in font, icons, a QR
// code with a value in it, plots, shapes, progress bars) checked and drawn, and what a value that
// changes costs, each printed beside its target. The change of one value also says how many value
// messages a second the drawing leaves room for.
#include "screen/screen.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string thirtyElements() {
    std::string elements = R"({"type":"rectangle","x":0,"y":0,"width":"100%","height":18,"fill":"black"})";
    const auto add = [&](const std::string &element) { elements += "," + element; };
    for (int i = 0; i < 8; ++i) {
        add(R"({"type":"text","x":)" + std::to_string(4 + 60 * (i % 4)) + R"(,"y":)" +
            std::to_string(22 + 20 * (i / 4)) + R"(,"text":"T{t)" + std::to_string(i) + R"(:.1f|--}°","size":14})");
    }
    add(R"({"type":"text","x":4,"y":2,"text":"{day|Saturday} {time|08:15}","font":"font12","color":"white"})");
    add(R"({"type":"text","x":4,"y":64,"text":"Bins on {bin_day|Tuesday}: {bins|paper, glass and garden waste}","size":12,"max_width":150,"max_height":30})");
    for (const char *icon : {"thermometer", "weather-rainy", "delete", "wifi", "calendar", "lightbulb"}) {
        add(std::string(R"({"type":"icon","x":)") + std::to_string(160 + 14 * static_cast<int>(elements.size() % 5)) +
            R"(,"y":64,"name":")" + icon + R"(","size":20})");
    }
    add(R"({"type":"qrcode","x":"100%","y":"100%","anchor":"bottom-right","data":"WIFI:T:WPA;S:Home;P:{password|tea-and-biscuits};;","scale":1})");
    std::string series;
    for (int i = 0; i < 48; ++i) series += (i ? "," : "") + std::to_string((i * 37) % 23);
    add(R"({"type":"plot","x":4,"y":96,"width":100,"height":24,"data":[)" + series + "]}");
    add(R"({"type":"plot","x":110,"y":96,"width":60,"height":24,"data":"{temps|1,2,3}","style":"bars"})");
    for (int i = 0; i < 4; ++i)
        add(R"({"type":"line","from":[0,)" + std::to_string(19 + i) + R"(],"to":["100%",)" + std::to_string(19 + i) +
            "]}");
    add(R"({"type":"circle","x":230,"y":40,"radius":8,"fill":"red"})");
    add(R"({"type":"circle","x":230,"y":40,"radius":12,"outline":"black","thickness":2})");
    add(R"({"type":"progress_bar","x":160,"y":88,"width":80,"height":6,"progress":"{washer|40}"})");
    add(R"({"type":"progress_bar","x":160,"y":96,"width":6,"height":24,"progress":70,"direction":"up","fill":"red"})");
    add(R"({"type":"rectangle","x":2,"y":20,"width":246,"height":40,"radius":4})");
    return R"({"elements":[)" + elements + "]}";
}

void BM_ThirtyElementsDrawn(benchmark::State &state) {
    const epd::screen::Screen screen = epd::screen::Screen::parse(thirtyElements());
    epd::screen::Values values;
    epd::screen::setValues(R"({"t0":12.5,"t3":-1.25,"password":"scones","temps":[3,4,5,6,5,4]})", values);
    for (auto _ : state) benchmark::DoNotOptimize(screen.render(values));
    state.SetLabel("target: at most 5 ms of CPU; " + std::to_string(screen.valueNames().size()) + " values");
}
BENCHMARK(BM_ThirtyElementsDrawn)->Unit(benchmark::kMicrosecond);

void BM_ThirtyElementsChecked(benchmark::State &state) {
    const std::string document = thirtyElements();
    for (auto _ : state) benchmark::DoNotOptimize(epd::screen::Screen::parse(document));
    state.SetLabel("fonts and icons opened once, then cached by the process");
}
BENCHMARK(BM_ThirtyElementsChecked)->Unit(benchmark::kMicrosecond);

// One value message as epd-web takes it: set, then the screen drawn again.
void BM_ValueChangeDrawn(benchmark::State &state) {
    const epd::screen::Screen screen = epd::screen::Screen::parse(thirtyElements());
    epd::screen::Values values;
    int reading = 0;
    for (auto _ : state) {
        epd::screen::setValues(R"({"t0":)" + std::to_string(++reading % 400) + "}", values);
        benchmark::DoNotOptimize(screen.render(values));
    }
    state.SetLabel("target: under 1 ms, for 1,000 value messages a second");
}
BENCHMARK(BM_ValueChangeDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// How long the driver's own work takes, over the host link with no trace: the pause unit, and the
// cost per byte of a whole-picture transfer (four line writes and one transfer per byte).
#include "2in13_epd.h"
#include "host_link.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

void BM_DelayOneCount(benchmark::State &state) {
    for (auto _ : state) delay(1);
}
BENCHMARK(BM_DelayOneCount);

void BM_StoredPictureTransfer(benchmark::State &state) {
    epd::host::reset();
    std::array<uint8_t, EPD_PLANE_BYTES> plane;
    plane.fill(0x5A);
    for (auto _ : state) EPD_WhiteScreen_ALL(plane.data(), plane.data());
    state.SetBytesProcessed(state.iterations() * 2 * EPD_PLANE_BYTES);
}
BENCHMARK(BM_StoredPictureTransfer);

void BM_CanvasTransfer(benchmark::State &state) {
    epd::host::reset();
    std::array<uint8_t, EPD_PLANE_BYTES> plane;
    plane.fill(0x5A);
    for (auto _ : state) EPD_Display(plane.data(), plane.data());
    state.SetBytesProcessed(state.iterations() * 2 * EPD_PLANE_BYTES);
}
BENCHMARK(BM_CanvasTransfer);

}  // namespace

BENCHMARK_MAIN();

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

// One whole two-plane transfer and its refresh trigger: stored pictures realign their rows, canvas
// planes go as they are.
void BM_TwoPlaneTransfer(benchmark::State &state, void (*transfer)(const uint8_t *, const uint8_t *)) {
    epd::host::reset();
    std::array<uint8_t, EPD_PLANE_BYTES> plane;
    plane.fill(0x5A);
    for (auto _ : state) transfer(plane.data(), plane.data());
    state.SetBytesProcessed(state.iterations() * 2 * EPD_PLANE_BYTES);
}
BENCHMARK_CAPTURE(BM_TwoPlaneTransfer, StoredPicture, EPD_WhiteScreen_ALL);
BENCHMARK_CAPTURE(BM_TwoPlaneTransfer, CanvasPlanes, EPD_Display);

}  // namespace

BENCHMARK_MAIN();

// Wire bytes through the host link into the emulated panel, as the driver sends them: five link
// calls per byte (chip select high, low, data/command level, the transfer, chip select high),
// untraced. Each pass is one memory write of a whole plane, with the addressing the driver sets
// up (X stepping down, every byte mirrored) or with X stepping up. dev/bench/emulated_cost.sh reads
// the bytes a second from here.
#include "2in13_epd.h"
#include "emulated_panel.h"
#include "host_link.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>

using namespace epd;  // the board's and the controller's names

namespace {

void sendCommand(uint8_t command, std::initializer_list<uint8_t> data) {
    Epaper_Write_Command(command);
    for (const uint8_t byte : data) Epaper_Write_Data(byte);
}

// The stepping byte and the X window and address that keep a whole plane inside the memory.
void BM_MemoryWriteThroughHostLink(benchmark::State &state, uint8_t stepping) {
    epd::emulated::EmulatedPanel panel;
    epd::host::LinkConfig config;
    config.panel = &panel;
    epd::host::configure(config);
    const bool xUp = (stepping & 0x01) != 0;
    const uint8_t first = xUp ? 0x00 : 0x0F;
    const uint8_t last = xUp ? 0x0F : 0x00;
    sendCommand(EPD_CMD_DATA_ENTRY, {stepping});
    sendCommand(EPD_CMD_X_WINDOW, {first, last});
    sendCommand(EPD_CMD_Y_WINDOW, {0x00, 0x00, EPD_ROWS - 1, 0x00});
    for (auto _ : state) {
        sendCommand(EPD_CMD_X_ADDRESS, {first});
        sendCommand(EPD_CMD_Y_ADDRESS, {0x00, 0x00});
        Epaper_Write_Command(EPD_CMD_WRITE_BLACK);
        for (uint16_t i = 0; i < EPD_PLANE_BYTES; ++i) Epaper_Write_Data(static_cast<uint8_t>(i));
    }
    panel.finish();
    epd::host::reset();
    if (panel.faultCount() != 0) state.SkipWithError("the panel found a protocol fault");
    // Every byte on the wire: the plane and the five command and address bytes around it.
    state.SetBytesProcessed(state.iterations() * (EPD_PLANE_BYTES + 6));
}
BENCHMARK_CAPTURE(BM_MemoryWriteThroughHostLink, XDown, uint8_t{0x02});
BENCHMARK_CAPTURE(BM_MemoryWriteThroughHostLink, XUp, uint8_t{0x03});

}  // namespace

BENCHMARK_MAIN();

/*
 * Builds the reference data that tests compare a driver's behaviour with. Three functions each
 * chain resets, commands, data bytes, pauses and busy waits into one ordered list, so the order of
 * the calls is itself the expectation. The last computes the bytes expected for an image plane
 * shifted within its rows.
 */
#include "expected_events.h"

namespace epd::test {

ExpectedEvents expectedFullSetUp() {
    ExpectedEvents e;
    e.resetPulse().busyWait();
    e.command(0x12).busyWait();
    e.command(0x01).pause(10).data(0xF9).pause(10).data(0x00).pause(10).data(0x00);
    e.command(0x11, {0x02});
    e.command(0x44, {0x0F, 0x00});
    e.command(0x45, {0x00, 0x00, 0xF9, 0x00});
    e.command(0x4E, {0x0F});
    e.command(0x4F, {0x00, 0x00});
    e.command(0x3C, {0x05});
    e.command(0x21, {0x00, 0x80});
    e.command(0x18, {0x80});
    return e.busyWait();
}

ExpectedEvents expectedFastSetUp() {
    ExpectedEvents e;
    // Unlike the other two sequences, no busy wait is expected between the reset and the first
    // command.
    e.resetPulse();
    e.command(0x12).busyWait();
    e.command(0x01, {0x27, 0x01, 0x00});
    e.command(0x11, {0x02});
    e.command(0x44, {0x0F, 0x00});
    e.command(0x45, {0x00, 0x00, 0xF9, 0x00});
    e.command(0x18, {0x80});
    e.command(0x22, {0xB1}).command(0x20).busyWait();
    e.command(0x4E, {0x0F});
    e.command(0x4F, {0x00, 0x00});
    e.command(0x1A, {0x64, 0x00});
    e.command(0x22, {0x91}).command(0x20).busyWait();
    return e;
}

ExpectedEvents expectedDrawingSetUp() {
    ExpectedEvents e;
    e.resetPulse().busyWait();
    e.command(0x12).busyWait();
    e.command(0x01).pause(10).data(0xF9).pause(10).data(0x00).pause(10).data(0x00);
    e.command(0x11, {0x01});
    e.command(0x44, {0x00, 0x0F});
    e.command(0x45, {0xF9, 0x00, 0x00, 0x00});
    e.command(0x3C, {0x05});
    e.command(0x18, {0x80});
    e.command(0x4E, {0x00});
    e.command(0x4F, {0xF9, 0x00});
    return e.busyWait();
}

// Shifts each 16-byte row right by six bits, filling the gap with ones and dropping the row's last
// six bits. A row starting 0x80, 0xC0 becomes 0xFE, 0x03. The invert mask is applied last, so 0xFF
// also turns the filling into zeros. The plane must hold 4000 bytes.
std::vector<uint8_t> realignedPlane(const uint8_t *plane, uint8_t invert) {
    std::vector<uint8_t> out;
    for (int row = 0; row < 250; ++row) {
        const uint8_t *s = plane + 16 * row;
        out.push_back(static_cast<uint8_t>((0xFC | (s[0] >> 6)) ^ invert));
        for (int j = 1; j < 16; ++j) out.push_back(static_cast<uint8_t>(((s[j - 1] << 2) | (s[j] >> 6)) ^ invert));
    }
    return out;
}

}  // namespace epd::test

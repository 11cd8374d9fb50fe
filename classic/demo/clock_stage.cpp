#include "demo.h"

#include "2in13_epd.h"
#include "pictures.h"

#include <cstddef>
#include <cstdint>

// Window positions of a clock frame, units of seconds first; every window is x 40, 32 x 64.
constexpr uint32_t CLOCK_X = 40;
constexpr uint32_t CLOCK_Y_SECONDS_UNITS = 188;
constexpr uint32_t CLOCK_Y_SECONDS_TENS = 156;
constexpr uint32_t CLOCK_Y_COLON = 114;
constexpr uint32_t CLOCK_Y_MINUTES_UNITS = 74;
constexpr uint32_t CLOCK_Y_MINUTES_TENS = 42;
constexpr uint32_t CLOCK_ROWS = 32;
constexpr uint32_t CLOCK_WIDTH = 64;

static const uint8_t *Clock_Digit(uint8_t digit) { return Num + static_cast<std::size_t>(NUM_DIGIT_BYTES) * digit; }

// Shows the frames 00:00 onwards and returns after the frame 00:10. The exit test ignores the
// tens of minutes, and the counter never gets near the later ranges.
static void Clock_Count(void) {
    for (uint8_t m1 = 0; m1 < 6; ++m1) {
        for (uint8_t m0 = 0; m0 < 10; ++m0) {
            for (uint8_t s1 = 0; s1 < 6; ++s1) {
                for (uint8_t s0 = 0; s0 < 10; ++s0) {
                    EPD_Dis_Part_myself(CLOCK_X, CLOCK_Y_SECONDS_UNITS, Clock_Digit(s0), CLOCK_X, CLOCK_Y_SECONDS_TENS,
                                        Clock_Digit(s1), CLOCK_X, CLOCK_Y_COLON, gImage_numdot, CLOCK_X,
                                        CLOCK_Y_MINUTES_UNITS, Clock_Digit(m0), CLOCK_X, CLOCK_Y_MINUTES_TENS,
                                        Clock_Digit(m1), CLOCK_ROWS, CLOCK_WIDTH);
                    delay(100);
                    if (m0 == 0 && s1 == 1 && s0 == 0) return;
                }
            }
        }
    }
}

void Demo_Clock_Stage(void) {
    EPD_HW_Init();
    EPD_SetRAMValue_BaseMap(gImage_basemap0, gImage_basemap1);
    Clock_Count();
    EPD_HW_Init();
    EPD_WhiteScreen_White();
    EPD_DeepSleep();
    delay(3000);
}

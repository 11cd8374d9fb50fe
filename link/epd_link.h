// The link seam: the seven Raspberry Pi GPIO-library operations that the panel driver calls,
// with that library's C signatures and constant values. Exactly one link provider defines them
// (chosen with the EPD_LINK cache option): the real wiringPi library, the host stand-in that
// records every call, or the Linux GPIO character-device/spidev provider.
#pragma once

#include <cstdint>

extern "C" {
int wiringPiSetup(void);
void pinMode(int pin, int mode);
void pullUpDnControl(int pin, int pud);
void digitalWrite(int pin, int value);
int digitalRead(int pin);
int wiringPiSPISetup(int channel, int speed);
int wiringPiSPIDataRW(int channel, unsigned char *data, int len);
}

constexpr int INPUT = 0;
constexpr int OUTPUT = 1;
constexpr int PUD_OFF = 0;
constexpr int PUD_DOWN = 1;
constexpr int PUD_UP = 2;
constexpr int LOW = 0;
constexpr int HIGH = 1;

// Called by the driver's busy-wait pause with its count. The host provider records it in the
// trace; providers that drive real hardware define it as nothing. It has C++ linkage, unlike the
// library's own millisecond delay, so the two never meet.
void EPD_Link_Observe_Delay(uint32_t count);

// Why the link last failed, in plain words: a failed wiringPiSetup or wiringPiSPISetup (read it
// straight after the failed call), or, for providers that can tell, a transfer, line write or read
// that failed while running (they then set the driver's EPD_Link_Failed too). Empty when the link
// has nothing to say. C++ linkage, like the observer.
const char *EPD_Link_Error(void);

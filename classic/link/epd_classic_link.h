// The classic interface's link: its one current epd::Link, the controller the driver's functions
// run on over it, and the seven Raspberry Pi GPIO-library operations that the show and its users
// call, with that library's C signatures and constant values, forwarding to the current link.
// Only the classic library defines these names; the C++ API's libraries define none of them.
#pragma once

#include "epd2in13/link.hpp"
#include "epd_controller.h"
#include "epd_link.h"

#include <cstdint>

// The current link: the one last given here, or else the chosen one (EPD_LINK, or the build's
// default); once the GPIO library's names below are used, a watch over it that notes its failures
// in EPD_Link_Failed and says each one's reason on standard error. It must outlive its use.
void EPD_Use_Link(epd::Link &link);
epd::Link &EPD_Current_Link(void);

// The controller of the seed panel on the current link, which the driver's functions drive.
epd::Controller &EPD_Controller(void);

extern "C" {
int wiringPiSetup(void);
void pinMode(int pin, int mode);
void pullUpDnControl(int pin, int pud);
void digitalWrite(int pin, int value);
int digitalRead(int pin);
int wiringPiSPISetup(int channel, int speed);
int wiringPiSPIDataRW(int channel, unsigned char *data, int len);
}

using epd::HIGH;
using epd::INPUT;
using epd::LOW;
using epd::OUTPUT;
using epd::PUD_DOWN;
using epd::PUD_OFF;
using epd::PUD_UP;

// True once the link has failed: its set-up (EPD_GPIO_Init), or, for a link that can tell, a
// transfer, line write or read mid-run (read from the link after every call). The show still runs
// (nothing can be done about it mid-run), but the program must not then report success.
extern bool EPD_Link_Failed;

// Says on standard error why the link last failed, in the program's name, after what the show has
// printed; nothing when the link gave no reason.
void EPD_Explain_Link_Failure(void);

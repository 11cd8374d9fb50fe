// The GPIO library's constants, with its values, for the links that speak its terms (the linux
// link's entry points, the wiringPi link) and for the classic interface's names.
#pragma once

namespace epd {

constexpr int INPUT = 0;
constexpr int OUTPUT = 1;
constexpr int PUD_OFF = 0;
constexpr int PUD_DOWN = 1;
constexpr int PUD_UP = 2;
constexpr int LOW = 0;
constexpr int HIGH = 1;

}  // namespace epd

// Reading the clock back from what the emulated panel shows: each cell compared with renderings of
// every text a cell can hold, in that cell.
#pragma once

#include "epd_clock/clock_face.h"
#include "picture.h"

#include <epd2in13/canvas.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace epd::clock::test {

// Central European time, as a rule: no time zone database needed.
inline constexpr const char *kZone = "CET-1CEST,M3.5.0,M10.5.0/3";
void useZone();

ClockFace dejaVuFace(const FaceStyle &style);

std::chrono::sys_seconds utc(int year, int month, int day, int hour, int minute, int second = 0);

class FaceReader {
public:
    explicit FaceReader(const ClockFace &face);
    // The text of each cell, "?" where no rendering matches.
    std::vector<std::string> cells(const emulated::Picture &picture) const;
    // The cells joined, a blank one as a space: "09:05", " 1:07PM".
    std::string time(const emulated::Picture &picture) const;

private:
    struct Candidate {
        std::string text;
        std::vector<epd::Color> pixels;
    };
    const ClockFace &face_;
    std::vector<std::vector<Candidate>> candidates_;  // for each cell
};

// Whether every pixel that differs between the two pictures lies in one of the boxes.
bool changesOnlyInside(const emulated::Picture &before, const emulated::Picture &after, const std::vector<Rect> &boxes);

}  // namespace epd::clock::test

/*
 * Reads the time back from panel pictures by drawing each candidate text in each cell of a clock
 * face and comparing pixels exactly. The reader does all its drawing when built; reading a picture
 * afterwards only compares, so one reader serves many pictures. It keeps a reference to the face,
 * which must outlive it. Canvas and picture pixels pass through the same scan as the same colour
 * type, so their lists can be compared directly.
 */
#include "face_reading.h"

#include <epd2in13/text.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace epd::clock::test {
namespace {

epd::Color colorOf(Color color) {
    switch (color) {
    case Color::Black: return epd::Color::Black;
    case Color::Red: return epd::Color::Red;
    case Color::White: break;
    }
    return epd::Color::White;
}

// Collects pixels row by row, calling at with absolute coordinates: a box at (4, 2), 3 wide and 2
// high, gives (4, 2), (5, 2), (6, 2), then (4, 3) onwards.
template <typename At>
std::vector<epd::Color> pixelsIn(const Rect &box, At at) {
    std::vector<epd::Color> pixels;
    for (int y = box.y; y < box.y + box.height; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) pixels.push_back(at(x, y));
    }
    return pixels;
}

bool inside(const Rect &box, int x, int y) {
    return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
}

}  // namespace

void useZone() {
    ::setenv("TZ", kZone, 1);
    ::tzset();
}

ClockFace dejaVuFace(const FaceStyle &style) { return ClockFace(Font::dejaVu(16, "DejaVuSans-Bold.ttf"), style); }

// The fields are taken as UTC, whatever zone useZone has set.
std::chrono::sys_seconds utc(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute) + seconds(second);
}

FaceReader::FaceReader(const ClockFace &face) : face_(face) {
    const std::vector<std::string> texts{"", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", "AM", "PM"};
    for (std::size_t cell = 0; cell < face.cellCount(); ++cell) {
        std::vector<Candidate> &candidates = candidates_.emplace_back();
        for (const std::string &text : texts) {
            // A fresh canvas for each text, so nothing drawn before shows in its rendering.
            Canvas canvas;
            face.drawCell(canvas, cell, text);
            candidates.push_back(
                {text, pixelsIn(face.cellBox(cell), [&](int x, int y) { return colorOf(canvas.at(x, y)); })});
        }
    }
}

std::vector<std::string> FaceReader::cells(const emulated::Picture &picture) const {
    std::vector<std::string> texts;
    for (std::size_t cell = 0; cell < candidates_.size(); ++cell) {
        const std::vector<epd::Color> shown =
            pixelsIn(face_.cellBox(cell), [&](int x, int y) { return picture.at(x, y); });
        const auto &candidates = candidates_[cell];
        const auto match = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const Candidate &candidate) { return candidate.pixels == shown; });
        // One differing pixel is enough for "?". Where two texts look alike in a cell, the earlier
        // in the constructor's list wins, the blank first.
        texts.push_back(match == candidates.end() ? "?" : match->text);
    }
    return texts;
}

std::string FaceReader::time(const emulated::Picture &picture) const {
    std::string joined;
    for (const std::string &text : cells(picture)) joined += text.empty() ? " " : text;
    return joined;
}

// Scans the area of before, so both pictures should have the same size. With no boxes, any
// difference gives false.
bool changesOnlyInside(const emulated::Picture &before, const emulated::Picture &after,
                       const std::vector<Rect> &boxes) {
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.at(x, y) == after.at(x, y)) continue;
            if (std::none_of(boxes.begin(), boxes.end(), [&](const Rect &box) { return inside(box, x, y); })) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace epd::clock::test

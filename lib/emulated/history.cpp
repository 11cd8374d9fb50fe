/*
 * Converts between the two bit planes a panel is kept as and the picture a viewer sees, and stores
 * a run's refreshes in a ring of fixed size. Both conversions go through one pixel walk, so they
 * agree on which bit belongs to which pixel. The history copies planes only; a picture is built
 * from them when asked for.
 */
#include "history.h"

namespace epd::emulated {
namespace {

static_assert(sizeof(Refresh) < 2 * Planes::kBytes + 64, "a kept refresh is its planes, not a picture");

// Calls visit(column, row, byte, mask) for each pixel of a picture of the planes' panel, row by
// row, with the plane byte and bit that hold it: column = gate line, row = the last source minus the
// source.
template <typename Visit>
void forEachPixel(int sources, int gates, Visit visit) {
    for (int row = 0; row < sources; ++row) {
        const int source = sources - 1 - row;
        // With 122 sources, row 0 is source 121: byte 15 of the line, mask 0x40.
        const auto mask = static_cast<uint8_t>(0x80 >> (source % 8));
        const auto byte = static_cast<std::size_t>(source / 8);
        for (int column = 0; column < gates; ++column)
            visit(column, row, static_cast<std::size_t>(column) * Planes::kRowBytes + byte, mask);
    }
}

}  // namespace

// For 122 sources, bytes 0 to 14 become 0xFF and byte 15 becomes 0xC0. The count must not exceed 8
// * kRowBytes.
std::array<uint8_t, Planes::kRowBytes> visibleBits(int sources) {
    std::array<uint8_t, Planes::kRowBytes> bits{};
    for (int source = 0; source < sources; ++source)
        bits[source / 8] = static_cast<uint8_t>(bits[source / 8] | 0x80 >> (source % 8));
    return bits;
}

std::string_view nameOf(RefreshKind kind) {
    switch (kind) {
    case RefreshKind::Full: return "full";
    case RefreshKind::Fast: return "fast";
    case RefreshKind::Base: return "base";
    case RefreshKind::Partial: return "partial";
    }
    return "?";
}

Picture pictureOf(const Planes &planes) {
    Picture picture(planes.gates, planes.sources);
    forEachPixel(planes.sources, planes.gates, [&](int column, int row, std::size_t byte, uint8_t mask) {
        // Red is tested first because it wins whatever the black bit says.
        if ((planes.red[byte] & mask) != 0) {
            picture.set(column, row, Color::Red);
        } else if ((planes.black[byte] & mask) == 0) {
            picture.set(column, row, Color::Black);
        }
    });
    return picture;
}

Planes planesOf(const Picture &picture) {
    // Starts all white, so a red pixel's black bit stays 1 and equal pictures give equal planes.
    // The picture must fit within the memories' lines.
    Planes planes;
    planes.sources = static_cast<uint16_t>(picture.height());
    planes.gates = static_cast<uint16_t>(picture.width());
    forEachPixel(planes.sources, planes.gates, [&](int column, int row, std::size_t byte, uint8_t mask) {
        const Color color = picture.at(column, row);
        if (color == Color::Red) planes.red[byte] = static_cast<uint8_t>(planes.red[byte] | mask);
        if (color == Color::Black) planes.black[byte] = static_cast<uint8_t>(planes.black[byte] & ~mask);
    });
    return planes;
}

const Refresh &RefreshHistory::add(RefreshKind kind, const Planes &planes) {
    ++total_;
    if (slots_.size() < capacity_) {
        // All the storage the history will ever hold, taken at once.
        if (slots_.empty()) slots_.reserve(capacity_);
        return slots_.emplace_back(Refresh{planes, kind, total_});
    }
    // total_ already counts this refresh: with capacity 48, number 49 overwrites slot 0, and the
    // oldest kept is then number 2 in slot 1. A reference returned earlier for that slot now shows
    // the new refresh.
    Refresh &slot = slots_[(total_ - 1) % capacity_];
    slot.kind = kind;
    slot.number = total_;
    slot.planes = planes;
    return slot;
}

}  // namespace epd::emulated

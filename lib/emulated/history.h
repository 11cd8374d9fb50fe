// The refreshes of a run as the emulated panel keeps them: what each one left on the panel, as two
// planes of bits rather than a picture, and only the last kKeptRefreshes of them, so that a program
// that runs for days on the emulated panel holds a bounded amount of memory.
#pragma once

#include "epd2in13/model.hpp"
#include "epd_commands.h"
#include "picture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

namespace epd::emulated {

enum class RefreshKind : uint8_t { Full, Fast, Base, Partial };
std::string_view nameOf(RefreshKind kind);

// What a panel shows, in the layout of the controller's memories, whatever its model: line after
// line of kRowBytes bytes, the most significant bit of byte b source 8b; the panel's own sources
// and gate lines are the first of them. A black bit 0 is ink, a red bit 1 is red (whatever the black
// bit). Every picture has exactly one pair of planes: a red pixel's black bit and the bits past the
// panel's sources and lines, which nobody sees, are white.
struct Planes {
    static constexpr std::size_t kRowBytes = EPD_MEMORY_ROW_BYTES;
    static constexpr std::size_t kBytes = kRowBytes * EPD_MEMORY_LINES;
    static constexpr std::array<uint8_t, kBytes> kNoInk = [] {
        std::array<uint8_t, kBytes> bytes{};
        bytes.fill(0xFF);
        return bytes;
    }();

    // A white panel of the default model, or of that model.
    Planes() : Planes(defaultModel()) {}
    explicit Planes(const PanelModel &model)
        : sources(static_cast<uint16_t>(model.sources)), gates(static_cast<uint16_t>(model.gates)) {}

    std::array<uint8_t, kBytes> black = kNoInk;
    std::array<uint8_t, kBytes> red{};
    // The panel's, within the memories' lines; small, so that a kept refresh is little more than
    // its planes.
    uint16_t sources;
    uint16_t gates;
    bool operator==(const Planes &) const = default;
};

// For each byte of a memory's line, its bits that are sources of a panel with that many.
std::array<uint8_t, Planes::kRowBytes> visibleBits(int sources);

Picture pictureOf(const Planes &planes);
// The planes of a panel whose gate lines are the picture's columns and whose sources its rows.
Planes planesOf(const Picture &picture);

struct Refresh {
    Planes planes;  // what the panel shows after it
    RefreshKind kind = RefreshKind::Full;
    std::size_t number = 0;  // in the run, counting from 1
    Picture picture() const { return pictureOf(planes); }
};

// How many refreshes the emulated panel keeps: the contact sheet's eight rows of six.
inline constexpr std::size_t kKeptRefreshes = 48;

// The last refreshes of a run (at least one), oldest first, in storage taken once and then reused.
class RefreshHistory {
public:
    RefreshHistory() = default;
    explicit RefreshHistory(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Refresh;
        using difference_type = std::ptrdiff_t;
        using pointer = const Refresh *;
        using reference = const Refresh &;

        Iterator() = default;
        Iterator(const RefreshHistory &history, std::size_t index) : history_(&history), index_(index) {}
        reference operator*() const { return (*history_)[index_]; }
        pointer operator->() const { return &(*history_)[index_]; }
        Iterator &operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            const Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator &) const = default;

    private:
        const RefreshHistory *history_ = nullptr;
        std::size_t index_ = 0;
    };

    // Keeps the refresh as the next one of the run, in place of the oldest once the history is full.
    const Refresh &add(RefreshKind kind, const Planes &planes);

    // The refreshes kept; 0 is the oldest of them.
    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    const Refresh &operator[](std::size_t index) const { return slots_[(leftOut() + index) % slots_.size()]; }
    const Refresh &back() const { return (*this)[size() - 1]; }
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }

    // Every refresh of the run, and those of them no longer kept.
    std::size_t total() const { return total_; }
    std::size_t leftOut() const { return total_ - slots_.size(); }

    std::size_t capacity() const { return capacity_; }
    // The memory holding the kept refreshes.
    std::size_t bytes() const { return slots_.capacity() * sizeof(Refresh); }

private:
    // Refresh n (counting from 1) is in slot (n - 1) % capacity_.
    std::size_t capacity_ = kKeptRefreshes;
    std::vector<Refresh> slots_;
    std::size_t total_ = 0;
};

}  // namespace epd::emulated

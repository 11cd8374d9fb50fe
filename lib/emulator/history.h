// The refreshes of a run as the emulated panel keeps them: what each one left on the panel, as two
// planes of bits rather than a picture, and only the last kKeptRefreshes of them, so that a program
// that runs for days on the emulated panel holds a bounded amount of memory.
#pragma once

#include "panel_2in13_bwr.h"
#include "picture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

namespace epd::emulator {

enum class RefreshKind : uint8_t { Full, Fast, Base, Partial };
std::string_view nameOf(RefreshKind kind);

// What the panel shows, in the layout of the controller's memories: gate line after gate line
// (0..249) of the model's row bytes, the most significant bit of byte b source 8b. A black bit 0 is
// ink, a red bit 1 is red (whatever the black bit). Every picture has exactly one pair of planes:
// a red pixel's black bit and the bits of sources 122..127, which nobody sees, are white.
struct Planes {
    static constexpr std::size_t kBytes = models::k2in13Bwr.planeBytes();
    static constexpr std::array<uint8_t, kBytes> kNoInk = [] {
        std::array<uint8_t, kBytes> bytes{};
        bytes.fill(0xFF);
        return bytes;
    }();

    std::array<uint8_t, kBytes> black = kNoInk;
    std::array<uint8_t, kBytes> red{};
    bool operator==(const Planes &) const = default;
};

// For each byte of a plane's line, its bits that are sources of the panel.
constexpr std::array<uint8_t, models::k2in13Bwr.rowBytes> visibleBitsOfEachByte() {
    std::array<uint8_t, models::k2in13Bwr.rowBytes> bits{};
    for (int source = 0; source < models::k2in13Bwr.sources; ++source)
        bits[source / 8] = static_cast<uint8_t>(bits[source / 8] | 0x80 >> (source % 8));
    return bits;
}
inline constexpr std::array<uint8_t, models::k2in13Bwr.rowBytes> kVisibleBits = visibleBitsOfEachByte();

Picture pictureOf(const Planes &planes);
Planes planesOf(const Picture &picture);

struct Refresh {
    RefreshKind kind = RefreshKind::Full;
    std::size_t number = 0;  // in the run, counting from 1
    Planes planes;           // what the panel shows after it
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

}  // namespace epd::emulator

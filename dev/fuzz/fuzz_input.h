// A fuzz input read as a stream of small values. Past its end every value reads as 0, so a
// target decodes any input, however short.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace epd::fuzz {

class Input {
public:
    explicit Input(std::span<const uint8_t> data) : data_(data) {}

    bool empty() const { return data_.empty(); }

    uint8_t byte() {
        if (data_.empty()) return 0;
        const uint8_t value = data_.front();
        data_ = data_.subspan(1);
        return value;
    }

    // Little-endian.
    template <std::integral T>
    T take() {
        std::make_unsigned_t<T> value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::make_unsigned_t<T>>(byte()) << (8 * i);
        return static_cast<T>(value);
    }

    // Mostly one of the usual values, sometimes any small number at all.
    int usualOr(std::span<const int> usual) {
        const uint8_t choice = byte();
        return choice < 0xF0 ? usual[choice % usual.size()] : take<int8_t>();
    }

    // Up to `most` bytes, as many as a leading count byte asks for.
    std::span<const uint8_t> bytes(std::size_t most) {
        const std::size_t count = std::min({std::size_t{byte()}, most, data_.size()});
        const std::span<const uint8_t> taken = data_.first(count);
        data_ = data_.subspan(count);
        return taken;
    }

    std::string text(std::size_t most) {
        const std::span<const uint8_t> taken = bytes(most);
        return {taken.begin(), taken.end()};
    }

private:
    std::span<const uint8_t> data_;
};

// A broken promise of the code under test: reported and aborted on, so that the fuzzer keeps the input.
inline void require(bool holds, const char *what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace epd::fuzz

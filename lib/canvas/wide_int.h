// 128-bit integers for the drawing code's exact geometry (not installed).
//
// Products of two coordinate differences reach 2^64 and some sums of products 2^127, past any
// built-in type that every target has: 32-bit ARM has no __int128. These hold the value as two
// 64-bit halves in two's complement, so sums, differences and products wrap as the built-in types
// do, and the signed and unsigned kinds differ only in comparison, division, right shift and
// conversion to double. Division truncates towards zero, as C++ does.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>

namespace epd::detail {

template <bool Signed>
class Int128 {
public:
    constexpr Int128() = default;
    // Any built-in integer, sign-extended when it is signed, as a built-in conversion would; implicit,
    // as the built-in types' are, so that expressions mix them as they would built-in integers.
    template <std::integral T>
    // cppcheck-suppress noExplicitConstructor ; it stands in for a built-in type
    constexpr Int128(T value)
        : hi_(std::signed_integral<T> && value < 0 ? ~uint64_t{0} : 0), lo_(static_cast<uint64_t>(value)) {}
    // The same bits, as the other kind.
    constexpr explicit Int128(const Int128<!Signed> &other) : hi_(other.high()), lo_(other.low()) {}

    static constexpr Int128 fromHalves(uint64_t hi, uint64_t lo) {
        Int128 out;
        out.hi_ = hi;
        out.lo_ = lo;
        return out;
    }
    constexpr uint64_t high() const { return hi_; }
    constexpr uint64_t low() const { return lo_; }

    // The low bits, as a conversion to a narrower built-in integer keeps them. Not to bool, which
    // would take only the low bits as well.
    template <std::integral T>
    requires(!std::same_as<T, bool>) constexpr explicit operator T() const { return static_cast<T>(lo_); }
    // Within a unit in the last place or two: the drawing code takes it for estimates and for
    // values of 53 bits or fewer, which it gives exactly.
    constexpr explicit operator double() const {
        const Int128<false> magnitude{negative() ? -*this : *this};
        const double size = static_cast<double>(magnitude.high()) * 0x1p64 + static_cast<double>(magnitude.low());
        return negative() ? -size : size;
    }

    constexpr bool negative() const { return Signed && (hi_ >> 63) != 0; }

    friend constexpr bool operator==(const Int128 &, const Int128 &) = default;
    friend constexpr std::strong_ordering operator<=>(const Int128 &a, const Int128 &b) {
        if (a.hi_ != b.hi_) {
            if constexpr (Signed) return static_cast<int64_t>(a.hi_) <=> static_cast<int64_t>(b.hi_);
            return a.hi_ <=> b.hi_;
        }
        return a.lo_ <=> b.lo_;
    }

    friend constexpr Int128 operator+(const Int128 &a, const Int128 &b) {
        const uint64_t lo = a.lo_ + b.lo_;
        return fromHalves(a.hi_ + b.hi_ + (lo < a.lo_ ? 1 : 0), lo);
    }
    friend constexpr Int128 operator-(const Int128 &a, const Int128 &b) {
        return fromHalves(a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1 : 0), a.lo_ - b.lo_);
    }
    constexpr Int128 operator-() const { return Int128{} - *this; }
    constexpr Int128 &operator++() { return *this = *this + 1; }
    constexpr Int128 &operator--() { return *this = *this - 1; }

    friend constexpr Int128 operator*(const Int128 &a, const Int128 &b) {
        const Int128 low = fullProduct(a.lo_, b.lo_);
        return fromHalves(low.hi_ + a.hi_ * b.lo_ + a.lo_ * b.hi_, low.lo_);
    }
    friend constexpr Int128 operator/(const Int128 &a, const Int128 &b) { return divide(a, b).quotient; }
    friend constexpr Int128 operator%(const Int128 &a, const Int128 &b) { return divide(a, b).remainder; }

    friend constexpr Int128 operator<<(const Int128 &a, int shift) {
        if (shift == 0) return a;
        if (shift >= 64) return fromHalves(a.lo_ << (shift - 64), 0);
        return fromHalves(a.hi_ << shift | a.lo_ >> (64 - shift), a.lo_ << shift);
    }
    // Arithmetic for the signed kind, as GCC and clang shift negative built-in integers.
    friend constexpr Int128 operator>>(const Int128 &a, int shift) {
        const uint64_t fill = a.negative() ? ~uint64_t{0} : 0;
        if (shift == 0) return a;
        if (shift >= 64) return fromHalves(fill, shift == 64 ? a.hi_ : (a.hi_ >> (shift - 64) | fill << (128 - shift)));
        return fromHalves(a.hi_ >> shift | fill << (64 - shift), a.lo_ >> shift | a.hi_ << (64 - shift));
    }
    friend constexpr Int128 operator|(const Int128 &a, const Int128 &b) {
        return fromHalves(a.hi_ | b.hi_, a.lo_ | b.lo_);
    }

private:
    struct Division {
        Int128 quotient;
        Int128 remainder;
    };

    // a * b in full, from 32-bit halves whose products and their sums fit 64 bits.
    static constexpr Int128 fullProduct(uint64_t a, uint64_t b) {
        constexpr uint64_t kHalf = 0xFFFFFFFF;
        const uint64_t lowLow = (a & kHalf) * (b & kHalf);
        const uint64_t highLow = (a >> 32) * (b & kHalf);
        const uint64_t lowHigh = (a & kHalf) * (b >> 32);
        const uint64_t highHigh = (a >> 32) * (b >> 32);
        // At most 3 (2^32 - 1): the middle column with the carry from the lowest.
        const uint64_t middle = (lowLow >> 32) + (highLow & kHalf) + (lowHigh & kHalf);
        return fromHalves(highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32),
                          (middle << 32) | (lowLow & kHalf));
    }

    // Magnitudes divided, bit by bit where they do not fit 64 bits; the signs as C++ gives them.
    static constexpr Division divide(const Int128 &a, const Int128 &b) {
        using Unsigned = Int128<false>;
        const Unsigned n{a.negative() ? -a : a};
        const Unsigned d{b.negative() ? -b : b};
        Unsigned q;
        Unsigned r;
        if (n.high() == 0 && d.high() == 0) {
            q = n.low() / d.low();
            r = n.low() % d.low();
        } else {
            for (int bit = 127; bit >= 0; --bit) {
                // The bit shifted out of r is the 129th of the partial remainder, past any divisor.
                const bool carry = (r.high() >> 63) != 0;
                r = r << 1 | ((n >> bit).low() & 1);
                if (carry || r >= d) {
                    r = r - d;
                    q = q | Unsigned{1} << bit;
                }
            }
        }
        const Int128 quotient{q};
        const Int128 remainder{r};
        return {a.negative() != b.negative() ? -quotient : quotient, a.negative() ? -remainder : remainder};
    }

    uint64_t hi_ = 0;
    uint64_t lo_ = 0;
};

using Wide = Int128<true>;
using UWide = Int128<false>;

}  // namespace epd::detail

// The drawing code's 128-bit integers: results past 64 bits against values worked out by hand
// (two 64-bit halves each), and every operation against the built-in 64-bit one where both fit.
#include "wide_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace epd {
namespace {

using detail::UWide;
using detail::Wide;

// Computed and expected halves sit side by side, so a row is judged by plain 64-bit equality and
// not by the comparison operators of the type being tested.
struct HalvesCase {
    std::string name;
    uint64_t hi;
    uint64_t lo;
    uint64_t expectedHi;
    uint64_t expectedLo;
};

// Signed is deduced from the argument, so signed and unsigned results share one table. The
// arithmetic has already run by the time a row is built; the last two arguments are the expected
// high and low halves, in that order.
template <bool Signed>
HalvesCase halves(std::string name, const detail::Int128<Signed> &value, uint64_t hi, uint64_t lo) {
    return {std::move(name), value.high(), value.low(), hi, lo};
}

// All 64 bits set: the largest unsigned half, and also the high half of a small negative number in
// two's complement.
constexpr uint64_t kAll = ~uint64_t{0};
// A power of two that lies wholly in the high half (2^36 there, 0 in the low half), so negating it
// or subtracting it has to reach past bit 63.
const Wide kTwoTo100 = Wide{1} << 100;

TEST(WideInt, ResultsPast64BitsAreExact) {
    // The shift binds tighter than the bitwise or, so this is 2^128 - 1, with both halves full.
    const UWide most = UWide{kAll} << 64 | kAll;
    // Worked example for the Quotient and Remainder rows: (2^63 - 1) * (2^64 + 1) = 2^127 - 2^63 -
    // 1, which leaves 2^63 of the dividend 2^127 - 1. For the negative rows, 2^100 + 12345 is 1
    // more than a multiple of 3, so the remainder is -1, all bits set in both halves.
    const std::vector<HalvesCase> cases{
        halves("UnsignedSquareOfTheLargest64", UWide{kAll} * kAll, 0xFFFFFFFFFFFFFFFE, 1),
        halves("Product", Wide{0x123456789ABCDEF0} * 0x0FEDCBA987654321, 0x0121FA00AD77D742, 0x2236D88FE5618CF0),
        halves("NegativeProduct", Wide{-0x7FFFFFFFFFFFFFFF} * 0x3FFFFFFFFFFFFFFF, 0xE000000000000000,
               0xBFFFFFFFFFFFFFFF),
        halves("SmallNegative", Wide{-3} * 5, kAll, static_cast<uint64_t>(-15)),
        halves("SumCarries", Wide{kAll} + 1, 1, 0),
        halves("DifferenceBorrows", Wide{1} - kTwoTo100, 0xFFFFFFF000000000, 1),
        halves("Quotient", ((Wide{1} << 127) - 1) / ((Wide{1} << 64) + 1), 0, 0x7FFFFFFFFFFFFFFF),
        halves("Remainder", ((Wide{1} << 127) - 1) % ((Wide{1} << 64) + 1), 0, 0x8000000000000000),
        halves("NegativeQuotientTruncates", (-kTwoTo100 - 12345) / 3, 0xFFFFFFFAAAAAAAAA, 0xAAAAAAAAAAAA9A98),
        halves("NegativeRemainderKeepsTheDividendsSign", (-kTwoTo100 - 12345) % 3, kAll, kAll),
        halves("BothNegativeQuotient", (-kTwoTo100 - 12345) / -0x1234567890, 0, 0xE100000084B70000),
        halves("BothNegativeRemainder", (-kTwoTo100 - 12345) % -0x1234567890, kAll, 0xFFFFFFFA6EEFCFC7),
        halves("UnsignedQuotient", most / kAll, 1, 1),
        halves("DivisorPast2To127", most / ((UWide{1} << 127) + 1), 0, 1),
        halves("RemainderOfDivisorPast2To127", most % ((UWide{1} << 127) + 1), 0x7FFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFE),
        halves("SignedShiftRightKeepsTheSign", -kTwoTo100 >> 70, kAll, 0xFFFFFFFFC0000000),
        halves("UnsignedShiftRightBy64", ((UWide{1} << 127) + 5) >> 64, 0, 0x8000000000000000),
        halves("UnsignedShiftRight", ((UWide{1} << 127) + 5) >> 3, 0x1000000000000000, 0),
        halves("ShiftLeftAcrossTheHalves", Wide{0xF1} << 60, 0xF, 0x1000000000000000),
        halves("SameBitsAsTheOtherKind", UWide{Wide{-2}}, kAll, 0xFFFFFFFFFFFFFFFE),
    };
    for (const HalvesCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hi, c.expectedHi);
        EXPECT_EQ(c.lo, c.expectedLo);
    }
}

// Values that differ in the high half or in sign: the bits of -1 order below 0 when signed, but
// above 2^100 when unsigned. The doubles are exact because each value needs at most 53 significant
// bits. Narrowing to 64 bits keeps the low half, and 2^100 adds nothing there, so -7 is left.
TEST(WideInt, OrderAndDoubles) {
    EXPECT_LT(Wide{-1}, Wide{0});
    EXPECT_LT(-kTwoTo100, Wide{std::numeric_limits<int64_t>::min()});
    EXPECT_GT(UWide{Wide{-1}}, UWide{1} << 100);
    EXPECT_LT(Wide{kAll}, kTwoTo100);
    EXPECT_EQ(static_cast<double>(-kTwoTo100), -0x1p100);
    EXPECT_EQ(static_cast<double>(UWide{1} << 127), 0x1p127);
    EXPECT_EQ(static_cast<double>(Wide{-(int64_t{1} << 53) + 1}), -0x1p53 + 1);
    EXPECT_EQ(static_cast<int64_t>(-kTwoTo100 - 7), -7);
}

// Every operation on numbers whose results fit 64 bits gives the built-in result.
TEST(WideInt, AgreesWith64BitArithmeticWhereItFits) {
    // The largest magnitude is 2^31, so the largest product is 2^62 and the built-in sums,
    // products and quotients cannot overflow. Larger entries could break that.
    const std::vector<int64_t> values{0,          1,           -1,          2,         -2,        3,
                                      7,          -7,          1000,        -4096,     65535,     -65537,
                                      2147483647, -2147483647, -2147483648, 123456789, -987654321};
    for (const int64_t a : values) {
        for (const int64_t b : values) {
            SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
            const Wide wa{a};
            const Wide wb{b};
            EXPECT_EQ(static_cast<int64_t>(wa + wb), a + b);
            EXPECT_EQ(static_cast<int64_t>(wa - wb), a - b);
            EXPECT_EQ(static_cast<int64_t>(wa * wb), a * b);
            // A negative sum must fill the high half with ones and any other sum must leave it 0;
            // the narrowing casts above would not notice a wrong high half.
            EXPECT_EQ((wa + wb).high(), a + b < 0 ? kAll : 0);
            EXPECT_EQ(wa <=> wb, a <=> b);
            // Sign extension puts negative numbers at the top of the unsigned range in both
            // widths, so -1 orders above 1 in each.
            EXPECT_EQ(UWide{wa} <=> UWide{wb}, static_cast<uint64_t>(a) <=> static_cast<uint64_t>(b));
            // Built-in division by zero is undefined, so those pairs are left out.
            if (b != 0) {
                EXPECT_EQ(static_cast<int64_t>(wa / wb), a / b);
                EXPECT_EQ(static_cast<int64_t>(wa % wb), a % b);
            }
            // Built-in shifts are defined for counts 0 to 63, which lets through 0, 1, 2, 3 and 7.
            // Negative values round downwards: -7 >> 1 is -4.
            if (b >= 0 && b < 64) {
                EXPECT_EQ(static_cast<int64_t>(wa >> static_cast<int>(b)), a >> b);
            }
        }
    }
}

}  // namespace
}  // namespace epd

// 128-bit integers checked against the compiler's own 128-bit arithmetic over random operands, with the
// carries and borrows across the two words and the long-division path of wide divisors.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/large.h"

namespace {

using u128 = unsigned __int128;

// The upper word is widened before the shift, because shifting a 64-bit value by 64 is undefined.
u128 to_u128(const large_uint &t) { return (u128(t.hi) << 64) | t.lo; }
// The low word comes first in large_uint, so every brace initialiser in these tests reads {lo,
// hi}.
large_uint from_u128(u128 v) { return {uint64_t(v), uint64_t(v >> 64)}; }

std::string decimal(u128 v) {
    std::string s;
    // The loop body runs before the test so that zero gives "0" and not an empty string.
    do {
        s.insert(s.begin(), char('0' + int(v % 10)));
        v /= 10;
    } while (v);
    return s;
}

// Operands that stress the word boundaries: all ones, single bits, random widths.
struct Operands {
    // The fixed seed makes a failing operand appear again on the next run.
    std::mt19937_64 rng{20261221};
    uint64_t word() {
        // Four of the six outcomes force a special shape and the other two give a plain random
        // word. Uniform words alone would hardly ever be all ones or a single bit.
        switch (rng() % 6) {
            case 0: return ~uint64_t(0);
            case 1: return uint64_t(1) << (rng() % 64);
            case 2: return rng() & 0xFFFFFFFFu;
            case 3: return rng() >> (rng() % 64);
            default: return rng();
        }
    }
    u128 value() { return (u128(word()) << 64) | word(); }
};

TEST(LargeArithmetic, AgreesWithNativeArithmeticOverRandomOperands) {
    Operands ops;
    for (int i = 0; i < 20000; i++) {
        const u128 a = ops.value(), b = ops.value();
        const uint64_t s = ops.word();
        large_uint t = from_u128(a);
        const large_uint other = from_u128(b);
        large_add(&t, &other);
        // Native unsigned arithmetic wraps modulo 2^128, so sums, differences and products that
        // overflow are compared as well.
        ASSERT_EQ(to_u128(t), a + b);
        // Each operation writes its result into its first argument, so the operand has to be
        // loaded again before the next one.
        t = from_u128(a);
        large_add_u64(&t, s);
        ASSERT_EQ(to_u128(t), a + s);
        t = from_u128(a);
        large_sub_u64(&t, s);
        ASSERT_EQ(to_u128(t), a - s);
        t = from_u128(a);
        large_mul_u64(&t, s);
        ASSERT_EQ(to_u128(t), a * s);
        // Division by zero is undefined for the native type too, so there would be nothing to
        // compare with.
        if (s != 0) {
            t = from_u128(a);
            // The quotient replaces the dividend in t and the remainder is returned.
            const uint64_t r = large_div_u64(&t, s);
            ASSERT_EQ(to_u128(t), a / s) << decimal(a) << " / " << s;
            ASSERT_EQ(r, uint64_t(a % s));
        }
    }
}

TEST(LargeArithmetic, CarriesAndBorrowsCrossTheWords) {
    large_uint t{~uint64_t(0), 0};
    // Adding 1 to a low word of all ones clears it and carries into the high word; the subtraction
    // that follows has to borrow it back.
    large_add_u64(&t, 1);
    EXPECT_EQ(t.hi, 1u);
    EXPECT_EQ(t.lo, 0u);
    large_sub_u64(&t, 1);
    EXPECT_EQ(t.hi, 0u);
    EXPECT_EQ(t.lo, ~uint64_t(0));
    large_uint zero{0, 0};
    large_sub_u64(&zero, 1);  // wraps modulo 2^128
    EXPECT_EQ(to_u128(zero), ~u128(0));
}

TEST(LargeArithmetic, DivisionOfTheLargestValue) {
    // The divisors lie on both sides of the 32-bit limit: 0xFFFFFFFF is the last that fits in half
    // a word and 2^32 the first that does not. The list also has 2^63 and the largest 64-bit
    // value.
    for (uint64_t divisor : {uint64_t(10), uint64_t(0xFFFFFFFFu), uint64_t(1) << 32, uint64_t(1000000007) << 20,
                             ~uint64_t(0), uint64_t(1) << 63}) {
        large_uint t{~uint64_t(0), ~uint64_t(0)};
        const uint64_t r = large_div_u64(&t, divisor);
        EXPECT_EQ(to_u128(t), ~u128(0) / divisor) << divisor;
        EXPECT_EQ(r, uint64_t(~u128(0) % divisor)) << divisor;
    }
    large_uint t{~uint64_t(0), ~uint64_t(0)};
    EXPECT_EQ(large_div_u64(&t, 10), 5u);
    EXPECT_EQ(decimal(to_u128(t)), "34028236692093846346337460743176821145");
}

TEST(LargeLoad, StopsAtTheFirstNonDigit) {
    struct Case {
        const char *text;
        uint64_t value;
    };
    const Case cases[] = {{"12A34", 12}, {"", 0}, {"0000123", 123}, {"18446744073709551615", ~uint64_t(0)}};
    for (const Case &c : cases) {
        // Both words start as 7 to show that loading overwrites them, even when the text is empty
        // and the result is 0.
        large_uint t{7, 7};
        large_load_str_u64(&t, reinterpret_cast<const unsigned char *>(c.text), int(std::string(c.text).size()));
        EXPECT_EQ(t.lo, c.value) << c.text;
        EXPECT_EQ(t.hi, 0u) << c.text;
    }
    large_uint t;
    large_load_str_u64(&t, reinterpret_cast<const unsigned char *>("98765"), 3);  // the length bounds it
    EXPECT_EQ(t.lo, 987u);
}

TEST(LargeBits, UnsetBitClearsOneBitAndIgnoresOthers) {
    large_uint t{~uint64_t(0), ~uint64_t(0)};
    large_unset_bit(&t, 0);
    large_unset_bit(&t, 63);
    large_unset_bit(&t, 64);
    large_unset_bit(&t, 127);
    large_unset_bit(&t, 128);
    large_unset_bit(&t, -1);
    // Bits 64 and 127 are bits 0 and 63 of the high word, so both words end up equal. Indexes 128
    // and -1 must change nothing.
    EXPECT_EQ(t.lo, ~uint64_t(0) & ~uint64_t(1) & ~(uint64_t(1) << 63));
    EXPECT_EQ(t.hi, ~uint64_t(0) & ~uint64_t(1) & ~(uint64_t(1) << 63));
}

TEST(LargeBits, ArraysTakeElementsMostSignificantFirst) {
    large_uint t{0x12345678, 0};
    unsigned int elements[3];
    // The last element takes the lowest 11 bits: 0x12345678 & 0x7FF is 0x678. Shifting by 11 and
    // by 22 gives 0x68A and 0x48 for the elements before it.
    large_uint_array(&t, elements, 3, 11);
    EXPECT_EQ(elements[0], 0x48u);
    EXPECT_EQ(elements[1], 0x68Au);
    EXPECT_EQ(elements[2], 0x678u);

    // Elements straddling bit 64 and beyond bit 127, at every width, against shifts of the native value.
    Operands ops;
    for (int bits = 1; bits <= 32; bits++) {
        const u128 v = ops.value();
        const large_uint value = from_u128(v);
        // Enough elements to cover more than 140 bits, so the array runs past the top of the value
        // at every width.
        const int n = 140 / bits + 1;
        std::vector<unsigned int> got(n);
        std::vector<unsigned char> bytes(n);
        large_uint_array(&value, got.data(), n, bits);
        large_uchar_array(&value, bytes.data(), n, bits);
        for (int i = 0; i < n; i++) {
            const int first = i * bits;
            // A native shift by 128 or more is undefined, so those elements are set to 0 here. The
            // mask is built in 64 bits because a width of 32 would overflow a 32-bit shift.
            const unsigned int want = first >= 128 ? 0 : unsigned(uint64_t(v >> first) & ((uint64_t(1) << bits) - 1));
            ASSERT_EQ(got[n - 1 - i], want) << bits << " bits, element " << i;
            // The byte form keeps only the low 8 bits of an element wider than that.
            ASSERT_EQ(bytes[n - 1 - i], static_cast<unsigned char>(want));
        }
    }
}

TEST(LargeBits, WidthsOutsideOneToThirtyTwoAreClamped) {
    large_uint t{0x1FF, 0};
    unsigned int elements[2];
    // A width of 0 is taken as 8, which splits 0x1FF into 1 and 0xFF.
    large_uint_array(&t, elements, 2, 0);  // 8 bits
    EXPECT_EQ(elements[0], 1u);
    EXPECT_EQ(elements[1], 0xFFu);
    large_uint wide{0x0123456789ABCDEFull, 0};
    // A width of 40 is cut to 32, so the two elements are the halves of the low word.
    large_uint_array(&wide, elements, 2, 40);  // 32 bits
    EXPECT_EQ(elements[0], 0x01234567u);
    EXPECT_EQ(elements[1], 0x89ABCDEFu);
}

TEST(LargeDump, HexadecimalFormBySize) {
    struct Case {
        large_uint value;
        const char *text;
    };
    const Case cases[] = {
        {{0, 0}, "0x0"},
        {{0xABCDEF, 0}, "0xABCDEF"},
        {{uint64_t(1) << 32, 0}, "0x100000000"},
        {{0, 1}, "0x10000000000000000"},
        {{5, 0xFFFFFFFFu}, "0xFFFFFFFF0000000000000005"},
        {{~uint64_t(0), ~uint64_t(0)}, "0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {{0, uint64_t(1) << 32}, "0x1000000000000000000000000"},
    };
    for (const Case &c : cases) {
        // "0x", up to 32 hexadecimal digits and the terminating zero make 35 bytes.
        char buf[35];
        EXPECT_STREQ(large_dump(&c.value, buf), c.text);
    }
}

TEST(LargeDump, PrintWritesTheFormAndANewline) {
    // With a nonzero high word the low one is padded to 16 digits; without the padding this value
    // would print as 0x210.
    large_uint t{0x10, 0x2};
    testing::internal::CaptureStdout();
    large_print(&t);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0x20000000000000010\n");
}

}  // namespace

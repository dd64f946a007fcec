// 128-bit unsigned integers held as two 64-bit words. Written without a compiler's 128-bit type so that
// every platform computes the same values the same way.
#include "core/large.h"

#include <cstdio>

namespace {

// Does carry, borrow, product and long division on a value split into a high and a low word.
// Additions and subtractions move a carry or borrow between the words, while products and
// quotients are built from 32-bit halves so that no partial result outgrows 64 bits. The array
// writers cut the value into equal bit groups through bit_field, and the dump prints it in 32-bit
// groups.
constexpr uint64_t kMask32 = 0xFFFFFFFFu;

// x must not be 0, as no bit would then end the loop. The one caller passes a divisor above
// kMask32.
int leading_zeros(uint64_t x) {
    int n = 0;
    for (uint64_t bit = uint64_t(1) << 63; !(x & bit); bit >>= 1) n++;
    return n;
}

// Divides the two-word value (u1:u0), with u1 < v, by v; returns the quotient, the remainder in *r.
// Long division on 32-bit half-words of the normalised divisor; each estimated digit is corrected at most
// twice.
uint64_t divide_128_by_64(uint64_t u1, uint64_t u0, uint64_t v, uint64_t *r) {
    // Shifting the divisor until its top bit is set keeps each estimated digit close to the true
    // one; the remainder is shifted back at the end.
    const int s = leading_zeros(v);
    v <<= s;
    const uint64_t vn1 = v >> 32, vn0 = v & kMask32;
    // With s at 0 the other branch would shift by 64, which C++ leaves undefined.
    const uint64_t un32 = s ? (u1 << s) | (u0 >> (64 - s)) : u1;
    const uint64_t un10 = u0 << s;
    const uint64_t un1 = un10 >> 32, un0 = un10 & kMask32;

    uint64_t q1 = un32 / vn1, rhat = un32 - q1 * vn1;
    while (q1 > kMask32 || q1 * vn0 > ((rhat << 32) | un1)) {
        q1--;
        rhat += vn1;
        if (rhat > kMask32) break;
    }
    // The products may wrap, but the true difference is below v, so the low 64 bits are exact.
    const uint64_t un21 = (un32 << 32) + un1 - q1 * v;

    uint64_t q0 = un21 / vn1;
    rhat = un21 - q0 * vn1;
    while (q0 > kMask32 || q0 * vn0 > ((rhat << 32) | un0)) {
        q0--;
        rhat += vn1;
        if (rhat > kMask32) break;
    }
    *r = ((un21 << 32) + un0 - q0 * v) >> s;
    return (q1 << 32) | q0;
}

// Bits [first, first + count) of t, count at most 32.
unsigned int bit_field(const large_uint *t, int first, int count) {
    uint64_t value = 0;
    if (first < 64) {
        value = t->lo >> first;
        // A group can straddle both words: first 60, count 8 takes four bits from each.
        if (first > 0 && first + count > 64) value |= t->hi << (64 - first);
    } else if (first < 128) {
        value = t->hi >> (first - 64);
    }
    return static_cast<unsigned int>(value & ((uint64_t(1) << count) - 1));
}

int element_bits(int bits) {
    if (bits <= 0) return 8;
    return bits > 32 ? 32 : bits;
}

}  // namespace

void large_load_str_u64(large_uint *t, const unsigned char *s, int length) {
    uint64_t value = 0;
    for (int i = 0; i < length && s[i] >= '0' && s[i] <= '9'; i++) value = value * 10 + (s[i] - '0');
    t->lo = value;
    t->hi = 0;
}

void large_add(large_uint *t, const large_uint *s) {
    t->lo += s->lo;
    // A wrapped sum is smaller than the addend, which gives the carry. s->lo is read again after t
    // changed, so s must not be t.
    t->hi += s->hi + (t->lo < s->lo);
}

void large_add_u64(large_uint *t, uint64_t s) {
    t->lo += s;
    t->hi += t->lo < s;
}

void large_sub_u64(large_uint *t, uint64_t s) {
    // The borrow must be taken before lo changes.
    t->hi -= t->lo < s;
    t->lo -= s;
}

void large_mul_u64(large_uint *t, uint64_t s) {
    // Schoolbook product of the low word and s on 32-bit halves; the high word only needs its low 64 bits.
    const uint64_t a0 = t->lo & kMask32, a1 = t->lo >> 32;
    const uint64_t b0 = s & kMask32, b1 = s >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Three values below 2^32 fit easily; what exceeds 32 bits goes into carry.
    const uint64_t middle = (p00 >> 32) + (p01 & kMask32) + (p10 & kMask32);
    const uint64_t lo = (middle << 32) | (p00 & kMask32);
    const uint64_t carry = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    t->hi = t->hi * s + carry;
    t->lo = lo;
}

uint64_t large_div_u64(large_uint *t, uint64_t v) {
    if (v <= kMask32) {
        // Each remainder is below v, so remainder and next half fit in 64 bits. For 2^64 / 10 the
        // remainders run 1, 6, 6.
        uint64_t r = t->hi % v;
        t->hi /= v;
        uint64_t part = (r << 32) | (t->lo >> 32);
        const uint64_t q1 = part / v;
        r = part % v;
        part = (r << 32) | (t->lo & kMask32);
        const uint64_t q0 = part / v;
        r = part % v;
        t->lo = (q1 << 32) | q0;
        return r;
    }
    // Reducing the high word first meets the u1 < v condition of divide_128_by_64.
    const uint64_t high_rem = t->hi % v;
    t->hi /= v;
    uint64_t r;
    t->lo = divide_128_by_64(high_rem, t->lo, v, &r);
    return r;
}

void large_unset_bit(large_uint *t, int bit) {
    if (bit < 0 || bit >= 128) return;
    if (bit < 64) {
        t->lo &= ~(uint64_t(1) << bit);
    } else {
        t->hi &= ~(uint64_t(1) << (bit - 64));
    }
}

void large_uint_array(const large_uint *t, unsigned int *uint_array, int size, int bits) {
    bits = element_bits(bits);
    // Filled from the back: 0xABC with size 3 and bits 4 gives A, B, C.
    for (int i = 0; i < size; i++) uint_array[size - 1 - i] = bit_field(t, i * bits, bits);
}

void large_uchar_array(const large_uint *t, unsigned char *uchar_array, int size, int bits) {
    bits = element_bits(bits);
    for (int i = 0; i < size; i++) {
        // Groups wider than 8 bits keep just their low byte.
        uchar_array[size - 1 - i] = static_cast<unsigned char>(bit_field(t, i * bits, bits));
    }
}

char *large_dump(const large_uint *t, char *buf) {
    const unsigned int lo_lo = t->lo & kMask32, lo_hi = t->lo >> 32;
    const unsigned int hi_lo = t->hi & kMask32, hi_hi = t->hi >> 32;
    if (hi_hi) {
        // "0x", 32 digits and the terminator make exactly 35 bytes.
        std::snprintf(buf, 35, "0x%X%08X%08X%08X", hi_hi, hi_lo, lo_hi, lo_lo);
    } else if (hi_lo) {
        std::snprintf(buf, 35, "0x%X%08X%08X", hi_lo, lo_hi, lo_lo);
    } else if (lo_hi) {
        std::snprintf(buf, 35, "0x%X%08X", lo_hi, lo_lo);
    } else {
        std::snprintf(buf, 35, "0x%X", lo_lo);
    }
    return buf;
}

void large_print(const large_uint *t) {
    char buf[35];
    std::puts(large_dump(t, buf));
}

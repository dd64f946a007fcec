// USPS Intelligent Mail Barcode (USPS-B-3200): 20 tracking digits and 0, 5, 9 or 11 routing digits in
// one 102-bit number, an 11-bit CRC, ten codewords, ten 13-bit characters and 65 four-state bars.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/common.h"
#include "core/encoders.h"
#include "core/large.h"
#include "postal/postal.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Tables

constexpr int popcount13(int v) {
    int n = 0;
    for (int i = 0; i < 13; ++i) n += (v >> i) & 1;
    return n;
}

constexpr int reverse13(int v) {
    int r = 0;
    for (int i = 0; i < 13; ++i) r |= ((v >> i) & 1) << (12 - i);
    return r;
}

// The N-of-13 characters in the order of USPS-B-3200 Appendix D: ascending values, each followed by its
// bit reversal; palindromes fill the table from the end.
template <int N, int Size>
constexpr std::array<unsigned short, Size> n_of_13_table() {
    std::array<unsigned short, Size> t{};
    int lower = 0, upper = Size - 1;
    for (int count = 0; count < 8192; ++count) {
        if (popcount13(count) != N) continue;
        const int reverse = reverse13(count);
        if (reverse < count) continue;
        if (reverse == count) {
            t[upper--] = static_cast<unsigned short>(count);
        } else {
            t[lower++] = static_cast<unsigned short>(count);
            t[lower++] = static_cast<unsigned short>(reverse);
        }
    }
    return t;
}

constexpr std::array<unsigned short, 1287> AppxD_I = n_of_13_table<5, 1287>();  // codewords 0 to 1286
constexpr std::array<unsigned short, 78> AppxD_II = n_of_13_table<2, 78>();     // codewords 1287 to 1364

static_assert(AppxD_I[0] == 0x001F && AppxD_I[1] == 0x1F00 && AppxD_I[1286] == 0x01F0, "five of thirteen");
static_assert(AppxD_II[0] == 0x0003 && AppxD_II[1] == 0x1800 && AppxD_II[77] == 0x00A0, "two of thirteen");

// For each bar, the character (A = 0 to J = 9) and bit that set its descender and its ascender.
struct bar_source {
    unsigned char descender_char, descender_bit, ascender_char, ascender_bit;
};
constexpr bar_source AppxD_IV[65] = {
    {7, 2, 4, 3},  {1, 10, 0, 0}, {9, 12, 2, 8}, {5, 5, 6, 11}, {8, 9, 3, 1},  {0, 1, 5, 12},  {2, 5, 1, 8},
    {4, 4, 9, 11}, {6, 3, 8, 10}, {3, 9, 7, 6},  {5, 11, 1, 4}, {8, 5, 2, 12}, {9, 10, 0, 2},  {7, 1, 6, 7},
    {3, 6, 4, 9},  {0, 3, 8, 6},  {6, 4, 2, 7},  {1, 1, 9, 9},  {7, 10, 5, 2}, {4, 0, 3, 8},   {6, 2, 0, 4},
    {8, 11, 1, 0}, {9, 8, 3, 12}, {2, 6, 7, 7},  {5, 1, 4, 10}, {1, 12, 6, 9}, {7, 3, 8, 0},   {5, 8, 9, 7},
    {4, 6, 2, 10}, {3, 4, 0, 5},  {8, 4, 5, 7},  {7, 11, 1, 9}, {6, 0, 9, 6},  {0, 6, 4, 8},   {2, 1, 3, 2},
    {5, 9, 8, 12}, {4, 11, 6, 1}, {9, 5, 7, 4},  {3, 3, 1, 2},  {0, 7, 2, 0},  {1, 3, 4, 1},   {6, 10, 3, 5},
    {8, 7, 9, 4},  {2, 11, 5, 6}, {0, 8, 7, 12}, {4, 2, 8, 1},  {5, 10, 3, 0}, {9, 3, 0, 9},   {6, 5, 2, 4},
    {7, 8, 1, 7},  {5, 0, 4, 5},  {2, 3, 0, 10}, {6, 12, 9, 2}, {3, 11, 1, 6}, {8, 8, 7, 9},   {5, 4, 0, 11},
    {1, 5, 2, 2},  {9, 1, 4, 12}, {8, 3, 6, 6},  {7, 0, 3, 7},  {4, 7, 7, 5},  {0, 12, 1, 11}, {2, 9, 9, 0},
    {6, 8, 5, 3},  {3, 10, 8, 2},
};

// Every bit of every character drives exactly one half bar.
static_assert(
    [] {
        int used[10] = {};
        for (const bar_source &b : AppxD_IV) {
            used[b.descender_char] |= 1 << b.descender_bit;
            used[b.ascender_char] |= 1 << b.ascender_bit;
        }
        for (int u : used) {
            if (u != 0x1FFF) return false;
        }
        return true;
    }(),
    "bar to character mapping");

uint64_t digits_value(const unsigned char *digits, int count) {
    uint64_t v = 0;
    for (int i = 0; i < count; ++i) v = v * 10 + static_cast<uint64_t>(digits[i] - '0');
    return v;
}

// ---------------------------------------------------------------------------------------------
// Steps

// Each routing length has its own range of values, so 0, 5, 9 and 11 digits never collide.
bool routing_value(const unsigned char *routing, int length, uint64_t &value) {
    switch (length) {
        case 0: value = 0; return true;
        case 5: value = digits_value(routing, 5) + 1; return true;
        case 9: value = digits_value(routing, 9) + 100001; return true;
        case 11: value = digits_value(routing, 11) + 1000100001; return true;
        default: return false;
    }
}

// Routing, then the barcode identifier (second digit base 5), then the other 18 tracking digits.
large_uint binary_value(uint64_t routing, const unsigned char tracking[20]) {
    large_uint v{routing, 0};
    large_mul_u64(&v, 10);
    large_add_u64(&v, static_cast<uint64_t>(tracking[0] - '0'));
    large_mul_u64(&v, 5);
    large_add_u64(&v, static_cast<uint64_t>(tracking[1] - '0'));
    large_mul_u64(&v, 1000000000000000000ULL);
    large_add_u64(&v, digits_value(tracking + 2, 18));
    return v;
}

// CRC-11, generator 0xF35, preset to all ones, over the 102 bits of the value, most significant first.
unsigned int frame_check(large_uint value) {
    large_unset_bit(&value, 102);
    large_unset_bit(&value, 103);
    unsigned char bytes[13];
    large_uchar_array(&value, bytes, 13, 8);

    unsigned int fcs = 0x7FF;
    auto feed = [&fcs](unsigned int data, int bits) {
        for (int i = 0; i < bits; ++i, data <<= 1) {
            fcs = ((fcs ^ data) & 0x400) ? (fcs << 1) ^ 0xF35 : fcs << 1;
            fcs &= 0x7FF;
        }
    };
    feed(static_cast<unsigned int>(bytes[0]) << 5, 6);  // the first byte without its two top bits
    for (int i = 1; i < 13; ++i) feed(static_cast<unsigned int>(bytes[i]) << 3, 8);
    return fcs;
}

// J in base 636, I to A in base 1365; J carries the orientation, A the top bit of the frame check.
std::array<int, 10> codewords_of(large_uint value, unsigned int fcs) {
    std::array<int, 10> codeword{};
    codeword[9] = static_cast<int>(large_div_u64(&value, 636));
    for (int i = 8; i >= 0; --i) codeword[i] = static_cast<int>(large_div_u64(&value, 1365));
    codeword[9] *= 2;
    if (fcs & 0x400) codeword[0] += 659;
    return codeword;
}

// The low ten bits of the frame check invert characters A to J.
std::array<unsigned int, 10> characters_of(const std::array<int, 10> &codeword, unsigned int fcs) {
    std::array<unsigned int, 10> character{};
    for (int i = 0; i < 10; ++i) {
        character[i] = codeword[i] < 1287 ? AppxD_I[codeword[i]] : AppxD_II[codeword[i] - 1287];
        if ((fcs >> i) & 1) character[i] = ~character[i] & 0x1FFF;
    }
    return character;
}

std::string bars_of(const std::array<unsigned int, 10> &character) {
    std::string bars(65, 'T');
    for (int k = 0; k < 65; ++k) {
        const bar_source &b = AppxD_IV[k];
        const bool down = (character[b.descender_char] >> b.descender_bit) & 1;
        const bool up = (character[b.ascender_char] >> b.ascender_bit) & 1;
        bars[k] = up && down ? 'F' : up ? 'A' : down ? 'D' : 'T';
    }
    return bars;
}

}  // namespace

int imail(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 32) return fail_with(symbol, VORN_ERROR_TOO_LONG, "450: Input too long");
    if (is_sane("0123456789-", source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "451: Invalid characters in data");
    }

    // Tracking code, "-", routing code; a second "-" leaves no tracking code of 20 digits.
    const unsigned char *dash = static_cast<const unsigned char *>(std::memchr(source, '-', length));
    const int tracking_length = dash ? static_cast<int>(dash - source) : length;
    const bool second_dash = dash && chr_cnt(source, length, '-') > 1;
    if (tracking_length != 20 || second_dash) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "452: Invalid length tracking code");
    }
    if (source[1] > '4') return fail_with(symbol, VORN_ERROR_INVALID_DATA, "454: Invalid Barcode Identifier");
    uint64_t routing = 0;
    if (!routing_value(dash ? dash + 1 : source + length, dash ? length - 21 : 0, routing)) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "453: Invalid ZIP code");
    }

    const large_uint value = binary_value(routing, source);
    const unsigned int fcs = frame_check(value);
    const std::array<int, 10> codeword = codewords_of(value, fcs);
    plot_four_state(symbol, bars_of(characters_of(codeword, fcs)), kLetterStates, 3);
    return 0;
}

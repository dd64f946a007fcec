#include "png_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace barsmith {

namespace {

// A Huffman code (or a code with its extra bits), bit-reversed for a writer that fills bytes from bit 0.
struct code {
    uint32_t bits;
    uint32_t count;
};

constexpr uint32_t reversed(uint32_t v, uint32_t n) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < n; ++i, v >>= 1) r = (r << 1) | (v & 1u);
    return r;
}

// The fixed literal/length code of deflate's block type 1.
constexpr code fixed_code(uint32_t symbol) {
    if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
    if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
    if (symbol < 280) return {reversed(symbol - 256, 7), 7};
    return {reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr size_t kMaxDistance = 32768;
constexpr size_t kMaxLength = 258;
constexpr uint32_t kHashBitsMax = 12;
constexpr size_t kHashMax = size_t{1} << kHashBitsMax;
constexpr size_t kHashLimit = 65536;

struct literal_table {
    code c[256];
};
constexpr literal_table make_literals() {
    literal_table t{};
    for (uint32_t v = 0; v < 256; ++v) t.c[v] = fixed_code(v);
    return t;
}
constexpr literal_table kLiteral = make_literals();

// Each match length 3..258 as its length code followed by its extra bits. 258 takes code 285, not 284.
struct length_table {
    code c[kMaxLength + 1];
};
constexpr length_table make_lengths() {
    length_table t{};
    for (uint32_t i = 0; i < 29; ++i) {
        const uint32_t end = i == 28 ? kMaxLength + 1 : kLengthBase[i + 1];
        const code symbol = fixed_code(257 + i);
        for (uint32_t length = kLengthBase[i]; length < end; ++length) {
            t.c[length] = {symbol.bits | ((length - kLengthBase[i]) << symbol.count), symbol.count + kLengthExtra[i]};
        }
    }
    return t;
}
constexpr length_table kLength = make_lengths();

// A distance (1..32768) as its five-bit fixed code followed by its extra bits.
code distance_code(size_t distance) {
    uint32_t i = 29;
    while (kDistanceBase[i] > distance) --i;
    return {reversed(i, 5) | (static_cast<uint32_t>(distance - kDistanceBase[i]) << 5), 5u + kDistanceExtra[i]};
}

// Bits into bytes from bit 0 up; past the capacity it stops writing and remembers that it overflowed.
class bit_writer {
   public:
    bit_writer(unsigned char *p, unsigned char *end) : p_(p), end_(end) {}
    // At most 32 bits at a time.
    void put(uint32_t bits, uint32_t count) {
        acc_ |= static_cast<uint64_t>(bits) << filled_;
        filled_ += count;
        if (filled_ < 32) return;
        if (end_ - p_ >= 4) {
            p_[0] = static_cast<unsigned char>(acc_), p_[1] = static_cast<unsigned char>(acc_ >> 8);
            p_[2] = static_cast<unsigned char>(acc_ >> 16), p_[3] = static_cast<unsigned char>(acc_ >> 24);
            p_ += 4;
        } else {
            overflow_ = true;
        }
        acc_ >>= 32;
        filled_ -= 32;
    }
    // Writes the last partial byte; returns the end, or null after an overflow.
    unsigned char *finish() {
        for (; filled_ > 0 && !overflow_; acc_ >>= 8, filled_ = filled_ > 8 ? filled_ - 8 : 0) {
            if (p_ == end_) return nullptr;
            *p_++ = static_cast<unsigned char>(acc_);
        }
        return overflow_ ? nullptr : p_;
    }
    bool overflowed() const { return overflow_; }

   private:
    unsigned char *p_, *end_;
    uint64_t acc_ = 0;
    uint32_t filled_ = 0;
    bool overflow_ = false;
};

// How many bytes from `a` on equal those from `b` on, up to `max`; eight at a time.
size_t match_length(const unsigned char *a, const unsigned char *b, size_t max) {
    size_t n = 0;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; n + 8 <= max; n += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<size_t>(__builtin_ctzll(x ^ y)) / 8;
    }
#endif
    while (n < max && a[n] == b[n]) ++n;
    return n;
}

// A match of any length from 3 up, as pieces of at most 258 of which none is shorter than 3.
void put_match(bit_writer &out, size_t length, code distance) {
    while (length > 0) {
        size_t piece = length;
        if (piece > kMaxLength) piece = length - kMaxLength < 3 ? length - 3 : kMaxLength;
        const code l = kLength.c[piece];
        out.put(l.bits | (distance.bits << l.count), l.count + distance.count);
        length -= piece;
    }
}

}  // namespace

size_t deflate_scanlines(unsigned char *dst, size_t capacity, const unsigned char *src, size_t size, size_t stride,
                         size_t pixel) {
    if (capacity < 6) return 0;
    // CMF: deflate with a 32 KB window; FLG: no dictionary, check bits that make the pair a multiple of 31.
    dst[0] = 0x78, dst[1] = 0x01;
    bit_writer out(dst + 2, dst + capacity - 4);
    out.put(1u | (1u << 1), 3);  // the last block, fixed Huffman codes

    // The distances worth trying: the row above, the byte before, and the pixel before.
    size_t distances[3];
    code codes[3];
    int candidates = 0;
    const auto add = [&](size_t d) {
        if (d == 0 || d > kMaxDistance) return;
        for (int k = 0; k < candidates; ++k) {
            if (distances[k] == d) return;
        }
        distances[candidates] = d;
        codes[candidates++] = distance_code(d);
    };
    add(stride);
    add(1);
    add(pixel);

    // Small images also look up the last place where the next three bytes were seen: rows of modules share
    // pieces at other distances. The table is sized to the data and zeroed, which costs less than zlib's.
    uint32_t table[kHashMax];
    uint32_t hash_bits = 0;
    if (size <= kHashLimit) {
        while (hash_bits < kHashBitsMax && (size_t{1} << hash_bits) < size) ++hash_bits;
        std::memset(table, 0, sizeof(uint32_t) << hash_bits);
    }
    const auto hash_of = [&](size_t at) {
        uint32_t v = static_cast<uint32_t>(src[at]) | static_cast<uint32_t>(src[at + 1]) << 8 |
                     static_cast<uint32_t>(src[at + 2]) << 16;
        return (v * 2654435761u) >> (32 - hash_bits);
    };

    size_t i = 0;
    while (i < size && !out.overflowed()) {
        size_t best = 0;
        int which = 0;
        for (int k = 0; k < candidates; ++k) {
            const size_t d = distances[k];
            if (d > i || src[i - d] != src[i]) continue;
            const size_t length = match_length(src + i, src + i - d, size - i);
            if (length > best) best = length, which = k;
        }
        code seen_code{};
        if (hash_bits && i + 3 <= size) {
            uint32_t &slot = table[hash_of(i)];
            const size_t seen = slot;  // one past the position, 0 for none
            slot = static_cast<uint32_t>(i + 1);
            if (seen && best < kMaxLength) {
                const size_t d = i + 1 - seen;
                const size_t length = match_length(src + i, src + i - d, size - i);
                if (length > best && length >= 3) best = length, which = -1, seen_code = distance_code(d);
            }
        }
        if (best >= 3) {
            put_match(out, best, which < 0 ? seen_code : codes[which]);
            if (hash_bits) {
                // Short matches leave their positions in the table too; long ones are runs found anyway.
                const size_t last = std::min(i + std::min<size_t>(best, 16), size - 2);
                for (size_t at = i + 1; at < last; ++at) table[hash_of(at)] = static_cast<uint32_t>(at + 1);
            }
            i += best;
        } else {
            const code c = kLiteral.c[src[i]];
            out.put(c.bits, c.count);
            ++i;
        }
    }
    out.put(0, 7);  // end of block
    unsigned char *end = out.finish();
    if (!end) return 0;

    uLong adler = adler32(0L, Z_NULL, 0);
    for (size_t done = 0; done < size;) {
        const size_t part = std::min<size_t>(size - done, 1u << 30);
        adler = adler32(adler, src + done, static_cast<uInt>(part));
        done += part;
    }
    end[0] = static_cast<unsigned char>(adler >> 24), end[1] = static_cast<unsigned char>(adler >> 16);
    end[2] = static_cast<unsigned char>(adler >> 8), end[3] = static_cast<unsigned char>(adler);
    return static_cast<size_t>(end + 4 - dst);
}

}  // namespace barsmith

#include "png_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace barsmith {

namespace {

constexpr size_t kMaxDistance = 32768;
constexpr size_t kMaxLength = 258;
constexpr int kLitLenCodes = 286, kDistanceCodes = 30, kLengthCodes = 19;
constexpr int kMaxBits = 15, kMaxLengthBits = 7;
// Tokens a block holds (32 KB on the stack): small images fit in one block, large ones change codes often
// enough to follow the picture.
constexpr size_t kBlockTokens = 8192;
// Larger images (more bytes than kLargeFrom) look at up to kPeriods rows back, and palette ones through a
// hash table of 2^kHashBits places at repeats of kFarMin bytes or more at any distance.
constexpr size_t kLargeFrom = 12288, kPeriods = 16, kFarMin = 8, kFarGain = 4;
constexpr uint32_t kHashBits = 14;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the lengths of the code-length code are sent.
constexpr uint8_t kLengthOrder[kLengthCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr uint32_t reversed(uint32_t v, uint32_t n) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < n; ++i, v >>= 1) r = (r << 1) | (v & 1u);
    return r;
}

struct byte_table {
    uint8_t v[256];
};
constexpr byte_table make_reversed_bytes() {
    byte_table t{};
    for (uint32_t b = 0; b < 256; ++b) t.v[b] = static_cast<uint8_t>(reversed(b, 8));
    return t;
}
constexpr byte_table kReversedByte = make_reversed_bytes();

// The low n (at most 16) bits of v in reverse order, by table.
uint32_t reversed16(uint32_t v, uint32_t n) {
    return (static_cast<uint32_t>(kReversedByte.v[v & 255]) << 8 | kReversedByte.v[(v >> 8) & 255]) >> (16 - n);
}

// Compile-time tables: each length's code (257..285, 258 taking 285) and extra bits, the distance code of
// each distance (as zlib does: by distance below 257, else by 128s), and block type 1's fixed codes.
struct tables {
    uint8_t length_symbol[kMaxLength + 1];
    uint8_t distance_symbol[512];
    uint16_t fixed_code[288];
    uint8_t fixed_bits[288];
    uint16_t fixed_distance_code[kDistanceCodes];
};
constexpr tables make_tables() {
    tables t{};
    for (uint32_t i = 0; i < 29; ++i) {
        const uint32_t end = i == 28 ? kMaxLength + 1 : kLengthBase[i + 1];
        for (uint32_t length = kLengthBase[i]; length < end; ++length)
            t.length_symbol[length] = static_cast<uint8_t>(i);
    }
    for (uint32_t i = 0; i < 30; ++i) {
        const uint32_t end = i == 29 ? kMaxDistance + 1 : kDistanceBase[i + 1];
        for (uint32_t d = kDistanceBase[i]; d < end; ++d) {
            if (d <= 256)
                t.distance_symbol[d - 1] = static_cast<uint8_t>(i);
            else
                t.distance_symbol[256 + ((d - 1) >> 7)] = static_cast<uint8_t>(i);
        }
        t.fixed_distance_code[i] = static_cast<uint16_t>(reversed(i, 5));
    }
    for (uint32_t s = 0; s < 288; ++s) {
        const uint32_t bits = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        const uint32_t first = s < 144 ? 0x30 : s < 256 ? 0x190 - 144 : s < 280 ? 0 - 256 : 0xC0 - 280;
        t.fixed_code[s] = static_cast<uint16_t>(reversed(first + s, bits));
        t.fixed_bits[s] = static_cast<uint8_t>(bits);
    }
    return t;
}
constexpr tables kTables = make_tables();

uint32_t distance_symbol(size_t d) { return kTables.distance_symbol[d <= 256 ? d - 1 : 256 + ((d - 1) >> 7)]; }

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

// The used symbols (`used`, m of them, in symbol order) ordered by frequency, ties by symbol, into `order`:
// an insertion sort when they are few, else a stable radix sort, eight bits of the frequency a pass (a
// sort by comparisons of a hundred or more cost more than the rest of the block's coding).
void sort_symbols(const uint32_t *freq, const uint16_t *used, int m, uint16_t *order) {
    if (m <= 32) {
        // Few symbols: an insertion sort of frequency << 9 | symbol costs less than the radix sort's buckets.
        uint32_t key[32];
        for (int k = 0; k < m; ++k) {
            const uint32_t v = freq[used[k]] << 9 | used[k];
            int j = k;
            for (; j > 0 && key[j - 1] > v; --j) key[j] = key[j - 1];
            key[j] = v;
        }
        for (int k = 0; k < m; ++k) order[k] = static_cast<uint16_t>(key[k] & 511);
        return;
    }
    uint16_t other[kLitLenCodes];
    std::memcpy(order, used, sizeof(uint16_t) * static_cast<size_t>(m));
    uint32_t most = 0;
    for (int k = 0; k < m; ++k) most = std::max(most, freq[used[k]]);
    for (uint32_t shift = 0; shift < 32 && (most >> shift) != 0; shift += 8) {
        uint32_t start[256] = {};
        for (int k = 0; k < m; ++k) ++start[(freq[order[k]] >> shift) & 255];
        for (uint32_t d = 0, sum = 0; d < 256; ++d) {
            const uint32_t c = start[d];
            start[d] = sum, sum += c;
        }
        for (int k = 0; k < m; ++k) other[start[(freq[order[k]] >> shift) & 255]++] = order[k];
        std::memcpy(order, other, sizeof(uint16_t) * static_cast<size_t>(m));
    }
}

// Huffman code lengths of at most `limit` bits for `n` symbols of the given frequencies (0 for unused), and
// their canonical codes, bit-reversed for the writer. Minimum-redundancy lengths computed in place over the
// sorted frequencies (Moffat and Katajainen); when too long, the deepest levels folded up until the code
// fits the limit again. Returns the bits the symbols take with these codes, and in `*other` the bits they
// would take with the lengths `other_bits` (null: 5 bits each).
uint32_t huffman_code(const uint32_t *freq, int n, int limit, uint8_t *lengths, uint16_t *codes,
                      const uint8_t *other_bits, uint32_t *other) {
    uint16_t used[kLitLenCodes], symbol[kLitLenCodes];
    std::memset(lengths, 0, static_cast<size_t>(n));
    int m = 0;
    for (int s = 0; s < n; ++s) {
        used[m] = static_cast<uint16_t>(s);
        m += freq[s] != 0;
    }
    sort_symbols(freq, used, m, symbol);
    uint32_t count[kLitLenCodes + 1] = {};
    if (m == 1) {
        count[1] = 1;
    } else if (m > 1) {
        uint32_t a[kLitLenCodes];
        for (int k = 0; k < m; ++k) a[k] = freq[symbol[k]];
        // Internal nodes take the places of the leaves they use up; a node holds its parent's index after.
        int leaf = 2, root = 0;
        a[0] += a[1];
        for (int next = 1; next < m - 1; ++next) {
            if (leaf >= m || (root < next && a[root] < a[leaf])) {
                a[next] = a[root];
                a[root++] = static_cast<uint32_t>(next);
            } else {
                a[next] = a[leaf++];
            }
            if (leaf >= m || (root < next && a[root] < a[leaf])) {
                a[next] += a[root];
                a[root++] = static_cast<uint32_t>(next);
            } else {
                a[next] += a[leaf++];
            }
        }
        a[m - 2] = 0;
        for (int next = m - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
        // Depths of the internal nodes into the number of leaves at each depth.
        int avail = 1, used = 0, depth = 0, r = m - 2;
        while (avail > 0) {
            while (r >= 0 && static_cast<int>(a[r]) == depth) ++used, --r;
            count[depth] += static_cast<uint32_t>(avail - used);
            avail = 2 * used, ++depth, used = 0;
        }
    }
    // Longer than the limit: all at the limit, then leaves moved one level down from above it until the
    // sum of 2^-length is 1 again.
    uint32_t over = 0;
    for (int d = limit + 1; d <= m; ++d) over += count[d], count[d] = 0;
    if (over) {
        count[limit] += over;
        uint32_t total = 0;
        for (int d = 1; d <= limit; ++d) total += count[d] << (limit - d);
        while (total > (1u << limit)) {
            --count[limit];
            for (int d = limit - 1; d > 0; --d) {
                if (count[d]) {
                    --count[d];
                    count[d + 1] += 2;
                    break;
                }
            }
            --total;
        }
    }
    // The rarest symbols (first in the sorted order) take the longest codes; canonical codes go by length,
    // then by symbol.
    uint32_t next[kMaxBits + 2] = {};
    for (int d = 1; d <= limit; ++d) next[d + 1] = (next[d] + count[d]) << 1;
    int k = 0;
    for (int d = limit; d > 0; --d) {
        for (uint32_t c = 0; c < count[d]; ++c) lengths[symbol[k++]] = static_cast<uint8_t>(d);
    }
    uint32_t bits = 0, alternative = 0;
    for (int k = 0; k < m; ++k) {
        const int s = used[k];
        const uint32_t f = freq[s];
        codes[s] = static_cast<uint16_t>(reversed16(next[lengths[s]]++, lengths[s]));
        bits += f * lengths[s];
        alternative += f * (other_bits ? other_bits[s] : 5u);
    }
    *other = alternative;
    return bits;
}

// One block's tokens: a literal byte, or a match as 1 << 31 | (length - 3) << 16 | (distance - 1).
struct block {
    uint32_t tokens[kBlockTokens];
    size_t count = 0;
    uint32_t lit_freq[kLitLenCodes] = {};
    uint32_t dist_freq[kDistanceCodes] = {};

    void literal(unsigned char c) {
        tokens[count++] = c;
        ++lit_freq[c];
    }
    void match(size_t length, size_t distance) {
        tokens[count++] = 1u << 31 | static_cast<uint32_t>(length - 3) << 16 | static_cast<uint32_t>(distance - 1);
        ++lit_freq[257 + kTables.length_symbol[length]];
        ++dist_freq[distance_symbol(distance)];
    }
};

// Writes the block with whichever of the fixed codes and its own codes takes fewer bits.
void put_block(bit_writer &out, block &b, bool last) {
    b.lit_freq[256] = 1;  // end of block
    uint8_t lit_len[kLitLenCodes], dist_len[kDistanceCodes];
    uint32_t dist_freq[kDistanceCodes];
    std::memcpy(dist_freq, b.dist_freq, sizeof(dist_freq));
    // Two distance codes at least, so that every reader takes the code as complete.
    int used = 0;
    for (int s = 0; s < kDistanceCodes; ++s) used += dist_freq[s] != 0;
    int added = 0;
    for (int s = 0; used < 2; ++s) {
        if (!dist_freq[s]) dist_freq[s] = 1, ++used, ++added;
    }
    uint16_t lit_code_own[kLitLenCodes], dist_code_own[kDistanceCodes];
    uint32_t fixed_lit = 0, fixed_dist = 0, unused = 0;
    const uint32_t own_lit =
        huffman_code(b.lit_freq, kLitLenCodes, kMaxBits, lit_len, lit_code_own, kTables.fixed_bits, &fixed_lit);
    const uint32_t own_dist =
        huffman_code(dist_freq, kDistanceCodes, kMaxBits, dist_len, dist_code_own, nullptr, &fixed_dist);

    int hlit = kLitLenCodes, hdist = kDistanceCodes;
    while (hlit > 257 && !lit_len[hlit - 1]) --hlit;
    while (hdist > 1 && !dist_len[hdist - 1]) --hdist;
    // The code lengths, run-length coded: 16 repeats the last 3-6 times, 17 and 18 give 3-10 and 11-138 zeros.
    uint8_t all[kLitLenCodes + kDistanceCodes], runs[kLitLenCodes + kDistanceCodes],
        extra[kLitLenCodes + kDistanceCodes];
    std::memcpy(all, lit_len, static_cast<size_t>(hlit));
    std::memcpy(all + hlit, dist_len, static_cast<size_t>(hdist));
    const int total = hlit + hdist;
    uint32_t len_freq[kLengthCodes] = {};
    int nruns = 0;
    for (int k = 0; k < total;) {
        const uint8_t v = all[k];
        int run = 1;
        while (k + run < total && all[k + run] == v) ++run;
        k += run;
        if (v == 0) {
            for (; run >= 11; run -= std::min(run, 138))
                runs[nruns] = 18, extra[nruns++] = static_cast<uint8_t>(std::min(run, 138) - 11);
            if (run >= 3) runs[nruns] = 17, extra[nruns++] = static_cast<uint8_t>(run - 3), run = 0;
        } else {
            runs[nruns++] = v, --run;
            for (; run >= 3; run -= std::min(run, 6))
                runs[nruns] = 16, extra[nruns++] = static_cast<uint8_t>(std::min(run, 6) - 3);
        }
        for (; run > 0; --run) runs[nruns++] = v;
    }
    for (int k = 0; k < nruns; ++k) ++len_freq[runs[k]];
    uint8_t len_len[kLengthCodes];
    uint16_t len_code[kLengthCodes];
    huffman_code(len_freq, kLengthCodes, kMaxLengthBits, len_len, len_code, nullptr, &unused);
    int hclen = kLengthCodes;
    while (hclen > 4 && !len_len[kLengthOrder[hclen - 1]]) --hclen;

    // Sizes in bits, leaving out the extra bits of lengths and distances, which both ways send alike. A block
    // holds at most 8192 tokens, so the sums fit in 32 bits. The distance codes added for completeness count
    // once in the block's own codes (an upper bound) and not at all in the fixed ones.
    uint32_t dynamic = 14 + 3 * static_cast<uint32_t>(hclen) + own_lit + own_dist;
    const uint32_t fixed = fixed_lit + fixed_dist - 5 * static_cast<uint32_t>(added);
    for (int k = 0; k < nruns; ++k) {
        dynamic += len_len[runs[k]] + (runs[k] == 16 ? 2 : runs[k] == 17 ? 3 : runs[k] == 18 ? 7 : 0);
    }

    const uint16_t *lit_code = kTables.fixed_code, *dist_code = kTables.fixed_distance_code;
    const uint8_t *lit_bits = kTables.fixed_bits, *dist_bits = nullptr;
    if (dynamic < fixed) {
        out.put((last ? 1u : 0u) | 2u << 1, 3);
        out.put(static_cast<uint32_t>(hlit - 257) | static_cast<uint32_t>(hdist - 1) << 5 |
                    static_cast<uint32_t>(hclen - 4) << 10,
                14);
        for (int k = 0; k < hclen; ++k) out.put(len_len[kLengthOrder[k]], 3);
        for (int k = 0; k < nruns; ++k) {
            const uint8_t r = runs[k];
            out.put(len_code[r], len_len[r]);
            if (r >= 16) out.put(extra[k], r == 16 ? 2 : r == 17 ? 3 : 7);
        }
        lit_code = lit_code_own, dist_code = dist_code_own;
        lit_bits = lit_len, dist_bits = dist_len;
    } else {
        out.put((last ? 1u : 0u) | 1u << 1, 3);
    }
    for (size_t k = 0; k < b.count && !out.overflowed(); ++k) {
        const uint32_t t = b.tokens[k];
        if (!(t >> 31)) {
            out.put(lit_code[t], lit_bits[t]);
            continue;
        }
        const uint32_t length = ((t >> 16) & 0x1FF) + 3, distance = (t & 0xFFFF) + 1;
        const uint32_t ls = kTables.length_symbol[length], ds = distance_symbol(distance);
        out.put(lit_code[257 + ls] | (length - kLengthBase[ls]) << lit_bits[257 + ls],
                lit_bits[257 + ls] + kLengthExtra[ls]);
        const uint32_t db = dist_bits ? dist_bits[ds] : 5;
        out.put(dist_code[ds] | (distance - kDistanceBase[ds]) << db, db + kDistanceExtra[ds]);
    }
    out.put(lit_code[256], lit_bits[256]);
    b.count = 0;
    std::memset(b.lit_freq, 0, sizeof(b.lit_freq));
    std::memset(b.dist_freq, 0, sizeof(b.dist_freq));
}

}  // namespace

size_t deflate_scanlines(unsigned char *dst, size_t capacity, const unsigned char *src, size_t size, size_t stride,
                         size_t pixel) {
    if (capacity < 6) return 0;
    // CMF: deflate with a 32 KB window; FLG: no dictionary, check bits that make the pair a multiple of 31.
    dst[0] = 0x78, dst[1] = 0x01;
    bit_writer out(dst + 2, dst + capacity - 4);

    // The distances worth trying, nearest first: the byte before, the pixel before and the row above. Of two
    // matches as long the nearer wins, for its fewer extra bits. In RGBA images a match is one token of at
    // most 258 bytes, so that inside a repeated row a run of one colour, four bytes back, is taken before
    // the copy of the row above, whose distance takes up to 13 extra bits a token (2.4 times smaller on a
    // large QR Code); 1-bit rows gain nothing from it and take long matches whole, in fewer comparisons.
    size_t distances[4];
    int candidates = 0;
    const auto add = [&](size_t d) {
        if (d == 0 || d > kMaxDistance) return;
        for (int k = 0; k < candidates; ++k) {
            if (distances[k] == d) return;
        }
        distances[candidates++] = d;
    };
    add(1);
    add(pixel);
    add(stride);

    // Larger images also try, from each row on, the earlier row that matches it longest within reach: rows
    // of dots and of modules recur a module's height apart, not only from one row to the next.
    const int fixed_candidates = candidates;
    const size_t periods = size > kLargeFrom ? std::min(kPeriods, kMaxDistance / stride) : 0;
    size_t next_row = 0;

    // Hexagons, dots and rotated modules repeat at distances that are neither a row nor a run: the last
    // place of each four bytes, by hash. A far match must beat the others by kFarGain bytes, as its distance
    // costs more; short ones cost more than the literals they replace. Should the table not be had, the file
    // only comes out larger. Palette images only: in RGBA ones the far distances spread the distance code that the runs
    // of one pixel use, and a large Code 128 came out 1.4 times larger.
    std::unique_ptr<uint32_t[]> table(pixel == 1 && size > kLargeFrom && size < UINT32_MAX
                                          ? new (std::nothrow) uint32_t[size_t{1} << kHashBits]()
                                          : nullptr);
    const auto hash_of = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, src + at, 4);
        return (v * 2654435761u) >> (32 - kHashBits);
    };

    block b;
    size_t i = 0;
    while (i < size && !out.overflowed()) {
        if (periods >= 2 && i >= next_row) {
            next_row = (i / stride + 1) * stride;
            candidates = fixed_candidates;
            size_t longest = 0, row_distance = 0;
            for (size_t k = 2; k <= periods && k * stride <= i; ++k) {
                const size_t d = k * stride;
                if (src[i - d] != src[i]) continue;
                const size_t length = match_length(src + i, src + i - d, std::min(stride, size - i));
                if (length > longest) longest = length, row_distance = d;
            }
            if (row_distance) distances[candidates++] = row_distance;
        }
        size_t best = 0, distance = 0;
        const size_t most = pixel > 1 ? std::min(kMaxLength, size - i) : size - i;
        for (int k = 0; k < candidates; ++k) {
            const size_t d = distances[k];
            if (d > i || src[i - d] != src[i]) continue;
            const size_t length = match_length(src + i, src + i - d, most);
            if (length > best) best = length, distance = d;
        }
        if (table && i + 4 <= size) {
            uint32_t &slot = table[hash_of(i)];
            const size_t seen = slot;  // one past the place, 0 for none
            slot = static_cast<uint32_t>(i + 1);
            if (seen && i + 1 - seen <= kMaxDistance && best < kMaxLength) {
                const size_t d = i + 1 - seen;
                const size_t length = match_length(src + i, src + i - d, most);
                if (length >= kFarMin && length > best + kFarGain) best = length, distance = d;
            }
        }
        if (best >= 3) {
            if (table) {
                // The places inside a short match go into the table too; long ones are runs found anyway.
                const size_t last = std::min(i + std::min<size_t>(best, 32), size - 3);
                for (size_t at = i + 1; at < last; ++at) table[hash_of(at)] = static_cast<uint32_t>(at + 1);
            }
            // A long match goes in pieces of at most 258, none shorter than 3, as many as the block holds.
            best = std::min(best, (kBlockTokens - b.count) * kMaxLength);
            for (size_t left = best; left > 0;) {
                size_t piece = left;
                if (piece > kMaxLength) piece = left - kMaxLength < 3 ? left - 3 : kMaxLength;
                b.match(piece, distance);
                left -= piece;
            }
            i += best;
        } else {
            b.literal(src[i++]);
        }
        if (b.count == kBlockTokens) put_block(out, b, i == size);
    }
    if (b.count || size == 0) put_block(out, b, true);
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

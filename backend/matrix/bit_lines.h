// Rows and columns of a square module matrix as bit sets, for scoring masks with whole-word operations.
//
// Module k of a line is bit 4 + k, with four light modules of margin at each end (the symbol edge counts
// as light); W 64-bit words cover the line and its margins. Everything the scorers call is inlined, so that
// a scorer compiled for hardware population count (VORN_POPCOUNT_TARGET) counts with the instruction while
// the same code built for any processor uses the portable count.
#ifndef VORN_BIT_LINES_H
#define VORN_BIT_LINES_H

#include <cstdint>
#include <cstdio>

#include "vorn.h"

#if defined(__GNUC__)
#define VORN_INLINE inline __attribute__((always_inline))
#else
#define VORN_INLINE inline
#endif

// x86-64 processors before 2008 lack POPCNT, so it is chosen at run time; AArch64 and WebAssembly always
// have a count.
#if defined(__x86_64__) && defined(__GNUC__)
#define VORN_POPCOUNT_TARGET __attribute__((target("popcnt")))
inline bool has_hardware_popcount() { return __builtin_cpu_supports("popcnt"); }
#elif (defined(__aarch64__) || defined(__wasm__)) && defined(__GNUC__)
#define VORN_POPCOUNT_TARGET
inline bool has_hardware_popcount() { return true; }
#else
#define VORN_POPCOUNT_TARGET
inline bool has_hardware_popcount() { return false; }
#endif

template <int W>
struct line_bits {
    uint64_t w[W];
};

template <int W>
VORN_INLINE line_bits<W> operator&(const line_bits<W> &a, const line_bits<W> &b) {
    line_bits<W> r;
    for (int i = 0; i < W; ++i) r.w[i] = a.w[i] & b.w[i];
    return r;
}
template <int W>
VORN_INLINE line_bits<W> operator|(const line_bits<W> &a, const line_bits<W> &b) {
    line_bits<W> r;
    for (int i = 0; i < W; ++i) r.w[i] = a.w[i] | b.w[i];
    return r;
}
template <int W>
VORN_INLINE line_bits<W> operator^(const line_bits<W> &a, const line_bits<W> &b) {
    line_bits<W> r;
    for (int i = 0; i < W; ++i) r.w[i] = a.w[i] ^ b.w[i];
    return r;
}
template <int W>
VORN_INLINE line_bits<W> operator~(const line_bits<W> &a) {
    line_bits<W> r;
    for (int i = 0; i < W; ++i) r.w[i] = ~a.w[i];
    return r;
}
// Bit b of ahead(x, k) is module b + k of x; of behind(x, k), module b - k (1 <= k <= 63).
template <int W>
VORN_INLINE line_bits<W> ahead(const line_bits<W> &x, int k) {
    line_bits<W> r;
    for (int i = 0; i < W; ++i) r.w[i] = (x.w[i] >> k) | (i + 1 < W ? x.w[i + 1] << (64 - k) : 0);
    return r;
}
template <int W>
VORN_INLINE line_bits<W> behind(const line_bits<W> &x, int k) {
    line_bits<W> r;
    for (int i = 0; i < W; ++i) r.w[i] = (x.w[i] << k) | (i > 0 ? x.w[i - 1] >> (64 - k) : 0);
    return r;
}

template <int W>
VORN_INLINE void set_bit(line_bits<W> &x, int k, int dark) {
    const uint64_t bit = uint64_t(1) << ((k + 4) % 64);
    uint64_t &word = x.w[(k + 4) / 64];
    word = dark ? word | bit : word & ~bit;
}

template <int W>
VORN_INLINE int module_at(const line_bits<W> &x, int k) {
    return static_cast<int>((x.w[(k + 4) / 64] >> ((k + 4) % 64)) & 1);
}

template <int W>
VORN_INLINE bool any(const line_bits<W> &x) {
    uint64_t v = 0;
    for (int i = 0; i < W; ++i) v |= x.w[i];
    return v != 0;
}

// Modules first to first + count - 1 of a line.
template <int W>
VORN_INLINE line_bits<W> module_span(int first, int count) {
    line_bits<W> r{};
    for (int k = first; k < first + count; ++k) r.w[(k + 4) / 64] |= uint64_t(1) << ((k + 4) % 64);
    return r;
}

// Portable population count: the processor instruction only where `Hardware` code is compiled for it.
template <bool Hardware>
VORN_INLINE int ones(uint64_t v) {
#if defined(__GNUC__)
    if (Hardware) return __builtin_popcountll(v);
#endif
    v -= (v >> 1) & 0x5555555555555555ull;
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

template <bool Hardware, int W>
VORN_INLINE int count(const line_bits<W> &x) {
    int n = 0;
    for (int i = 0; i < W; ++i) n += ones<Hardware>(x.w[i]);
    return n;
}

// Runs a mask scorer, an object whose `template <bool Hardware> VORN_INLINE void run() const` counts with
// ones<Hardware>: compiled for the population count instruction where `hardware` says the processor has
// it, else built for any processor.
template <typename Scorer>
VORN_POPCOUNT_TARGET void run_with_hardware_count(const Scorer &scorer) {
    scorer.template run<true>();
}
template <typename Scorer>
void run_with_portable_count(const Scorer &scorer) {
    scorer.template run<false>();
}
template <typename Scorer>
void run_scorer(const Scorer &scorer, bool hardware) {
    if (hardware) {
        run_with_hardware_count(scorer);
    } else {
        run_with_portable_count(scorer);
    }
}

// The first mask of least penalty, listed with every penalty when debugging.
inline int lowest_penalty_mask(const int penalties[], int count, bool debug) {
    int best = 0;
    for (int m = 1; m < count; ++m) {
        if (penalties[m] < penalties[best]) best = m;
    }
    if (debug) {
        std::printf("Mask: %d (automatic)", best);
        for (int m = 0; m < count; ++m) std::printf(" %d:%d", m, penalties[m]);
        std::printf("\n");
    }
    return best;
}

namespace bit_lines_detail {

// One step of the transpose: in each group of 2J words, bits of word t + J that sit J above the mask trade
// places with the masked bits of word t.
template <int J>
VORN_INLINE void transpose_step(uint64_t a[64], uint64_t m) {
    for (int base = 0; base < 64; base += 2 * J) {
        for (int t = base; t < base + J; ++t) {
            const uint64_t s = ((a[t] >> J) ^ a[t + J]) & m;
            a[t + J] ^= s;
            a[t] ^= s << J;
        }
    }
}

}  // namespace bit_lines_detail

// Transposes the 64 x 64 bit block a[0..63] in place: bit c of a[r] trades places with bit r of a[c].
inline void transpose64(uint64_t a[64]) {
    bit_lines_detail::transpose_step<32>(a, 0x00000000FFFFFFFFull);
    bit_lines_detail::transpose_step<16>(a, 0x0000FFFF0000FFFFull);
    bit_lines_detail::transpose_step<8>(a, 0x00FF00FF00FF00FFull);
    bit_lines_detail::transpose_step<4>(a, 0x0F0F0F0F0F0F0F0Full);
    bit_lines_detail::transpose_step<2>(a, 0x3333333333333333ull);
    bit_lines_detail::transpose_step<1>(a, 0x5555555555555555ull);
}

// The lines of a square matrix of cells (bit 0 the colour, 0x10 and above a function module): the colours
// and the data modules, along rows and down columns. Each array holds 64 * W lines; line i is row or
// column i, and lines from `size` on are empty.
template <int W>
struct matrix_lines {
    line_bits<W> colour_rows[64 * W], colour_cols[64 * W];
    line_bits<W> data_rows[64 * W], data_cols[64 * W];
};

namespace bit_lines_detail {

// cols[j] gets bit 4 + i from bit 4 + j of rows[i], for the 64 * W lines of a square bit matrix.
template <int W>
void transpose_lines(const line_bits<W> rows[], line_bits<W> cols[]) {
    uint64_t block[64];
    for (int bi = 0; bi < W; ++bi) {      // word of the row lines = block of column lines
        for (int bj = 0; bj < W; ++bj) {  // block of row lines = word of the column lines
            // Row line 64 * bj + t - 4 sits at bit 64 * bj + t of a column line.
            for (int t = 0; t < 64; ++t) {
                const int r = 64 * bj + t - 4;
                block[t] = r >= 0 && r < 64 * W ? rows[r].w[bi] : 0;
            }
            transpose64(block);
            for (int t = 0; t < 64; ++t) {
                const int c = 64 * bi + t - 4;
                if (c >= 0 && c < 64 * W) cols[c].w[bj] = block[t];
            }
        }
    }
    for (int c = 64 * W - 4; c < 64 * W; ++c) cols[c] = line_bits<W>{};
}

}  // namespace bit_lines_detail

namespace bit_lines_detail {

// Bit k of the result is bit 0 of byte k of v (eight flags packed by one multiplication).
VORN_INLINE uint64_t low_bits_of_bytes(uint64_t v) {
    return ((v & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
}

// ORs the low eight bits of `bits` into a line from module `first` on.
template <int W>
VORN_INLINE void or_byte(line_bits<W> &x, int first, uint64_t bits) {
    const int p = first + 4, word = p / 64, shift = p % 64;
    x.w[word] |= bits << shift;
    if (shift > 56 && word + 1 < W) x.w[word + 1] |= bits >> (64 - shift);
}

}  // namespace bit_lines_detail

// The colours and the data modules of a square matrix of cells along its rows; the 64 * W lines from `size`
// on are empty.
template <int W>
void fill_line_rows(line_bits<W> colour_rows[], line_bits<W> data_rows[], const unsigned char *cells, int size) {
    for (int i = size; i < 64 * W; ++i) colour_rows[i] = data_rows[i] = line_bits<W>{};
    for (int i = 0; i < size; ++i) {
        const unsigned char *row = cells + static_cast<size_t>(i) * size;
        line_bits<W> colour{}, data{};
        // Eight cells at a time: the colour is bit 0, a function module has one of bits 4 to 7 set.
        auto put = [&](int j, uint64_t v, uint64_t in_line) {
            const uint64_t high = (v >> 4) | (v >> 5) | (v >> 6) | (v >> 7);
            bit_lines_detail::or_byte(colour, j, bit_lines_detail::low_bits_of_bytes(v) & in_line);
            bit_lines_detail::or_byte(data, j, ~bit_lines_detail::low_bits_of_bytes(high) & in_line);
        };
        // A row's last cells come in a full load too while the next row follows them.
        const int loaded = i + 1 < size ? size : size - size % 8;
        int j = 0;
        for (; j < loaded; j += 8) {
            uint64_t v = 0;
            for (int k = 0; k < 8; ++k) v |= uint64_t(row[j + k]) << (8 * k);
            put(j, v, size - j >= 8 ? 0xFF : (uint64_t(1) << (size - j)) - 1);
        }
        if (j < size) {
            uint64_t v = 0;
            for (int k = 0; k < size - j; ++k) v |= uint64_t(row[j + k]) << (8 * k);
            put(j, v, (uint64_t(1) << (size - j)) - 1);
        }
        colour_rows[i] = colour;
        data_rows[i] = data;
    }
}

template <int W>
void fill_matrix_lines(matrix_lines<W> &lines, const unsigned char *cells, int size) {
    fill_line_rows(lines.colour_rows, lines.data_rows, cells, size);
    bit_lines_detail::transpose_lines(lines.colour_rows, lines.colour_cols);
    bit_lines_detail::transpose_lines(lines.data_rows, lines.data_cols);
}

// Writes `size` rows of `size` modules from row lines into the symbol (bits past the width kept).
template <int W>
void write_line_rows(vorn_symbol *symbol, const line_bits<W> rows[], int size) {
    symbol->rows = size;
    symbol->width = size;
    const int full_bytes = size / 8, tail = size % 8;
    for (int r = 0; r < size; ++r) {
        unsigned char *out = symbol->encoded_data[r];
        const uint64_t *w = rows[r].w;
        auto byte_at = [w](int b) {
            const int p = 4 + 8 * b, word = p / 64, shift = p % 64;
            uint64_t v = w[word] >> shift;
            if (shift > 56 && word + 1 < W) v |= w[word + 1] << (64 - shift);
            return static_cast<unsigned char>(v);
        };
        for (int b = 0; b < full_bytes; ++b) out[b] = byte_at(b);
        if (tail) {
            const unsigned char keep = static_cast<unsigned char>(0xFF << tail);
            out[full_bytes] = static_cast<unsigned char>((out[full_bytes] & keep) | (byte_at(full_bytes) & ~keep));
        }
        symbol->row_height[r] = 1;
    }
}

#endif

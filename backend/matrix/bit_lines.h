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

// Transposes the 64 x 64 bit block a[0..63] in place: bit c of a[r] trades places with bit r of a[c].
inline void transpose64(uint64_t a[64]) {
    uint64_t m = 0x00000000FFFFFFFFull;
    for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k | j] ^= t;
            a[k] ^= t << j;
        }
    }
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

template <int W>
void fill_matrix_lines(matrix_lines<W> &lines, const unsigned char *cells, int size) {
    for (int i = 0; i < 64 * W; ++i) lines.colour_rows[i] = lines.data_rows[i] = line_bits<W>{};
    for (int i = 0; i < size; ++i) {
        const unsigned char *row = cells + static_cast<size_t>(i) * size;
        line_bits<W> &colour = lines.colour_rows[i], &data = lines.data_rows[i];
        for (int j = 0; j < size; ++j) {
            const int word = (j + 4) / 64, shift = (j + 4) % 64;
            colour.w[word] |= uint64_t(row[j] & 1) << shift;
            data.w[word] |= uint64_t(row[j] < 0x10) << shift;
        }
    }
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

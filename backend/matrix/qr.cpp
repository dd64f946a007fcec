// QR Code (ISO/IEC 18004), Micro QR, rMQR (ISO/IEC 23941) and UPNQR.
//
// All four share the mode optimiser, the exact length estimate, the bit-stream builder, the block
// interleaver and the zigzag data placement; each adds its own function patterns, masks and format
// information.
#include "matrix/qr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "charset/eci.h"
#include "charset/sjis.h"
#include "core/common.h"
#include "core/encoders.h"
#include "core/reedsol.h"
#include "matrix/bit_lines.h"
#include "matrix/bit_writer.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Tables

enum { kModeN, kModeA, kModeB, kModeK };

// Sixth-bit cost standing for "mode not available".
constexpr int kUnavailable = 774;

// ISO/IEC 18004 Table 9: error correction codewords per block, by level L, M, Q, H and version - 1.
constexpr unsigned char qr_ecc_per_block[4][40] = {
    {7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};

// ISO/IEC 18004 Table 9: number of error correction blocks.
constexpr unsigned char qr_blocks_L[40] = {1, 1, 1, 1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7,  8,
                                           8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25};
constexpr unsigned char qr_blocks_M[40] = {1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,
                                           10, 10, 11, 13, 14, 16, 17, 17, 18, 20, 21, 23, 25, 26,
                                           28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49};
constexpr unsigned char qr_blocks_Q[40] = {1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16,
                                           12, 17, 16, 18, 21, 20, 23, 23, 25, 27, 29, 34, 34, 35,
                                           38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68};
constexpr unsigned char qr_blocks_H[40] = {1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16,
                                           18, 16, 19, 21, 25, 25, 25, 34, 30, 32, 35, 37, 40, 42,
                                           45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81};
constexpr const unsigned char *qr_blocks[4] = {qr_blocks_L, qr_blocks_M, qr_blocks_Q, qr_blocks_H};

constexpr int qr_sizes(int version) { return 17 + 4 * version; }

// Modules left for data once the function patterns are drawn, over 8.
constexpr int total_codewords_of(int version) {
    int modules = (16 * version + 128) * version + 64;
    if (version >= 2) {
        const int n = version / 7 + 2;
        modules -= (25 * n - 10) * n - 55;
        if (version >= 7) modules -= 36;
    }
    return modules / 8;
}

struct qr_capacity_tables {
    std::array<short, 40> total{};
    std::array<std::array<short, 40>, 4> data{};
};

constexpr qr_capacity_tables make_capacities() {
    qr_capacity_tables t{};
    for (int v = 1; v <= 40; ++v) {
        t.total[v - 1] = static_cast<short>(total_codewords_of(v));
        for (int level = 0; level < 4; ++level) {
            t.data[level][v - 1] =
                static_cast<short>(t.total[v - 1] - qr_blocks[level][v - 1] * qr_ecc_per_block[level][v - 1]);
        }
    }
    return t;
}
constexpr qr_capacity_tables kQrCapacity = make_capacities();

// Micro QR: capacities in data bits by version M1-M4 and level L, M, Q (0: not available).
constexpr short micro_capacity_bits[4][3] = {{20, 0, 0}, {40, 32, 0}, {84, 68, 0}, {128, 112, 80}};
constexpr unsigned char micro_ecc_codewords[4][3] = {{2, 0, 0}, {5, 6, 0}, {6, 8, 0}, {8, 10, 14}};
constexpr unsigned char micro_total_codewords[4] = {5, 10, 17, 24};
constexpr unsigned char micro_qr_sizes[4] = {11, 13, 15, 17};
constexpr unsigned char micro_terminator_bits[4] = {3, 5, 7, 9};

// rMQR (ISO/IEC 23941), by size index.
constexpr unsigned char rmqr_height[32] = {7,  7,  7,  7,  7,  9,  9,  9,  9,  9,  11, 11, 11, 11, 11, 11,
                                           13, 13, 13, 13, 13, 13, 15, 15, 15, 15, 15, 17, 17, 17, 17, 17};
constexpr unsigned char rmqr_width[32] = {43, 59, 77, 99, 139, 43,  59, 77, 99, 139, 27,  43, 59, 77, 99, 139,
                                          27, 43, 59, 77, 99,  139, 43, 59, 77, 99,  139, 43, 59, 77, 99, 139};
constexpr unsigned char rmqr_total_codewords[32] = {13, 21, 32,  44,  68,  21, 33, 49,  66,  99,  15,
                                                    31, 47, 67,  89,  132, 21, 41, 60,  85,  113, 166,
                                                    51, 74, 103, 136, 199, 61, 88, 122, 160, 232};
constexpr unsigned char rmqr_data_codewords_M[32] = {6,  12, 20, 28, 44,  12, 21, 31, 42,  63, 7,
                                                     19, 31, 43, 57, 84,  12, 27, 38, 53,  73, 106,
                                                     33, 48, 67, 88, 127, 39, 56, 78, 100, 152};
constexpr unsigned char rmqr_data_codewords_H[32] = {3, 7,  10, 14, 24, 7,  11, 17, 22, 33, 5,  11, 15, 23, 29, 42,
                                                     7, 13, 20, 29, 35, 54, 15, 26, 31, 48, 69, 21, 28, 38, 56, 76};
constexpr unsigned char rmqr_blocks_M[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 2,
                                             1, 1, 1, 2, 2, 3, 1, 1, 2, 2, 3, 1, 2, 2, 3, 4};
constexpr unsigned char rmqr_blocks_H[32] = {1, 1, 1, 1, 2, 1, 1, 2, 2, 3, 1, 1, 2, 2, 2, 3,
                                             1, 1, 2, 2, 3, 4, 2, 2, 3, 4, 5, 2, 2, 3, 4, 6};
constexpr unsigned char rmqr_numeric_cci[32] = {4, 5, 6, 7, 7, 5, 6, 7, 7, 8, 4, 6, 7, 7, 8, 8,
                                                5, 6, 7, 7, 8, 8, 7, 7, 8, 8, 9, 7, 8, 8, 8, 9};
constexpr unsigned char rmqr_alphanum_cci[32] = {3, 5, 5, 6, 6, 5, 5, 6, 6, 7, 4, 5, 6, 6, 7, 7,
                                                 5, 6, 6, 7, 7, 8, 6, 7, 7, 7, 8, 6, 7, 7, 8, 8};
constexpr unsigned char rmqr_byte_cci[32] = {3, 4, 5, 5, 6, 4, 5, 5, 6, 6, 3, 5, 5, 6, 6, 7,
                                             4, 5, 6, 6, 7, 7, 6, 6, 7, 7, 7, 6, 6, 7, 7, 8};
constexpr unsigned char rmqr_kanji_cci[32] = {2, 3, 4, 5, 5, 3, 4, 5, 5, 6, 2, 4, 5, 5, 6, 6,
                                              3, 5, 5, 6, 6, 7, 5, 5, 6, 6, 7, 5, 6, 6, 6, 7};
// Alignment (vertical timing) columns for the widths 43, 59, 77, 99, 139; width 27 has none.
constexpr unsigned char rmqr_table_d1[5][4] = {
    {21, 0, 0, 0}, {19, 39, 0, 0}, {25, 51, 0, 0}, {23, 49, 75, 0}, {27, 55, 83, 111}};
// Last size index of each height band 7, 9, 11, 13, 15, 17 (entry 0 is the sentinel).
constexpr signed char rmqr_fixed_height_upper_bound[7] = {-1, 4, 9, 15, 21, 26, 31};

// ---------------------------------------------------------------------------------------------
// Character classes

constexpr char qr_alphanumeric_set[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

constexpr std::array<signed char, 256> make_alnum_index() {
    std::array<signed char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = -1;
    for (int i = 0; i < 45; ++i) t[static_cast<unsigned char>(qr_alphanumeric_set[i])] = static_cast<signed char>(i);
    return t;
}
constexpr std::array<signed char, 256> kAlnumIndex = make_alnum_index();

inline bool is_digit(unsigned int v) { return v >= '0' && v <= '9'; }
inline bool is_alnum(unsigned int v, bool gs1) { return v < 256 && (kAlnumIndex[v] >= 0 || (gs1 && v == '[')); }

// Kanji mode holds the Shift JIS double-byte ranges 0x8140-0x9FFC and 0xE040-0xEBBF; a trail byte
// below 0x40 would not survive the 13-bit packing, so such pairs go in byte mode.
inline bool is_kanji(unsigned int v) {
    return ((v >= 0x8140 && v <= 0x9FFC) || (v >= 0xE040 && v <= 0xEBBF)) && (v & 0xFF) >= 0x40;
}

// ---------------------------------------------------------------------------------------------
// Per-version mode parameters

inline bool is_rmqr_code(int version) { return version >= 100 && version < 200; }
inline bool is_micro_code(int version) { return version >= 200; }

int cci_bits(int version, int mode) {
    static constexpr unsigned char qr_cci[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};
    static constexpr unsigned char micro_cci[4][4] = {{3, 0, 0, 0}, {4, 3, 0, 0}, {5, 4, 4, 3}, {6, 5, 5, 4}};
    if (is_micro_code(version)) return micro_cci[version - 200][mode];
    if (is_rmqr_code(version)) {
        const int n = version - 100;
        switch (mode) {
            case kModeN: return rmqr_numeric_cci[n];
            case kModeA: return rmqr_alphanum_cci[n];
            case kModeB: return rmqr_byte_cci[n];
            default: return rmqr_kanji_cci[n];
        }
    }
    return qr_cci[version < 10 ? 0 : version < 27 ? 1 : 2][mode];
}

int mode_indicator_bits(int version) {
    if (is_micro_code(version)) return version - 200;
    return is_rmqr_code(version) ? 3 : 4;
}

unsigned int mode_indicator(int version, int mode) {
    static constexpr unsigned char qr_mi[4] = {1, 2, 4, 8};
    if (is_micro_code(version)) return static_cast<unsigned int>(mode);
    return is_rmqr_code(version) ? static_cast<unsigned int>(mode + 1) : qr_mi[mode];
}

// Cost in sixth-bits of opening a segment of each mode.
void head_costs(int version, int costs[4]) {
    for (int m = 0; m < 4; ++m) {
        const int cci = cci_bits(version, m);
        costs[m] = cci == 0 ? kUnavailable : 6 * (mode_indicator_bits(version) + cci);
    }
}

int mode_index(char letter) {
    switch (letter) {
        case 'N': return kModeN;
        case 'A': return kModeA;
        case 'K': return kModeK;
        default: return kModeB;
    }
}

// ---------------------------------------------------------------------------------------------
// Bit stream

inline int bit_at(const unsigned char *stream, int i) { return (stream[i >> 3] >> (7 - (i & 7))) & 1; }

// Segment payload lengths in bits.
int numeric_bits(int n) { return 10 * (n / 3) + (n % 3 == 2 ? 7 : n % 3 == 1 ? 4 : 0); }
int alnum_bits(int n) { return 11 * (n / 2) + 6 * (n % 2); }

int eci_header_bits(int eci) {
    if (eci == 0) return 0;
    return eci < 128 ? 12 : eci < 16384 ? 20 : 28;
}

// Numeric: three digits in 10 bits, a remainder of two in 7 or one in 4.
void write_numeric(bit_writer &bw, const unsigned int vals[], int run, int cci, bool debug) {
    bw.put(static_cast<unsigned int>(run), cci);
    if (debug) printf("Number block (length %d)\n\t", run);
    for (int i = 0; i < run; i += 3) {
        const int n = std::min(3, run - i);
        unsigned int value = 0;
        for (int k = 0; k < n; ++k) value = value * 10 + (vals[i + k] - '0');
        bw.put(value, n == 3 ? 10 : n == 2 ? 7 : 4);
        if (debug) printf("0x%X(%d) ", value, value);
    }
}

// Alphanumeric: pairs as 45 * first + second in 11 bits, an odd last one in 6. In GS1 mode FNC1
// ("[") travels as "%" and a data "%" is doubled, which may straddle pairs.
void write_alnum(bit_writer &bw, const unsigned int vals[], int run, int cci, bool gs1, bool debug) {
    int count = run;
    if (gs1) {
        for (int i = 0; i < run; ++i) count += vals[i] == '%';
    }
    bw.put(static_cast<unsigned int>(count), cci);
    if (debug) printf("Alpha block (length %d)\n\t", count);
    int pending = -1;
    auto emit = [&](int index) {
        if (pending < 0) {
            pending = index;
            return;
        }
        const unsigned int value = static_cast<unsigned int>(45 * pending + index);
        bw.put(value, 11);
        if (debug) printf("0x%X ", value);
        pending = -1;
    };
    const int percent = kAlnumIndex['%'];
    for (int i = 0; i < run; ++i) {
        const unsigned int v = vals[i];
        if (gs1 && v == '[') {
            emit(percent);
        } else if (gs1 && v == '%') {
            emit(percent);
            emit(percent);
        } else {
            emit(kAlnumIndex[v]);
        }
    }
    if (pending >= 0) {
        bw.put(static_cast<unsigned int>(pending), 6);
        if (debug) printf("0x%X ", static_cast<unsigned int>(pending));
    }
}

// Byte: single bytes in 8 bits, double-byte values in 16 (counting two); GS1 FNC1 as GS.
void write_byte(bit_writer &bw, const unsigned int vals[], int run, int cci, bool gs1, bool debug) {
    int count = 0;
    for (int i = 0; i < run; ++i) count += vals[i] > 0xFF ? 2 : 1;
    bw.put(static_cast<unsigned int>(count), cci);
    if (debug) printf("Byte block (length %d)\n\t", count);
    for (int i = 0; i < run; ++i) {
        unsigned int v = vals[i];
        if (gs1 && v == '[') v = 0x1D;
        bw.put(v, v > 0xFF ? 16 : 8);
        if (debug) {
            if (v > 0xFF) {
                printf("0x%04X ", v);
            } else {
                printf("0x%02X(%d) ", v, v);
            }
        }
    }
}

// Kanji: the Shift JIS code less 0x8140 or 0xC140, high byte * 0xC0 + low byte in 13 bits.
void write_kanji(bit_writer &bw, const unsigned int vals[], int run, int cci, bool debug) {
    bw.put(static_cast<unsigned int>(run), cci);
    if (debug) printf("Kanji block (length %d)\n\t", run);
    for (int i = 0; i < run; ++i) {
        const unsigned int v = vals[i] - (vals[i] <= 0x9FFC ? 0x8140 : 0xC140);
        bw.put((v >> 8) * 0xC0 + (v & 0xFF), 13);
        if (debug) printf("0x%04X ", vals[i]);
    }
}

// Writes the header (FNC1 first, then ECI) and one segment per run of equal mode letters.
void write_segments(bit_writer &bw, int version, const char mode[], const unsigned int vals[], int length, bool gs1,
                    int eci, bool debug) {
    if (gs1) bw.put(5, is_rmqr_code(version) ? 3 : 4);  // FNC1 in first position: 0101, or 101 in rMQR
    if (eci) {
        bw.put(7, 4);
        if (eci < 128) {
            bw.put(static_cast<unsigned int>(eci), 8);
        } else if (eci < 16384) {
            bw.put(0x8000u + static_cast<unsigned int>(eci), 16);
        } else {
            bw.put(0xC00000u + static_cast<unsigned int>(eci), 24);
        }
    }
    const int mib = mode_indicator_bits(version);
    int pos = 0;
    while (pos < length) {
        const int m = mode_index(mode[pos]);
        int end = pos;
        while (end < length && mode[end] == mode[pos]) ++end;
        bw.put(mode_indicator(version, m), mib);
        const int cci = cci_bits(version, m);
        switch (m) {
            case kModeN: write_numeric(bw, vals + pos, end - pos, cci, debug); break;
            case kModeA: write_alnum(bw, vals + pos, end - pos, cci, gs1, debug); break;
            case kModeB: write_byte(bw, vals + pos, end - pos, cci, gs1, debug); break;
            default: write_kanji(bw, vals + pos, end - pos, cci, debug); break;
        }
        if (debug) printf("\n");
        pos = end;
    }
}

// Terminator (cut to the capacity), zero bits to a byte boundary, then alternating pad codewords.
void terminate_and_pad(bit_writer &bw, int target_codewords, int terminator_bits) {
    const int capacity = target_codewords * 8;
    bw.put(0, std::max(0, std::min(terminator_bits, capacity - bw.count)));
    if (bw.count & 7) bw.put(0, 8 - (bw.count & 7));
    for (int i = 0; bw.count < capacity; ++i) bw.put(i & 1 ? 0x11 : 0xEC, 8);
}

// Data codewords for QR Code and rMQR.
std::vector<unsigned char> qr_binary(int version, int target_codewords, const char mode[], const unsigned int vals[],
                                     int length, bool gs1, int eci, int est_binlen, bool debug) {
    bit_writer bw;
    bw.bytes.reserve(static_cast<size_t>(std::max(est_binlen / 8 + 2, target_codewords)));
    write_segments(bw, version, mode, vals, length, gs1, eci, debug);
    terminate_and_pad(bw, target_codewords, is_rmqr_code(version) ? 3 : 4);
    bw.bytes.resize(static_cast<size_t>(target_codewords));
    if (debug) {
        printf("Resulting codewords:\n\t");
        for (unsigned char c : bw.bytes) printf("0x%02X ", c);
        printf("\n");
    }
    return std::move(bw.bytes);
}

// ---------------------------------------------------------------------------------------------
// Check codewords and interleaving

std::vector<unsigned char> add_ecc(const std::vector<unsigned char> &datastream, int total_cw, int data_cw, int blocks,
                                   bool debug) {
    const int ecc_cw = total_cw - data_cw;
    const int short_data = data_cw / blocks;
    const int qty_long = data_cw % blocks;
    const int qty_short = blocks - qty_long;
    const int ecc_block = ecc_cw / blocks;

    rs_coder rs;
    rs_init_gf(&rs, 0x11d);
    rs_init_code(&rs, ecc_block, 0);

    std::vector<unsigned char> full(static_cast<size_t>(total_cw));
    std::vector<unsigned char> ecc(static_cast<size_t>(ecc_block));
    int in = 0;
    for (int b = 0; b < blocks; ++b) {
        const int len = short_data + (b >= qty_short ? 1 : 0);
        const unsigned char *block = datastream.data() + in;
        rs_encode(&rs, len, block, ecc.data());
        for (int j = 0; j < len; ++j) {
            const int at = j < short_data ? j * blocks + b : short_data * blocks + (b - qty_short);
            full[at] = block[j];
        }
        for (int j = 0; j < ecc_block; ++j) full[data_cw + j * blocks + b] = ecc[ecc_block - 1 - j];
        if (debug) {
            printf("Block %d: ", b + 1);
            for (int j = 0; j < len; ++j) printf("%2X ", block[j]);
            if (len == short_data) printf("   ");
            printf(" // ");
            for (int j = 0; j < ecc_block; ++j) printf("%2X ", ecc[ecc_block - 1 - j]);
            printf("\n");
        }
        in += len;
    }
    if (debug) {
        printf("\nData Stream: ");
        for (unsigned char c : full) printf("%2X ", c);
        printf("\n");
    }
    return full;
}

// ---------------------------------------------------------------------------------------------
// Grids: one byte per module, bit 0 the colour; function modules carry a flag.

constexpr unsigned char kFinderFlag = 0x10;  // finder, separator, alignment
constexpr unsigned char kFixedFlag = 0x20;   // timing, format and version areas, dark module

struct grid {
    int width;
    int height;
    std::vector<unsigned char> cells;

    grid(int w, int h) : width(w), height(h), cells(static_cast<size_t>(w) * h, 0) {}
    unsigned char &at(int row, int col) { return cells[static_cast<size_t>(row) * width + col]; }
    unsigned char at(int row, int col) const { return cells[static_cast<size_t>(row) * width + col]; }
    bool is_data(int row, int col) const { return at(row, col) < 0x10; }
    void set(int row, int col, unsigned char flag, int dark) { at(row, col) = static_cast<unsigned char>(flag | dark); }
};

// 7 x 7 finder: dark ring, light ring, dark 3 x 3 centre.
void place_finder(grid &g, int top, int left) {
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            const int ring = std::max(std::abs(r - 3), std::abs(c - 3));
            g.set(top + r, left + c, kFinderFlag, ring != 2);
        }
    }
}

// Square pattern of the given radius centred on (row, col): rings alternate dark and light outwards
// from a dark centre, as in the QR alignment pattern and the rMQR sub-finder.
void place_rings(grid &g, int row, int col, int radius) {
    for (int r = -radius; r <= radius; ++r) {
        for (int c = -radius; c <= radius; ++c) {
            g.set(row + r, col + c, kFinderFlag, (std::max(std::abs(r), std::abs(c)) & 1) == 0);
        }
    }
}

enum class column_layout {
    qr,     // pairs from the right edge, shifted left of the vertical timing column
    micro,  // pairs from the right edge
    rmqr,   // pairs from the column inside the right-edge timing
};

// Zigzag placement, two columns at a time from the bottom right, upwards first; bits past the stream (the
// remainder bits) are light.
void populate_grid(grid &g, const unsigned char *stream, int nbits, column_layout layout) {
    const int width = g.width, height = g.height;
    // The stream a byte at a time, most significant bit first.
    const unsigned char *next_byte = stream, *end = stream + (nbits + 7) / 8;
    unsigned int byte = 0, mask = 0;
    int left = nbits;
    auto next_bit = [&]() {
        if (mask == 0) {
            byte = next_byte < end ? *next_byte++ : 0;
            mask = 0x80;
        }
        const unsigned char b = left-- > 0 && (byte & mask) ? 1 : 0;
        mask >>= 1;
        return b;
    };
    bool upwards = true;
    const bool skip_timing_column = layout == column_layout::qr;
    for (int x = width - (layout == column_layout::rmqr ? 2 : 1); x > 0; x -= 2) {
        if (skip_timing_column && x == 6) x = 5;
        // The right module of the pair at *cell, the left one just before it.
        unsigned char *cell = g.cells.data() + (upwards ? static_cast<size_t>(height - 1) * width : 0) + x;
        const std::ptrdiff_t step = upwards ? -width : width;
        for (int i = 0; i < height; ++i, cell += step) {
            if (cell[0] < 0x10) cell[0] = next_bit();
            if (cell[-1] < 0x10) cell[-1] = next_bit();
        }
        upwards = !upwards;
    }
}

// ---------------------------------------------------------------------------------------------
// QR Code symbol

// Appends the remainder of data(x) * x^check_bits modulo the generator.
constexpr unsigned int bch(unsigned int data, unsigned int generator, int check_bits) {
    unsigned int rem = data << check_bits;
    for (int i = 31; i >= check_bits; --i) {
        if ((rem >> i) & 1) rem ^= generator << (i - check_bits);
    }
    return (data << check_bits) | (rem & ((1u << check_bits) - 1));
}

// Format bit i of the first copy sits at (row, col) = kFormatCopy1[i].
constexpr unsigned char kFormatCopy1[15][2] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {7, 8}, {8, 8},
                                               {8, 7}, {8, 5}, {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0}};

// Format information words by level (1 L, 2 M, 3 Q, 4 H) and mask.
constexpr unsigned int format_word_of(int level, int mask) {
    constexpr unsigned int kLevelBits[4] = {1, 0, 3, 2};  // L, M, Q, H
    return bch((kLevelBits[(level - 1) & 3] << 3) | static_cast<unsigned int>(mask & 7), 0x537, 10) ^ 0x5412;
}

struct format_word_table {
    unsigned int words[4][8];
    constexpr const unsigned int *operator[](int level) const { return words[level]; }
};

constexpr format_word_table make_format_words() {
    format_word_table t{};
    for (int level = 1; level <= 4; ++level) {
        for (int mask = 0; mask < 8; ++mask) t.words[level - 1][mask] = format_word_of(level, mask);
    }
    return t;
}
constexpr format_word_table kQrFormatWords = make_format_words();

// Reserves both copies of the format information as light modules; the scorer and the final symbol add the
// chosen mask's word.
void reserve_format_info(grid &g) {
    const int size = g.width;
    for (int i = 0; i < 15; ++i) {
        g.set(kFormatCopy1[i][0], kFormatCopy1[i][1], kFixedFlag, 0);
        if (i < 8) {
            g.set(8, size - 1 - i, kFixedFlag, 0);
        } else {
            g.set(size - 15 + i, 8, kFixedFlag, 0);
        }
    }
}

void qr_setup_grid(grid &g, int version) {
    const int size = g.width;
    for (int i = 8; i < size - 8; ++i) {
        g.set(6, i, kFixedFlag, (i & 1) == 0);
        g.set(i, 6, kFixedFlag, (i & 1) == 0);
    }
    place_finder(g, 0, 0);
    place_finder(g, 0, size - 7);
    place_finder(g, size - 7, 0);
    for (int i = 0; i < 8; ++i) {
        g.set(7, i, kFinderFlag, 0);
        g.set(i, 7, kFinderFlag, 0);
        g.set(7, size - 1 - i, kFinderFlag, 0);
        g.set(i, size - 8, kFinderFlag, 0);
        g.set(size - 8, i, kFinderFlag, 0);
        g.set(size - 1 - i, 7, kFinderFlag, 0);
    }
    int pos[7];
    const int n = qr_alignment_positions(version, pos);
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            const bool corner = (a == 0 && b == 0) || (a == 0 && b == n - 1) || (a == n - 1 && b == 0);
            if (!corner) place_rings(g, pos[a], pos[b], 2);
        }
    }
    reserve_format_info(g);
    g.set(size - 8, 8, kFixedFlag, 1);
    if (version >= 7) {
        const unsigned int word = qr_version_word(version);
        for (int i = 0; i < 18; ++i) {
            const int bit = (word >> i) & 1;
            g.set(i / 3, size - 11 + i % 3, kFixedFlag, bit);
            g.set(size - 11 + i % 3, i / 3, kFixedFlag, bit);
        }
    }
}

// Mask scoring on bit sets (matrix/bit_lines.h): rows of the unmasked colours and of the data modules, each
// mask's pattern, and the format information, combined a word at a time; the rules along the columns read
// down the masked rows, a word of columns at a time, so that no column lines are made.

// The penalty of a symbol under one mask as the rules find it: runs of five or more of one colour score 3
// plus 1 for each module past five (1 for each window of five in a run, 2 more for each run), a finder-like
// sequence 40, a 2 x 2 block 3; rule 4 adds 10 for every 5 % the dark share is off a half.
struct penalty_counts {
    int score = 0;  // rules 1 to 3
    int dark = 0;   // dark modules

    int penalty(int size) const {
        const double percent = 100.0 * dark / (static_cast<double>(size) * size);
        return score + 10 * static_cast<int>(std::floor(std::fabs(percent - 50.0) / 5.0));
    }
};

// Rules 1 and 3 along one row.
template <bool Hw, int W>
VORN_INLINE void line_penalty(const line_bits<W> &x, const line_bits<W> &window_starts, penalty_counts &c) {
    // Bit b of change: module b differs from module b + 1. A window of five starting at b with no change lies
    // in one run; a run of n >= 5 starts n - 4 such windows and scores n - 2.
    const line_bits<W> change = x ^ ahead(x, 1);
    const line_bits<W> change2 = change | ahead(change, 1);
    const line_bits<W> five = ~(change2 | ahead(change2, 2)) & window_starts;
    c.score += count<Hw>(five) + 2 * count<Hw>(five & ~behind(five, 1));
    // Dark at b, b + 2, b + 3, b + 4 and b + 6, light at b + 1 and b + 5; rare, so the light sides are
    // looked at only when there is one.
    const line_bits<W> pairs = x & ahead(x, 2);
    const line_bits<W> finder = pairs & ahead(pairs, 4) & ahead(x, 3) & ~ahead(x | ahead(x, 4), 1);
    if (!any(finder)) return;
    const line_bits<W> light = ~x, light2 = light & ahead(light, 1);
    const line_bits<W> light4 = light2 & ahead(light2, 2);  // modules b to b + 3 light
    c.score += 40 * count<Hw>(finder & (behind(light4, 4) | ahead(light4, 7)));
}

// Rule 2: 2 x 2 blocks of one colour in two neighbouring rows, `pairs` the modules that start a pair.
template <bool Hw, int W>
VORN_INLINE int block_count(const line_bits<W> &upper, const line_bits<W> &lower, const line_bits<W> &pairs) {
    const line_bits<W> dark = upper & lower, any_dark = upper | lower;
    return count<Hw>((dark & ahead(dark, 1)) | (~(any_dark | ahead(any_dark, 1)) & pairs));
}

// Rules 1 and 3 down every column at once, from the masked rows r[-4] to r[10] around row r[0] (rows outside
// the symbol light): `window` where five rows from this one lie in the symbol, `columns` the symbol's
// columns, `five_above` the windows of the row above, replaced with this row's.
template <bool Hw, int W>
VORN_INLINE void down_penalty(const line_bits<W> *r, bool window, const line_bits<W> &columns, line_bits<W> &five_above,
                              penalty_counts &c) {
    line_bits<W> five{};
    if (window) five = ~((r[0] ^ r[1]) | (r[1] ^ r[2]) | (r[2] ^ r[3]) | (r[3] ^ r[4])) & columns;
    c.score += count<Hw>(five) + 2 * count<Hw>(five & ~five_above);
    five_above = five;
    const line_bits<W> finder = (r[0] & r[2]) & (r[4] & r[6]) & r[3] & ~(r[1] | r[5]);
    if (!any(finder)) return;
    const line_bits<W> light_before = ~(r[-4] | r[-3] | r[-2] | r[-1]);
    const line_bits<W> light_after = ~(r[7] | r[8] | r[9] | r[10]);
    c.score += 40 * count<Hw>(finder & (light_before | light_after));
}

// Whether QR data mask m darkens the module at row i, column j.
constexpr bool mask_dark(int m, int i, int j) {
    switch (m) {
        case 0: return (i + j) % 2 == 0;
        case 1: return i % 2 == 0;
        case 2: return j % 3 == 0;
        case 3: return (i + j) % 3 == 0;
        case 4: return (i / 2 + j / 3) % 2 == 0;
        case 5: return (i * j) % 2 + (i * j) % 3 == 0;
        case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

// Mask m's pattern along row i as line bits (module k at bit 4 + k). Rows repeat every 12, so these few
// lines serve the whole symbol.
struct mask_pattern_table {
    uint64_t rows[8][12][3];
};

constexpr mask_pattern_table make_mask_patterns() {
    mask_pattern_table t{};
    for (int m = 0; m < 8; ++m) {
        for (int k = 0; k + 4 < 192; ++k) {
            const uint64_t bit = uint64_t(1) << ((k + 4) % 64);
            for (int i = 0; i < 12; ++i) {
                if (mask_dark(m, i, k)) t.rows[m][i][(k + 4) / 64] |= bit;
            }
        }
    }
    return t;
}

constexpr mask_pattern_table kMaskPatterns = make_mask_patterns();

// The format information for one level and mask in the only row (8) and column (8) that hold more than one
// of its modules; every other line has at most one, where it crosses them.
template <int W>
struct format_lines {
    line_bits<W> row8, col8;
};

template <int W>
VORN_INLINE format_lines<W> format_lines_of(int size, int level, int mask) {
    format_lines<W> f{};
    const unsigned int word = kQrFormatWords[level - 1][mask];
    for (int b = 0; b < 15; ++b) {
        const int bit = (word >> b) & 1;
        const int r1 = kFormatCopy1[b][0], c1 = kFormatCopy1[b][1];
        if (r1 == 8) set_bit(f.row8, c1, bit);
        if (c1 == 8) set_bit(f.col8, r1, bit);
        if (b < 8) {
            set_bit(f.row8, size - 1 - b, bit);
        } else {
            set_bit(f.col8, size - 15 + b, bit);
        }
    }
    return f;
}

// The symbol's rows before masking: the colours (format information light) and the data modules.
template <int W>
struct qr_rows {
    line_bits<W> colour[64 * W], data[64 * W];
};

// Room for the masked rows of one mask, with light rows around them (the scorer looks up to 4 rows above
// and 10 below).
template <int W>
struct masked_rows {
    static constexpr int kAbove = 4, kBelow = 11;
    line_bits<W> lines[kAbove + 64 * W + kBelow];
};

// Row i of the symbol under mask m: the unmasked colours with the pattern applied to the data modules, and
// the format information, which the rows leave light: all of row 8, and module 8 of the rows that column 8
// crosses.
template <int W>
VORN_INLINE line_bits<W> masked_row(const qr_rows<W> &rows, int m, const format_lines<W> &f, int i) {
    line_bits<W> x;
    const uint64_t *pattern = kMaskPatterns.rows[m][i % 12];
    for (int w = 0; w < W; ++w) x.w[w] = rows.colour[i].w[w] ^ (pattern[w] & rows.data[i].w[w]);
    x.w[0] |= uint64_t(module_at(f.col8, i)) << (8 + 4);
    return i == 8 ? x | f.row8 : x;
}

// The penalty of mask m: along the rows and down the columns, on the masked rows only.
template <bool Hw, int W>
VORN_INLINE int qr_penalty(const qr_rows<W> &rows, int size, int level, int m, masked_rows<W> &work) {
    const line_bits<W> window_starts = module_span<W>(0, size - 4);  // where a window of five can start
    const line_bits<W> pairs = module_span<W>(0, size - 1);          // where two modules side by side start
    const line_bits<W> columns = module_span<W>(0, size);
    const format_lines<W> f = format_lines_of<W>(size, level, m);
    line_bits<W> *r = work.lines + work.kAbove;
    for (int i = -work.kAbove; i < 0; ++i) r[i] = line_bits<W>{};
    for (int i = 0; i < size; ++i) r[i] = masked_row(rows, m, f, i);
    for (int i = size; i < size + work.kBelow; ++i) r[i] = line_bits<W>{};
    penalty_counts c;
    line_bits<W> five_above{};
    for (int i = 0; i < size; ++i) {
        line_penalty<Hw>(r[i], window_starts, c);
        down_penalty<Hw>(r + i, i + 4 < size, columns, five_above, c);
        c.dark += count<Hw>(r[i]);
        if (i > 0) c.score += 3 * block_count<Hw>(r[i - 1], r[i], pairs);
    }
    return c.penalty(size);
}

template <int W>
struct qr_scorer {
    const qr_rows<W> &rows;
    masked_rows<W> &work;
    int size, level;
    int *penalties;
    template <bool Hw>
    VORN_INLINE void run() const {
        for (int m = 0; m < 8; ++m) penalties[m] = qr_penalty<Hw>(rows, size, level, m, work);
    }
};

// The rows before masking and the scorer's room.
template <int W>
struct qr_mask_work {
    qr_rows<W> rows;
    masked_rows<W> masked;
};

// Picks the mask (forced when 0-7) and writes the masked symbol with its format information. Where
// `penalties_out` is given the masks are scored whether or not one is forced.
template <int W>
void qr_finish_symbol(vorn_symbol *symbol, const grid &g, int level, int forced_mask, bool hardware, bool debug,
                      int *penalties_out) {
    const int size = g.width;
    std::unique_ptr<qr_mask_work<W>> work(new qr_mask_work<W>);
    fill_line_rows(work->rows.colour, work->rows.data, g.cells.data(), size);
    int best = forced_mask;
    if (best < 0 || penalties_out) {
        int penalties[8];
        run_scorer(qr_scorer<W>{work->rows, work->masked, size, level, penalties}, hardware);
        if (penalties_out) std::copy(penalties, penalties + 8, penalties_out);
        if (best < 0) {
            best = lowest_penalty_mask(penalties, 8, debug);
        } else if (debug) {
            printf("Mask: %d (specified)\n", best);
        }
    } else if (debug) {
        printf("Mask: %d (specified)\n", best);
    }
    const format_lines<W> f = format_lines_of<W>(size, level, best);
    line_bits<W> *rows = work->masked.lines;
    for (int i = 0; i < size; ++i) rows[i] = masked_row(work->rows, best, f, i);
    write_line_rows(symbol, rows, size);
}

// Row by row, eight modules to a byte (bits past the width kept).
void copy_to_symbol(vorn_symbol *symbol, const grid &g) {
    symbol->rows = g.height;
    symbol->width = g.width;
    for (int r = 0; r < g.height; ++r) {
        const unsigned char *cells = g.cells.data() + static_cast<size_t>(r) * g.width;
        unsigned char *out = symbol->encoded_data[r];
        for (int c0 = 0; c0 < g.width; c0 += 8) {
            const int n = std::min(8, g.width - c0);
            unsigned char byte = 0;
            for (int k = 0; k < n; ++k) byte |= static_cast<unsigned char>((cells[c0 + k] & 1) << k);
            const unsigned char keep = static_cast<unsigned char>(0xFF << n);
            out[c0 / 8] = static_cast<unsigned char>((out[c0 / 8] & keep) | byte);
        }
        symbol->row_height[r] = 1;
    }
}

// Builds the QR Code symbol for a version and level from its data codewords.
void qr_build_symbol(vorn_symbol *symbol, int version, int level, const std::vector<unsigned char> &datastream,
                     int forced_mask, bool hardware, bool debug, int *penalties_out) {
    const int total = kQrCapacity.total[version - 1];
    const int data_cw = kQrCapacity.data[level - 1][version - 1];
    const std::vector<unsigned char> full =
        add_ecc(datastream, total, data_cw, qr_blocks[level - 1][version - 1], debug);
    const int size = qr_sizes(version);
    grid g(size, size);
    qr_setup_grid(g, version);
    populate_grid(g, full.data(), total * 8, column_layout::qr);
    if (size + 8 <= 64) {
        qr_finish_symbol<1>(symbol, g, level, forced_mask, hardware, debug, penalties_out);
    } else if (size + 8 <= 128) {
        qr_finish_symbol<2>(symbol, g, level, forced_mask, hardware, debug, penalties_out);
    } else {
        qr_finish_symbol<3>(symbol, g, level, forced_mask, hardware, debug, penalties_out);
    }
}

// ---------------------------------------------------------------------------------------------
// Input conversion

bool is_unicode_or_gs1(const vorn_symbol *symbol) {
    const int mode = symbol->input_mode & 0x07;
    return mode == VORN_UNICODE_MODE || mode == VORN_GS1_MODE;
}

bool full_multibyte(const vorn_symbol *symbol) { return (symbol->option_3 & 0xFF) == 200; }

// Converts to character values for the QR family: Latin-1 (or the ECI's set) first, else Shift JIS.
// Returns 0 or the error code with errtxt written.
int convert_input(vorn_symbol *symbol, const unsigned char source[], int *length, std::vector<unsigned int> &vals,
                  int eci) {
    const bool fmb = full_multibyte(symbol);
    vals.assign(static_cast<size_t>(get_eci_length(eci, source, *length)) + 1, 0);
    if (!is_unicode_or_gs1(symbol)) {
        sjis_cpy(source, length, vals.data(), fmb);
        return 0;
    }
    if (eci != 20) {
        int len = *length;
        const int error = sjis_utf8_to_eci(eci, source, &len, vals.data(), fmb);
        if (error == 0) {
            *length = len;
            return 0;
        }
        if (eci != 0) {
            std::strcpy(symbol->errtxt, "575: Invalid characters in input data");
            return error;
        }
    }
    return sjis_utf8(symbol, source, length, vals.data());
}

int qr_data_bits(int version, int level) { return 8 * kQrCapacity.data[level - 1][version - 1]; }

// ---------------------------------------------------------------------------------------------
// Micro QR

void micro_setup_grid(grid &g) {
    const int size = g.width;
    for (int i = 8; i < size; ++i) {
        g.set(0, i, kFixedFlag, (i & 1) == 0);
        g.set(i, 0, kFixedFlag, (i & 1) == 0);
    }
    place_finder(g, 0, 0);
    for (int i = 0; i < 8; ++i) {
        g.set(7, i, kFinderFlag, 0);
        g.set(i, 7, kFinderFlag, 0);
    }
    for (int i = 1; i <= 8; ++i) {
        g.set(8, i, kFixedFlag, 0);
        g.set(i, 8, kFixedFlag, 0);
    }
}

void micro_add_format_info(grid &g, int symbol_number, int mask) {
    const unsigned int word = microqr_format_word(symbol_number, mask);
    for (int c = 1; c <= 8; ++c) g.set(8, c, kFixedFlag, (word >> (15 - c)) & 1);
    for (int r = 1; r <= 7; ++r) g.set(r, 8, kFixedFlag, (word >> (r - 1)) & 1);
}

bool micro_mask_dark(int mask, int i, int j) {
    switch (mask) {
        case 0: return i % 2 == 0;
        case 1: return (i / 2 + j / 3) % 2 == 0;
        case 2: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

void micro_apply_mask(grid &g, int mask) {
    for (int r = 0; r < g.height; ++r) {
        for (int c = 0; c < g.width; ++c) {
            if (g.is_data(r, c) && micro_mask_dark(mask, r, c)) g.at(r, c) ^= 1;
        }
    }
}

// Dark modules along the right and bottom edges; the larger the better.
int micro_score(const grid &g) {
    const int size = g.width;
    int s1 = 0, s2 = 0;
    for (int i = 1; i < size; ++i) {
        s1 += g.at(i, size - 1) & 1;
        s2 += g.at(size - 1, i) & 1;
    }
    return 16 * std::min(s1, s2) + std::max(s1, s2);
}

// Terminator, boundary bits and pad codewords up to the capacity; the final 4-bit codeword of M1
// and M3 pads with 0000.
void micro_pad(bit_writer &bw, int version_index, int capacity) {
    bw.put(0, std::max(0, std::min<int>(micro_terminator_bits[version_index], capacity - bw.count)));
    if (bw.count & 7) bw.put(0, std::min(8 - (bw.count & 7), capacity - bw.count));
    for (int i = 0; capacity - bw.count >= 8; ++i) bw.put(i & 1 ? 0x11 : 0xEC, 8);
    if (bw.count < capacity) bw.put(0, capacity - bw.count);
}

// ---------------------------------------------------------------------------------------------
// rMQR

void rmqr_setup_grid(grid &g) {
    const int h = g.height, w = g.width;
    // Timing along all four edges.
    for (int c = 0; c < w; ++c) {
        g.set(0, c, kFixedFlag, (c & 1) == 0);
        g.set(h - 1, c, kFixedFlag, (c & 1) == 0);
    }
    for (int r = 0; r < h; ++r) {
        g.set(r, 0, kFixedFlag, (r & 1) == 0);
        g.set(r, w - 1, kFixedFlag, (r & 1) == 0);
    }
    // Alignment patterns top and bottom with a vertical timing line between them.
    if (w > 27) {
        const int width_class = w == 43 ? 0 : w == 59 ? 1 : w == 77 ? 2 : w == 99 ? 3 : 4;
        for (int k = 0; k < 4 && rmqr_table_d1[width_class][k]; ++k) {
            const int x = rmqr_table_d1[width_class][k];
            for (int r = 0; r < h; ++r) g.set(r, x, kFinderFlag, (r & 1) == 0);
            for (int d = -1; d <= 1; ++d) {
                for (int r : {0, 2, h - 3, h - 1}) g.set(r, x + d, kFinderFlag, 1);
                g.set(1, x + d, kFinderFlag, d != 0);
                g.set(h - 2, x + d, kFinderFlag, d != 0);
            }
        }
    }
    // Corner finders: three dark modules around a light one.
    g.set(0, w - 2, kFinderFlag, 1);
    g.set(1, w - 2, kFinderFlag, 0);
    g.set(1, w - 1, kFinderFlag, 1);
    g.set(h - 2, 0, kFinderFlag, 1);
    g.set(h - 2, 1, kFinderFlag, 0);
    g.set(h - 1, 1, kFinderFlag, 1);
    // Finder with separator, and the sub-finder.
    place_finder(g, 0, 0);
    for (int r = 0; r < std::min(h, 8); ++r) g.set(r, 7, kFinderFlag, 0);
    if (h > 7) {
        for (int c = 0; c < 8; ++c) g.set(7, c, kFinderFlag, 0);
    }
    place_rings(g, h - 3, w - 3, 2);
    // Format information areas, written once the level is known.
    for (int i = 0; i < 18; ++i) {
        if (i < 15) {
            g.set(1 + i % 5, 8 + i / 5, kFixedFlag, 0);
            g.set(h - 6 + i % 5, w - 8 + i / 5, kFixedFlag, 0);
        } else {
            g.set(1 + i - 15, 11, kFixedFlag, 0);
            g.set(h - 6, w - 5 + i - 15, kFixedFlag, 0);
        }
    }
}

void rmqr_add_format_info(grid &g, int index, int high_level) {
    const int h = g.height, w = g.width;
    const unsigned int left = rmqr_format_word(high_level, index, 0);
    const unsigned int right = rmqr_format_word(high_level, index, 1);
    for (int i = 0; i < 18; ++i) {
        const int lb = (left >> i) & 1, rb = (right >> i) & 1;
        if (i < 15) {
            g.set(1 + i % 5, 8 + i / 5, kFixedFlag, lb);
            g.set(h - 6 + i % 5, w - 8 + i / 5, kFixedFlag, rb);
        } else {
            g.set(1 + i - 15, 11, kFixedFlag, lb);
            g.set(h - 6, w - 5 + i - 15, kFixedFlag, rb);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared routines

void qr_define_mode(char mode[], const unsigned int jisdata[], int length, int gs1, int version, int debug) {
    int head[4];
    head_costs(version, head);
    const bool m1 = version == 200;
    const bool m1_or_m2 = version == 200 || version == 201;

    // Characters that only byte mode takes leave nothing to choose.
    bool byte_only = true;
    for (int i = 0; i < length && byte_only; ++i) {
        const unsigned int v = jisdata[i];
        byte_only = v > 0xFF ? !is_kanji(v) : !is_digit(v) && !is_alnum(v, gs1);
    }
    if (byte_only) {
        std::fill(mode, mode + length, 'B');
        if (debug) printf("  Mode: %.*s\n", length, mode);
        return;
    }

    // A mode that cannot take a character costs more than any path that can.
    constexpr int kCannot = 1 << 28;
    int cost[4] = {head[0], head[1], head[2], head[3]};
    // For each character, two bits per mode j: the mode the character is in on the cheapest path that is in
    // mode j after it.
    std::vector<unsigned char> came_from(static_cast<size_t>(length));
    int numeric_end = 0, numeric_cost = 0;
    int alpha_end = 0, alpha_cost = 0;

    for (int i = 0; i < length; ++i) {
        int cur[4] = {kCannot, kCannot, kCannot, kCannot};
        const unsigned int v = jisdata[i];
        if (v > 0xFF) {
            cur[kModeB] = cost[kModeB] + (m1_or_m2 ? kUnavailable : 96);
            if (is_kanji(v)) cur[kModeK] = cost[kModeK] + (m1_or_m2 ? kUnavailable : 78);
        } else {
            cur[kModeB] = cost[kModeB] + (m1_or_m2 ? kUnavailable : 48);
            if (is_digit(v)) {
                if (i >= numeric_end) {
                    int end = i;
                    while (end < length && end < i + 4 && is_digit(jisdata[end])) ++end;
                    const int digits = end - i;
                    numeric_end = end;
                    numeric_cost = digits == 1 ? 24 : digits == 2 ? 21 : 20;
                }
                cur[kModeN] = cost[kModeN] + numeric_cost;
            }
            if (is_alnum(v, gs1)) {
                const bool next_alnum = i + 1 < length && is_alnum(jisdata[i + 1], gs1);
                if (i >= alpha_end) {
                    if (gs1 && v == '%') {
                        alpha_end = i + 1;
                        alpha_cost = 66;
                    } else if (next_alnum) {
                        alpha_end = i + 2;
                        alpha_cost = 33;
                    } else {
                        alpha_end = i + 1;
                        alpha_cost = 36;
                    }
                } else if (gs1 && v == '%') {
                    alpha_cost = next_alnum ? 33 : 36;
                }
                cur[kModeA] = cost[kModeA] + (m1 ? kUnavailable : alpha_cost);
            }
        }
        // Switching after this character: being in j via k costs k's cost plus j's head, from the cheapest
        // other mode (the first of equal ones); staying in j wins a tie. A mode reached by a switch is never
        // the cheapest way on to another, as every head costs something. Byte mode takes every character.
        int first = 0, second = 1;  // the cheapest and next cheapest modes
        if (cur[1] < cur[0]) std::swap(first, second);
        for (int k = 2; k < 4; ++k) {
            if (cur[k] < cur[first]) {
                second = first;
                first = k;
            } else if (cur[k] < cur[second]) {
                second = k;
            }
        }
        unsigned int from = 0;
        for (int j = 0; j < 4; ++j) {
            const int k = j == first ? second : first;
            const int via = cur[k] + head[j];
            const bool switch_here = via < cur[j];
            cost[j] = switch_here ? via : cur[j];
            from |= static_cast<unsigned int>(switch_here ? k : j) << (2 * j);
        }
        came_from[static_cast<size_t>(i)] = static_cast<unsigned char>(from);
    }

    int state = 0;
    for (int m = 1; m < 4; ++m) {
        if (cost[m] < cost[state]) state = m;
    }
    for (int i = length - 1; i >= 0; --i) {
        state = (came_from[static_cast<size_t>(i)] >> (2 * state)) & 3;
        mode[i] = "NABK"[state];
    }
    if (debug) printf("  Mode: %.*s\n", length, mode);
}

int getBinaryLength(int version, char mode[], const unsigned int jisdata[], int length, int gs1, int eci, int debug) {
    qr_define_mode(mode, jisdata, length, gs1, version, debug);
    int bits = eci_header_bits(eci);
    if (gs1) bits += is_rmqr_code(version) ? 3 : 4;
    const int mib = mode_indicator_bits(version);
    int pos = 0;
    while (pos < length) {
        const int m = mode_index(mode[pos]);
        int end = pos;
        while (end < length && mode[end] == mode[pos]) ++end;
        bits += mib + cci_bits(version, m);
        switch (m) {
            case kModeN: bits += numeric_bits(end - pos); break;
            case kModeA: {
                int n = end - pos;
                if (gs1) {
                    for (int i = pos; i < end; ++i) n += jisdata[i] == '%';
                }
                bits += alnum_bits(n);
                break;
            }
            case kModeB:
                for (int i = pos; i < end; ++i) bits += jisdata[i] > 0xFF ? 16 : 8;
                break;
            default: bits += 13 * (end - pos); break;
        }
        pos = end;
    }
    if (debug) printf("Estimated Binary Length: %d (version %d, eci %d, gs1 %d)\n", bits, version, eci, gs1);
    return bits;
}

unsigned int qr_format_word(int level, int mask) { return kQrFormatWords[(level - 1) & 3][mask & 7]; }

unsigned int qr_version_word(int version) { return bch(static_cast<unsigned int>(version), 0x1F25, 12); }

unsigned int microqr_format_word(int symbol_number, int mask) {
    const unsigned int data = static_cast<unsigned int>(((symbol_number & 7) << 2) | (mask & 3));
    return bch(data, 0x537, 10) ^ 0x4445;
}

unsigned int rmqr_format_word(int high_level, int size_index, int right_side) {
    const unsigned int data = static_cast<unsigned int>((high_level ? 0x20 : 0) | (size_index & 0x1F));
    return bch(data, 0x1F25, 12) ^ (right_side ? 0x20A7Bu : 0x1FAB2u);
}

namespace {
bool valid_version_level(int version, int level) { return version >= 1 && version <= 40 && level >= 1 && level <= 4; }
}  // namespace

int qr_total_codewords(int version) { return version >= 1 && version <= 40 ? kQrCapacity.total[version - 1] : 0; }
int qr_data_codewords(int version, int level) {
    return valid_version_level(version, level) ? kQrCapacity.data[level - 1][version - 1] : 0;
}
int qr_block_count(int version, int level) {
    return valid_version_level(version, level) ? qr_blocks[level - 1][version - 1] : 0;
}

// Centres spread evenly from 6 to size - 7, the step rounded up to even (version 32 is the exception).
int qr_alignment_positions(int version, int positions[7]) {
    if (version < 2 || version > 40) return 0;
    const int n = version / 7 + 2;
    const int size = qr_sizes(version);
    const int step = version == 32 ? 26 : (version * 4 + n * 2 + 1) / (n * 2 - 2) * 2;
    positions[0] = 6;
    for (int i = n - 1, p = size - 7; i >= 1; --i, p -= step) positions[i] = p;
    return n;
}

int qr_family_data_modules(int version) {
    int count = 0;
    auto count_data = [&count](const grid &g) {
        for (unsigned char c : g.cells) count += c < 0x10;
    };
    if (version >= 1 && version <= 40) {
        grid g(qr_sizes(version), qr_sizes(version));
        qr_setup_grid(g, version);
        count_data(g);
    } else if (version >= 100 && version <= 131) {
        grid g(rmqr_width[version - 100], rmqr_height[version - 100]);
        rmqr_setup_grid(g);
        count_data(g);
    } else if (version >= 200 && version <= 203) {
        grid g(micro_qr_sizes[version - 200], micro_qr_sizes[version - 200]);
        micro_setup_grid(g);
        count_data(g);
    }
    return count;
}

int rmqr_size(int index, int *height, int *width) {
    if (index < 0 || index > 31) return 0;
    *height = rmqr_height[index];
    *width = rmqr_width[index];
    return 1;
}
int rmqr_capacity(int index, int high_level) {
    if (index < 0 || index > 31) return 0;
    return high_level ? rmqr_data_codewords_H[index] : rmqr_data_codewords_M[index];
}
int rmqr_total(int index) { return index >= 0 && index <= 31 ? rmqr_total_codewords[index] : 0; }

// ---------------------------------------------------------------------------------------------
// Encoders

namespace {

// Converted input with what every length estimate needs.
struct qr_input {
    std::vector<unsigned int> vals;
    std::vector<char> mode;  // mode letters of the last estimate
    int length = 0;
    bool gs1 = false;
    int eci = 0;
    bool debug = false;

    // Versions with the same segment header sizes get the same modes and length: the last is kept.
    struct estimate_cache {
        int key[6] = {-1, -1, -1, -1, -1, -1};
        int bits = 0;
    } cache;

    int estimate(int version) {
        estimate_cache fresh;
        head_costs(version, fresh.key);
        fresh.key[4] = mode_indicator_bits(version);
        fresh.key[5] = (is_rmqr_code(version) ? 4 : 0) + (version == 200 ? 2 : version == 201 ? 1 : 0);
        if (!debug && std::equal(fresh.key, fresh.key + 6, cache.key)) return cache.bits;
        fresh.bits = getBinaryLength(version, mode.data(), vals.data(), length, gs1, eci, debug);
        cache = fresh;
        return fresh.bits;
    }
};

int forced_mask_of(const vorn_symbol *symbol, int masks) {
    const int option = (symbol->option_3 >> 8) & 0x0F;
    return option >= 1 && option <= masks ? option - 1 : -1;
}

// Micro QR and rMQR: Latin-1 where it can, else Shift JIS; byte data as it is.
int convert_latin1_or_sjis(vorn_symbol *symbol, const unsigned char source[], qr_input &in) {
    const bool fmb = full_multibyte(symbol);
    in.vals.assign(static_cast<size_t>(get_eci_length(3, source, in.length)) + 1, 0);
    if (is_unicode_or_gs1(symbol)) {
        int len = in.length;
        if (sjis_utf8_to_eci(3, source, &len, in.vals.data(), fmb) == 0) {
            in.length = len;
            return 0;
        }
        return sjis_utf8(symbol, source, &in.length, in.vals.data());
    }
    sjis_cpy(source, &in.length, in.vals.data(), fmb);
    return 0;
}

// QR Code steps 3 and 4: the smallest version that holds the data at the level, walking down from
// the one the version-40 estimate suggests (the mode string changes with the count widths).
int qr_smallest_version(qr_input &in, int level, int *est) {
    int version = 1;
    while (version < 40 && qr_data_bits(version, level) < *est) ++version;
    if (version != 40) *est = in.estimate(version);
    while (version > 1) {
        const std::vector<char> kept(in.mode);
        const qr_input::estimate_cache kept_cache = in.cache;
        const int lower = in.estimate(version - 1);
        if (lower > qr_data_bits(version - 1, level)) {
            in.mode = kept;
            in.cache = kept_cache;
            break;
        }
        --version;
        *est = lower;
    }
    // The optimiser's costs are close to the exact length but not equal; never overfill a version.
    while (version < 40 && *est > qr_data_bits(version, level)) *est = in.estimate(++version);
    return version;
}

int qr_code_impl(vorn_symbol *symbol, unsigned char source[], int length, bool hardware, int *penalties) {
    qr_input in;
    in.length = length;
    in.gs1 = (symbol->input_mode & 0x07) == VORN_GS1_MODE;
    in.eci = symbol->eci;
    in.debug = symbol->debug & 1;
    const int error = convert_input(symbol, source, &in.length, in.vals, in.eci);
    if (error) return error;
    in.mode.assign(static_cast<size_t>(in.length) + 1, 0);

    // An explicit level, or L raised as far as the chosen version allows.
    const bool auto_level = symbol->option_1 < 1 || symbol->option_1 > 4;
    int level = auto_level ? 1 : symbol->option_1;
    int est = in.estimate(40);
    if (est > qr_data_bits(40, level)) {
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "561: Input too long for selected error correction level");
    }
    int version = qr_smallest_version(in, level, &est);
    if (est > qr_data_bits(version, level)) {
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "561: Input too long for selected error correction level");
    }
    if (symbol->option_2 >= 1 && symbol->option_2 <= 40) {
        if (symbol->option_2 < version) {
            return fail_with(symbol, VORN_ERROR_TOO_LONG, "569: Input too long for selected symbol size");
        }
        if (symbol->option_2 > version) {
            version = symbol->option_2;
            est = in.estimate(version);
        }
    }
    if (auto_level) {
        for (int l = 4; l > 1 && level == 1; --l) {
            if (est <= qr_data_bits(version, l)) level = l;
        }
    }

    const std::vector<unsigned char> datastream = qr_binary(version, qr_data_codewords(version, level), in.mode.data(),
                                                            in.vals.data(), in.length, in.gs1, in.eci, est, in.debug);
    qr_build_symbol(symbol, version, level, datastream, forced_mask_of(symbol, 8), hardware, in.debug, penalties);
    return 0;
}

// Micro QR step 1: option combinations the versions cannot meet.
int micro_check_options(vorn_symbol *symbol, int length) {
    if (length > 35) return fail_with(symbol, VORN_ERROR_TOO_LONG, "562: Input data too long");
    if (symbol->option_1 == 4) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "566: Error correction level H not available");
    }
    if (symbol->option_1 >= 1 && symbol->option_1 <= 3) {
        if (symbol->option_2 == 1 && symbol->option_1 != 1) {
            return fail_with(symbol, VORN_ERROR_INVALID_OPTION,
                             "574: Version M1 supports error correction level L only");
        }
        if ((symbol->option_2 == 2 || symbol->option_2 == 3) && symbol->option_1 == 3) {
            return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "575: Error correction level Q requires Version M4");
        }
    }
    return 0;
}

int micro_capacity(int version, int level) { return micro_capacity_bits[version][level - 1]; }

// Micro QR steps 3 to 6: the smallest allowed version that holds the data at the level (L when
// automatic), or the larger one asked for. Returns -1 with errtxt written on failure.
int micro_choose_version(vorn_symbol *symbol, qr_input &in, int level, int bits[4], int *error) {
    bool all_digits = true, all_alnum = true;
    for (int i = 0; i < in.length; ++i) {
        all_digits = all_digits && is_digit(in.vals[i]);
        all_alnum = all_alnum && is_alnum(in.vals[i], false);
    }
    const bool allowed[4] = {all_digits && level == 1, all_alnum && level != 3, level != 3, true};
    int version = -1;
    for (int v = 0; v < 4; ++v) {
        bits[v] = allowed[v] ? in.estimate(200 + v) : 129;
        if (version < 0 && allowed[v] && micro_capacity(v, level) && bits[v] <= micro_capacity(v, level)) version = v;
    }
    if (version < 0) {
        *error = fail_with(symbol, VORN_ERROR_TOO_LONG,
                           level == 3   ? "567: Input data too long"
                           : level == 2 ? "568: Input data too long"
                                        : "565: Input data too long");
        return -1;
    }
    if (symbol->option_2 >= 1 && symbol->option_2 <= 4) {
        if (symbol->option_2 - 1 < version) {
            *error = fail_with(symbol, VORN_ERROR_TOO_LONG, "570: Input too long for selected symbol size");
            return -1;
        }
        version = symbol->option_2 - 1;
    }
    return version;
}

// Micro QR steps 8 and 9: the data bits padded to the capacity, then the check codewords; the bits
// to place come back in order.
bit_writer micro_codewords(qr_input &in, int version, int level) {
    qr_define_mode(in.mode.data(), in.vals.data(), in.length, 0, 200 + version, in.debug);
    in.cache = qr_input::estimate_cache{};  // the modes no longer match the last estimate
    bit_writer bw;
    write_segments(bw, 200 + version, in.mode.data(), in.vals.data(), in.length, false, 0, in.debug);
    const int capacity = micro_capacity(version, level);
    micro_pad(bw, version, capacity);

    // The 4-bit final codeword of M1 and M3 enters the code as its high nibble.
    const int ecc_cw = micro_ecc_codewords[version][level - 1];
    const int data_cw = micro_total_codewords[version] - ecc_cw;
    std::vector<unsigned char> data(bw.bytes);
    data.resize(static_cast<size_t>(data_cw), 0);
    std::vector<unsigned char> ecc(static_cast<size_t>(ecc_cw));
    rs_coder rs;
    rs_init_gf(&rs, 0x11d);
    rs_init_code(&rs, ecc_cw, 0);
    rs_encode(&rs, data_cw, data.data(), ecc.data());

    bit_writer full;
    for (int i = 0; i < capacity; ++i) full.put(static_cast<unsigned int>(bit_at(data.data(), i)), 1);
    for (int j = ecc_cw - 1; j >= 0; --j) full.put(ecc[j], 8);
    if (in.debug) {
        printf("Codewords:");
        for (unsigned char c : data) printf(" 0x%02X", c);
        printf(" //");
        for (int j = ecc_cw - 1; j >= 0; --j) printf(" 0x%02X", ecc[j]);
        printf("\n");
    }
    return full;
}

// Micro QR step 11: the forced mask, or the one whose right and bottom edges score highest.
int micro_choose_mask(const grid &g, int forced_mask, bool debug) {
    if (forced_mask >= 0) {
        if (debug) printf("Mask: %d (specified)\n", forced_mask);
        return forced_mask;
    }
    int scores[4];
    int best = 0;
    for (int m = 0; m < 4; ++m) {
        grid trial = g;
        micro_apply_mask(trial, m);
        scores[m] = micro_score(trial);
        if (scores[m] > scores[best]) best = m;
    }
    if (debug) {
        printf("Mask: %d (automatic)", best);
        for (int m = 0; m < 4; ++m) printf(" %d:%d", m, scores[m]);
        printf("\n");
    }
    return best;
}

int microqr_impl(vorn_symbol *symbol, unsigned char source[], int length) {
    int error = micro_check_options(symbol, length);
    if (error) return error;
    qr_input in;
    in.length = length;
    in.debug = symbol->debug & 1;
    error = convert_latin1_or_sjis(symbol, source, in);
    if (error) return error;
    in.mode.assign(static_cast<size_t>(in.length) + 1, 0);

    const bool auto_level = symbol->option_1 < 1 || symbol->option_1 > 3;
    int level = auto_level ? 1 : symbol->option_1;  // 1 L, 2 M, 3 Q
    int bits[4];
    const int version = micro_choose_version(symbol, in, level, bits, &error);
    if (version < 0) return error;
    if (auto_level) {
        for (int l = 3; l > 1 && level == 1; --l) {
            if (micro_capacity(version, l) && bits[version] <= micro_capacity(version, l)) level = l;
        }
    }

    const bit_writer stream = micro_codewords(in, version, level);
    const int size = micro_qr_sizes[version];
    grid g(size, size);
    micro_setup_grid(g);
    populate_grid(g, stream.bytes.data(), stream.count, column_layout::micro);
    const int mask = micro_choose_mask(g, forced_mask_of(symbol, 4), in.debug);
    micro_apply_mask(g, mask);
    static constexpr int kSymbolBase[4] = {0, 1, 3, 5};
    micro_add_format_info(g, kSymbolBase[version] + level - 1, mask);
    copy_to_symbol(symbol, g);
    return 0;
}

int rmqr_area(int index) { return rmqr_height[index] * rmqr_width[index]; }

// rMQR step 5: the size index for option_2 (automatic, fixed, or automatic within one height).
int rmqr_choose_size(qr_input &in, int option_2, bool high) {
    auto fits = [&](int index) { return in.estimate(100 + index) <= 8 * rmqr_capacity(index, high); };
    if (option_2 >= 1 && option_2 <= 32) return option_2 - 1;
    if (option_2 > 32) {
        const int band = option_2 - 32;
        int index = rmqr_fixed_height_upper_bound[band];
        for (int i = index - 1; i > rmqr_fixed_height_upper_bound[band - 1]; --i) {
            if (fits(i)) index = i;
        }
        return index;
    }
    // Smallest area; an equal area does not displace the size found first.
    int index = -1;
    for (int i = 30; i >= 0; --i) {
        if (fits(i) && (index < 0 || rmqr_area(i) < rmqr_area(index))) index = i;
    }
    return index < 0 ? 31 : index;
}

void rmqr_apply_mask(grid &g) {
    for (int r = 0; r < g.height; ++r) {
        for (int c = 0; c < g.width; ++c) {
            if (g.is_data(r, c) && (r / 2 + c / 3) % 2 == 0) g.at(r, c) ^= 1;
        }
    }
}

int rmqr_impl(vorn_symbol *symbol, unsigned char source[], int length) {
    qr_input in;
    in.length = length;
    in.gs1 = (symbol->input_mode & 0x07) == VORN_GS1_MODE;
    in.debug = symbol->debug & 1;
    const int error = convert_latin1_or_sjis(symbol, source, in);
    if (error) return error;
    in.mode.assign(static_cast<size_t>(in.length) + 1, 0);

    int est = in.estimate(131);
    if (symbol->option_1 == 1) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "576: Error correction level L not available in rMQR");
    }
    if (symbol->option_1 == 3) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "577: Error correction level Q not available in rMQR");
    }
    bool high = symbol->option_1 == 4;
    if (est > 8 * rmqr_capacity(31, high)) {
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "578: Input too long for selected error correction level");
    }
    if (symbol->option_2 < 0 || symbol->option_2 >= 39) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "579: Invalid rMQR symbol size");
    }
    const int index = rmqr_choose_size(in, symbol->option_2, high);
    est = in.estimate(100 + index);
    if (symbol->option_1 == -1 && est < 8 * rmqr_capacity(index, true)) high = true;
    if (est > 8 * rmqr_capacity(index, high)) {
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "580: Input too long for selected symbol size");
    }

    const int data_cw = rmqr_capacity(index, high);
    const std::vector<unsigned char> datastream =
        qr_binary(100 + index, data_cw, in.mode.data(), in.vals.data(), in.length, in.gs1, 0, est, in.debug);
    const std::vector<unsigned char> full = add_ecc(datastream, rmqr_total_codewords[index], data_cw,
                                                    high ? rmqr_blocks_H[index] : rmqr_blocks_M[index], in.debug);
    grid g(rmqr_width[index], rmqr_height[index]);
    rmqr_setup_grid(g);
    populate_grid(g, full.data(), rmqr_total_codewords[index] * 8, column_layout::rmqr);
    rmqr_apply_mask(g);
    rmqr_add_format_info(g, index, high);
    copy_to_symbol(symbol, g);
    return 0;
}

int upnqr_impl(vorn_symbol *symbol, unsigned char source[], int length) {
    constexpr int kVersion = 15;
    constexpr int kLevel = 2;
    symbol->eci = 4;
    const int input_mode = symbol->input_mode & 0x07;
    if (input_mode == VORN_GS1_MODE) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "571: UPNQR does not support GS-1 encoding");
    }
    qr_input in;
    in.length = length;
    in.eci = 4;
    in.debug = symbol->debug & 1;
    std::vector<unsigned char> latin2(static_cast<size_t>(length) + 1);
    if (input_mode == VORN_UNICODE_MODE) {
        if (utf8_to_eci(4, source, latin2.data(), &in.length) != 0) {
            return fail_with(symbol, VORN_ERROR_INVALID_DATA, "572: Invalid characters in input data");
        }
    } else {
        std::memcpy(latin2.data(), source, static_cast<size_t>(length));
    }
    in.vals.assign(latin2.begin(), latin2.begin() + in.length);
    in.mode.assign(static_cast<size_t>(in.length) + 1, 0);

    const int est = in.estimate(kVersion);
    if (est > qr_data_bits(kVersion, kLevel)) {
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "573: Input too long for selected symbol");
    }
    const std::vector<unsigned char> datastream =
        qr_binary(kVersion, qr_data_codewords(kVersion, kLevel), in.mode.data(), in.vals.data(), in.length, false, 4,
                  est, in.debug);
    qr_build_symbol(symbol, kVersion, kLevel, datastream, -1, has_hardware_popcount(), in.debug, nullptr);
    return 0;
}

// Working buffers are vectors: an allocation failure ends the call with an error, not an exception.
template <typename Impl>
int guarded(Impl impl, vorn_symbol *symbol, unsigned char source[], int length) {
    try {
        return impl(symbol, source, length);
    } catch (const std::bad_alloc &) {
        return fail_with(symbol, VORN_ERROR_MEMORY, "581: Insufficient memory");
    }
}

}  // namespace

int qr_code(vorn_symbol *symbol, unsigned char source[], int length) {
    return guarded([](vorn_symbol *s, unsigned char in[],
                      int n) { return qr_code_impl(s, in, n, has_hardware_popcount(), nullptr); },
                   symbol, source, length);
}

int qr_mask_penalties(vorn_symbol *symbol, unsigned char source[], int length, int hardware, int penalties[8]) {
    const bool use_hardware = hardware && has_hardware_popcount();
    return guarded([use_hardware, penalties](vorn_symbol *s, unsigned char in[],
                                             int n) { return qr_code_impl(s, in, n, use_hardware, penalties); },
                   symbol, source, length);
}

int microqr(vorn_symbol *symbol, unsigned char source[], int length) {
    return guarded(microqr_impl, symbol, source, length);
}

int rmqr(vorn_symbol *symbol, unsigned char source[], int length) { return guarded(rmqr_impl, symbol, source, length); }

int upnqr(vorn_symbol *symbol, unsigned char source[], int length) {
    return guarded(upnqr_impl, symbol, source, length);
}

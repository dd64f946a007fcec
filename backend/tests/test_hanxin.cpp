// Han Xin Code: no reader here knows the symbology, so the tests carry their own. It takes the module
// matrix back to the structural information (checked over GF(16)), removes the mask, collects the
// codewords row by row, undoes the interleaving, checks every Reed-Solomon block over GF(256) and
// decodes the modes to bytes. It also scores the four masks to confirm the automatic choice.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "charset/gb18030.h"
#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"
#include "matrix/hanxin_tables.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Galois fields of the reader

struct galois {
    // The powers of the generator are stored twice in a row, so mul can add two logarithms and
    // index the sum without a modulo: over GF(256) the largest sum is 254 + 254 = 508. Zero has no
    // logarithm, and the constructor leaves log[0] unset.
    int size, exp[512], log[256];
    // Steps x through the powers of the generator by shifting, and folds it back with poly when
    // the shift reaches the bit worth size. With 0x13 over GF(16), 8 shifts to 16 and 16 ^ 19
    // gives 3, so a^4 is 3. poly has to include its top bit, because the xor is what clears the
    // overflow.
    explicit galois(int poly, int bits) : size(1 << bits) {
        int x = 1;
        for (int i = 0; i < size - 1; ++i) {
            exp[i] = exp[i + size - 1] = x;
            log[x] = i;
            x <<= 1;
            if (x & size) x ^= poly;
        }
    }
    // The test for zero must come before the table lookups, since log[0] holds no value. In
    // GF(16), 8 times 2 adds the logarithms 3 and 1 and reads exp[4], which is 3.
    int mul(int a, int b) const { return a && b ? exp[log[a] + log[b]] : 0; }
    // Exponents wrap at size - 1, the order of the multiplicative group. The argument must not be
    // negative.
    int pow(int i) const { return exp[i % (size - 1)]; }
};
// The larger field serves the blocks of data codewords, and the smaller one the 4-bit symbols of
// the structural information. Mixing them up would make valid symbols fail their check.
const galois gf256(0x163, 8);
const galois gf16(0x13, 4);

// True when c(x), highest power first, vanishes at a^1 .. a^n.
bool syndromes_vanish(const galois &gf, const std::vector<int> &c, int n) {
    // Evaluates c at a^i by Horner's rule: multiply what has been gathered by the point, then add
    // the next coefficient, addition being xor. The first nonzero result settles the matter, since
    // a codeword has all n powers as roots.
    for (int i = 1; i <= n; ++i) {
        int s = 0;
        for (int v : c) s = gf.mul(s, gf.pow(i)) ^ v;
        if (s) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Symbol geometry, written from the symbol description

int size_of(int version) { return 2 * version + 21; }

// Spacing of the staircase lines: m steps of k modules, then a remainder of r modules. They
// satisfy r + m * k = size, which ModuleCountsGiveTheTotalCodewords checks; version 4 has 15 + 1 *
// 14 = 29.
struct spacing {
    int k, r, m;
};
// The three tables run in parallel over versions 4 to 84, 81 entries each, and are indexed by
// version - 4. Smaller versions have no lines and must not be passed in; layout_of returns before
// the call for them.
spacing spacing_of(int version) {
    static const int k[] = {14, 16, 16, 17, 18, 19, 20, 14, 15, 16, 16, 17, 17, 18, 19, 20, 20, 21, 16, 17, 17,
                            18, 18, 19, 19, 20, 20, 21, 17, 17, 18, 18, 19, 19, 19, 20, 20, 17, 17, 18, 18, 18,
                            19, 19, 19, 17, 17, 18, 18, 18, 18, 19, 19, 19, 17, 17, 18, 18, 18, 18, 19, 19, 17,
                            17, 17, 18, 18, 18, 18, 19, 19, 17, 17, 17, 18, 18, 18, 18, 18, 17, 17};
    static const int r[] = {15, 15, 17, 18, 19, 20, 21, 15, 15, 15, 17, 17, 19, 19, 19, 19, 21, 21, 17, 16, 18,
                            17, 19, 18, 20, 19, 21, 20, 17, 19, 17, 19, 17, 19, 21, 19, 21, 18, 20, 17, 19, 21,
                            18, 20, 22, 17, 19, 15, 17, 19, 21, 17, 19, 21, 18, 20, 15, 17, 19, 21, 16, 18, 17,
                            19, 21, 15, 17, 19, 21, 15, 17, 18, 20, 22, 15, 17, 19, 21, 23, 17, 19};
    static const int m[] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3,  3,
                            3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6,  6,
                            7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 10, 10};
    return {k[version - 4], r[version - 4], m[version - 4]};
}

// Cell roles: 0 data, 1 light function module, 2 dark function module.
struct layout {
    int size;
    // One role per cell, row by row, size * size in all. Cells start at 0, so whatever no pattern
    // claims is left for data.
    std::vector<int> role;
    int &at(int r, int c) { return role[static_cast<size_t>(r * size + c)]; }
    // Claims a cell only if it lies inside the symbol and is still free. The first pattern drawn
    // therefore wins, which makes the order of drawing in layout_of part of the result, and lets
    // lines and markers run over an edge without a check at the call.
    void mark(int r, int c, bool dark) {
        if (r >= 0 && c >= 0 && r < size && c < size && at(r, c) == 0) at(r, c) = dark ? 2 : 1;
    }
};

// Structural-information module i, first copy (top left, top right) and second copy (rotated half a turn).
std::pair<int, int> info_module(int size, int i, int copy) {
    // The 34 modules follow one path: 0-8 go right along row 8, 9-16 climb column 8 from row 7 to
    // row 0, 17-25 go down column size - 9 from row 0 to row 8, and 26-33 go right along row 8 to
    // the edge. Writer and reader of the bits both depend on this order.
    int r, c;
    if (i < 9) {
        r = 8, c = i;
    } else if (i < 17) {
        r = 16 - i, c = 8;
    } else if (i < 26) {
        r = i - 17, c = size - 9;
    } else {
        r = 8, c = size - 34 + i;
    }
    // In a symbol of size 23, module 0 is at (8, 0) in the first copy and at (14, 22) in the
    // second.
    if (copy) return {size - 1 - r, size - 1 - c};
    return {r, c};
}

// Builds the role map in order of precedence: finder corners and structural information are
// assigned outright, then edge markers and staircase lines go through mark, which leaves claimed
// cells alone. Changing that order would change which cells count as data, and so shift the
// codewords that follow.
layout layout_of(int version) {
    layout L{size_of(version), std::vector<int>(static_cast<size_t>(size_of(version) * size_of(version)), 0)};
    const int n = L.size;
    // Finder patterns: nested L shapes around a corner (1:1:1:1:3 from it), in 8 x 8 corners whose
    // other cells are light. The lower-left pattern turns around its upper-right corner, as the
    // upper-right one does, which tells the orientation.
    auto nested = [](int dr, int dc) { return std::min(dr, dc) >= 4 || std::min(dr, dc) % 2 == 0; };
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const bool in7 = r < 7 && c < 7;
            L.at(r, c) = in7 && nested(r, c) ? 2 : 1;                                     // upper left
            L.at(r, n - 1 - c) = in7 && nested(r, c) ? 2 : 1;                             // upper right
            L.at(n - 1 - r, n - 1 - c) = in7 && nested(r, c) ? 2 : 1;                     // lower right
            // This corner is shifted by one so that the light separator falls on row n - 8 and
            // column 7, facing the inside of the symbol. The corner of the nested shapes then sits
            // at (n - 7, 6) and not at the corner of the symbol.
            L.at(n - 8 + r, 7 - c) = (r >= 1 && c >= 1 && nested(r - 1, c - 1)) ? 2 : 1;  // lower left
        }
    }
    // Reserves both copies with role 1, although these modules carry bits and may be dark.
    // read_hanxin has to look them up again before it calls a dark one an error. They are claimed
    // before the lines are drawn, so that no line can take them.
    for (int i = 0; i < 34; ++i) {
        for (int copy = 0; copy < 2; ++copy) {
            const auto p = info_module(n, i, copy);
            L.at(p.first, p.second) = 1;
        }
    }
    // Versions 1 to 3 have no staircase lines or markers, and spacing_of has no entries for them.
    if (version < 4) return L;
    const spacing sp = spacing_of(version);
    std::vector<int> rows, cols;  // grid lines
    // Rows are counted from the top and columns from the right edge, so index (0, 0) is the
    // upper-right corner. Version 4, with size 29, gets rows 0, 14, 28 and columns 28, 14, 0. The
    // final gap, closed by the two lines after the loop, is r - 1 wide.
    for (int i = 0; i <= sp.m; ++i) {
        rows.push_back(i * sp.k);
        cols.push_back(n - 1 - i * sp.k);
    }
    rows.push_back(n - 1);
    cols.push_back(0);
    const int last = static_cast<int>(rows.size()) - 1;
    // A marker is a dark module with light neighbours around it, cut off at the edge by mark.
    // Markers go in before the lines, so their light cells stay light where a line passes.
    auto assistant = [&](int r, int c) {
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) L.mark(r + dr, c + dc, dr == 0 && dc == 0);
        }
    };
    // Edge markers where a staircase reaches an edge with no step of its own.
    for (int j = 0; j <= last; ++j) {
        // The left and bottom edges depend on the parity of m, because their index is counted from
        // the opposite side; the right and top edges do not. For version 4, with m = 1, row index
        // 1 gets a marker on the right, while indices 0 and 2 on the left fall into finder corners
        // and change nothing.
        if ((j + sp.m) % 2 == 1) assistant(rows[j], 0);
        if (j % 2 == 1) assistant(rows[j], n - 1);
    }
    for (int i = 0; i <= last; ++i) {
        if ((i + sp.m) % 2 == 1) assistant(n - 1, cols[i]);
        if (i % 2 == 1) assistant(0, cols[i]);
    }
    for (int j = 0; j <= last; ++j) {
        for (int i = 0; i <= last; ++i) {
            // Steps start at alternate crossings, which is what turns the grid into staircases.
            // The upper-right crossing is left out because its finder pattern is already there.
            if ((i + j) % 2 || (i == 0 && j == 0)) continue;
            const int r = rows[j], c = cols[i];
            // Distance to the next line on the left, or the remainder when this is the last
            // column. In that last case the column is 0, so the steps beyond the first leave the
            // symbol and mark drops them.
            const int w = i < last ? c - cols[i + 1] : sp.r - 1;
            const int h = j < last ? rows[j + 1] - r : sp.r - 1;
            // The dark line runs left and includes the crossing at its far end. Its light
            // companion lies one row lower and one column further left, so each line has a light
            // border on its lower-left side.
            for (int t = 0; t <= w; ++t) {
                L.mark(r, c - t, true);
                L.mark(r + 1, c - 1 - t, false);
            }
            // The vertical part starts below the crossing and stops one module short of the next
            // row line: that cell is the far end of the horizontal step coming from the right, or
            // at the right edge the centre of a marker. The light companion begins two rows down,
            // as the horizontal loop has already drawn the one at row r + 1.
            for (int t = 1; t < h; ++t) {
                L.mark(r + t, c, true);
                L.mark(r + 1 + t, c - 1, false);
            }
        }
    }
    return L;
}

// Counts the cells that no pattern claimed. The count need not be a multiple of eight; the modules
// left over carry no codeword.
int data_modules(int version) {
    const layout L = layout_of(version);
    int n = 0;
    for (int v : L.role) n += v == 0;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Capacities and blocks

const int kTotal[84] = {25,   37,   50,   54,   69,   84,   100,  117,  136,  155,  161,  181,  203,  225,
                        249,  273,  299,  325,  353,  381,  411,  422,  453,  485,  518,  552,  587,  623,
                        660,  698,  737,  754,  794,  836,  878,  922,  966,  1011, 1058, 1105, 1126, 1175,
                        1224, 1275, 1327, 1380, 1434, 1489, 1513, 1569, 1628, 1686, 1745, 1805, 1867, 1929,
                        1992, 2021, 2086, 2151, 2218, 2286, 2355, 2425, 2496, 2528, 2600, 2673, 2749, 2824,
                        2900, 2977, 3056, 3135, 3171, 3252, 3334, 3416, 3500, 3585, 3671, 3758, 3798, 3886};

// Codeword counts of one Reed-Solomon block. In the stream a block's check codewords follow
// directly after its data codewords.
struct block {
    int data, ecc;
};

// Blocks of the published table up to version 29, one line per version, levels separated by '|'. The
// reader takes the later versions from the block table header, whose first 29 rows a test holds to these.
const char *const kBlockLines[29] = {
    "1 21 4|1 17 8|1 13 12|1 9 16",
    "1 31 6|1 25 12|1 19 18|1 15 22",
    "1 42 8|1 34 16|1 26 24|1 20 30",
    "1 46 8|1 38 16|1 30 24|1 22 32",
    "1 57 12|1 49 20|1 37 32|1 14 20 1 13 22",
    "1 70 14|1 58 26|1 24 20 1 22 18|1 16 24 1 18 26",
    "1 84 16|1 70 30|1 26 22 1 28 24|2 14 20 1 12 20",
    "1 99 18|1 40 18 1 41 18|1 31 26 1 32 28|2 16 24 1 15 22",
    "1 114 22|2 48 20|2 24 20 1 26 22|2 18 28 1 18 26",
    "1 131 24|1 52 22 1 57 24|2 27 24 1 29 24|2 21 32 1 19 30",
    "1 135 26|1 56 24 1 57 24|2 28 24 1 31 26|2 22 32 1 21 32",
    "1 153 28|1 62 26 1 65 28|2 32 28 1 33 28|3 17 26 1 22 30",
    "1 86 16 1 85 16|1 71 30 1 72 30|2 37 32 1 35 30|3 20 30 1 21 32",
    "1 94 18 1 95 18|2 51 22 1 55 24|3 30 26 1 31 26|4 18 28 1 17 24",
    "1 104 20 1 105 20|2 57 24 1 61 26|3 33 28 1 36 30|4 20 30 1 19 30",
    "1 115 22 1 114 22|2 65 28 1 61 26|3 38 32 1 33 30|5 19 28 1 14 24",
    "1 126 24 1 125 24|2 70 30 1 69 30|4 33 28 1 29 26|5 20 30 1 19 30",
    "1 136 26 1 137 26|3 56 24 1 59 26|5 35 30|6 18 28 1 21 28",
    "1 148 28 1 149 28|3 61 26 1 64 28|7 24 20 1 23 22|6 20 30 1 21 32",
    "3 107 20|3 65 28 1 72 30|7 26 22 1 23 22|7 19 28 1 20 32",
    "3 115 22|4 56 24 1 63 28|7 28 24 1 25 22|8 18 28 1 21 22",
    "2 116 22 1 122 24|4 56 24 1 72 30|7 28 24 1 32 26|8 18 28 1 24 30",
    "3 127 24|5 51 22 1 62 26|7 30 26 1 35 26|8 20 30 1 21 32",
    "2 135 26 1 137 26|5 56 24 1 59 26|7 33 28 1 30 28|11 16 24 1 19 26",
    "3 105 20 1 121 22|5 61 26 1 57 26|9 28 24 1 28 22|10 19 28 1 18 30",
    "2 157 30 1 150 28|5 65 28 1 61 26|8 33 28 1 34 30|10 19 28 2 15 26",
    "3 126 24 1 115 22|7 51 22 1 54 22|8 35 30 1 37 30|15 15 22 1 10 22",
    "4 105 20 1 103 20|7 56 24 1 45 18|10 31 26 1 27 26|10 17 26 3 20 28 1 21 28",
    "3 139 26 1 137 28|6 66 28 1 66 30|9 36 30 1 34 32|13 19 28 1 17 32",
};

// Returns the blocks in stream order for a version from 1 to 84 and a level from 1 to 4.
// from_header forces the header's table even for the early versions, so that
// BlockTableFillsEverySymbol can compare the two sources.
std::vector<block> blocks_of(int version, int level, bool from_header = false) {
    std::vector<block> out;
    if (version <= 29 && !from_header) {
        std::string line = kBlockLines[version - 1];
        // Drops one field up to its '|' for each level below the one wanted; the rest of the line
        // is cut at the next '|' when it is read.
        for (int l = 1; l < level; ++l) line = line.substr(line.find('|') + 1);
        std::istringstream in(line.substr(0, line.find('|')));
        // Each triple is a repeat count, data codewords and check codewords. Version 5 at level 4
        // reads 1 14 20 1 13 22, which gives blocks of 14 + 20 and 13 + 22 codewords, together the
        // 69 of that version.
        for (int count, d, e; in >> count >> d >> e;) {
            for (int i = 0; i < count; ++i) out.push_back({d, e});
        }
        return out;
    }
    // Later versions: the block table header.
    const unsigned char *groups = hx_table_d1[version - 1][level - 1];
    // A row of the header has three groups of count, data and check codewords. A group with count
    // 0 adds no block.
    for (int g = 0; g < 3; ++g) {
        for (int i = 0; i < groups[3 * g]; ++i) out.push_back({groups[3 * g + 1], groups[3 * g + 2]});
    }
    return out;
}

// Data codewords of a version at a level.
int capacity_of(int version, int level) {
    // Sums data codewords only. Version 1 gives 21, 17, 13 and 9 for levels 1 to 4, figures that
    // several expectations below can be worked out from.
    int data = 0;
    for (const block &b : blocks_of(version, level)) data += b.data;
    return data;
}

// ---------------------------------------------------------------------------------------------
// The reader

bool mask_bit(int mask, int r, int c) {
    // The formulas use coordinates that start at 1, which also keeps i % j and j % i from dividing
    // by zero. True means that the module is flipped; as flipping is an xor, the same function
    // removes a mask and applies one. Mask 0 flips nothing.
    const int i = r + 1, j = c + 1;
    if (mask == 1) return (i + j) % 2 == 0;
    if (mask == 2) return ((i + j) % 3 + j % 3) % 2 == 0;
    if (mask == 3) return (i % j + j % i + i % 3 + j % 3) % 2 == 0;
    return false;
}

// Builds the 34 bits independently of the encoder. The first 12 hold version + 20 in eight bits,
// level - 1 in two and the mask in two: version 12, level 3, mask 2 gives 0x20A, or the symbols 2,
// 0 and 10.
std::vector<int> info_bits_for(int version, int level, int mask) {
    const int info = ((version + 20) << 4) | ((level - 1) << 2) | mask;
    // Check symbols: the remainder of info(x) x^4 over g(x) = (x - a)(x - a^2)(x - a^3)(x - a^4).
    std::vector<int> g = {1};
    // Multiplies g by one factor per pass, highest power first; minus and plus are both xor here.
    // The leading coefficient stays 1, so the division below needs no inverse.
    for (int i = 1; i <= 4; ++i) {
        std::vector<int> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k] ^= g[k];
            next[k + 1] ^= gf16.mul(g[k], gf16.pow(i));
        }
        g = next;
    }
    // The three information symbols followed by four zeros, which is the multiplication by x^4.
    std::vector<int> rem = {info >> 8, (info >> 4) & 15, info & 15, 0, 0, 0, 0};
    // Long division: each pass cancels the leading symbol, as g starts with 1. After three passes
    // rem[0] to rem[2] are zero and rem[3] to rem[6] hold the check symbols.
    for (int k = 0; k < 3; ++k) {
        const int f = rem[k];
        for (size_t t = 0; t < g.size(); ++t) rem[k + t] ^= gf16.mul(f, g[t]);
    }
    std::vector<int> bits;
    const int symbols[7] = {info >> 8, (info >> 4) & 15, info & 15, rem[3], rem[4], rem[5], rem[6]};
    for (int s : symbols) {
        for (int b = 3; b >= 0; --b) bits.push_back((s >> b) & 1);
    }
    // Seven symbols give 28 bits, and six more fill the 34 modules.
    for (int i = 28; i < 34; ++i) bits.push_back(i & 1);  // pad 010101
    return bits;
}

// What the reader found. ok turns true only after the last step, so on failure the fields hold
// whatever was read up to that point and failure says why it stopped.
struct reading {
    bool ok = false;
    std::string failure;
    // The level is 1 to 4 once read; mask -1 means that the structural information was not reached
    // or not accepted.
    int version = 0, level = 0, mask = -1;
    std::string bytes;  // decoded data, multi-byte characters as their GB bytes
    // Stays -1 when the stream has no ECI header, which differs from a header naming ECI 0.
    int eci = -1;
    std::string modes;  // one letter per segment
    // Indexed by mask number, scored by the reader itself with the structural information each
    // mask would bring.
    int penalties[4] = {};
    std::vector<int> data;  // data codewords after the Reed-Solomon check
};

int module(const vorn_symbol *s, int r, int c) { return module_is_set(s, r, c); }

// Penalty of the matrix `m` (size n): finder-like runs beside three light modules, and long runs.
int penalty_of(const std::vector<int> &m, int n) {
    // Scores rows first and columns second with the same code; px swaps the coordinates and treats
    // everything outside the symbol as light.
    int total = 0;
    for (int dir = 0; dir < 2; ++dir) {
        for (int a = 0; a < n; ++a) {
            auto px = [&](int b) {
                return b < 0 || b >= n ? 0
                       : dir == 0      ? m[static_cast<size_t>(a * n + b)]
                                       : m[static_cast<size_t>(b * n + a)];
            };
            // The seven modules of the pattern must lie inside the symbol, but the three light
            // ones beside them may fall outside it, where px returns 0.
            for (int b = 0; b + 7 <= n;) {
                std::string w;
                for (int t = 0; t < 7; ++t) w += static_cast<char>('0' + px(b + t));
                if (w == "1110101" || w == "1010111") {
                    const bool light_before = !px(b - 1) && !px(b - 2) && !px(b - 3);
                    const bool light_after = !px(b + 7) && !px(b + 8) && !px(b + 9);
                    // Light modules on both sides still cost 50, not 100.
                    if (light_before || light_after) total += 50;
                    // Moving on by two loses nothing: the position skipped would start with 110 or
                    // 010, and neither pattern does.
                    b += 2;
                } else {
                    b += 1;
                }
            }
            int run = 1;
            // The loop goes one step past the end so that the run touching the edge is closed and
            // counted too. Testing b < n first keeps that run from being joined to the light area
            // outside.
            for (int b = 1; b <= n; ++b) {
                if (b < n && px(b) == px(b - 1)) {
                    ++run;
                } else {
                    // A run is charged for its whole length, so three modules cost 12 and five
                    // cost 20, while one or two cost nothing.
                    if (run >= 3) total += 4 * run;
                    run = 1;
                }
            }
        }
    }
    return total;
}

// Reads bits from the codewords, most significant first. It keeps a reference, so the vector has
// to outlive the reader.
struct bit_reader {
    const std::vector<int> &cw;
    size_t pos = 0;
    size_t left() const { return cw.size() * 8 - pos; }
    int get(int n) {
        int v = 0;
        // At pos 10 this takes bit 5 of codeword 1, since 7 - 10 % 8 is 5.
        for (int i = 0; i < n; ++i, ++pos) v = (v << 1) | ((cw[pos / 8] >> (7 - pos % 8)) & 1);
        return v;
    }
};

void put2(std::string &out, int lead, int trail) {
    out += static_cast<char>(lead);
    out += static_cast<char>(trail);
}

// Decodes the data codewords; returns false on a malformed stream.
bool decode_stream(const std::vector<int> &cw, reading &rd) {
    // Loops over segments, each opened by a 4-bit indicator, appends the decoded bytes to rd.bytes
    // and a letter to rd.modes. An ECI header sets rd.eci and adds no letter.
    bit_reader in{cw};
    static const char sub1[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string sub2;
    // Submode 2 is built from the controls 0-27 and then the characters from 32 to 127 that are
    // not letters or digits: 28 + 34 = 62 entries. The values 62 and 63 stay free for the switch
    // and the end.
    for (int c = 0; c <= 27; ++c) sub2 += static_cast<char>(c);
    for (int c = 32; c < 128; ++c) {
        if (!std::isalnum(c)) sub2 += static_cast<char>(c);
    }
    if (sub2.size() != 62) return false;
    // With fewer than four bits left there is no room for an indicator, so the stream ends there
    // without one.
    while (in.left() >= 4) {
        const int indicator = in.get(4);
        if (indicator == 0) break;  // padding
        switch (indicator) {
            case 1: {  // numeric
                rd.modes += 'n';
                // Keeps one group back, because only the terminator after the last group tells how
                // many digits that group has. For 12345 the values are 123, 45 and 1022: 123 is
                // written with three digits when 45 arrives, and 45 with two when 1022 does.
                int pending = in.get(10);
                for (;;) {
                    const int v = in.get(10);
                    if (v >= 1021) {
                        const int digits = v - 1020;
                        char buf[16];
                        snprintf(buf, sizeof buf, "%0*d", digits, pending);
                        // The width given to snprintf is a minimum, so a value too large for the
                        // announced digits prints longer. A 45 followed by the terminator 1021,
                        // which announces one digit, is rejected here.
                        if (static_cast<int>(std::strlen(buf)) != digits) return false;
                        rd.bytes += buf;
                        break;
                    }
                    // Three digits reach 999 at most, so 1000 to 1020 can be neither a group nor a
                    // terminator.
                    if (pending < 0 || pending > 999) return false;
                    char buf[16];
                    snprintf(buf, sizeof buf, "%03d", pending);
                    rd.bytes += buf;
                    pending = v;
                }
                break;
            }
            case 2: {  // text
                rd.modes += 't';
                // Each text segment starts in submode 1; a 62 toggles between 1 and 2, and a 63
                // ends the segment.
                int sub = 1;
                for (int v; (v = in.get(6)) != 63;) {
                    if (v == 62) {
                        sub = 3 - sub;
                    } else {
                        rd.bytes += sub == 1 ? sub1[v] : sub2[static_cast<size_t>(v)];
                    }
                }
                break;
            }
            case 3: {  // binary
                rd.modes += 'b';
                // Binary has a byte count in front and no terminator, since any byte value may be
                // data.
                const int count = in.get(13);
                for (int i = 0; i < count; ++i) rd.bytes += static_cast<char>(in.get(8));
                break;
            }
            case 4:
            case 5: {  // regions, switching between them by 0xFFE
                int region = indicator - 3;
                rd.modes += static_cast<char>('0' + region);
                for (;;) {
                    const int v = in.get(12);
                    if (v == 0xFFF) break;
                    if (v == 0xFFE) {  // straight to the other region, marked "/"
                        region = 3 - region;
                        rd.modes += '/';
                        rd.modes += static_cast<char>('0' + region);
                        continue;
                    }
                    if (region == 2) {
                        // Region 2 has 32 rows of 94 cells, lead bytes 0xD8 to 0xF7. The last
                        // value, 3007, is row 31 and cell 93, which gives 0xF7FE.
                        if (v >= 32 * 94) return false;
                        put2(rd.bytes, 0xD8 + v / 94, 0xA1 + v % 94);
                    } else if (v < 3760) {
                        // Region 1 is packed from three ranges: 0-3759 for the 40 rows from 0xB0,
                        // 3760-4041 for the three rows from 0xA1, and 4042-4073 for 32 cells of
                        // row 0xA8. For example 965 is row 10, cell 25, which is 0xBABA.
                        put2(rd.bytes, 0xB0 + v / 94, 0xA1 + v % 94);
                    } else if (v < 4042) {
                        put2(rd.bytes, 0xA1 + (v - 3760) / 94, 0xA1 + (v - 3760) % 94);
                    } else if (v < 4074) {
                        put2(rd.bytes, 0xA8, 0xA1 + v - 4042);
                    } else {
                        return false;
                    }
                }
                break;
            }
            case 6: {  // double byte
                rd.modes += 'd';
                // The terminator 0x7FFF is all ones in 15 bits and is tested before the value is
                // split.
                for (int v; (v = in.get(15)) != 0x7FFF;) {
                    // Each lead byte has 190 trail bytes: 0x40-0x7E and then 0x80-0xFE. The jump
                    // over 0x7F is why the offset changes at 63: t = 62 gives 0x7E and t = 63
                    // gives 0x80.
                    const int t = v % 190;
                    put2(rd.bytes, 0x81 + v / 190, t < 0x3F ? 0x40 + t : 0x41 + t);
                }
                break;
            }
            case 7: {  // four byte
                // Each four-byte character has an indicator of its own and no terminator, so
                // neighbours are folded into one letter here to match the one letter per run of
                // the other modes.
                if (rd.modes.empty() || rd.modes.back() != 'f') rd.modes += 'f';
                // The value counts in mixed radix, with 10, 126 and 10 choices for the last three
                // bytes, hence the steps 10, 1260 and 12600. The value 251976 splits into 19, 9,
                // 123 and 6, which is 0x94 0x39 0xFC 0x36.
                const int v = in.get(21);
                put2(rd.bytes, 0x81 + v / 12600, 0x30 + v / 1260 % 10);
                put2(rd.bytes, 0x81 + v / 10 % 126, 0x30 + v % 10);
                break;
            }
            case 8: {  // ECI
                // The leading bits give the length: 0 for a number in 7 bits, 10 for 14 bits and
                // 11 for 21 bits. ECI 899 is 0x0383, so it reads from the bytes 0x83 0x83, while
                // 20000 exceeds 16383 and needs the longest form.
                int eci = in.get(8);
                if (eci & 0x80)
                    eci = (eci & 0x40) ? ((eci & 0x1F) << 16) | in.get(16) : ((eci & 0x3F) << 8) | in.get(8);
                rd.eci = eci;
                break;
            }
            default: return false;
        }
    }
    return true;
}

// Reads a symbol in stages, each relying on the one before: size, function patterns, structural
// information, mask, codewords, blocks, stream. The first stage that fails stops the reading.
reading read_hanxin(const vorn_symbol *s) {
    reading rd;
    const int n = s->width;
    // Sizes are odd, from 23 for version 1 to 189 for version 84; an even width would otherwise be
    // rounded to some version and its layout would not match.
    if (s->rows != n || n < 23 || n > 189 || (n - 21) % 2) {
        rd.failure = "not a Han Xin size";
        return rd;
    }
    rd.version = (n - 21) / 2;
    const layout L = layout_of(rd.version);
    // Function patterns must be exactly as drawn.
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Role 2 has to be dark and role 1 light, apart from the structural information, which
            // shares role 1 and is excused by its position. The scan runs to the end, so failure
            // names the last module that differs, not the first.
            const int role = L.role[static_cast<size_t>(r * n + c)];
            if (role == 2 && !module(s, r, c))
                rd.failure = "light function module " + std::to_string(r) + "," + std::to_string(c);
            if (role == 1 && module(s, r, c)) {
                bool info = false;
                for (int i = 0; i < 34; ++i) {
                    for (int copy = 0; copy < 2; ++copy) info |= info_module(n, i, copy) == std::make_pair(r, c);
                }
                if (!info) rd.failure = "dark function module " + std::to_string(r) + "," + std::to_string(c);
            }
        }
    }
    if (!rd.failure.empty()) return rd;
    // Structural information: both copies equal, a valid GF(16) codeword.
    std::vector<int> info[2];
    // Both copies are collected in path order, so they can be compared as plain vectors.
    for (int copy = 0; copy < 2; ++copy) {
        for (int i = 0; i < 34; ++i) {
            const auto p = info_module(n, i, copy);
            info[copy].push_back(module(s, p.first, p.second));
        }
    }
    if (info[0] != info[1]) {
        rd.failure = "structural information copies differ";
        return rd;
    }
    std::vector<int> symbols;
    for (int k = 0; k < 7; ++k)
        symbols.push_back(info[0][4 * k] * 8 + info[0][4 * k + 1] * 4 + info[0][4 * k + 2] * 2 + info[0][4 * k + 3]);
    // Seven symbols of which four are check symbols, so a^1 to a^4 must be roots. The reader
    // detects errors and does not correct them.
    if (!syndromes_vanish(gf16, symbols, 4)) {
        rd.failure = "structural information check fails";
        return rd;
    }
    for (int i = 28; i < 34; ++i) {
        if (info[0][static_cast<size_t>(i)] != (i & 1)) {
            rd.failure = "structural information does not end in the pad 010101";
            return rd;
        }
    }
    // The first two symbols hold version + 20. Comparing this with the version taken from the
    // width ties the structural information to the symbol it is in.
    if (symbols[0] * 16 + symbols[1] - 20 != rd.version) {
        rd.failure = "version in the structural information differs from the size";
        return rd;
    }
    // The third symbol holds level - 1 in its upper two bits and the mask in its lower two: 10 is
    // binary 1010, which means level 3 and mask 2.
    rd.level = (symbols[2] >> 2) + 1;
    rd.mask = symbols[2] & 3;
    // Unmask, and score every mask on the way.
    std::vector<int> raw(static_cast<size_t>(n * n));
    // Only data cells were masked, so function modules are copied as they are. The result is the
    // unmasked matrix, from which both the scoring and the codewords are taken.
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            int v = module(s, r, c);
            if (L.role[static_cast<size_t>(r * n + c)] == 0) v ^= mask_bit(rd.mask, r, c);
            raw[static_cast<size_t>(r * n + c)] = v;
        }
    }
    for (int m = 0; m < 4; ++m) {
        std::vector<int> trial(raw);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                if (L.role[static_cast<size_t>(r * n + c)] == 0)
                    trial[static_cast<size_t>(r * n + c)] ^= mask_bit(m, r, c);
            }
        }
        // The mask number is part of the structural information and changes its check symbols too,
        // so these modules must be rewritten for each trial. Keeping those of the chosen mask
        // would give the other three wrong penalties.
        const std::vector<int> bits = info_bits_for(rd.version, rd.level, m);
        for (int i = 0; i < 34; ++i) {
            for (int copy = 0; copy < 2; ++copy) {
                const auto p = info_module(n, i, copy);
                trial[static_cast<size_t>(p.first * n + p.second)] = bits[static_cast<size_t>(i)];
            }
        }
        rd.penalties[m] = penalty_of(trial, n);
    }
    // Codewords row by row, then undo the thirteen-way interleaving.
    std::vector<int> stream;
    // Data cells are taken in row order, the first one becoming the top bit of a codeword. Up to
    // seven cells at the end do not complete a codeword and are dropped.
    int acc = 0, nbits = 0;
    for (int k = 0; k < n * n; ++k) {
        if (L.role[static_cast<size_t>(k)] != 0) continue;
        acc = (acc << 1) | raw[static_cast<size_t>(k)];
        if (++nbits == 8) {
            stream.push_back(acc);
            acc = nbits = 0;
        }
    }
    const int total = kTotal[rd.version - 1];
    if (static_cast<int>(stream.size()) != total) {
        rd.failure = "module count gives " + std::to_string(stream.size()) + " codewords";
        return rd;
    }
    // The symbol holds positions 0, 13, 26 and so on first, then 1, 14, 27. For the 25 codewords
    // of version 1 the stream fills positions 0, 13, 1, 14 and so on, ending with 12.
    std::vector<int> full(static_cast<size_t>(total));
    int pos = 0;
    for (int start = 0; start < 13; ++start) {
        for (int i = start; i < total; i += 13) full[static_cast<size_t>(i)] = stream[static_cast<size_t>(pos++)];
    }
    std::vector<int> data;
    int at = 0;
    // After the interleaving is undone the blocks lie end to end, so at moves on by data and check
    // codewords while data collects the former alone.
    for (const block &b : blocks_of(rd.version, rd.level)) {
        std::vector<int> cw(full.begin() + at, full.begin() + at + b.data + b.ecc);
        if (!syndromes_vanish(gf256, cw, b.ecc)) {
            rd.failure = "Reed-Solomon block at " + std::to_string(at) + " fails";
            return rd;
        }
        data.insert(data.end(), cw.begin(), cw.begin() + b.data);
        at += b.data + b.ecc;
    }
    if (at != total || static_cast<int>(data.size()) != capacity_of(rd.version, rd.level)) {
        rd.failure = "blocks do not fill the symbol";
        return rd;
    }
    // Stored before decoding, so the codewords are available even when the stream turns out to be
    // malformed.
    rd.data = data;
    if (!decode_stream(data, rd)) {
        rd.failure = "malformed data stream";
        return rd;
    }
    rd.ok = true;
    return rd;
}

// ---------------------------------------------------------------------------------------------
// Encoding helpers

struct hx_options {
    // The tests fill these fields by position, as in make({level, version, option_3}), so their
    // order matters. Levels are 1 to 4, and -1 leaves the choice to the encoder.
    int option_1 = -1;
    // The version, 1 to 84, with 0 for automatic.
    int option_2 = 0;
    // Two settings share this value: 200 turns on full multibyte, and (mask + 1) << 8 forces a
    // mask. The shift by one leaves 0 free to mean no choice.
    int option_3 = 0;
    int input_mode = VORN_DATA_MODE;
    int eci = 0;
};

record_ptr make(const hx_options &o) {
    record_ptr s = make_symbol(VORN_HANXIN);
    s->option_1 = o.option_1;
    s->option_2 = o.option_2;
    s->option_3 = o.option_3;
    s->input_mode = o.input_mode;
    s->eci = o.eci;
    return s;
}

struct traced {
    int ret;
    std::string trace;
    std::string modes;  // the optimiser's letters
};

// Turns on the debug output for one encoding and captures what is printed. The flag is cleared
// afterwards, so that encoding the symbol again would not print into the test output. modes stays
// empty when the trace has no mode line.
traced encode_traced(vorn_symbol *s, const std::string &data) {
    s->debug = 1;
    testing::internal::CaptureStdout();
    traced t;
    t.ret = encode_with(han_xin, s, data);
    t.trace = testing::internal::GetCapturedStdout();
    s->debug = 0;
    const size_t at = t.trace.find("  Mode: ");
    if (at != std::string::npos) t.modes = t.trace.substr(at + 8, t.trace.find('\n', at) - at - 8);
    return t;
}

// These constants are GB 18030 bytes, not UTF-8, so they go in through the default data mode and
// compare directly with reading::bytes.
const std::string kHan = "\xBA\xBA";     // Region 1
const std::string kXin = "\xD0\xC5";     // Region 1
const std::string kZi = "\xD7\xD6";      // Region 1, last row
const std::string kR2a = "\xD8\xA1";     // Region 2, first row
const std::string kR2b = "\xF7\xFE";     // Region 2, last cell
const std::string kSym = "\xA1\xA2";     // symbols row, Region 1
const std::string kFull1 = "\xA3\xB1";   // fullwidth digit, Region 1
const std::string kPinyin = "\xA8\xA1";  // Region 1, 0xA8A1-0xA8C0
const std::string kDbl1 = "\x81\x40";    // double byte
const std::string kDbl2 = "\xFE\x80";    // double byte, trail above 0x7E
const std::string kDbl3 = "\xA8\xC1";    // double byte just past the Region 1 pinyin
// The lowest four-byte code, whose value in the stream is 0.
const std::string kFour1 = "\x81\x30\x81\x30";
// The code of U+10FFFF, the last code point: 98 * 12600 + 2 * 1260 + 25 * 10 + 5 = 1237575.
const std::string kFour2 = "\xE3\x32\x9A\x35";

std::string repeat(const std::string &unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Tests

TEST(HanXin, ModuleCountsGiveTheTotalCodewords) {
    for (int v = 1; v <= 84; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        // The division drops the leftover modules. Version 1 has 529 cells, less 256 in the finder
        // corners and 68 for the structural information: 205 cells make 25 codewords with 5 cells
        // to spare.
        EXPECT_EQ(data_modules(v) / 8, kTotal[v - 1]);
        if (v >= 4) {
            const spacing sp = spacing_of(v);
            // Guards the typed-in tables: a wrong entry would move lines in layout_of, and the
            // remainder would no longer end at the edge.
            EXPECT_EQ(sp.r + sp.m * sp.k, size_of(v));
        }
    }
}

// The block table: every level of a version fills the codewords its modules give, with an even number
// of check codewords in every block, and the header's first 29 versions are the published lines.
TEST(HanXin, BlockTableFillsEverySymbol) {
    for (int v = 1; v <= 84; ++v) {
        for (int level = 1; level <= 4; ++level) {
            SCOPED_TRACE("version " + std::to_string(v) + " level " + std::to_string(level));
            int total = 0;
            for (const block &b : blocks_of(v, level)) {
                total += b.data + b.ecc;
                EXPECT_EQ(b.ecc % 2, 0);
            }
            EXPECT_EQ(total, kTotal[v - 1]);
            if (v > 29) continue;
            // The same call with and without from_header; up to version 29 they draw on different
            // tables, so the comparison is not of a table with itself.
            const std::vector<block> published = blocks_of(v, level), header = blocks_of(v, level, true);
            ASSERT_EQ(published.size(), header.size());
            for (size_t i = 0; i < header.size(); ++i) {
                EXPECT_EQ(header[i].data, published[i].data);
                EXPECT_EQ(header[i].ecc, published[i].ecc);
            }
        }
    }
    // The smallest capacity at the largest version, on which the limits in the Messages test rest.
    EXPECT_EQ(capacity_of(84, 4), 1554);
}

TEST(HanXin, PublishedEdgeCases) {
    {
        record_ptr s = make({});
        const traced t = encode_traced(s.get(), "12345");
        ASSERT_EQ(t.ret, 0) << s->errtxt;
        // The trace has one letter per input value, unlike reading::modes, which has one per
        // segment.
        EXPECT_EQ(t.modes, "nnnnn");
        EXPECT_EQ(s->rows, 23);
        EXPECT_EQ(s->width, 23);
        const reading rd = read_hanxin(s.get());
        ASSERT_TRUE(rd.ok) << rd.failure;
        // The stream takes 4 + 10 + 10 + 10 = 34 bits, or 5 codewords, fewer than the 9 of level
        // 4, so the automatic level goes to the top.
        EXPECT_EQ(rd.level, 4);
        EXPECT_EQ(rd.bytes, "12345");
    }
    {
        record_ptr s = make({-1, 0, 0, VORN_UNICODE_MODE});
        const traced t =
            encode_traced(s.get(), "Hello \xE6\xB1\x89\xE4\xBF\xA1\xE5\xAD\x97");  // Hello, then U+6C49 U+4FE1 U+5B57
        ASSERT_EQ(t.ret, 0) << s->errtxt;
        EXPECT_EQ(t.modes, "tttttt111");
        const reading rd = read_hanxin(s.get());
        ASSERT_TRUE(rd.ok) << rd.failure;
        EXPECT_EQ(rd.version, 1);
        // The text segment takes 52 bits, including the switch to submode 2 for the space, and the
        // region segment 4 + 36 + 12 = 52. Together they fill exactly 13 codewords, the capacity
        // of level 3, and since a spare codeword is needed the level stays at 2.
        EXPECT_EQ(rd.level, 2);
        EXPECT_EQ(rd.bytes, "Hello " + kHan + kXin + kZi);
        EXPECT_EQ(rd.modes, "t1");
    }
}

// Every version and level, forced and filled with binary data to its last data codeword (the bit
// stream takes 17 bits plus 8 per byte, so capacity - 4 bytes need capacity - 1 codewords, the most
// that fits); one byte more does not fit that version.
TEST(HanXin, EveryVersionAndLevelRoundTrips) {
    for (int v = 1; v <= 84; ++v) {
        for (int level = 1; level <= 4; ++level) {
            SCOPED_TRACE("version " + std::to_string(v) + " level " + std::to_string(level));
            const int capacity = capacity_of(v, level);
            std::string data;
            // Bytes from 0x80 up occur in neither numeric nor text mode, and without full
            // multibyte they are not paired, so the data stays one binary segment. Varying them
            // with i, v and level keeps neighbouring symbols from holding the same bytes.
            for (int i = 0; i < capacity - 4; ++i) data += static_cast<char>(0x80 + (i * 7 + v + level) % 128);
            record_ptr s = make({level, v});
            ASSERT_EQ(encode_with(han_xin, s.get(), data), 0) << s->errtxt;
            ASSERT_EQ(s->width, size_of(v));
            const reading rd = read_hanxin(s.get());
            ASSERT_TRUE(rd.ok) << rd.failure;
            EXPECT_EQ(rd.level, level);
            EXPECT_EQ(rd.modes, "b");
            EXPECT_EQ(rd.bytes, data);
            // The penalties come from the reader's own scoring, so this checks the encoder's
            // choice of mask and not just that it was recorded.
            for (int m = 0; m < 4; ++m) EXPECT_LE(rd.penalties[rd.mask], rd.penalties[m]);

            record_ptr t = make({level, v});
            // The extra byte brings the data to the full capacity, which already counts as too
            // long. Version 84 gets the other message because there is no larger version to move
            // to.
            EXPECT_EQ(encode_with(han_xin, t.get(), data + "\x80"), 5);
            EXPECT_STREQ(t->errtxt, v == 84 ? "541: Input too long for selected error correction level"
                                            : "542: Input too long for selected symbol size");
        }
    }
}

// The reader's checks have teeth: one flipped data module fails its Reed-Solomon block, one flipped
// structural-information module fails the copies' comparison, a flipped finder module the layout.
TEST(HanXin, ReaderRejectsDamage) {
    record_ptr s = make({2, 10});
    ASSERT_EQ(encode_with(han_xin, s.get(), "Damage test 0123456789"), 0);
    ASSERT_TRUE(read_hanxin(s.get()).ok);
    const layout L = layout_of(10);
    // Flipping is its own inverse, so a second call restores the symbol. The successful reading
    // after it shows that the damaged module was the cause of the failure.
    auto flip = [&](int r, int c) {
        if (module_is_set(s.get(), r, c)) {
            unset_module(s.get(), r, c);
        } else {
            set_module(s.get(), r, c);
        }
    };
    // Finds the first data cell in row order; dividing by the size turns the index back into row
    // and column.
    int data_cell = 0;
    while (L.role[static_cast<size_t>(data_cell)] != 0) ++data_cell;
    for (const auto &cell :
         {std::make_pair(data_cell / L.size, data_cell % L.size), info_module(L.size, 5, 1), std::make_pair(2, 2)}) {
        flip(cell.first, cell.second);
        EXPECT_FALSE(read_hanxin(s.get()).ok);
        flip(cell.first, cell.second);
        EXPECT_TRUE(read_hanxin(s.get()).ok);
    }
}

// Data needing exactly a version's capacity takes the next version; one codeword less keeps it.
TEST(HanXin, AutomaticVersionNeedsSpareCapacity) {
    // The versions include 29 and 30, on either side of the change of source in blocks_of, and 83,
    // the last one that has a successor.
    for (int v : {1, 2, 3, 4, 10, 29, 30, 50, 83}) {
        for (int level = 1; level <= 4; ++level) {
            SCOPED_TRACE("version " + std::to_string(v) + " level " + std::to_string(level));
            const int capacity = capacity_of(v, level);
            record_ptr s = make({level});
            // Binary takes 17 bits plus 8 per byte. At version 1 and level 4, with 9 data
            // codewords, 5 bytes need 57 bits or 8 codewords and stay, while 6 bytes need 65 bits
            // or 9 codewords and move to version 2.
            ASSERT_EQ(encode_with(han_xin, s.get(), std::string(static_cast<size_t>(capacity - 4), '\xC0')), 0);
            EXPECT_EQ(s->width, size_of(v));
            record_ptr t = make({level});
            ASSERT_EQ(encode_with(han_xin, t.get(), std::string(static_cast<size_t>(capacity - 3), '\xC0')), 0);
            EXPECT_EQ(t->width, size_of(v + 1));
        }
    }
}

// The automatic level is the highest whose capacity still exceeds the data at the chosen version.
TEST(HanXin, AutomaticLevelRisesAsFarAsTheVersionAllows) {
    for (int v : {1, 7, 40, 84}) {
        for (int level = 1; level <= 4; ++level) {
            SCOPED_TRACE("version " + std::to_string(v) + " level " + std::to_string(level));
            record_ptr s = make({-1, v});
            // The data is sized to just fit the level under test, so the next level up is too
            // small for it. Version 1 at level 2 gets 13 bytes, 121 bits or 16 codewords: within
            // the 17 of level 2 but over the 13 of level 3.
            ASSERT_EQ(
                encode_with(han_xin, s.get(), std::string(static_cast<size_t>(capacity_of(v, level) - 4), '\xC0')), 0)
                << s->errtxt;
            const reading rd = read_hanxin(s.get());
            ASSERT_TRUE(rd.ok) << rd.failure;
            EXPECT_EQ(rd.level, level);
        }
    }
    record_ptr s = make({7});  // not a level: L1, raised
    ASSERT_EQ(encode_with(han_xin, s.get(), "1"), 0);
    EXPECT_EQ(read_hanxin(s.get()).level, 4);
}

// Each mode alone and in mixtures long enough for the optimiser to switch, with the segments the
// reader meets (full multibyte on, so GB pairs form double-byte values).
TEST(HanXin, ModesAndMixturesRoundTrip) {
    struct {
        const char *name;
        std::string data;
        const char *segments;
        // Full multibyte by default; the last case sets 0 to show that the same GB bytes then end
        // up in binary mode. In the expected segments a '/' marks a switch between regions without
        // a new indicator.
        int option_3 = 200;
    } cases[] = {
        {"numeric groups of three and two", "12345", "n"},
        {"numeric group of one at the end", "1234", "n"},
        {"numeric group of one alone is text", "7", "t"},
        {"numeric, thirteen digits", "0123456789012", "n"},
        {"text submode 1", "HanXin2025", "t"},
        {"text both submodes", "Han Xin, code!", "t"},
        {"text controls and DEL", std::string("AB\x01\x1b B\x7f", 7), "t"},
        {"text then numeric", "ABCDEFGH12345678901234", "tn"},
        {"numeric then text", "12345678901234abcdefgh", "nt"},
        {"binary", "\x80\xff\x1c\x1d\x1e\x1f", "b"},
        {"binary inside text", "abcdefghijkl\x80\xff\x80ghijklmnopqr", "tbt"},
        {"region 1", kHan + kXin + kZi, "1"},
        {"region 1 symbols and pinyin", kSym + kFull1 + kPinyin, "1"},
        {"region 2", kR2a + kR2b, "2"},
        {"region 1 to 2 and back", repeat(kHan, 8) + repeat(kR2a, 8) + repeat(kXin, 8), "1/2/1"},
        {"double byte", kDbl1 + kDbl2 + kDbl3, "d"},
        {"four byte", kFour1 + kFour2, "f"},
        {"four byte between text", "abcdef" + kFour1 + "ghijkl", "tft"},
        {"text, region 1, numeric, region 2, text",
         "Han Xin Code " + repeat(kHan, 10) + "1234567890123" + repeat(kR2a, 10) + "abcdefghij", "t1n2t"},
        {"double byte around region 1", repeat(kDbl1, 6) + repeat(kHan, 15) + repeat(kDbl2, 6), "d1d"},
        {"every mode",
         "12345678901234567890" + repeat(kHan, 15) + "ABCDEFGHIJKLMNOPQRST" + repeat(kR2b, 15) + repeat(kDbl1, 15) +
             kFour2 + kFour1 + repeat("\xff", 10) + "678901234567",
         "n1t2dfbn"},
        {"GB bytes as binary without full multibyte", kHan + kXin, "b", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make({-1, 0, c.option_3});
        ASSERT_EQ(encode_with(han_xin, s.get(), c.data), 0) << s->errtxt;
        const reading rd = read_hanxin(s.get());
        ASSERT_TRUE(rd.ok) << rd.failure;
        EXPECT_EQ(rd.modes, c.segments);
        EXPECT_EQ(rd.bytes, c.data);
        // A tie goes to the lowest mask number. A plain comparison of penalties would miss an
        // encoder that settles ties the other way.
        for (int m = 0; m < 4; ++m) {
            EXPECT_TRUE(rd.penalties[rd.mask] < rd.penalties[m] ||
                        (rd.penalties[rd.mask] == rd.penalties[m] && rd.mask <= m));
        }
    }
}

// A four-byte character's two values always share a mode: f, or b for both.
TEST(HanXin, FourByteHalvesStayTogether) {
    for (const std::string &data :
         {kFour1, "a" + kFour2 + "b", kFour1 + "\xff" + kFour2, repeat("\xff", 9) + kFour1 + repeat("\xfe", 9),
          kHan + kFour2 + kHan, kDbl1 + kFour1 + kDbl2}) {
        record_ptr s = make({-1, 0, 200});
        const traced t = encode_traced(s.get(), data);
        ASSERT_EQ(t.ret, 0);
        // One entry per input byte is enough room, since no character gives more values than it
        // has bytes. len goes in as the byte count and comes back as the number of values, which
        // must match the letters in the trace.
        std::vector<unsigned int> vals(data.size());
        int len = static_cast<int>(data.size());
        gb18030_cpy(reinterpret_cast<const unsigned char *>(data.data()), &len, vals.data(), 1);
        ASSERT_EQ(static_cast<int>(t.modes.size()), len);
        for (int i = 0; i + 1 < len; ++i) {
            // A value above 0xFF with a low byte from '0' to '9' is half of a four-byte character,
            // because two-byte characters have trail bytes from 0x40 on.
            if ((vals[i] & 0xFF) >= '0' && (vals[i] & 0xFF) <= '9' && vals[i] > 0xFF) {
                EXPECT_TRUE(t.modes[i] == t.modes[i + 1] && (t.modes[i] == 'f' || t.modes[i] == 'b')) << t.modes;
                // Skips the second half as well; it has the same shape and would otherwise be
                // taken for the start of another character.
                ++i;
            }
        }
        EXPECT_EQ(read_hanxin(s.get()).bytes, data);
    }
}

// Long runs of each mode across many versions, with the modes interleaved.
TEST(HanXin, LongMixturesRoundTrip) {
    std::string r1, r2, dbl, four, text, mixed;
    for (int i = 0; i < 300; ++i) {
        // The ranges keep each string within one mode: leads 0xB0-0xD7 for region 1, 0xD8-0xF7 for
        // region 2, and 0x81-0xA0 for double byte. The factors 7, 11 and 5 share no divisor with
        // 94, 94 and 63, so the trail bytes run through their whole range.
        r1 += static_cast<char>(0xB0 + i % 40);
        r1 += static_cast<char>(0xA1 + (i * 7) % 94);
        r2 += static_cast<char>(0xD8 + i % 32);
        r2 += static_cast<char>(0xA1 + (i * 11) % 94);
        dbl += static_cast<char>(0x81 + i % 32);
        dbl += static_cast<char>(0x40 + (i * 5) % 63);
        four += static_cast<char>(0x81 + i % 4);
        four += static_cast<char>(0x30 + i % 10);
        four += static_cast<char>(0x81 + (i * 3) % 126);
        four += static_cast<char>(0x30 + (i * 7) % 10);
        text += static_cast<char>(0x20 + (i * 13) % 95);
    }
    for (int i = 0; i < 40; ++i) {
        // Offsets and lengths are multiples of the character size of each string, so substr does
        // not cut a character in two. The 0xFF at the end cannot start a GB character and forces a
        // byte of its own.
        mixed += r1.substr(static_cast<size_t>(i * 6), 6) + std::to_string(i * 7919) +
                 r2.substr(static_cast<size_t>(i * 4), 4) + text.substr(static_cast<size_t>(i), 5) +
                 dbl.substr(static_cast<size_t>(i * 2), 2) + four.substr(static_cast<size_t>(i * 4), 4) + "\xff";
    }
    for (const std::string &data : {r1, r2, dbl, four, text, mixed, r1 + r2 + dbl + four}) {
        // The joined string of 3000 bytes is tried at levels 1 and 2 only. In the modes of its
        // parts it needs about 19200 bits, or 2400 codewords, while level 4 holds 1554 at the
        // largest version.
        for (int level = 1; level <= (data.size() > 2000 ? 2 : 4); ++level) {
            record_ptr s = make({level, 0, 200});
            ASSERT_EQ(encode_with(han_xin, s.get(), data), 0) << s->errtxt;
            const reading rd = read_hanxin(s.get());
            ASSERT_TRUE(rd.ok) << rd.failure;
            EXPECT_EQ(rd.bytes, data);
            EXPECT_EQ(rd.level, level);
        }
    }
}

// Random mixtures of pieces of every mode, at random levels and with random forced versions: each
// symbol reads back, or the data is reported too long for the version.
TEST(HanXin, RandomMixturesRoundTrip) {
    // The string with the NUL is given its length, because a plain literal would end at the first
    // byte. The last pieces include lead bytes without a proper trail, which may pair up with
    // whatever piece happens to follow.
    const std::string pieces[] = {"0",        "12",   "345",     "6789", "Abc",  "xyz, ", std::string("\x00\x1f", 2),
                                  "\x7f~",    kHan,   kXin,      kZi,    kR2a,   kR2b,    kSym,
                                  kPinyin,    kDbl1,  kDbl2,     kDbl3,  kFour1, kFour2,  "\x80",
                                  "\xff\xfe", "\x81", "\x81\x30"};
    // A fixed seed makes each run try the same mixtures, so the trial number in a failure is
    // enough to find the case again.
    std::mt19937 rng(20830);
    int encoded = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::string data;
        const int count = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i) {
            const std::string &p = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            data += repeat(p, 1 + static_cast<int>(rng() % 12));
        }
        const int level = static_cast<int>(rng() % 6) - 1;  // -1 and 0 automatic
        // Two trials in three leave the version open; the others force one from 1 to 84, which
        // often is too small.
        const int version = rng() % 3 ? 0 : 1 + static_cast<int>(rng() % 84);
        const int option_3 = rng() % 4 ? 200 : 0;
        SCOPED_TRACE("trial " + std::to_string(trial));
        record_ptr s = make({level, version, option_3});
        const int ret = encode_with(han_xin, s.get(), data);
        if (ret == 5) {
            // Too long is accepted only with a forced version or at level 2 and up. The longest
            // possible data is 60 pieces of 12 repeats of 4 bytes, 2880 bytes, and at automatic or
            // lowest level with an open version it is expected to fit.
            EXPECT_TRUE(version > 0 || level >= 2) << s->errtxt;
            continue;
        }
        ASSERT_EQ(ret, 0) << s->errtxt;
        const reading rd = read_hanxin(s.get());
        ASSERT_TRUE(rd.ok) << rd.failure;
        EXPECT_EQ(rd.bytes, data);
        if (version) {
            EXPECT_EQ(rd.version, version);
        }
        if (level >= 1 && level <= 4) {
            EXPECT_EQ(rd.level, level);
        }
        ++encoded;
    }
    // Without this floor the test could pass with nearly every trial reported as too long and
    // hardly anything read back.
    EXPECT_GT(encoded, 250);
}

// Unicode input: Chinese text through GB 18030, other text through the ECI's character set.
TEST(HanXin, UnicodeAndEciRoundTrip) {
    struct {
        const char *name;
        std::string utf8;
        int eci;
        std::string bytes;  // what the symbol holds
        int read_eci;       // -1: no ECI header
        const char *segments;
    } cases[] = {
        {"region 1 Chinese", "\xE6\xB1\x89\xE4\xBF\xA1\xE7\xA0\x81", 0, "\xBA\xBA\xD0\xC5\xC2\xEB", -1, "1"},
        {"region 2 Chinese", "\xE4\xBA\x8D\xE9\xBD\x84", 0, "\xD8\xA1\xF7\xFE", -1, "2"},  // U+4E8D U+9F44
        {"double-byte Chinese", "\xE4\xB8\x82\xE4\xB8\x84\xE4\xB8\x82", 0, "\x81\x40\x81\x41\x81\x40", -1, "d"},
        {"four-byte character", "\xF0\x9F\x98\x80", 0, "\x94\x39\xFC\x36", -1, "f"},  // U+1F600
        {"Latin-1 stays in bytes", "caf\xC3\xA9", 0, "caf\xE9", -1, "b"},
        {"ECI 3 header", "Caf\xC3\xA9 au lait et croissants", 3, "Caf\xE9 au lait et croissants", 3, "bt"},
        {"ECI 7 Cyrillic", "\xD0\x96", 7, "\xB6", 7, "b"},
        {"ECI 26 UTF-8", "\xE6\xB1\x89", 26, "\xE6\xB1\x89", 26, "b"},
        {"ECI 29 is GB 18030", "\xE6\xB1\x89", 29, "\xBA\xBA", 29, "1"},
        {"ECI 899", "A", 899, "A", 899, "t"},
        {"ECI 20000", "A", 20000, "A", 20000, "t"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // option_3 stays 0 here, yet the Chinese cases are expected in the region modes: in
        // Unicode mode that does not depend on the full multibyte setting, unlike for the raw GB
        // bytes in the last case of ModesAndMixturesRoundTrip.
        record_ptr s = make({-1, 0, 0, VORN_UNICODE_MODE, c.eci});
        ASSERT_EQ(encode_with(han_xin, s.get(), c.utf8), 0) << s->errtxt;
        const reading rd = read_hanxin(s.get());
        ASSERT_TRUE(rd.ok) << rd.failure;
        EXPECT_EQ(rd.bytes, c.bytes);
        EXPECT_EQ(rd.eci, c.read_eci);
        EXPECT_EQ(rd.modes, c.segments);
    }
}

TEST(HanXin, ForcedMasks) {
    for (int mask = 0; mask < 4; ++mask) {
        SCOPED_TRACE("mask " + std::to_string(mask));
        // The upper byte holds the mask plus one, so masks 0 to 3 are asked for with 1 to 4.
        record_ptr s = make({-1, 5, (mask + 1) << 8});
        const traced t = encode_traced(s.get(), "Han Xin mask test 0123456789");
        ASSERT_EQ(t.ret, 0);
        EXPECT_NE(t.trace.find("Mask: " + std::to_string(mask) + " (specified)"), std::string::npos);
        const reading rd = read_hanxin(s.get());
        ASSERT_TRUE(rd.ok) << rd.failure;
        EXPECT_EQ(rd.mask, mask);
        EXPECT_EQ(rd.bytes, "Han Xin mask test 0123456789");
    }
    // A mask option outside 1-4 is automatic, and the trace lists every penalty.
    record_ptr s = make({-1, 0, 5 << 8});
    const traced t = encode_traced(s.get(), "automatic");
    ASSERT_EQ(t.ret, 0);
    const reading rd = read_hanxin(s.get());
    ASSERT_TRUE(rd.ok) << rd.failure;
    char expected[96];
    // The expected line is built from the penalties the reader worked out, so encoder and reader
    // must agree on all four numbers and not just on the winner.
    snprintf(expected, sizeof expected, "Mask: %d (automatic) 0:%d 1:%d 2:%d 3:%d\n", rd.mask, rd.penalties[0],
             rd.penalties[1], rd.penalties[2], rd.penalties[3]);
    EXPECT_NE(t.trace.find(expected), std::string::npos) << t.trace;
}

// The structural information as the trace prints it matches the modules and the reader's check.
TEST(HanXin, StructuralInformationTrace) {
    // Level 3, version 12, and 3 << 8 to force mask 2, the values passed to info_bits_for below.
    // With all three fixed the 34 bits do not depend on the data.
    record_ptr s = make({3, 12, 3 << 8});
    const traced t = encode_traced(s.get(), "ABC");
    ASSERT_EQ(t.ret, 0);
    std::string bits;
    for (int b : info_bits_for(12, 3, 2)) bits += static_cast<char>('0' + b);
    EXPECT_NE(t.trace.find("Version: 12, ECC: 3, Mask: 2, Structural Info: " + bits + "\n"), std::string::npos)
        << t.trace;
    EXPECT_EQ(bits.substr(0, 12), "001000001010");  // 32, level 3 - 1, mask 2
}

// The trace shows the mode string, the bit stream and the padded data codewords the symbol holds.
TEST(HanXin, DebugTraceListsTheStream) {
    // Level and version are fixed at 2 and 3, so the number of data codewords is known before
    // encoding: it is capacity_of(3, 2), or 34.
    record_ptr s = make({2, 3, 200});
    const traced t = encode_traced(s.get(), "HanXin12345678901" + kHan + kXin + kZi);
    ASSERT_EQ(t.ret, 0);
    const reading rd = read_hanxin(s.get());
    ASSERT_TRUE(rd.ok) << rd.failure;
    EXPECT_EQ(t.modes, "ttttttnnnnnnnnnnn111");
    std::string bits;
    for (int cw : rd.data) {
        for (int b = 7; b >= 0; --b) bits += static_cast<char>('0' + ((cw >> b) & 1));
    }
    const size_t at = t.trace.find("\nBinary (");
    ASSERT_NE(at, std::string::npos) << t.trace;
    // The tag is 9 characters long with its newline, and stoi stops at the closing bracket. This
    // count marks where the data ends and the padding begins in the codewords read back.
    const int nbits = std::stoi(t.trace.substr(at + 9));
    // The printed bits must equal the first nbits of the codewords taken from the symbol, which
    // ties the trace to what was really drawn.
    EXPECT_NE(
        t.trace.find("Binary (" + std::to_string(nbits) + "): " + bits.substr(0, static_cast<size_t>(nbits)) + "\n"),
        std::string::npos);
    EXPECT_EQ(bits.find('1', static_cast<size_t>(nbits)), std::string::npos);  // zero padding
    std::string listed = "Datastream length: " + std::to_string(capacity_of(3, 2)) + "\nDatastream:";
    char hex[4];
    for (int cw : rd.data) {
        // Two hex digits, a space and the terminating zero fill the buffer of four exactly.
        snprintf(hex, sizeof hex, "%.2x ", cw);
        listed += hex;
    }
    EXPECT_NE(t.trace.find(listed + "\n"), std::string::npos) << t.trace;
    EXPECT_NE(t.trace.find("Region 1\n"), std::string::npos);
    EXPECT_NE(t.trace.find(" (TERM 1022)\n"), std::string::npos);  // groups 123, 456, 789 and 01
}

TEST(HanXin, Messages) {
    // Binary data of 3300 bytes goes beyond level 1 of version 84. At level 4 the limit is reached
    // with 1551 bytes: 17 + 12408 bits need 1554 codewords, which equals the capacity and so
    // leaves none spare.
    const std::string too_long(3300, '\x80');
    struct {
        const char *name;
        std::string data;
        hx_options options;
        int ret;
        const char *errtxt;
    } cases[] = {
        {"past version 84 at L1", too_long, {}, 5, "541: Input too long for selected error correction level"},
        {"past version 84 at L4",
         std::string(1551, '\x80'),
         {4},
         5,
         "541: Input too long for selected error correction level"},
        {"fixed version too small",
         "12345678901234567890123456789012345678901234567890",
         {-1, 1},
         5,
         "542: Input too long for selected symbol size"},
        {"not in the ECI's character set",
         "\xE6\xB1\x89",
         {-1, 0, 0, VORN_UNICODE_MODE, 3},
         6,
         "575: Invalid characters in input data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        EXPECT_EQ(encode_with(han_xin, s.get(), c.data), c.ret);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        // A failed encoding leaves no rows behind, so a caller cannot mistake it for a drawn
        // symbol.
        EXPECT_EQ(s->rows, 0);
    }
    // 1550 bytes fit version 84 at L4: 1553 of its 1554 data codewords with the binary header.
    record_ptr fits = make({4});
    EXPECT_EQ(encode_with(han_xin, fits.get(), std::string(1550, '\x80')), 0) << fits->errtxt;
    EXPECT_EQ(fits->width, 189);
}

TEST(HanXin, VersionOptionOutOfRangeIsAutomatic) {
    // Covers a negative number, the first value past the last version and one further out.
    for (int option_2 : {90, -3, 85}) {
        record_ptr s = make({-1, option_2});
        ASSERT_EQ(encode_with(han_xin, s.get(), "12345"), 0) << s->errtxt;
        // The encoder also writes the option back as 0, so the symbol does not keep the rejected
        // version.
        EXPECT_EQ(s->option_2, 0);
        EXPECT_EQ(s->width, 23);
    }
    record_ptr s = make({-1, 40});
    ASSERT_EQ(encode_with(han_xin, s.get(), "12345"), 0);
    // The data would fit version 1, so size 101 shows that a valid version is honoured and not
    // reduced.
    EXPECT_EQ(s->width, size_of(40));
    EXPECT_EQ(read_hanxin(s.get()).bytes, "12345");
}

// Through the library: the pipeline hands Han Xin its UTF-8 and the symbol comes back whole.
TEST(HanXin, LibraryEncode) {
    record_ptr s = make_symbol(VORN_HANXIN);
    s->input_mode = VORN_UNICODE_MODE;
    const std::string data = "\xE6\xB1\x89\xE4\xBF\xA1 Code 2025";
    // Goes in through the public entry point instead of calling han_xin directly as the other
    // tests do, so the handling of the input before the encoder is covered too.
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.data()),
                                 static_cast<int>(data.size())),
              0)
        << s->errtxt;
    const reading rd = read_hanxin(s.get());
    ASSERT_TRUE(rd.ok) << rd.failure;
    // The UTF-8 input comes back as GB 18030 bytes; for the ASCII part the two are the same.
    EXPECT_EQ(rd.bytes, kHan + kXin + " Code 2025");
}

}  // namespace

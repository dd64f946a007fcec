// Han Xin Code: no reader here knows the symbology, so the tests carry their own. It takes the module
// matrix back to the structural information (checked over GF(16)), removes the mask, collects the
// codewords row by row, undoes the interleaving, checks every Reed-Solomon block over GF(256) and
// decodes the modes to bytes. It also scores the four masks to confirm the automatic choice.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "charset/gb18030.h"
#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Galois fields of the reader

struct galois {
    int size, exp[512], log[256];
    explicit galois(int poly, int bits) : size(1 << bits) {
        int x = 1;
        for (int i = 0; i < size - 1; ++i) {
            exp[i] = exp[i + size - 1] = x;
            log[x] = i;
            x <<= 1;
            if (x & size) x ^= poly;
        }
    }
    int mul(int a, int b) const { return a && b ? exp[log[a] + log[b]] : 0; }
    int pow(int i) const { return exp[i % (size - 1)]; }
};
const galois gf256(0x163, 8);
const galois gf16(0x13, 4);

// True when c(x), highest power first, vanishes at a^1 .. a^n.
bool syndromes_vanish(const galois &gf, const std::vector<int> &c, int n) {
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

struct spacing {
    int k, r, m;
};
spacing spacing_of(int version) {
    static const int k[] = {14, 16, 16, 17, 18, 19, 20, 14, 15, 16, 16, 17, 17, 18, 19, 20, 20, 21, 16, 17, 17,
                            18, 18, 19, 19, 20, 20, 21, 17, 17, 18, 18, 19, 19, 19, 20, 20, 17, 17, 18, 18, 18,
                            19, 19, 19, 17, 17, 18, 18, 18, 18, 19, 19, 19, 17, 17, 18, 18, 18, 18, 19, 19, 17,
                            17, 17, 18, 18, 18, 18, 19, 19, 17, 17, 17, 18, 18, 18, 18, 18, 17, 17};
    const int size = size_of(version);
    spacing s{k[version - 4], 0, 0};
    // m intervals of k from the top (or right) edge, the rest r, with r between 15 and 23.
    s.m = (size - 15) / s.k;
    s.r = size - s.m * s.k;
    return s;
}

// Cell roles: 0 data, 1 light function module, 2 dark function module.
struct layout {
    int size;
    std::vector<int> role;
    int &at(int r, int c) { return role[static_cast<size_t>(r * size + c)]; }
    void mark(int r, int c, bool dark) {
        if (r >= 0 && c >= 0 && r < size && c < size && at(r, c) == 0) at(r, c) = dark ? 2 : 1;
    }
};

// Structural-information module i, first copy (top left, top right) and second copy (rotated half a turn).
std::pair<int, int> info_module(int size, int i, int copy) {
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
    if (copy) return {size - 1 - r, size - 1 - c};
    return {r, c};
}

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
            L.at(r, c) = in7 && nested(r, c) ? 2 : 1;                                  // upper left
            L.at(r, n - 1 - c) = in7 && nested(r, c) ? 2 : 1;                          // upper right
            L.at(n - 1 - r, n - 1 - c) = in7 && nested(r, c) ? 2 : 1;                  // lower right
            L.at(n - 8 + r, 7 - c) = (r >= 1 && c >= 1 && nested(r - 1, c - 1)) ? 2 : 1;  // lower left
        }
    }
    for (int i = 0; i < 34; ++i) {
        for (int copy = 0; copy < 2; ++copy) {
            const auto p = info_module(n, i, copy);
            L.at(p.first, p.second) = 1;
        }
    }
    if (version < 4) return L;
    const spacing sp = spacing_of(version);
    std::vector<int> rows, cols;  // grid lines
    for (int i = 0; i <= sp.m; ++i) {
        rows.push_back(i * sp.k);
        cols.push_back(n - 1 - i * sp.k);
    }
    rows.push_back(n - 1);
    cols.push_back(0);
    const int last = static_cast<int>(rows.size()) - 1;
    auto assistant = [&](int r, int c) {
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) L.mark(r + dr, c + dc, dr == 0 && dc == 0);
        }
    };
    // Edge markers where a staircase reaches an edge with no step of its own.
    for (int j = 0; j <= last; ++j) {
        if ((j + sp.m) % 2 == 1) assistant(rows[j], 0);
        if (j % 2 == 1) assistant(rows[j], n - 1);
    }
    for (int i = 0; i <= last; ++i) {
        if ((i + sp.m) % 2 == 1) assistant(n - 1, cols[i]);
        if (i % 2 == 1) assistant(0, cols[i]);
    }
    for (int j = 0; j <= last; ++j) {
        for (int i = 0; i <= last; ++i) {
            if ((i + j) % 2 || (i == 0 && j == 0)) continue;
            const int r = rows[j], c = cols[i];
            const int w = i < last ? c - cols[i + 1] : sp.r - 1;
            const int h = j < last ? rows[j + 1] - r : sp.r - 1;
            for (int t = 0; t <= w; ++t) {
                L.mark(r, c - t, true);
                L.mark(r + 1, c - 1 - t, false);
            }
            for (int t = 1; t < h; ++t) {
                L.mark(r + t, c, true);
                L.mark(r + 1 + t, c - 1, false);
            }
        }
    }
    return L;
}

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
const int kData[4][84] = {
    {21,   31,   42,   46,   57,   70,   84,   99,   114,  131,  135,  153,  171,  189,  209,  229,  251,
     273,  297,  321,  345,  354,  381,  407,  436,  464,  493,  523,  554,  586,  619,  634,  666,  702,
     738,  774,  812,  849,  888,  929,  946,  987,  1028, 1071, 1115, 1160, 1204, 1251, 1271, 1317, 1368,
     1416, 1465, 1517, 1569, 1621, 1674, 1697, 1752, 1807, 1864, 1920, 1979, 2037, 2096, 2124, 2184, 2245,
     2309, 2372, 2436, 2501, 2568, 2633, 2663, 2732, 2800, 2870, 2940, 3011, 3083, 3156, 3190, 3264},
    {17,   25,   34,   38,   49,   58,   70,   81,   96,   109,  113,  127,  143,  157,  175,  191,  209,
     227,  247,  267,  287,  296,  317,  339,  362,  386,  411,  437,  462,  488,  515,  528,  556,  586,
     614,  646,  676,  707,  740,  773,  788,  823,  856,  893,  929,  966,  1004, 1043, 1059, 1099, 1140,
     1180, 1221, 1263, 1307, 1351, 1394, 1415, 1460, 1505, 1552, 1600, 1649, 1697, 1748, 1770, 1820, 1871,
     1925, 1976, 2030, 2083, 2140, 2195, 2219, 2276, 2334, 2392, 2450, 2509, 2569, 2630, 2658, 2720},
    {13,   19,   26,   30,   37,   46,   54,   63,   74,   83,   87,   97,   109,  121,  135,  147,  161,
     175,  191,  205,  221,  228,  245,  261,  280,  298,  317,  337,  358,  376,  397,  408,  428,  452,
     474,  498,  522,  545,  572,  597,  608,  635,  660,  689,  717,  746,  774,  805,  817,  847,  880,
     910,  943,  975,  1009, 1041, 1076, 1091, 1126, 1161, 1198, 1234, 1271, 1309, 1348, 1366, 1404, 1443,
     1485, 1524, 1566, 1607, 1650, 1693, 1713, 1756, 1800, 1844, 1890, 1935, 1983, 2030, 2050, 2098},
    {9,    15,   20,   22,   27,   34,   40,   47,   54,   61,   65,   73,   81,   89,   99,   109,  119,
     129,  141,  153,  165,  168,  181,  195,  208,  220,  235,  251,  264,  280,  295,  302,  318,  334,
     352,  368,  386,  405,  424,  441,  450,  469,  490,  509,  531,  552,  574,  595,  605,  627,  652,
     674,  697,  721,  747,  771,  796,  809,  834,  861,  892,  914,  941,  969,  998,  1010, 1038, 1068,
     1098, 1128, 1159, 1191, 1223, 1255, 1268, 1302, 1335, 1369, 1406, 1439, 1474, 1510, 1524, 1560},
};

struct block {
    int data, ecc;
};

// Blocks of the published table up to version 29, one line per version, levels separated by '|'.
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

std::vector<block> blocks_of(int version, int level) {
    std::vector<block> out;
    if (version <= 29) {
        std::string line = kBlockLines[version - 1];
        for (int l = 1; l < level; ++l) line = line.substr(line.find('|') + 1);
        std::istringstream in(line.substr(0, line.find('|')));
        for (int count, d, e; in >> count >> d >> e;) {
            for (int i = 0; i < count; ++i) out.push_back({d, e});
        }
        return out;
    }
    // Later versions: as few blocks as keep 30 or fewer check codewords each, the remainders of the
    // division going to the last blocks.
    const int data = kData[level - 1][version - 1], ecc = kTotal[version - 1] - data;
    const int n = (ecc + 29) / 30;
    for (int b = 0; b < n; ++b) out.push_back({data / n + (b >= n - data % n), ecc / n + (b >= n - ecc % n)});
    return out;
}

// ---------------------------------------------------------------------------------------------
// The reader

bool mask_bit(int mask, int r, int c) {
    const int i = r + 1, j = c + 1;
    if (mask == 1) return (i + j) % 2 == 0;
    if (mask == 2) return ((i + j) % 3 + j % 3) % 2 == 0;
    if (mask == 3) return (i % j + j % i + i % 3 + j % 3) % 2 == 0;
    return false;
}

std::vector<int> info_bits_for(int version, int level, int mask) {
    const int info = ((version + 20) << 4) | ((level - 1) << 2) | mask;
    // Check symbols: the remainder of info(x) x^4 over g(x) = (x - a)(x - a^2)(x - a^3)(x - a^4).
    std::vector<int> g = {1};
    for (int i = 1; i <= 4; ++i) {
        std::vector<int> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k] ^= g[k];
            next[k + 1] ^= gf16.mul(g[k], gf16.pow(i));
        }
        g = next;
    }
    std::vector<int> rem = {info >> 8, (info >> 4) & 15, info & 15, 0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const int f = rem[k];
        for (size_t t = 0; t < g.size(); ++t) rem[k + t] ^= gf16.mul(f, g[t]);
    }
    std::vector<int> bits;
    const int symbols[7] = {info >> 8, (info >> 4) & 15, info & 15, rem[3], rem[4], rem[5], rem[6]};
    for (int s : symbols) {
        for (int b = 3; b >= 0; --b) bits.push_back((s >> b) & 1);
    }
    bits.resize(34, 0);
    return bits;
}

struct reading {
    bool ok = false;
    std::string failure;
    int version = 0, level = 0, mask = -1;
    std::string bytes;  // decoded data, multi-byte characters as their GB bytes
    int eci = -1;
    std::string modes;  // one letter per segment
    int penalties[4] = {};
};

int module(const vorn_symbol *s, int r, int c) { return module_is_set(s, r, c); }

// Penalty of the matrix `m` (size n): finder-like runs beside three light modules, and long runs.
int penalty_of(const std::vector<int> &m, int n) {
    int total = 0;
    for (int dir = 0; dir < 2; ++dir) {
        for (int a = 0; a < n; ++a) {
            auto px = [&](int b) { return b < 0 || b >= n ? 0 : dir == 0 ? m[static_cast<size_t>(a * n + b)] : m[static_cast<size_t>(b * n + a)]; };
            for (int b = 0; b + 7 <= n;) {
                std::string w;
                for (int t = 0; t < 7; ++t) w += static_cast<char>('0' + px(b + t));
                if (w == "1110101" || w == "1010111") {
                    const bool light_before = !px(b - 1) && !px(b - 2) && !px(b - 3);
                    const bool light_after = !px(b + 7) && !px(b + 8) && !px(b + 9);
                    if (light_before || light_after) total += 50;
                    b += 2;
                } else {
                    b += 1;
                }
            }
            int run = 1;
            for (int b = 1; b <= n; ++b) {
                if (b < n && px(b) == px(b - 1)) {
                    ++run;
                } else {
                    if (run >= 3) total += 4 * run;
                    run = 1;
                }
            }
        }
    }
    return total;
}

struct bit_reader {
    const std::vector<int> &cw;
    size_t pos = 0;
    size_t left() const { return cw.size() * 8 - pos; }
    int get(int n) {
        int v = 0;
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
    bit_reader in{cw};
    static const char sub1[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string sub2;
    for (int c = 0; c <= 27; ++c) sub2 += static_cast<char>(c);
    for (int c = 32; c < 128; ++c) {
        if (!std::isalnum(c)) sub2 += static_cast<char>(c);
    }
    if (sub2.size() != 62) return false;
    while (in.left() >= 4) {
        const int indicator = in.get(4);
        if (indicator == 0) break;  // padding
        switch (indicator) {
            case 1: {  // numeric
                rd.modes += 'n';
                int pending = in.get(10);
                for (;;) {
                    const int v = in.get(10);
                    if (v >= 1021) {
                        const int digits = v - 1020;
                        char buf[8];
                        snprintf(buf, sizeof buf, "%0*d", digits, pending);
                        if (static_cast<int>(std::strlen(buf)) != digits) return false;
                        rd.bytes += buf;
                        break;
                    }
                    if (pending > 999) return false;
                    char buf[8];
                    snprintf(buf, sizeof buf, "%03d", pending);
                    rd.bytes += buf;
                    pending = v;
                }
                break;
            }
            case 2: {  // text
                rd.modes += 't';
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
                    if (v == 0xFFE) {
                        region = 3 - region;
                        rd.modes += static_cast<char>('0' + region);
                        continue;
                    }
                    if (region == 2) {
                        if (v >= 32 * 94) return false;
                        put2(rd.bytes, 0xD8 + v / 94, 0xA1 + v % 94);
                    } else if (v < 3760) {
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
                for (int v; (v = in.get(15)) != 0x7FFF;) {
                    const int t = v % 190;
                    put2(rd.bytes, 0x81 + v / 190, t < 0x3F ? 0x40 + t : 0x41 + t);
                }
                break;
            }
            case 7: {  // four byte
                if (rd.modes.empty() || rd.modes.back() != 'f') rd.modes += 'f';
                const int v = in.get(21);
                put2(rd.bytes, 0x81 + v / 12600, 0x30 + v / 1260 % 10);
                put2(rd.bytes, 0x81 + v / 10 % 126, 0x30 + v % 10);
                break;
            }
            case 8: {  // ECI
                int eci = in.get(8);
                if (eci & 0x80) eci = (eci & 0x40) ? ((eci & 0x1F) << 16) | in.get(16) : ((eci & 0x3F) << 8) | in.get(8);
                rd.eci = eci;
                break;
            }
            default: return false;
        }
    }
    return true;
}

reading read_hanxin(const vorn_symbol *s) {
    reading rd;
    const int n = s->width;
    if (s->rows != n || n < 23 || n > 189 || (n - 21) % 2) {
        rd.failure = "not a Han Xin size";
        return rd;
    }
    rd.version = (n - 21) / 2;
    const layout L = layout_of(rd.version);
    // Function patterns must be exactly as drawn.
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int role = L.role[static_cast<size_t>(r * n + c)];
            if (role == 2 && !module(s, r, c)) rd.failure = "light function module " + std::to_string(r) + "," + std::to_string(c);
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
    for (int k = 0; k < 7; ++k) symbols.push_back(info[0][4 * k] * 8 + info[0][4 * k + 1] * 4 + info[0][4 * k + 2] * 2 + info[0][4 * k + 3]);
    if (!syndromes_vanish(gf16, symbols, 4)) {
        rd.failure = "structural information check fails";
        return rd;
    }
    if (symbols[0] * 16 + symbols[1] - 20 != rd.version) {
        rd.failure = "version in the structural information differs from the size";
        return rd;
    }
    rd.level = (symbols[2] >> 2) + 1;
    rd.mask = symbols[2] & 3;
    // Unmask, and score every mask on the way.
    std::vector<int> raw(static_cast<size_t>(n * n));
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
                if (L.role[static_cast<size_t>(r * n + c)] == 0) trial[static_cast<size_t>(r * n + c)] ^= mask_bit(m, r, c);
            }
        }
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
    std::vector<int> full(static_cast<size_t>(total));
    int pos = 0;
    for (int start = 0; start < 13; ++start) {
        for (int i = start; i < total; i += 13) full[static_cast<size_t>(i)] = stream[static_cast<size_t>(pos++)];
    }
    std::vector<int> data;
    int at = 0;
    for (const block &b : blocks_of(rd.version, rd.level)) {
        std::vector<int> cw(full.begin() + at, full.begin() + at + b.data + b.ecc);
        if (!syndromes_vanish(gf256, cw, b.ecc)) {
            rd.failure = "Reed-Solomon block at " + std::to_string(at) + " fails";
            return rd;
        }
        data.insert(data.end(), cw.begin(), cw.begin() + b.data);
        at += b.data + b.ecc;
    }
    if (at != total || static_cast<int>(data.size()) != kData[rd.level - 1][rd.version - 1]) {
        rd.failure = "blocks do not fill the symbol";
        return rd;
    }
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
    int option_1 = -1;
    int option_2 = 0;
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
const std::string kFour1 = "\x81\x30\x81\x30";
const std::string kFour2 = "\xE3\x32\x9A\x35";

std::string repeat(const std::string &unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

void expect_round_trip(const vorn_symbol *s, const std::string &expected, int forced_mask = -1) {
    const reading rd = read_hanxin(s);
    ASSERT_TRUE(rd.ok) << rd.failure;
    EXPECT_EQ(rd.bytes, expected);
    if (forced_mask >= 0) {
        EXPECT_EQ(rd.mask, forced_mask);
    } else {
        for (int m = 0; m < 4; ++m) {
            EXPECT_TRUE(rd.penalties[rd.mask] < rd.penalties[m] || (rd.penalties[rd.mask] == rd.penalties[m] && rd.mask <= m))
                << "mask " << rd.mask << " penalty " << rd.penalties[rd.mask] << " vs mask " << m << " "
                << rd.penalties[m];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Tests

TEST(HanXin, ModuleCountsGiveTheTotalCodewords) {
    for (int v = 1; v <= 84; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        EXPECT_EQ(data_modules(v) / 8, kTotal[v - 1]);
        if (v >= 4) {
            const spacing sp = spacing_of(v);
            EXPECT_GE(sp.r, 15);
            EXPECT_LE(sp.r, 23);
        }
    }
}

}  // namespace

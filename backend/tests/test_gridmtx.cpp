// Grid Matrix: no reader here knows the symbology, so the tests read the module matrix back with a
// reader of their own written from the symbology's rules: frames and layer identifiers, the spiral
// macromodule order, the blocks with their Reed-Solomon checks over GF(2^7), the padding and the six
// modes. Every version, level and mode goes through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Symbol tables as the standard gives them: blocks of each version (b1 blocks of n1 codewords, b2 of
// n2) and, per level, the data codewords and the check codewords (k1 blocks with e1, k2 with e2).

struct level_row {
    // The first k1 blocks have e1 check codewords each and the next k2 have e2. Data and checks
    // add up to the whole symbol: version 4 at level 5 has 81 + 41 + 40 = 162.
    int data, k1, e1, k2, e2;
};
struct version_row {
    // The longer blocks come first, and where b2 is not zero n1 is n2 + 1. This split is
    // independent of the k1 and k2 split: version 6 has two long blocks, but at level 2 only its
    // first block carries 23 checks.
    int b1, n1, b2, n2;
    level_row levels[5];
};
// Indexed by version - 1 and then level - 1. The all-zero row marks level 1 of version 1 as
// absent, so code that walks the levels must start from kFloor.
constexpr version_row kVersions[13] = {
    {1, 18, 0, 0, {{0, 0, 0, 0, 0}, {15, 1, 3, 0, 0}, {13, 1, 5, 0, 0}, {11, 1, 7, 0, 0}, {9, 1, 9, 0, 0}}},
    {1, 50, 0, 0, {{45, 1, 5, 0, 0}, {40, 1, 10, 0, 0}, {35, 1, 15, 0, 0}, {30, 1, 20, 0, 0}, {25, 1, 25, 0, 0}}},
    {1, 98, 0, 0, {{89, 1, 9, 0, 0}, {79, 1, 19, 0, 0}, {69, 1, 29, 0, 0}, {59, 1, 39, 0, 0}, {49, 1, 49, 0, 0}}},
    {2, 81, 0, 0, {{146, 2, 8, 0, 0}, {130, 2, 16, 0, 0}, {114, 2, 24, 0, 0}, {98, 2, 32, 0, 0}, {81, 1, 41, 1, 40}}},
    {2,
     121,
     0,
     0,
     {{218, 2, 12, 0, 0}, {194, 2, 24, 0, 0}, {170, 2, 36, 0, 0}, {146, 2, 48, 0, 0}, {121, 1, 61, 1, 60}}},
    {2,
     113,
     1,
     112,
     {{305, 3, 11, 0, 0}, {271, 1, 23, 2, 22}, {237, 2, 34, 1, 33}, {203, 3, 45, 0, 0}, {169, 1, 57, 2, 56}}},
    {2,
     113,
     2,
     112,
     {{405, 1, 12, 3, 11}, {360, 2, 23, 2, 22}, {315, 3, 34, 1, 33}, {270, 4, 45, 0, 0}, {225, 1, 57, 3, 56}}},
    {3,
     116,
     2,
     115,
     {{521, 2, 12, 3, 11}, {463, 5, 23, 0, 0}, {405, 3, 35, 2, 34}, {347, 1, 47, 4, 46}, {289, 4, 58, 1, 57}}},
    {2,
     121,
     4,
     120,
     {{650, 6, 12, 0, 0}, {578, 6, 24, 0, 0}, {506, 6, 36, 0, 0}, {434, 6, 48, 0, 0}, {361, 1, 61, 5, 60}}},
    {7,
     126,
     0,
     0,
     {{794, 4, 13, 3, 12}, {706, 1, 26, 6, 25}, {618, 5, 38, 2, 37}, {530, 2, 51, 5, 50}, {441, 7, 63, 0, 0}}},
    {5,
     118,
     4,
     117,
     {{953, 6, 12, 3, 11}, {847, 4, 24, 5, 23}, {741, 2, 36, 7, 35}, {635, 9, 47, 0, 0}, {529, 7, 59, 2, 58}}},
    {10,
     125,
     0,
     0,
     {{1125, 5, 13, 5, 12}, {1000, 10, 25, 0, 0}, {875, 5, 38, 5, 37}, {750, 10, 50, 0, 0}, {625, 5, 63, 5, 62}}},
    {6,
     122,
     6,
     121,
     {{1313, 1, 13, 11, 12}, {1167, 3, 25, 9, 24}, {1021, 5, 37, 7, 36}, {875, 7, 49, 5, 48}, {729, 9, 61, 3, 60}}},
};
// Lowest level each version is expected to fall to: 4 for version 1, 2 for version 2 and 1 from
// version 3 on. The table holds lower levels for version 1, but the tests never expect them.
constexpr int kFloor[13] = {4, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Level expected for each version when none is asked for.
constexpr int kDefault[13] = {5, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};

// Both arguments count from 1, and the result is in 7-bit codewords.
int capacity(int version, int level) { return kVersions[version - 1].levels[level - 1].data; }

// With the version fixed, the data may not pass what version 1 holds at level 4 and versions 2
// and 3 at level 2 (so level 1 of version 3 is never filled beyond 79 codewords).
int fixed_capacity(int version, int level) {
    // Only version 3 needs the limit here: level 1 gives min(89, 79) = 79. Versions 1 and 2 keep
    // to theirs because callers do not go below kFloor.
    return version == 3 ? std::min(capacity(version, level), capacity(3, 2)) : capacity(version, level);
}

// ---------------------------------------------------------------------------------------------
// GF(2^7) with x^7 + x^3 + 1, for the reader's syndromes.

struct gf128 {
    // The powers are stored twice in a row, so mul can add two logarithms, at most 126 + 126 =
    // 252, without reducing modulo 127.
    int exp[254];
    int log[128];
    gf128() {
        int x = 1;
        for (int i = 0; i < 127; ++i) {
            exp[i] = exp[i + 127] = x;
            log[x] = i;
            x <<= 1;
            // 0x89 is the field polynomial, and the XOR removes the overflowing bit: 64 doubled is
            // 0x80, which becomes 0x09.
            if (x & 0x80) x ^= 0x89;
        }
    }
    // Zero has no logarithm and log[0] is never filled in, so a zero factor must be caught before
    // the lookup.
    int mul(int a, int b) const { return a && b ? exp[log[a] + log[b]] : 0; }
};
const gf128 kField;

// Syndromes S_1 .. S_e of a block (codeword 0 is the highest power) all vanish for a valid block.
bool block_checks(const std::vector<int> &block, int checks) {
    for (int j = 1; j <= checks; ++j) {
        const int root = kField.exp[j % 127];
        int s = 0;
        // Horner's rule evaluates the block as a polynomial at the root: each step multiplies the
        // sum so far and adds the next codeword, which in this field is an XOR.
        for (int c : block) s = kField.mul(s, root) ^ c;
        if (s != 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The reader

struct reading {
    // Stays false until the last check in read_symbol has passed. On failure error names the first
    // broken rule, and the other fields hold only what was read up to then.
    bool ok = false;
    std::string error;
    int version = 0, level = 0;
    int eci = 0;
    bool reader_init = false;
    std::string modes;  // letters of the segments in order ("HNLUMB")
    std::string bytes;  // GB 2312 characters as their two bytes
    int stream_bits = 0;
};

// Macromodule offsets from the centre in the order they take codewords: the centre, then each ring
// clockwise from the second macromodule of its top edge, ending at its top left corner.
std::vector<std::pair<int, int>> spiral(int version) {
    std::vector<std::pair<int, int>> order{{0, 0}};
    // Ring 1 runs (-1,0), (-1,1), (0,1), (1,1), (1,0), (1,-1), (0,-1), (-1,-1). Each loop starts
    // just past the corner where the previous one ended, so no corner is listed twice and ring r
    // has 8r entries.
    for (int r = 1; r <= version; ++r) {
        for (int c = -r + 1; c <= r; ++c) order.push_back({-r, c});          // top edge, rightwards
        for (int row = -r + 1; row <= r; ++row) order.push_back({row, r});   // right edge, down
        for (int c = r - 1; c >= -r; --c) order.push_back({r, c});           // bottom edge, leftwards
        for (int row = r - 1; row >= -r; --row) order.push_back({row, -r});  // left edge, up
    }
    return order;
}

// Reads numbers with the highest bit first. It keeps a reference, so the bit vector must outlive
// it. Running out sets over, which is never cleared, and get then returns -1; callers may finish a
// step with such a value as long as over is checked before the result is accepted.
struct bit_reader {
    const std::vector<int> &bits;
    size_t at = 0;
    bool over = false;
    int get(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            if (at >= bits.size()) {
                over = true;
                return -1;
            }
            v = (v << 1) | bits[at++];
        }
        return v;
    }
};

constexpr char kShiftPunct[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
// A 6-bit index covers both halves: 0 to 31 are the control characters themselves, 32 is '!' and
// 63 is '~'.
char shift_char(int index) { return index < 32 ? static_cast<char>(index) : kShiftPunct[index - 32]; }

// The order matters: the values index the letters "HNLUMB", equal the 4-bit indicator minus one,
// and are reached by arithmetic from the switch codes in several modes.
enum { mH, mN, mL, mU, mM, mB, mEnd, mBad };

// Decodes the data bit stream; returns false with r.error on anything out of the rules.
bool decode_stream(const std::vector<int> &bits, reading &r) {
    bit_reader in{bits};
    int ind = in.get(4);
    // The stream may open with 1010 for reader initialisation, then 1100 with an ECI number, in
    // that order. The first indicator that is neither starts the data.
    if (ind == 10) {
        r.reader_init = true;
        ind = in.get(4);
    }
    if (ind == 12) {
        // One or two prefix bits select the length of the ECI number: 0 for 10 bits, 10 for 15 and
        // 11 for 20. ECI 3 is therefore 0 followed by 0000000011, 11 bits in all.
        if (in.get(1) == 0) {
            r.eci = in.get(10);
        } else if (in.get(1) == 0) {
            r.eci = in.get(15);
        } else {
            r.eci = in.get(20);
        }
        ind = in.get(4);
    }
    // Both 6 and 7 lead to byte mode. This is used for the first indicator and again after each
    // byte segment, where 7 is accepted.
    auto from_indicator = [](int v) { return v >= 1 && v <= 6 ? v - 1 : v == 7 ? mB : v == 0 ? mEnd : mBad; };
    int mode = from_indicator(ind);
    if (ind == 7) {
        r.error = "0111 at the start";
        return false;
    }
    while (mode != mEnd) {
        if (mode == mBad || in.over) {
            r.error = "bad mode indicator at bit " + std::to_string(in.at);
            return false;
        }
        r.modes += "HNLUMB"[mode];
        // While next is mBad the segment goes on, and a switch or end code replaces it. An overrun
        // also leaves it at mBad, but the check after the switch reports that case first.
        int next = mBad;
        switch (mode) {
            case mH:
                while (next == mBad) {
                    const int v = in.get(13);
                    if (v < 0) break;
                    // Values below 81 * 96 = 7776 are characters. The bytes D6 D0 have row 0xD6 -
                    // 0xA7 = 47 and column 48, so they arrive as 47 * 96 + 48 = 4560.
                    if (v < 7776) {
                        const int q = v / 96, t = v % 96;
                        if (t < 1 || t > 94) {
                            r.error = "bad Chinese value " + std::to_string(v);
                            return false;
                        }
                        // Rows 0 to 8 map to lead bytes A1 to A9 and row 9 jumps to B0, so the
                        // lead bytes AA to AF have no value.
                        r.bytes += static_cast<char>(q <= 8 ? 0xA1 + q : 0xA7 + q);
                        r.bytes += static_cast<char>(0xA0 + t);
                    } else if (v == 7776) {
                        r.bytes += "\r\n";
                    } else if (v <= 8032) {
                        r.bytes += static_cast<char>(v - 7777);
                    } else if (v <= 8132) {
                        // A pair of digits is one value: "12" is 8033 + 12 = 8045.
                        r.bytes += static_cast<char>('0' + (v - 8033) / 10);
                        r.bytes += static_cast<char>('0' + (v - 8033) % 10);
                    } else if (v == 8160) {
                        next = mEnd;
                    } else if (v >= 8161 && v <= 8165) {
                        // The five codes lead to N, L, U, M and B in the order of the enum.
                        next = v - 8161 + mN;
                    } else {
                        r.error = "bad Chinese code " + std::to_string(v);
                        return false;
                    }
                }
                break;
            case mN: {
                // The number of digits missing from the last group of three. It comes before the
                // groups, so it has to be kept until the last group is known.
                const int pad = in.get(2);
                struct group {
                    int sep, p, value;
                };
                // The groups are collected first and turned into text afterwards, because only the
                // last one is shortened by pad.
                std::vector<group> groups;
                int sep = -1, p = 0;
                while (next == mBad) {
                    const int v = in.get(10);
                    if (v < 0) break;
                    if (v < 1000) {
                        groups.push_back({sep, p, v});
                        sep = -1;
                    } else if (v <= 1017) {
                        if (sep >= 0) {
                            r.error = "two separators";
                            return false;
                        }
                        // The 18 codes combine six separators with three positions and apply to
                        // the group that follows. Code 1013 gives separator 4, a comma, after one
                        // digit, so a following 123 reads "1,23".
                        sep = (v - 1000) / 3;
                        p = (v - 1000) % 3;
                    } else if (v == 1018) {
                        next = mEnd;
                    } else {
                        next = v == 1019 ? mH : v - 1020 + mL;
                    }
                }
                // A separator must have a group after it, a segment needs at least one group, and
                // at most two digits can be missing.
                if (sep >= 0 || groups.empty() || pad == 3) {
                    r.error = "bad numeric segment";
                    return false;
                }
                for (size_t g = 0; g < groups.size(); ++g) {
                    char d[4];
                    snprintf(d, sizeof d, "%03d", groups[g].value);
                    // "12345" is sent as pad 1 with groups 123 and 450, and the last group is cut
                    // to "45". Formatting to three places keeps leading zeros, so 7 is "007".
                    std::string digits(d, g + 1 == groups.size() ? 3 - pad : 3);
                    if (groups[g].sep >= 0) {
                        // A separator may stand right after the last digit but not beyond it,
                        // which also keeps the insert position valid.
                        if (groups[g].p > static_cast<int>(digits.size())) {
                            r.error = "separator past the digits";
                            return false;
                        }
                        // CR LF counts as one separator although it adds two bytes.
                        static const char *kSeps[6] = {" ", "+", "-", ".", ",", "\r\n"};
                        digits.insert(static_cast<size_t>(groups[g].p), kSeps[groups[g].sep]);
                    }
                    r.bytes += digits;
                }
                break;
            }
            case mL:
            case mU:
                while (next == mBad) {
                    const int v = in.get(5);
                    if (v < 0) break;
                    if (v < 26) {
                        r.bytes += static_cast<char>((mode == mL ? 'a' : 'A') + v);
                    } else if (v == 26) {
                        r.bytes += ' ';
                    } else if (v == 27) {
                        next = mEnd;
                    } else if (v == 28) {
                        next = mH;
                    } else if (v == 29) {
                        next = mN;
                    } else if (v == 30) {
                        // Lower and upper case share one table, and code 30 goes to whichever of
                        // the two is not active.
                        next = mode == mL ? mU : mL;
                    } else {
                        // Code 31 is an escape that takes two more bits. The shift form then takes
                        // six, so one punctuation or control character costs 13 bits: CR is
                        // 1111101 001101.
                        const int x = in.get(2);
                        if (x == 0) {
                            next = mM;
                        } else if (x == 1) {
                            r.bytes += shift_char(in.get(6));
                        } else if (x == 2) {
                            next = mB;
                        } else {
                            r.error = "bad letter code";
                            return false;
                        }
                    }
                }
                break;
            case mM:
                while (next == mBad) {
                    const int v = in.get(6);
                    if (v < 0) break;
                    static const char kMixed[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ";
                    // Exactly 63 characters, for values 0 to 62. Value 63 is left over as the
                    // escape that takes four more bits.
                    if (v < 63) {
                        r.bytes += kMixed[v];
                        continue;
                    }
                    const int x = in.get(4);
                    if (x == 0) {
                        next = mEnd;
                    } else if (x >= 1 && x <= 4) {
                        // The values 1 to 4 lead to H, N, L and U, the same numbering as the 4-bit
                        // indicator.
                        next = x - 1;
                    } else if (x == 6) {
                        r.bytes += shift_char(in.get(6));
                    } else if (x == 7) {
                        next = mB;
                    } else {
                        r.error = "bad mixed code";
                        return false;
                    }
                }
                break;
            case mB: {
                // Nine bits hold the count minus one, so a segment carries 1 to 512 bytes and can
                // never be empty.
                const int count = in.get(9) + 1;
                for (int k = 0; k < count; ++k) r.bytes += static_cast<char>(in.get(8));
                // Byte mode has no end code, since every value is data. The count closes the
                // segment and a new indicator follows, which may start another byte segment.
                next = from_indicator(in.get(4));
                break;
            }
        }
        // Tested before next is used: a read past the end returns -1, which may already have been
        // turned into a character or a mode.
        if (in.over) {
            r.error = "stream runs past the data codewords";
            return false;
        }
        mode = next;
    }
    r.stream_bits = static_cast<int>(in.at);
    // The rest of the last codeword is zero bits.
    for (size_t i = in.at; i < bits.size() && i % 7; ++i) {
        if (bits[i]) {
            r.error = "pad bits not zero";
            return false;
        }
    }
    return true;
}

reading read_symbol(const vorn_symbol *s) {
    reading r;
    const int size = s->rows;
    // The side is 12 * version + 6, so 18 is version 1 and 162 is version 13. Checking this first
    // keeps version within the tables used below.
    if (s->width != size || size < 18 || (size - 6) % 12 || size > 162) {
        r.error = "not a Grid Matrix size";
        return r;
    }
    const int version = (size - 6) / 12, across = 2 * version + 1;
    for (int row = 0; row < size; ++row) {
        if (s->row_height[row] != 1) {
            r.error = "row height";
            return r;
        }
    }
    // Frames: dark where row + column of the macromodule is even, light elsewhere.
    std::vector<int> ids(static_cast<size_t>(version) + 1, -1);
    for (int R = 0; R < across; ++R) {
        for (int C = 0; C < across; ++C) {
            for (int k = 0; k < 6; ++k) {
                // Four lines of six modules make the frame. Corners are compared twice, which does
                // not change the result.
                for (auto rc :
                     {std::make_pair(0, k), std::make_pair(5, k), std::make_pair(k, 0), std::make_pair(k, 5)}) {
                    if (module_is_set(s, 6 * R + rc.first, 6 * C + rc.second) != ((R + C) % 2 == 0)) {
                        r.error = "frame of macromodule " + std::to_string(R) + "," + std::to_string(C);
                        return r;
                    }
                }
            }
            // The ring is the larger of the row and column distances from the centre, so the
            // centre is ring 0 and the outermost ring equals the version.
            const int ring = std::max(std::abs(R - version), std::abs(C - version));
            // The identifier is two modules in the top left corner inside the frame, high bit
            // first. All macromodules of a ring must agree on it.
            const int id = 2 * module_is_set(s, 6 * R + 1, 6 * C + 1) + module_is_set(s, 6 * R + 1, 6 * C + 2);
            if (ids[ring] < 0) ids[ring] = id;
            if (ids[ring] != id) {
                r.error = "layer identifier differs within ring " + std::to_string(ring);
                return r;
            }
        }
    }
    // Level 1 counts the identifiers down from 3; levels 2-5 count up from 3, 2, 1, 0.
    r.level = ids[0] == 3 ? (ids[1] == 2 ? 1 : 2) : 5 - ids[0];
    for (int ring = 0; ring <= version; ++ring) {
        // Level 1 runs 3, 2, 1, 0, 3 and so on outwards, while level 3 runs 2, 3, 0, 1. Comparing
        // every ring catches a centre that only happens to look valid.
        const int want = r.level == 1 ? (7 - ring % 4) % 4 : (ring + 5 - r.level) % 4;
        if (ids[ring] != want) {
            r.error = "layer identifiers out of sequence";
            return r;
        }
    }
    r.version = version;

    // Codewords in placement order.
    static const int kFirst[7][2] = {{3, 2}, {3, 3}, {3, 4}, {4, 1}, {4, 2}, {4, 3}, {4, 4}};
    static const int kSecond[7][2] = {{1, 3}, {1, 4}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 1}};
    std::vector<int> stream;
    for (auto [dr, dc] : spiral(version)) {
        const int top = 6 * (dr + version), left = 6 * (dc + version);
        for (const auto *cells : {kFirst, kSecond}) {
            int cw = 0;
            // The cells are listed from the highest bit to the lowest.
            for (int b = 0; b < 7; ++b) cw = 2 * cw + module_is_set(s, top + cells[b][0], left + cells[b][1]);
            stream.push_back(cw);
        }
    }

    // Blocks back out of the interleaving; each must pass its check.
    const version_row &vr = kVersions[version - 1];
    const level_row &lr = vr.levels[r.level - 1];
    const int blocks = vr.b1 + vr.b2;
    // Codeword k of every block is placed before codeword k + 1 of any. In version 6 the blocks of
    // 113, 113 and 112 run level until the last round, where only the first two still take one.
    std::vector<std::vector<int>> block(static_cast<size_t>(blocks));
    size_t at = 0;
    for (int k = 0; k < vr.n1; ++k) {
        for (int b = 0; b < blocks; ++b) {
            if (k < (b < vr.b1 ? vr.n1 : vr.n2)) block[static_cast<size_t>(b)].push_back(stream[at++]);
        }
    }
    if (at != stream.size()) {
        r.error = "blocks do not cover the stream";
        return r;
    }
    std::vector<int> data;
    for (int b = 0; b < blocks; ++b) {
        // Chosen by k1, not b1, because the blocks with more checks are not always the longer
        // ones.
        const int checks = b < lr.k1 ? lr.e1 : lr.e2;
        if (!block_checks(block[static_cast<size_t>(b)], checks)) {
            r.error = "block " + std::to_string(b) + " fails its check";
            return r;
        }
        // Each block keeps its data first and its checks last. The data is joined block after
        // block, so only the placement is interleaved and not the message.
        data.insert(data.end(), block[static_cast<size_t>(b)].begin(), block[static_cast<size_t>(b)].end() - checks);
    }
    if (static_cast<int>(data.size()) != lr.data) {
        r.error = "data codeword count";
        return r;
    }
    std::vector<int> bits;
    for (int cw : data) {
        for (int b = 6; b >= 0; --b) bits.push_back((cw >> b) & 1);
    }
    if (!decode_stream(bits, r)) return r;
    // Pad codewords: 0, then 126 at odd and 0 at even indexes.
    const size_t used = (static_cast<size_t>(r.stream_bits) + 6) / 7;
    for (size_t k = used; k < data.size(); ++k) {
        // The first pad codeword is 0 even at an odd index. With 6 codewords used out of 9,
        // indexes 6, 7 and 8 must hold 0, 126 and 0.
        const int want = k > used && (k & 1) ? 126 : 0;
        if (data[k] != want) {
            r.error = "pad codeword " + std::to_string(k);
            return r;
        }
    }
    r.ok = true;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Helpers

struct gm_options {
    // The tests fill this by position, such as {5, 4} for level 5 and version 4, so the order of
    // the fields must not change. The defaults of -1 and 0 leave level and version to the encoder.
    int option_1 = -1;
    int option_2 = 0;
    int option_3 = 0;
    int input_mode = 0;
    int eci = 0;
    int output_options = 0;
};

record_ptr make(const gm_options &o) {
    record_ptr s = make_symbol(VORN_GRIDMATRIX);
    s->option_1 = o.option_1;
    s->option_2 = o.option_2;
    s->option_3 = o.option_3;
    s->input_mode = o.input_mode;
    s->eci = o.eci;
    s->output_options = o.output_options;
    return s;
}

struct traced {
    int ret;
    std::string trace;
    std::string modes;  // the optimiser's letters
    int bits = -1;      // "Binary (n)"
};

// Gets at values the symbol does not expose by switching on debug output and capturing what the
// encoder prints. The searches depend on the exact trace wording; if a label is absent, modes
// stays empty and bits stays -1.
traced encode_traced(vorn_symbol *s, const std::string &data) {
    s->debug = 1;
    // The capture must be closed after the call on every path, so the return value is stored
    // rather than asserted in between.
    testing::internal::CaptureStdout();
    traced t;
    t.ret = encode_with(grid_matrix, s, data);
    t.trace = testing::internal::GetCapturedStdout();
    // Restored so that later encoding of the same symbol does not print into the test output.
    s->debug = 0;
    const size_t m = t.trace.find("  Mode: ");
    // The label is 8 characters long, and the letters run from there to the end of the line.
    if (m != std::string::npos) t.modes = t.trace.substr(m + 8, t.trace.find('\n', m) - m - 8);
    const size_t b = t.trace.find("Binary (");
    if (b != std::string::npos) t.bits = std::stoi(t.trace.substr(b + 8));
    return t;
}

std::string repeat(const std::string &unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

std::string high_bytes(int count) {
    std::string out;
    // 37 is odd, so the sequence passes through all 128 values from 0x80 to 0xFF before it
    // repeats: 0x80, 0xA5, 0xCA and so on. The result is the same on every run.
    for (int i = 0; i < count; ++i) out += static_cast<char>(0x80 + (i * 37) % 128);
    return out;
}

// GB 2312 characters in EUC-CN: 中 文 汉 字 码.
const std::string kZhong = "\xd6\xd0", kWen = "\xce\xc4", kHan = "\xba\xba", kZi = "\xd7\xd6", kMa = "\xc2\xeb";
const std::string kZhongUtf8 = "\xe4\xb8\xad", kWenUtf8 = "\xe6\x96\x87", kHanUtf8 = "\xe6\xb1\x89",
                  kZiUtf8 = "\xe5\xad\x97", kMaUtf8 = "\xe7\xa0\x81";

// Bytes needed in one byte segment run (8 bits each, 13 more per extra segment of 512) to fill c
// codewords: 4-bit indicator, 9-bit count and 4-bit end.
int bytes_filling(int codewords) {
    // The 17 bits are the indicator, count and end of a single segment. 11 codewords hold 77 bits,
    // and (77 - 17) / 8 gives 7 bytes.
    int k = (7 * codewords - 17) / 8;
    while (17 + 8 * k + 13 * ((k - 1) / 512) > 7 * codewords) --k;
    return k;
}

TEST(GridMatrix, ReaderSelfCheck) {
    // The spiral visits every macromodule once.
    for (int v = 1; v <= 13; ++v) {
        auto order = spiral(v);
        // Together with the count of visits below this proves that the spiral is a permutation of
        // the grid, which the other tests rely on when they use the reader.
        ASSERT_EQ(order.size(), static_cast<size_t>((2 * v + 1) * (2 * v + 1)));
        std::vector<int> seen((2 * v + 1) * (2 * v + 1));
        for (auto [dr, dc] : order) {
            ASSERT_LE(std::max(std::abs(dr), std::abs(dc)), v);
            seen[(dr + v) * (2 * v + 1) + dc + v]++;
        }
        for (int n : seen) ASSERT_EQ(n, 1);
        // Table totals agree: two codewords per macromodule.
        const version_row &vr = kVersions[v - 1];
        // Version 13 has 6 * 122 + 6 * 121 = 1458 codewords, twice its 27 * 27 = 729 macromodules.
        EXPECT_EQ(vr.b1 * vr.n1 + vr.b2 * vr.n2, 2 * static_cast<int>(order.size()));
        // Starts at the floor, because the empty level 1 row of version 1 would not add up.
        for (int l = kFloor[v - 1]; l <= 5; ++l) {
            const level_row &lr = vr.levels[l - 1];
            EXPECT_EQ(lr.data + lr.k1 * lr.e1 + lr.k2 * lr.e2, 2 * static_cast<int>(order.size()));
            EXPECT_EQ(lr.k1 + lr.k2, vr.b1 + vr.b2);
        }
    }
    // Ring 2 of version 13's layout starts at (-2, -1) with number 9 and ends at (-2, -2) with 24.
    auto order = spiral(2);
    EXPECT_EQ(order[9], std::make_pair(-2, -1));
    EXPECT_EQ(order[12], std::make_pair(-2, 2));
    EXPECT_EQ(order[16], std::make_pair(2, 2));
    EXPECT_EQ(order[24], std::make_pair(-2, -2));
}

// The reader refuses a symbol with one data module flipped, a frame module flipped, or a codeword
// pair swapped between macromodules.
TEST(GridMatrix, ReaderRejectsDamage) {
    record_ptr s = make({});
    ASSERT_EQ(encode_with(grid_matrix, s.get(), "Grid Matrix 2024"), 0);
    // The undamaged symbol must read first, or the rejections below would prove nothing.
    ASSERT_TRUE(read_symbol(s.get()).ok);
    // Flipping twice restores the module, so each kind of damage can be undone before the next is
    // made.
    auto flip = [&](int r, int c) {
        if (module_is_set(s.get(), r, c)) {
            unset_module(s.get(), r, c);
        } else {
            set_module(s.get(), r, c);
        }
    };
    flip(6 + 3, 6 + 2);  // first codeword, bit 6, of a macromodule in ring 1
    // The checks are tested before the data is decoded, so a single wrong module is reported as a
    // failed block.
    EXPECT_NE(read_symbol(s.get()).error.find("fails its check"), std::string::npos);
    flip(6 + 3, 6 + 2);
    flip(0, 3);
    EXPECT_NE(read_symbol(s.get()).error.find("frame"), std::string::npos);
    flip(0, 3);
    flip(6 + 1, 6 + 2);  // layer identifier
    // The other macromodules of the same ring still agree with each other, so the changed one is
    // found by comparison within its ring.
    EXPECT_NE(read_symbol(s.get()).error.find("layer"), std::string::npos);
}

// Every version at every level it allows, forced and filled to its last data codeword with byte data,
// then a third full (padding), and one byte more than the level holds.
TEST(GridMatrix, EveryVersionAndLevelRoundTrips) {
    for (int v = 1; v <= 13; ++v) {
        for (int l = kFloor[v - 1]; l <= 5; ++l) {
            SCOPED_TRACE("version " + std::to_string(v) + " level " + std::to_string(l));
            // The version is forced, so the stricter limit applies: version 3 at level 1 is filled
            // to 79 codewords and not 89.
            const int full = bytes_filling(fixed_capacity(v, l));
            // The second count leaves many codewords for padding, and the + 1 keeps it from being
            // zero.
            for (int count : {full, full / 3 + 1}) {
                const std::string data = high_bytes(count);
                record_ptr s = make({l, v});
                ASSERT_EQ(encode_with(grid_matrix, s.get(), data), 0) << s->errtxt;
                EXPECT_EQ(s->rows, 12 * v + 6);
                const reading r = read_symbol(s.get());
                ASSERT_TRUE(r.ok) << r.error;
                EXPECT_EQ(r.version, v);
                EXPECT_EQ(r.level, l);
                EXPECT_EQ(r.bytes, data);
                // One segment per 512 bytes, rounded up: 513 bytes need two.
                EXPECT_EQ(r.modes, count > 512 ? repeat("B", (count + 511) / 512) : "B");
            }
            // One byte more: a lower level of the same version, or too long for it.
            record_ptr t = make({l, v});
            const int ret = encode_with(grid_matrix, t.get(), high_bytes(full + 1));
            // The extra byte needs a codeword the level does not have, so the encoder gives up one
            // level of correction and keeps the version. Version 3 cannot do that at level 2,
            // because its level 1 is held to the same 79 codewords.
            if (l > kFloor[v - 1] && !(v == 3 && l <= 2)) {
                ASSERT_EQ(ret, 0) << t->errtxt;
                const reading r = read_symbol(t.get());
                ASSERT_TRUE(r.ok) << r.error;
                EXPECT_EQ(r.version, v);
                EXPECT_EQ(r.level, l - 1);
            } else if (v < 13) {
                EXPECT_EQ(ret, 5);
                EXPECT_STREQ(t->errtxt, "534: Input data too long for selected symbol size");
            }
        }
    }
}

// Every version forced and filled in each mode: the longest run of one character class that the
// version takes, read back, with at most two data codewords left for padding.
TEST(GridMatrix, EveryVersionFilledInEachMode) {
    struct {
        const char *mode;
        std::string unit;  // repeated, cut to the length asked for (whole characters)
        // Dividing the unit's length by this gives the bytes per character, 2 for the Chinese row
        // and 1 for the others, so take never cuts a character in half.
        int unit_values;
        int option_3;
    } modes[] = {
        {"N", "0123456789", 10, 0},
        {"L", "abcdefghijklmnopqrstuvwxyz ", 27, 0},
        {"U", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 27, 0},
        {"M", "a0B1c2D3e4F5g6H7", 16, 0},
        {"H", kZhong + kWen + kHan + kZi + kMa, 5, 200},
    };
    auto take = [](const std::string &unit, int unit_values, int n) {
        const int width = static_cast<int>(unit.size()) / unit_values;
        std::string out;
        for (int i = 0; i < n; ++i) out += unit.substr(static_cast<size_t>((i % unit_values) * width), width);
        return out;
    };
    for (int v = 1; v <= 13; ++v) {
        for (const auto &m : modes) {
            SCOPED_TRACE("version " + std::to_string(v) + " mode " + m.mode);
            // A fresh symbol for every trial, so nothing left by a failed attempt affects the next
            // one.
            auto fits = [&](int n) {
                record_ptr s = make({-1, v, m.option_3});
                return encode_with(grid_matrix, s.get(), take(m.unit, m.unit_values, n)) == 0;
            };
            // The search relies on longer data never fitting where shorter data fails. 4000 is
            // above every case: even digits, the densest at 10 bits for three, stay below 2760 in
            // the largest symbol's 9191 bits.
            int lo = 1, hi = 4000;  // fits(lo), !fits(hi)
            while (hi - lo > 1) {
                const int mid = (lo + hi) / 2;
                (fits(mid) ? lo : hi) = mid;
            }
            const std::string data = take(m.unit, m.unit_values, lo);
            record_ptr s = make({-1, v, m.option_3});
            ASSERT_EQ(encode_with(grid_matrix, s.get(), data), 0);
            const reading r = read_symbol(s.get());
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.bytes, data);
            EXPECT_EQ(r.modes, m.mode);
            EXPECT_EQ(r.version, v);
            // The longest run should leave at most two codewords free, measured at the level the
            // encoder settled on, since a forced version lowers the level as the data grows.
            EXPECT_GE((r.stream_bits + 6) / 7, fixed_capacity(v, r.level) - 2);
            record_ptr t = make({-1, v, m.option_3});
            // One character more must fail, which confirms that the search found the true limit.
            EXPECT_EQ(encode_with(grid_matrix, t.get(), take(m.unit, m.unit_values, lo + 1)), 5);
        }
    }
}

// The optimiser's letters, the stream length and the symbol for the cases worked out by hand, each
// read back.
TEST(GridMatrix, ModesAndStreamLengths) {
    struct {
        const char *name;
        // The row with a NUL passes its length explicitly, as the text would otherwise end there.
        // Its literal is split because "\0" followed by 456 would be read as the octal escape \045
        // and then 6.
        std::string data;
        gm_options options;
        const char *modes;     // the optimiser's letters; null: not checked
        // The traced length includes the zero bits that fill the last codeword. "12345" needs 4 +
        // 2 + 3 * 10 = 36 bits and is listed as 42, and "Hello World" needs 79 and is listed as
        // 84.
        int bits;              // -1: not checked
        int size;              // 0: not checked
        std::string expected;  // empty: the data
    } cases[] = {
        {"upper and lower", "Hello World", {}, "ULLLLUULLLL", 84, 30, ""},
        {"digits", "12345", {}, "NNNNN", 42, 18, ""},
        {"Chinese in data mode", kZhong + kWen + kHan, {-1, 0, 200}, "HHH", 56, 18, ""},
        {"Chinese bytes without the multibyte flag", kZhong + kWen + kHan, {}, nullptr, -1, 0, ""},
        {"letters, CR LF and numeric separators", "abc\r\nABC 1,234.5", {}, "LLLUUUUUUNNNNNNN", 133, 30, ""},
        {"NUL among digits",
         std::string("123\0"
                     "456",
                     7),
         {},
         nullptr,
         -1,
         0,
         ""},
        {"every numeric separator", "1 2+3-4.5,6\r\n7", {}, nullptr, -1, 0, ""},
        {"separator before and after digits", "+12 345-6,.7", {}, nullptr, -1, 0, ""},
        {"a short group before a second separator", "1,2.3", {}, nullptr, -1, 0, ""},
        {"CR LF after two digits", "12\r\n3456", {}, nullptr, -1, 0, ""},
        {"a separator cut off from its digits", "01511\n959\r\n2a2", {}, nullptr, -1, 0, ""},
        {"lower with shifts", "abc!def~ghi\x01", {}, nullptr, -1, 0, ""},
        {"upper with shifts", "ABC@DEF[GHI]", {}, nullptr, -1, 0, ""},
        {"mixed with shifts", "a1B2c3D4e5F6!g7H8", {}, nullptr, -1, 0, ""},
        {"DEL and high bytes", "ab\x7f\x80\xff cd", {}, nullptr, -1, 0, ""},
        {"Chinese with digit pairs and CR LF",
         kZhong + "12" + kWen + "\r\n" + kHan + "7" + kZi,
         {-1, 0, 200},
         nullptr,
         -1,
         0,
         ""},
        {"Chinese among letters and digits",
         "Grid " + kMa + kZi + " 2024 matrix " + kZhong + kWen + "!",
         {-1, 0, 200},
         nullptr,
         -1,
         0,
         ""},
        {"Chinese in byte mode", high_bytes(20) + kZhong + high_bytes(20), {-1, 0, 200}, nullptr, -1, 0, ""},
        {"Unicode Chinese",
         kZhongUtf8 + kWenUtf8 + "ABC" + kHanUtf8 + kZiUtf8 + kMaUtf8,
         {-1, 0, 0, 1},
         nullptr,
         -1,
         0,
         kZhong + kWen + "ABC" + kHan + kZi + kMa},
        {"reader initialisation", "ABC", {-1, 0, 0, 0, 0, 0x10}, "UUU", 28, 18, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        const traced t = encode_traced(s.get(), c.data);
        ASSERT_EQ(t.ret, 0) << s->errtxt;
        if (c.modes) {
            EXPECT_EQ(t.modes, c.modes);
        }
        if (c.bits >= 0) {
            EXPECT_EQ(t.bits, c.bits);
        }
        if (c.size) {
            EXPECT_EQ(s->rows, c.size);
        }
        // Reading back runs for every row, also where no mode letters or length are given, so
        // those rows still prove that the content survives.
        const reading r = read_symbol(s.get());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.bytes, c.expected.empty() ? c.data : c.expected);
        EXPECT_EQ(r.reader_init, (c.options.output_options & 0x10) != 0);
    }
}

// The worked streams bit for bit.
TEST(GridMatrix, StreamBits) {
    struct {
        std::string data;
        gm_options options;
        // Null means that the expected bits are computed below rather than written out.
        const char *bits;
    } cases[] = {
        {"12345",
         {},
         "0010"
         "01"
         "0001111011"
         "0111000010"
         "1111111010"
         "000000"},
        {"abc\r\nABC 1,234.5",
         {},
         "0011"
         "00000"
         "00001"
         "00010"
         "11110"
         "1111101"
         "001101"
         "1111101"
         "001010"
         "00000"
         "00001"
         "00010"
         "11010"
         "11101"
         "01"
         "1111110101"
         "0001111011"
         "1111110010"
         "0111000010"
         "1111111010"
         "000000"},
        {kZhong + kWen + kHan, {-1, 0, 200}, nullptr},
        {"A",
         {-1, 0, 0, 0, 3, 0x10},
         "1010"
         "1100"
         "00000000011"
         "0100"
         "00000"
         "11011"
         "00"},
    };
    for (const auto &c : cases) {
        record_ptr s = make(c.options);
        const traced t = encode_traced(s.get(), c.data);
        ASSERT_EQ(t.ret, 0);
        // Finds the end of the label with the length in brackets; the bits follow up to the end of
        // the line.
        const size_t at = t.trace.find("): ");
        ASSERT_NE(at, std::string::npos);
        const std::string bits = t.trace.substr(at + 3, t.trace.find('\n', at) - at - 3);
        if (c.bits) {
            EXPECT_EQ(bits, c.bits) << c.data;
        } else {
            // 0001, then (lead - 0xA7) * 96 + trail - 0xA0 for each character, then 8160.
            std::string want = "0001";
            for (size_t i = 0; i < c.data.size(); i += 2) {
                const int v = (static_cast<unsigned char>(c.data[i]) - 0xA7) * 96 +
                              static_cast<unsigned char>(c.data[i + 1]) - 0xA0;
                for (int b = 12; b >= 0; --b) want += static_cast<char>('0' + ((v >> b) & 1));
            }
            want += "1111111100000";
            EXPECT_EQ(bits, want);
        }
    }
}

// Random runs from every class of character, so that every mode follows every other one, read back.
TEST(GridMatrix, RandomMixturesRoundTrip) {
    // Each set favours one mode, or the shifts and separators between modes. The NUL entry is
    // built with a count, because a plain literal would give an empty string.
    static const std::vector<std::string> kSets[] = {
        {"a", "b", "x", "z", " "},
        {"A", "Q", "Z", " "},
        {"0", "1", "5", "9"},
        {" ", "+", "-", ".", ",", "\r\n"},
        {"!", "~", "\x01", "\r", "\n", "@", "`", std::string(1, '\0')},
        {"\x7f", "\x80", "\xa1", "\xff"},
        {kZhong, kWen, kHan, kZi, kMa, "\xa1\xa1", "\xa9\xfe", "\xb0\xa1", "\xf7\xfe"},
    };
    // The fixed seed makes the runs repeatable and is also part of the test: 900 Chinese
    // characters alone would need 11700 bits, more than any version holds, so another seed or a
    // greater length could make the encoder refuse.
    std::mt19937 rng(20);
    for (int it = 0; it < 600; ++it) {
        const int length = 1 + static_cast<int>(rng() % (it % 20 == 0 ? 900 : 60));
        std::string data;
        size_t set = rng() % 7;
        int values = 0;
        while (values < length) {
            // The set changes about once in three values, which gives runs long enough to justify
            // a mode and short enough to force many switches.
            if (rng() % 3 == 0) set = rng() % 7;
            const auto &choices = kSets[set];
            data += choices[rng() % choices.size()];
            ++values;
        }
        SCOPED_TRACE(it);
        gm_options o;
        // Every fourth round leaves option_3 at 0, so the same kinds of double bytes are also
        // encoded without it; the bytes read back must be identical either way.
        o.option_3 = it % 4 == 3 ? 0 : 200;
        o.option_1 = it % 7 == 0 ? 1 + static_cast<int>(rng() % 5) : -1;
        record_ptr s = make(o);
        const int ret = encode_with(grid_matrix, s.get(), data);
        ASSERT_EQ(ret, 0) << s->errtxt;
        const reading r = read_symbol(s.get());
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.bytes, data);
    }
}

// Arbitrary bytes with arbitrary options: a symbol that reads back, or one of the size messages.
TEST(GridMatrix, ArbitraryBytes) {
    std::mt19937 rng(142);
    for (int it = 0; it < 400; ++it) {
        const int length = 1 + static_cast<int>(rng() % (it % 25 == 0 ? 1400 : 120));
        std::string data;
        // Odd rounds draw from all byte values and even rounds from 0 to 63, which favours digits,
        // punctuation and control characters. In one round of four 0x90 is added, and the
        // conversion to char wraps larger sums.
        for (int i = 0; i < length; ++i)
            data += static_cast<char>(rng() % (it % 2 ? 256 : 64) + (it % 4 == 1 ? 0x90 : 0));
        gm_options o;
        // Ranges from -1 to 5, so the unset value and 0 are tried as well as the real levels.
        o.option_1 = static_cast<int>(rng() % 7) - 1;
        // Ranges from 0 to 14, one beyond each end of the real versions. The version is compared
        // later only for 1 to 13.
        o.option_2 = rng() % 3 == 0 ? static_cast<int>(rng() % 15) : 0;
        o.option_3 = rng() % 2 ? 200 : 0;
        o.output_options = rng() % 5 == 0 ? 0x10 : 0;
        SCOPED_TRACE(it);
        record_ptr s = make(o);
        const int ret = encode_with(grid_matrix, s.get(), data);
        if (ret != 0) {
            // Refusing for size is the only accepted failure; any other code fails the test.
            ASSERT_EQ(ret, 5);
            const std::string e = s->errtxt;
            ASSERT_TRUE(e == "531: Input data too long" || e == "534: Input data too long for selected symbol size")
                << e;
            continue;
        }
        const reading r = read_symbol(s.get());
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.bytes, data);
        if (o.option_2 >= 1 && o.option_2 <= 13) {
            EXPECT_EQ(r.version, o.option_2);
        }
    }
}

// Unicode text of Chinese, Latin and punctuation converts to GB 2312 (or Latin-1 when it all fits).
TEST(GridMatrix, UnicodeText) {
    const std::vector<std::pair<std::string, std::string>> kChars = {
        {kZhongUtf8, kZhong},
        {kWenUtf8, kWen},
        {kHanUtf8, kHan},
        {kZiUtf8, kZi},
        {kMaUtf8, kMa},
        {"\xe3\x80\x82", "\xa1\xa3"},  // ideographic full stop
        {"\xef\xbc\x8c", "\xa3\xac"},  // fullwidth comma
        {"a", "a"},
        {"Z", "Z"},
        {"7", "7"},
        {" ", " "},
        {",", ","},
        {"\r\n", "\r\n"},
        {"~", "~"},
    };
    std::mt19937 rng(2312);
    // Both strings are built side by side from the same draws, so gb is the expected result by
    // construction and does not depend on the encoder's own tables.
    for (int it = 0; it < 200; ++it) {
        std::string utf8, gb;
        const int length = 1 + static_cast<int>(rng() % 80);
        for (int i = 0; i < length; ++i) {
            const auto &c = kChars[rng() % kChars.size()];
            utf8 += c.first;
            gb += c.second;
        }
        SCOPED_TRACE(it);
        record_ptr s = make({-1, 0, 0, VORN_UNICODE_MODE});
        ASSERT_EQ(encode_with(grid_matrix, s.get(), utf8), 0) << s->errtxt;
        const reading r = read_symbol(s.get());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.bytes, gb);
        // Falling back to GB 2312 adds no ECI header, so the reader must find none.
        EXPECT_EQ(r.eci, 0);
    }
}

// Byte segments hold 512 bytes; a double-byte value arriving as the 512th byte is split.
TEST(GridMatrix, ByteSegments) {
    struct {
        // With 511 bytes before it, the first half of the Chinese character ends segment one and
        // the second half opens segment two. With 510 before it, the character completes the first
        // segment exactly.
        std::string data;
        const char *modes;
    } cases[] = {
        {high_bytes(512), "B"},
        {high_bytes(513), "BB"},
        {high_bytes(1024), "BB"},
        {high_bytes(1025), "BBB"},
        {high_bytes(511) + kZhong + high_bytes(10), "BB"},
        {high_bytes(510) + kZhong + high_bytes(10), "BB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data.size());
        record_ptr s = make({-1, 0, 200});
        ASSERT_EQ(encode_with(grid_matrix, s.get(), c.data), 0) << s->errtxt;
        const reading r = read_symbol(s.get());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.bytes, c.data);
        EXPECT_EQ(r.modes, c.modes);
    }
}

// The automatic version is the smallest that holds the data at its default level; a level asked
// for is kept by growing the version, down only at version 13.
TEST(GridMatrix, VersionAndLevelChoice) {
    for (int v = 1; v <= 13; ++v) {
        SCOPED_TRACE(v);
        // Fills the version at its default level; one byte more must then move to the next version
        // instead of giving up correction.
        const int full = bytes_filling(capacity(v, kDefault[v - 1]));
        record_ptr s = make({});
        ASSERT_EQ(encode_with(grid_matrix, s.get(), high_bytes(full)), 0);
        reading r = read_symbol(s.get());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.version, v);
        EXPECT_EQ(r.level, kDefault[v - 1]);
        // There is no larger version to grow into.
        if (v == 13) break;
        record_ptr t = make({});
        ASSERT_EQ(encode_with(grid_matrix, t.get(), high_bytes(full + 1)), 0);
        r = read_symbol(t.get());
        EXPECT_EQ(r.version, v + 1);
        // A lower level asked for keeps the automatic version.
        record_ptr u = make({1});
        ASSERT_EQ(encode_with(grid_matrix, u.get(), high_bytes(full)), 0);
        r = read_symbol(u.get());
        EXPECT_EQ(r.version, v);
        // Asking for level 1 gives the lowest level the version allows, so version 1 answers with
        // 4 and version 2 with 2.
        EXPECT_EQ(r.level, kFloor[v - 1]);
    }
    // Byte counts for n codewords: the stream is 17 + 8 * bytes bits.
    struct {
        const char *name;
        // 7 bytes give 73 bits or 11 codewords, and 8 bytes give 81 bits or 12. 67 bytes are
        // exactly 79 codewords. 85 bytes need 100, too many for the 98 of version 4 at level 4.
        // 873 bytes need a second segment, 7014 bits or 1002 codewords, which version 13 first
        // holds at level 3.
        int bytes;
        gm_options options;
        int version, level;  // version 0: fails with 534
    } cases[] = {
        {"version 1 holds 11 codewords", 7, {-1, 1}, 1, 4},
        {"version 1 with 12 codewords", 8, {-1, 1}, 0, 0},
        {"version 3 with 79 codewords", 67, {1, 3}, 3, 1},
        {"version 3 with 81 codewords", 68, {1, 3}, 0, 0},
        {"version 3 with 89 codewords", 75, {1, 3}, 0, 0},
        {"fixed version lowers the level", 85, {5, 4}, 4, 3},
        {"level above the default grows the version", 85, {5}, 5, 5},
        {"level 5 beyond version 13", 873, {5}, 13, 3},
        {"longest stream", bytes_filling(1313), {}, 13, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        const int ret = encode_with(grid_matrix, s.get(), high_bytes(c.bytes));
        if (c.version == 0) {
            EXPECT_EQ(ret, 5);
            EXPECT_STREQ(s->errtxt, "534: Input data too long for selected symbol size");
            // A failed call leaves the symbol without any rows.
            EXPECT_EQ(s->rows, 0);
            continue;
        }
        ASSERT_EQ(ret, 0) << s->errtxt;
        const reading r = read_symbol(s.get());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.level, c.level);
    }
}

// ECI numbers in their three lengths, converted text, and the reader-initialisation header.
TEST(GridMatrix, Eci) {
    struct {
        const char *name;
        std::string data;
        gm_options options;
        std::string bytes;
        // The sums list the ECI indicator, the ECI number, the letter with its indicator and end
        // code (4 + 5 + 5 = 14) and the fill bits. 1023 is the last number in the short form and
        // 1024 the first in the middle one.
        int bits;  // -1: not checked
    } cases[] = {
        {"ECI 1023", "A", {-1, 0, 0, 0, 1023}, "A", 4 + 11 + 14 + 6},
        {"ECI 1024", "A", {-1, 0, 0, 0, 1024}, "A", 4 + 17 + 14},
        {"ECI 811799", "A", {-1, 0, 0, 0, 811799}, "A", 4 + 22 + 14 + 2},
        {"Latin-1 text",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         {-1, 0, 0, 1, 3},
         "Gr\xfc\xdf"
         "e",
         -1},
        {"Cyrillic text", "\xd0\x96\xd0\xb8", {-1, 0, 0, 1, 7}, "\xb6\xd8", -1},
        {"UTF-8 text", "\xd0\x96 " + kZhongUtf8, {-1, 0, 0, 1, 26}, "\xd0\x96 " + kZhongUtf8, -1},
        {"GB 2312 text", kZhongUtf8 + "a" + kWenUtf8, {-1, 0, 0, 1, 29}, kZhong + "a" + kWen, -1},
        {"Unicode without ECI falls back to GB 2312", "\xc3\xa9" + kHanUtf8, {-1, 0, 0, 1}, "\xa8\xa6" + kHan, -1},
        {"Latin-1 without ECI", "caf\xc3\xa9!", {-1, 0, 0, 1}, "caf\xe9!", -1},
        {"reader initialisation and ECI", "A", {-1, 0, 0, 0, 3, 0x10}, "A", 4 + 4 + 11 + 14 + 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        const traced t = encode_traced(s.get(), c.data);
        ASSERT_EQ(t.ret, 0) << s->errtxt;
        if (c.bits >= 0) {
            EXPECT_EQ(t.bits, c.bits);
        }
        const reading r = read_symbol(s.get());
        ASSERT_TRUE(r.ok) << r.error;
        // The reader must report exactly the ECI asked for, and 0 for the rows without one, even
        // where the text was converted to GB 2312.
        EXPECT_EQ(r.eci, c.options.eci);
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(r.reader_init, (c.options.output_options & 0x10) != 0);
    }
}

TEST(GridMatrix, Messages) {
    struct {
        const char *name;
        std::string data;
        gm_options options;
        int ret;
        const char *errtxt;
    } cases[] = {
        {"Chinese in a Latin-1 ECI", kZhongUtf8, {-1, 0, 0, 1, 3}, 6, "575: Invalid characters in input data"},
        {"Hangul", "\xed\x95\x9c", {-1, 0, 0, 1}, 6, "810: Invalid character in input data"},
        {"Hangul with ECI 29", "\xed\x95\x9c", {-1, 0, 0, 1, 29}, 6, "810: Invalid character in input data"},
        {"ECI above 811799", "A", {-1, 0, 0, 0, 811800}, 8, "533: Invalid ECI"},
        {"stream past 9191 bits", high_bytes(1200), {}, 5, "531: Input data too long"},
        {"padding past 9191 bits", repeat("\x80", 1147) + "\x81", {}, 5, "531: Input data too long"},
        {"fixed version too small", "Hello World", {-1, 1}, 5, "534: Input data too long for selected symbol size"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        // The symbol is checked after each failure: the message is set and the size stays zero,
        // whether the conversion, the ECI range or the length was at fault.
        EXPECT_EQ(encode_with(grid_matrix, s.get(), c.data), c.ret);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        EXPECT_EQ(s->rows, 0);
        EXPECT_EQ(s->width, 0);
    }
    // The longest byte run that fits.
    record_ptr s = make({});
    // The counterpart to the size errors above: 1143 bytes make 9187 bits, just inside the limit
    // of 9191, and need version 13 with its 162 rows.
    ASSERT_EQ(encode_with(grid_matrix, s.get(), high_bytes(bytes_filling(1313))), 0) << s->errtxt;
    EXPECT_EQ(s->rows, 162);
}

// Through the pipeline with the symbology number: Unicode input converts itself.
TEST(GridMatrix, Pipeline) {
    record_ptr s = make_symbol(VORN_GRIDMATRIX);
    s->input_mode = VORN_UNICODE_MODE;
    const std::string data = kZhongUtf8 + kWenUtf8 + "123";
    // Goes through the public entry point instead of the encoder function. A length of 0 makes it
    // take the text up to its terminating NUL, so the data must not contain one.
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.c_str()), 0), 0) << s->errtxt;
    const reading r = read_symbol(s.get());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bytes, kZhong + kWen + "123");
}

}  // namespace

// Code One: no reader here knows it, so the tests carry their own. The reader below works from the
// symbol layout and codeword semantics of the Code One standard: it checks every fixed module of the
// version, lifts the data modules off in order, rebuilds the codewords, checks the Reed-Solomon words
// with its own Galois field arithmetic and decodes the data codewords mode by mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Symbol layouts, as the standard's tables give them

struct layout_a_to_h {
    // Size in modules with the fixed patterns included.
    int rows, cols;
    int upper_rows;  // data rows 0 .. upper_rows - 1
    // `band` has one pattern for each of these rows.
    int band_rows;   // fixed rows after them; the lower data rows follow
    // Left columns of the two-module vertical bars, above and below the band. The first module of
    // a bar is dark in each data row, the second only in the rows listed in `feet`.
    std::vector<int> bars_upper, bars_lower, feet;
    const char *band;  // fixed rows, "|"-separated: "all", "none", or columns and ranges "1,5-9"
    // Totals over all Reed-Solomon blocks, so one block has ecc_cw / blocks check words.
    int data_cw, ecc_cw, blocks, grid_width;
};

// Index i holds version i + 1. The numbers of an entry depend on each other: the first has 16 - 6
// = 10 data rows and 18 - 2 = 16 data columns, which makes 20 blocks of 2 x 4 modules for its 10
// data and 10 check codewords.
const layout_a_to_h kLayouts[8] = {
    {16, 18, 5, 6, {4}, {12}, {0, 15}, "4,12|all|none|1-16|1,16|1-16", 10, 10, 1, 4},
    {22, 22, 7, 8, {4}, {16}, {0, 21}, "4,16|all|none|1-20|1,20|1-20|1,20|1-20", 19, 16, 1, 5},
    {28, 32, 10, 8, {4, 26}, {4, 26}, {0, 27}, "4,26|all|26|all|none|1-30|1,30|1-30", 44, 26, 1, 7},
    {40,
     42,
     15,
     10,
     {4, 20, 36},
     {4, 20, 36},
     {0, 12, 27, 39},
     "4,20,36|all|none|1-40|1,40|1-40|1,40|1-40|1,40|1-40",
     91,
     44,
     1,
     9},
    {52,
     54,
     21,
     10,
     {4, 26, 48},
     {4, 26, 48},
     {0, 12, 39, 51},
     "4,26,48|all|26|all|none|1-52|1,52|1-52|1,52|1-52",
     182,
     70,
     1,
     12},
    {70,
     76,
     30,
     10,
     {4, 26, 48, 70},
     {4, 26, 48, 70},
     {0, 12, 24, 45, 57, 69},
     "4,26,48,70|all|26,70|all|26,70|all|none|1-74|1,74|1-74",
     370,
     140,
     2,
     17},
    {104,
     98,
     46,
     12,
     {6, 27, 48, 69, 90},
     {6, 27, 48, 69, 90},
     {0, 12, 24, 36, 67, 79, 91, 103},
     "6,27,48,69,90|all|27,69|all|none|1-96|1,96|1-96|1,96|1-96|1,96|1-96",
     732,
     280,
     4,
     22},
    {148,
     134,
     68,
     12,
     {6, 26, 46, 66, 86, 106, 126},
     {6, 26, 46, 66, 86, 106, 126},
     {0, 12, 24, 36, 48, 60, 87, 99, 111, 123, 135, 147},
     "6,26,46,66,86,106,126|all|26,66,106|all|26,66,106|all|none|1-132|1,132|1-132|1,132|1-132",
     1480,
     560,
     8,
     30},
};

struct layout_short {
    // Data rows come first and the fixed rows of `band` fill the rest. `middle` is the one column
    // inside the data rows that carries no data.
    int rows, cols, data_rows, middle;
    const char *band;
    // Counted in 5-bit words for version S and in 8-bit codewords for version T.
    int data_cw, ecc_cw;
};

// The narrowest has 4 data rows of 10 data columns, 40 modules in all, which is eight 5-bit words:
// 4 data and 4 check.
const layout_short kLayoutS[3] = {
    {8, 11, 4, 5, "none|all|0,10|0,2-8,10", 4, 4},
    {8, 21, 4, 10, "10|all|0,20|0,2-18,20", 8, 8},
    {8, 31, 4, 15, "15|all|0,15,30|0,2-28,30", 12, 12},
};
// Ten data rows each: 16 data columns give 20 codewords (10 + 10), 32 give 40 (24 + 16) and 48
// give 60 (38 + 22).
const layout_short kLayoutT[3] = {
    {16, 17, 10, 8, "8|all|0,16|0,2-14,16|0,16|0,2-14,16", 10, 10},
    {16, 33, 10, 16, "16|all|0,16,32|0,2-30,32|0,32|0,2-30,32", 24, 16},
    {16, 49, 10, 24, "24|all|0,24,48|0,2-46,48|0,24,48|0,2-46,48", 38, 22},
};

// A separator at the very end yields no empty last part, which matters if a pattern is ever
// written that way.
std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) out.push_back(part);
    return out;
}

// Dark columns of one fixed row in the notation above.
std::vector<bool> fixed_row(const std::string &pattern, int cols) {
    // "all" fills the row dark from the start; anything else starts light and gets its listed
    // columns set below.
    std::vector<bool> dark(cols, pattern == "all");
    if (pattern == "all" || pattern == "none") return dark;
    for (const std::string &item : split(pattern, ',')) {
        const size_t dash = item.find('-');
        // Without a dash, `dash` is npos and substr returns the whole item, so a single column is
        // a range of one. Ranges include both ends: "1,5-9" sets 1 and 5 to 9.
        const int from = std::stoi(item.substr(0, dash));
        const int to = dash == std::string::npos ? from : std::stoi(item.substr(dash + 1));
        for (int c = from; c <= to; ++c) dark[c] = true;
    }
    return dark;
}

bool contains(const std::vector<int> &v, int x) {
    for (int e : v) {
        if (e == x) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Galois fields: GF(256) over 0x12d for the 8-bit versions, GF(32) over 0x25 for version S

struct galois {
    int size;
    // exp is twice as long as the field needs, so that mul can add two logarithms and look up the
    // result without a modulo. log[0] has no meaning, and mul tests for zero before using it.
    std::vector<int> exp, log;
    galois(int poly, int bits) : size(1 << bits), exp(2 * (1 << bits)), log(1 << bits) {
        int x = 1;
        for (int i = 0; i < size - 1; ++i) {
            exp[i] = x;
            log[x] = i;
            x <<= 1;
            // After doubling, the bit worth `size` means the value has left the field, and the XOR
            // with the polynomial brings it back. In GF(32), 16 doubles to 32, and 32 ^ 0x25 = 5.
            if (x & size) x ^= poly;
        }
        // Powers repeat after size - 1 steps; this copies the cycle into the upper half.
        for (int i = size - 1; i < 2 * size; ++i) exp[i] = exp[i - (size - 1)];
    }
    int mul(int a, int b) const { return a && b ? exp[log[a] + log[b]] : 0; }
    // Reduces the exponent itself, so callers may pass any non-negative one.
    int pow(int i) const { return exp[i % (size - 1)]; }
};

// Built on the first call and shared by later ones.
const galois &gf256() {
    static const galois g(0x12d, 8);
    return g;
}
const galois &gf32() {
    static const galois g(0x25, 5);
    return g;
}

// A code word with roots a^0 .. a^(ecc - 1): every syndrome is 0. Word[0] is the highest power.
bool syndromes_zero(const galois &g, const std::vector<int> &word, int ecc) {
    const int n = static_cast<int>(word.size());
    for (int j = 0; j < ecc; ++j) {
        int s = 0;
        // Evaluates the word as a polynomial at a^j. Word[m] belongs to the power n - 1 - m, and
        // addition in the field is XOR.
        for (int m = 0; m < n; ++m) s ^= g.mul(word[m], g.pow(j * (n - 1 - m)));
        if (s) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The reader

struct c1_reading {
    // Stays false until a whole symbol has been read; on an early return `error` says why.
    bool ok = false;
    std::string error;
    // Also serves as the "size not found" mark: 0 means no layout matched.
    int version = 0;             // 1 to 8, 9 S, 10 T
    int sub = 0;                 // S and T: 1 to 3
    std::vector<int> codewords;  // data then check words (S: 5-bit words)
    // For version S these are the 5-bit data words, not bytes.
    std::vector<int> data;       // data codewords
    std::string text;            // decoded bytes; FNC1 after the first position as "["
    bool gs1 = false;
    bool eci_escape = false;  // pad and backslash first: the data carry "\nnnnnn" ECIs
};

// Data modules of the data rows, row by row, after checking every fixed module. Returns false on a
// module that does not match.
bool lift_a_to_h(const vorn_symbol *s, const layout_a_to_h &L, std::vector<std::vector<int>> &area, std::string &err) {
    // Part i describes row upper_rows + i of the symbol.
    const std::vector<std::string> band = split(L.band, '|');
    for (int r = 0; r < L.rows; ++r) {
        if (r >= L.upper_rows && r < L.upper_rows + L.band_rows) {
            const std::vector<bool> dark = fixed_row(band[r - L.upper_rows], L.cols);
            for (int c = 0; c < L.cols; ++c) {
                // Compares light modules as well as dark ones, so a stray dark module in a fixed
                // row is an error too.
                if (module_is_set(s, r, c) != dark[c]) {
                    err = "fixed row " + std::to_string(r) + " column " + std::to_string(c);
                    return false;
                }
            }
            continue;
        }
        const bool lower = r >= L.upper_rows + L.band_rows;
        const std::vector<int> &bars = lower ? L.bars_lower : L.bars_upper;
        const bool foot = contains(L.feet, r);
        std::vector<int> row;
        for (int c = 0; c < L.cols; ++c) {
            if (contains(bars, c)) {
                // In version 1, row 0 is a foot row and needs columns 4 and 5 dark, while row 1
                // needs 4 dark and 5 light.
                if (!module_is_set(s, r, c) || module_is_set(s, r, c + 1) != foot) {
                    err = "bar at row " + std::to_string(r) + " column " + std::to_string(c);
                    return false;
                }
                // Together with the loop's own step this passes over both modules of the bar, so
                // neither reaches the data.
                ++c;
                continue;
            }
            row.push_back(module_is_set(s, r, c));
        }
        // The area collects data rows without gaps: the first row below the band directly follows
        // the last one above it. blocks_of relies on that.
        area.push_back(row);
    }
    return true;
}

bool lift_short(const vorn_symbol *s, const layout_short &L, std::vector<std::vector<int>> &area, std::string &err) {
    const std::vector<std::string> band = split(L.band, '|');
    for (int r = 0; r < L.rows; ++r) {
        if (r >= L.data_rows) {
            const std::vector<bool> dark = fixed_row(band[r - L.data_rows], L.cols);
            for (int c = 0; c < L.cols; ++c) {
                if (module_is_set(s, r, c) != dark[c]) {
                    err = "fixed row " + std::to_string(r) + " column " + std::to_string(c);
                    return false;
                }
            }
            continue;
        }
        std::vector<int> row;
        for (int c = 0; c < L.cols; ++c) {
            if (c == L.middle) {
                // The middle column is dark in the top row and light in the other data rows.
                if (module_is_set(s, r, c) != (r == 0)) {
                    err = "middle column at row " + std::to_string(r);
                    return false;
                }
                continue;
            }
            row.push_back(module_is_set(s, r, c));
        }
        area.push_back(row);
    }
    return true;
}

// Codewords as 2 x 4 blocks, row by row across the data area.
std::vector<int> blocks_of(const std::vector<std::vector<int>> &area) {
    std::vector<int> cw;
    // Pairs are formed over the collected rows, so a block may straddle the fixed band. Version 1
    // has five data rows above it, and the third pair is symbol row 4 with row 11.
    for (size_t r = 0; r + 1 < area.size(); r += 2) {
        for (size_t c = 0; c + 3 < area[r].size(); c += 4) {
            int v = 0;
            // The upper row gives the high four bits and the lower row the low four, left to
            // right, with the highest bit first.
            for (int b = 0; b < 8; ++b) v = v << 1 | area[r + b / 4][c + b % 4];
            cw.push_back(v);
        }
    }
    return cw;
}

// Decoding the data codewords.
struct data_decoder {
    // A reference, so the vector has to outlive the decoder and stay unchanged while it runs.
    const std::vector<int> &cw;
    // Next unread codeword. A mode function that succeeds leaves it just past what it used, and
    // ASCII continues from there.
    size_t pos = 0;
    std::string out;
    bool gs1 = false;
    bool eci_escape = false;
    std::string error;

    explicit data_decoder(const std::vector<int> &c) : cw(c) {}
    size_t left() const { return cw.size() - pos; }

    // Gives false so that callers can return it directly. The position named is where reading
    // stands, often already past the codeword at fault.
    bool fail(const std::string &why) {
        error = why + " at codeword " + std::to_string(pos);
        return false;
    }

    // One ASCII codeword; returns false at the pad (end of data) or on an error.
    bool ascii(bool &end) {
        // The codeword is consumed before the branches, so pos == 1 below means that it was the
        // first one.
        const int c = cw[pos++];
        if (c >= 1 && c <= 128) {
            out += static_cast<char>(c - 1);
        } else if (c == 129) {
            // A pad in first place followed by the codeword for a backslash announces ECI escapes.
            // Both are swallowed here; the backslash of the ECI number itself comes after them, as
            // in 129, 93, 93, 130, 130, 133 for ECI 3.
            if (pos == 1 && left() > 0 && cw[pos] == '\\' + 1) {
                eci_escape = true;
                ++pos;
            } else {
                // Anywhere else a pad ends the data, and run checks what follows it.
                end = true;
            }
        } else if (c >= 130 && c <= 229) {
            // 130 to 229 stand for the pairs 00 to 99, so 142 gives "12".
            out += static_cast<char>('0' + (c - 130) / 10);
            out += static_cast<char>('0' + (c - 130) % 10);
        } else if (c == 230) {
            return c40_text(false);
        } else if (c == 231) {
            return bytes();
        } else if (c == 232 || c == 236) {
            // FNC1 in first place marks GS1 data and adds no text; later it separates fields and
            // becomes "[". 236 does the same and then enters Decimal with no bits in hand.
            if (pos == 1) {
                gs1 = true;
            } else {
                out += '[';
            }
            if (c == 236) return decimal(0, 0);
        } else if (c == 235) {
            // Codewords hold the value plus 1 and the shift adds 128, hence 127: 106 gives 233,
            // which is 0xE9.
            if (!left()) return fail("upper shift at the end");
            const int d = cw[pos++];
            if (d < 1 || d > 128) return fail("upper shift of " + std::to_string(d));
            out += static_cast<char>(d + 127);
        } else if (c == 238) {
            return edi();
        } else if (c == 239) {
            return c40_text(true);
        } else if (c >= 240) {
            // A high half of 1111 switches to Decimal, and the low four bits are already the first
            // bits of its stream.
            return decimal(c & 0x0F, 4);
        } else {
            return fail("codeword " + std::to_string(c));
        }
        return true;
    }

    // Decimal from a bit position inside the codewords; `carry` holds `carry_bits` bits already read.
    bool decimal(int carry, int carry_bits) {
        // Bits from the current codeword on, as a queue.
        std::vector<int> bits;
        // Queues the bits of the latch codeword, highest first, ahead of those from the codewords
        // that follow.
        for (int i = carry_bits - 1; i >= 0; --i) bits.push_back((carry >> i) & 1);
        // Reading runs on this index. `pos` is brought up to date at the exits, once it is clear
        // where Decimal stops.
        size_t next_cw = pos;
        size_t at = 0;
        // Counts the queued bits together with all codewords not yet loaded.
        auto available = [&]() { return bits.size() - at + 8 * (cw.size() - next_cw); };
        auto take = [&](int n) {
            int v = 0;
            for (int i = 0; i < n; ++i) {
                // Loads one codeword at a time and only when the queue is empty, so fewer than
                // eight bits remain queued after a read.
                if (at == bits.size()) {
                    for (int b = 7; b >= 0; --b) bits.push_back((cw[next_cw] >> b) & 1);
                    ++next_cw;
                }
                v = v << 1 | bits[at++];
            }
            return v;
        };
        auto peek = [&](int n) {
            const size_t save_at = at, save_cw = next_cw, save_size = bits.size();
            const int v = take(n);
            at = save_at, next_cw = save_cw;
            // Codewords loaded during the peek have to leave the queue again. Otherwise the
            // restored next_cw would load them a second time.
            bits.resize(save_size);
            return v;
        };
        for (;;) {
            const size_t n = available();
            // Since codewords are loaded whole, the bits still queued are the ones left in the
            // current codeword.
            const size_t in_codeword = (bits.size() - at) % 8;  // bits left before a codeword boundary
            if (n == 0) {
                pos = next_cw;
                return true;
            }
            if (n < 8) {
                // The end of the symbol inside its last codeword: four-bit digits, 1111 or 01 fill.
                while (available() >= 4) {
                    // Nibbles 1 to 10 are the digits 0 to 9, and 15 fills an unused place. The
                    // values are one higher than the digits, as in the 10-bit groups.
                    const int d = take(4);
                    if (d >= 1 && d <= 10) {
                        out += static_cast<char>('0' + d - 1);
                    } else if (d != 15) {
                        return fail("decimal end nibble " + std::to_string(d));
                    }
                }
                // Four-bit steps can leave two bits over, and these must be 01.
                if (available() == 2 && take(2) != 1) return fail("decimal end fill");
                pos = next_cw;
                return true;
            }
            if (n == 8 && in_codeword == 0) {
                // The symbol's last codeword, read in ASCII unless it is an unlatch with its fill.
                pos = next_cw;
                // 0xFC and above begin with 111111, the unlatch; the two bits after it are fill.
                // Any other value is a normal ASCII codeword.
                if (cw[pos] >= 0xFC) {
                    ++pos;
                    return true;
                }
                // The flag is not passed on, because this was the last codeword and run stops when
                // none is left.
                bool end = false;
                return ascii(end);
            }
            // Six ones cannot be the start of a digit group: the largest, 1000, is 1111101000 in
            // binary and has a 0 in sixth place.
            if (peek(6) == 0x3F) {
                take(6);
                // What remains of the current codeword belongs to Decimal and is used up here,
                // since ASCII resumes on a codeword boundary. It may hold one digit and then two
                // bits of fill: the rest 010001 is the digit 3 (0100) and 01.
                int f = static_cast<int>((bits.size() - at) % 8);
                if (f >= 4) {
                    const int d = take(4);
                    if (d >= 1 && d <= 10) {
                        out += static_cast<char>('0' + d - 1);
                    } else if (d != 15) {
                        return fail("nibble after unlatch " + std::to_string(d));
                    }
                    f -= 4;
                }
                if (f == 2 && take(2) != 1) return fail("fill after unlatch");
                pos = next_cw;
                return true;
            }
            // Ten bits are available here. The count is even throughout, below 8 was handled
            // above, and exactly 8 means a codeword boundary.
            const int v = take(10);
            if (v < 1 || v > 1000) return fail("decimal value " + std::to_string(v));
            char three[4];
            // The group stands for three digits, so leading zeros are kept: the value 13 gives
            // "012".
            std::snprintf(three, sizeof three, "%03d", v - 1);
            out += three;
        }
    }

    // C40 (text false) or Text: triples until the unlatch; the last codeword of the symbol alone is ASCII.
    bool c40_text(bool text) {
        // Lives outside the loop because a shift can be the last value of one triple and its
        // character the first of the next.
        int shift = 0;
        bool upper = false;
        // Adds 128 once after an upper shift and clears the flag, so each upper shift covers one
        // character.
        auto emit = [&](int c) {
            out += static_cast<char>(upper ? c + 128 : c);
            upper = false;
        };
        while (left()) {
            // Tested before the single-codeword case, so that an unlatch in the last place is not
            // read as ASCII. No triple can begin with 255: the largest packed value, 64000, has
            // 250 as its first codeword.
            if (cw[pos] == 255) {
                ++pos;
                return true;
            }
            if (left() == 1) {
                bool end = false;
                return ascii(end);
            }
            // A pair of codewords holds 1600 * a + 40 * b + c + 1. For 89, 233 this is 23017; less
            // 1 it splits into 14, 15 and 16, which is "ABC" in C40.
            const int v = cw[pos] * 256 + cw[pos + 1] - 1;
            pos += 2;
            if (v < 0 || v >= 64000) return fail("triple " + std::to_string(v));
            const int vals[3] = {v / 1600, v / 40 % 40, v % 40};
            for (int x : vals) {
                // In the basic set 0 to 2 are shifts, 3 is the space, 4 to 13 are digits and 14 to
                // 39 letters, capitals in C40 and small letters in Text.
                if (shift == 0) {
                    if (x <= 2) {
                        shift = x + 1;
                    } else if (x == 3) {
                        emit(' ');
                    } else if (x <= 13) {
                        emit('0' + x - 4);
                    } else {
                        emit((text ? 'a' : 'A') + x - 14);
                    }
                    continue;
                }
                // The shift is cleared before its value is looked at, since it applies to that
                // value alone.
                const int set = shift;
                shift = 0;
                if (set == 1) {
                    if (x > 31) return fail("shift 1 value");
                    emit(x);
                } else if (set == 2) {
                    // Shift 2 covers the punctuation in three stretches of ASCII: "!" to "/", ":"
                    // to "@" and "[" to "_".
                    if (x <= 14) {
                        emit('!' + x);
                    } else if (x <= 21) {
                        emit(':' + x - 15);
                    } else if (x <= 26) {
                        emit('[' + x - 22);
                    } else if (x == 27) {
                        // Bypasses emit, so an FNC1 neither gets 128 added nor uses up a pending
                        // upper shift.
                        out += '[';  // FNC1
                    } else if (x == 30) {
                        upper = true;
                    } else {
                        return fail("shift 2 value");
                    }
                } else {
                    // Shift 3 has the letters of the other case, between the backquote and the
                    // five characters from "{" to 127.
                    if (x == 0) {
                        emit('`');
                    } else if (x <= 26) {
                        emit((text ? 'A' : 'a') + x - 1);
                    } else if (x <= 31) {
                        emit('{' + x - 27);
                    } else {
                        return fail("shift 3 value");
                    }
                }
            }
        }
        // Running out of codewords is a valid end without an unlatch. A shift still open is then
        // filler, as after 26 capitals, where the last triple is Y, Z and a Shift 1.
        return true;
    }

    // Uses the packing of c40_text with 40 characters and no shifts, so each value is a character
    // by itself.
    bool edi() {
        while (left()) {
            if (cw[pos] == 255) {
                ++pos;
                return true;
            }
            if (left() == 1) {
                bool end = false;
                return ascii(end);
            }
            const int v = cw[pos] * 256 + cw[pos + 1] - 1;
            pos += 2;
            if (v < 0 || v >= 64000) return fail("EDI triple");
            for (int x : {v / 1600, v / 40 % 40, v % 40}) {
                static const char kEdi[] = "\r*> 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
                // x is at most 39 after the range check, and the table has exactly 40 characters.
                out += kEdi[x];
            }
        }
        return true;
    }

    bool bytes() {
        if (!left()) return fail("byte count missing");
        size_t n = static_cast<size_t>(cw[pos++]);
        // Counts up to 249 take one codeword. Longer ones take two: 250, 50 means (250 - 249) *
        // 250 + 50 = 300.
        if (n >= 250) {
            if (!left()) return fail("second byte count missing");
            n = (n - 249) * 250 + static_cast<size_t>(cw[pos++]);
        } else if (n == 0) {
            n = left();  // to the end of the symbol
        }
        // Checked before copying, so a false count cannot run past the data.
        if (n > left()) return fail("byte count " + std::to_string(n));
        for (size_t i = 0; i < n; ++i) out += static_cast<char>(cw[pos++]);
        return true;
    }

    bool run() {
        while (left()) {
            bool end = false;
            // The mode functions are called from inside ascii, so each pass covers one ASCII
            // codeword or a complete stretch in another mode.
            if (!ascii(end)) return false;
            if (end) {
                // After the first pad the rest of the data codewords must be pads as well;
                // leftovers would mean that the encoder ended its data too early.
                for (; pos < cw.size(); ++pos) {
                    if (cw[pos] != 129) return fail("pad expected");
                }
                return true;
            }
        }
        return true;
    }
};

c1_reading read_code_one(const vorn_symbol *s) {
    c1_reading rd;
    std::vector<std::vector<int>> area;
    int ecc = 0, blocks = 1;
    // Eight rows identify version S. It is read completely in this branch, because its words have
    // 5 bits and hold one number in place of modes.
    if (s->rows == 8) {
        for (int i = 0; i < 3; ++i) {
            if (kLayoutS[i].cols != s->width) continue;
            rd.version = 9, rd.sub = i + 1;
            if (!lift_short(s, kLayoutS[i], area, rd.error)) return rd;
            // Version S: pairs of 5-bit words in 2 x 5 blocks, data words above the check words.
            const int k = kLayoutS[i].data_cw;
            std::vector<int> words(2 * k);
            for (int half = 0; half < 2; ++half) {
                // The first two data rows hold the data words and the other two the check words.
                const std::vector<int> &up = area[2 * half], &down = area[2 * half + 1];
                for (int j = 0; j < k / 2; ++j) {
                    const int c = 5 * j;
                    // Two words share a block five modules wide: the first has three bits above
                    // and two below, the second two above and three below.
                    words[half * k + 2 * j] = up[c] << 4 | up[c + 1] << 3 | up[c + 2] << 2 | down[c] << 1 | down[c + 1];
                    words[half * k + 2 * j + 1] =
                        up[c + 3] << 4 | up[c + 4] << 3 | down[c + 2] << 2 | down[c + 3] << 1 | down[c + 4];
                }
            }
            rd.codewords = words;
            // Version S has as many check words as data words, so k serves for both.
            if (!syndromes_zero(gf32(), words, k)) {
                rd.error = "version S check words";
                return rd;
            }
            // At most twelve words of 5 bits, which is 60 bits and fits.
            unsigned long long value = 0;
            for (int j = 0; j < k; ++j) value = value << 5 | static_cast<unsigned long long>(words[j]);
            // The symbol stores the number plus 1, so 0 cannot occur, and subtracting 1 from it
            // below would wrap.
            if (value == 0) {
                rd.error = "version S value 0";
                return rd;
            }
            rd.data.assign(words.begin(), words.begin() + k);
            rd.text = std::to_string(value - 1);
            rd.ok = true;
            return rd;
        }
        rd.error = "no version S of width " + std::to_string(s->width);
        return rd;
    }
    // Both version 1 (16 x 18) and version T have 16 rows, so the width decides.
    if (s->rows == 16 && s->width != 18) {
        for (int i = 0; i < 3; ++i) {
            if (kLayoutT[i].cols != s->width) continue;
            rd.version = 10, rd.sub = i + 1;
            if (!lift_short(s, kLayoutT[i], area, rd.error)) return rd;
            rd.codewords = blocks_of(area);
            ecc = kLayoutT[i].ecc_cw;
        }
        if (!rd.version) {
            rd.error = "no version T of width " + std::to_string(s->width);
            return rd;
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            if (kLayouts[i].rows != s->rows || kLayouts[i].cols != s->width) continue;
            rd.version = i + 1;
            if (!lift_a_to_h(s, kLayouts[i], area, rd.error)) return rd;
            rd.codewords = blocks_of(area);
            ecc = kLayouts[i].ecc_cw;
            blocks = kLayouts[i].blocks;
        }
        if (!rd.version) {
            rd.error = "no version of " + std::to_string(s->rows) + " x " + std::to_string(s->width);
            return rd;
        }
    }
    // Applies to versions 1 to 8 and T, where each row is one module high; version S has returned
    // before this.
    for (int r = 0; r < s->rows; ++r) {
        if (s->row_height[r] != 1) {
            rd.error = "row height";
            return rd;
        }
    }
    const int total = static_cast<int>(rd.codewords.size());
    const int d = total - ecc;
    for (int b = 0; b < blocks; ++b) {
        std::vector<int> word;
        // Codewords are dealt to the blocks in turn. With two blocks and 370 data codewords, block
        // 0 has those at even places and block 1 those at odd ones, 185 each, and the check words
        // are shared out in the same way.
        for (int i = b; i < d; i += blocks) word.push_back(rd.codewords[i]);
        for (int i = d + b; i < total; i += blocks) word.push_back(rd.codewords[i]);
        if (!syndromes_zero(gf256(), word, ecc / blocks)) {
            rd.error = "check words of block " + std::to_string(b);
            return rd;
        }
    }
    // Has to be filled before the decoder is made, which keeps a reference to it.
    rd.data.assign(rd.codewords.begin(), rd.codewords.begin() + d);
    data_decoder dec(rd.data);
    if (!dec.run()) {
        rd.error = dec.error;
        return rd;
    }
    rd.text = dec.out;
    rd.gs1 = dec.gs1;
    rd.eci_escape = dec.eci_escape;
    rd.ok = true;
    return rd;
}

// ---------------------------------------------------------------------------------------------
// Helpers

struct c1_options {
    // 0 lets the encoder choose, 1 to 8 force one of the larger versions, 9 asks for version S and
    // 10 for version T.
    int option_2 = 0;
    int input_mode = 0;
    int eci = 0;
};

// Prepares a record without encoding it, so that tests can also look at records whose encoding
// fails.
record_ptr make(const c1_options &o) {
    record_ptr s = make_symbol(VORN_CODEONE);
    s->option_2 = o.option_2;
    s->input_mode = o.input_mode;
    s->eci = o.eci;
    return s;
}

struct traced {
    int ret = -1;
    std::string errtxt, trace;
    // Remains empty if the trace has no "Target (" line, for example when encoding stopped before
    // it.
    std::vector<int> target;  // data codewords before padding
};

traced encode_traced(vorn_symbol *s, const std::string &data) {
    // Debug output is switched on for this call alone and captured from stdout, then turned off so
    // that later use of the record prints nothing.
    s->debug = 1;
    testing::internal::CaptureStdout();
    traced t;
    t.ret = encode_with(code_one, s, data);
    t.trace = testing::internal::GetCapturedStdout();
    t.errtxt = s->errtxt;
    s->debug = 0;
    const size_t at = t.trace.find("Target (");
    if (at != std::string::npos) {
        std::istringstream in(
            t.trace.substr(t.trace.find(':', at) + 1, t.trace.find('\n', at) - t.trace.find(':', at)));
        // Each token has one character in front of its number, which is dropped before the
        // conversion.
        for (std::string tok; in >> tok;) t.target.push_back(std::stoi(tok.substr(1)));
    }
    return t;
}

std::string repeat(const std::string &unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// What the reader must give back for the input: the ECI form carries "\nnnnnn" and doubled backslashes.
std::string expected_text(const std::string &data, const c1_options &o) {
    // In GS1 mode the encoder ignores the ECI with a warning, so the data come back as given.
    if (o.eci == 0 || (o.input_mode & 7) == VORN_GS1_MODE) return data;
    char head[16];
    // "A" with ECI 3 is expected as "\000003A".
    std::snprintf(head, sizeof head, "\\%06d", o.eci);
    std::string out = head;
    for (char c : data) {
        out += c;
        // A single backslash introduces an ECI number, so one in the data is carried twice.
        if (c == '\\') out += '\\';
    }
    return out;
}

// Encodes and reads back; a failure names what the reader found.
void expect_round_trip(const std::string &data, const c1_options &o, int expected_ret = 0) {
    record_ptr s = make(o);
    const int ret = encode_with(code_one, s.get(), data);
    ASSERT_EQ(ret, expected_ret) << s->errtxt;
    const c1_reading rd = read_code_one(s.get());
    ASSERT_TRUE(rd.ok) << rd.error;
    EXPECT_EQ(rd.text, expected_text(data, o));
    // Version S holds a bare number and has no place for FNC1 or an ECI, so neither flag is
    // expected for it.
    EXPECT_EQ(rd.gs1, (o.input_mode & 7) == VORN_GS1_MODE && o.option_2 != 9);
    EXPECT_EQ(rd.eci_escape, o.eci != 0 && (o.input_mode & 7) != VORN_GS1_MODE && o.option_2 != 9);
    if (o.option_2 >= 1) {
        EXPECT_EQ(rd.version, o.option_2);
    }
}

// ---------------------------------------------------------------------------------------------
// Tests

TEST(CodeOne, Codewords) {
    struct {
        const char *name;
        std::string data;
        c1_options options;
        // Codewords before padding, worked out by hand. In the 16-digit GS1 case 236 is followed
        // by five groups of 10 bits (12, 235, 568, 891, 124) and the unlatch, which end on a
        // codeword boundary, so the last digit "1" follows as ASCII 50.
        std::vector<int> target;
    } cases[] = {
        {"digit pairs", "123456", {}, {142, 164, 186}},
        {"ASCII and upper shift", "Ab\xe9", {}, {66, 99, 235, 106}},
        {"twelve digits stay in pairs", "123456789012", {}, {142, 164, 186, 208, 220, 142}},
        // 13 digits: 1111, then 123 456 789 012 in 10 bits each; the unlatch 111111 leaves two bits and
        // the last digit 3 goes into a nibble (0100) before the fill 01.
        {"thirteen digits in Decimal", "1234567890123", {}, {0xF1, 0xF1, 0xC9, 0xC5, 0x80, 0xDF, 0xD1}},
        {"GS1 digits start in Decimal",
         "0112345678901231",
         {0, VORN_GS1_MODE},
         {236, 0x03, 0x0E, 0xB8, 0xE3, 0x7B, 0x1F, 0x3F, 50}},
        {"short GS1 digits in Decimal", "1234567", {0, VORN_GS1_MODE}, {236, 0x1F, 0x1C, 0x9F, 0xE1}},
        {"GS1 with letters starts 232", "10ABC", {0, VORN_GS1_MODE}, {232, 140, 66, 67, 68}},
        {"ECI 3 prefix", "A", {0, 0, 3}, {129, 93, 93, 130, 130, 133, 66}},
        {"C40", "ABCDEFGHIJKL", {}, {230, 89, 233, 109, 36, 128, 95, 147, 154}},
        {"Text", "abcdefghijkl", {}, {239, 89, 233, 109, 36, 128, 95, 147, 154}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        const traced t = encode_traced(s.get(), c.data);
        // Codes below 5 are warnings and come with a finished symbol.
        ASSERT_LT(t.ret, 5) << t.errtxt;
        EXPECT_EQ(t.target, c.target) << t.trace;
        const c1_reading rd = read_code_one(s.get());
        ASSERT_TRUE(rd.ok) << rd.error;
        EXPECT_EQ(rd.text, expected_text(c.data, c.options));
    }
}

// Random data over alphabets that pull the look-ahead into every mode and across every switch, in
// automatic and forced sizes, plain, GS1 and with an ECI: every symbol made must read back, and a
// failure may only be a length error.
TEST(CodeOne, RandomDataReadsBack) {
    const std::string alphabets[] = {
        "0123456789",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789",
        "abcdefghijklmnopqrstuvwxyz 0123456789",
        "\r*> ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
        "0123456789ABCabc!#\r*> \x80\xc1\xe9\xff\x01\\",
        "0123456789aB*\x80",
        "\x80\x81\xc2\xd3\xe4\xf5\xff\x01"
        "A1",
    };
    // A fixed seed: together with the SCOPED_TRACE text a failing round can be found again.
    std::mt19937 rng(1);
    int made = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string &alpha = alphabets[round % 7];
        c1_options o;
        // Four rounds in ten leave the size open, three force one of the versions 1 to 8 and three
        // ask for version T. Version S is left out because it takes digits only.
        const int kind = static_cast<int>(rng() % 10);
        if (kind < 4) {
            o.option_2 = 0;
        } else if (kind < 7) {
            o.option_2 = 1 + static_cast<int>(rng() % 8);
        } else {
            o.option_2 = 10;
        }
        if (rng() % 6 == 0) o.eci = 3 + static_cast<int>(rng() % 30);
        const bool gs1 = rng() % 5 == 0;
        if (gs1) o.input_mode = VORN_GS1_MODE;
        // Lengths cluster near the capacities so that the ends of data meet the ends of symbols.
        static const int kCaps[] = {10, 19, 24, 38, 44, 91, 182, 370};
        const int cap = kCaps[rng() % 8];
        // Between 1 and 2 * cap + 3 characters, so digit pairs and Decimal, which need less than a
        // codeword per digit, can reach the capacity as well.
        int length = static_cast<int>(rng() % (2 * cap + 3)) + 1;
        // About a third of the rounds use 1 to 12 characters, where the choice between modes turns
        // on single codewords.
        if (rng() % 3 == 0) length = 1 + static_cast<int>(rng() % 12);
        std::string data;
        for (int i = 0; i < length; ++i) {
            // Runs of one character now and then, so that long digit and letter runs occur.
            if (i > 0 && rng() % 4 == 0) {
                data += data.back();
            } else {
                data += alpha[rng() % alpha.size()];
            }
        }
        if (gs1) {
            // The separators stand 7 to 26 places apart and begin at index 2, so none is in first
            // place, where FNC1 would mean something else.
            for (size_t i = 2; i < data.size(); i += 7 + rng() % 20) data[i] = '[';
            // A separator at the very end has no field after it and is replaced by a digit.
            if (data.back() == '[') data.back() = '0';
            if (data[0] == '[') data[0] = '0';
        }
        SCOPED_TRACE("round " + std::to_string(round) + " option_2 " + std::to_string(o.option_2) + " eci " +
                     std::to_string(o.eci) + " gs1 " + std::to_string(gs1) + " length " + std::to_string(length));
        record_ptr s = make(o);
        const int ret = encode_with(code_one, s.get(), data);
        if (ret >= 5) {
            // The one error allowed is "too long", and it must leave no rows behind.
            ASSERT_EQ(ret, 5) << s->errtxt;
            ASSERT_EQ(s->rows, 0);
            continue;
        }
        ++made;
        // GS1 together with an ECI gives warning code 2; other combinations give 0.
        ASSERT_EQ(ret, gs1 && o.eci ? 2 : 0) << s->errtxt;
        const c1_reading rd = read_code_one(s.get());
        ASSERT_TRUE(rd.ok) << rd.error;
        ASSERT_EQ(rd.text, gs1 ? data : expected_text(data, o));
        ASSERT_EQ(rd.gs1, gs1);
        if (o.option_2) {
            ASSERT_EQ(rd.version, o.option_2);
        }
    }
    // Rounds that fail for length are skipped above, so this stops an encoder that refuses too
    // much from passing.
    EXPECT_GT(made, 2000);
}

// "!" is one ASCII codeword wherever it stands, so n of them need exactly n codewords: each version
// is filled to its last data codeword, and one more moves up a version or fails.
TEST(CodeOne, EveryVersionFilledToCapacity) {
    const int caps[8] = {10, 19, 44, 91, 182, 370, 732, 1480};
    for (int v = 1; v <= 8; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        const std::string full = repeat("!", caps[v - 1]);
        // The automatic choice and the forced version must both take exactly this many codewords.
        expect_round_trip(full, {});
        expect_round_trip(full, {v});
        record_ptr a = make({});
        if (v < 8) {
            ASSERT_EQ(encode_with(code_one, a.get(), full + "!"), 0) << a->errtxt;
            // One codeword more than version v holds has to land in the very next version.
            EXPECT_EQ(read_code_one(a.get()).version, v + 1);
        } else {
            EXPECT_EQ(encode_with(code_one, a.get(), full + "!"), 5);
            EXPECT_STREQ(a->errtxt, "517: Input data is too long");
        }
        record_ptr f = make({v});
        EXPECT_EQ(encode_with(code_one, f.get(), full + "!"), 5);
        // The largest version has nothing above it, so forcing it gives the general message and
        // not the one about the selected size.
        EXPECT_STREQ(f->errtxt, v < 8 ? "518: Input too long for selected symbol size" : "517: Input data is too long");
        EXPECT_EQ(f->rows, 0);
    }
    // Version T: 10, 24 and 38 data codewords.
    const struct { int count, width; } t_sizes[] = {{1, 17}, {10, 17}, {11, 33}, {24, 33}, {25, 49}, {38, 49}};
    // The pairs are the smallest and largest count for each of the three widths, so both sides of
    // each change are tested.
    for (const auto &t : t_sizes) {
        SCOPED_TRACE("version T, " + std::to_string(t.count));
        record_ptr s = make({10});
        ASSERT_EQ(encode_with(code_one, s.get(), repeat("!", t.count)), 0) << s->errtxt;
        EXPECT_EQ(s->rows, 16);
        EXPECT_EQ(s->width, t.width);
        const c1_reading rd = read_code_one(s.get());
        ASSERT_TRUE(rd.ok) << rd.error;
        EXPECT_EQ(rd.text, repeat("!", t.count));
    }
    // Version S: 6, 12 and 18 digits.
    const struct { int count, width; } s_sizes[] = {{1, 11}, {6, 11}, {7, 21}, {12, 21}, {13, 31}, {18, 31}};
    for (const auto &z : s_sizes) {
        SCOPED_TRACE("version S, " + std::to_string(z.count));
        // The leading 9 keeps the number at full length, since leading zeros would not come back.
        // The limits follow from the words: 10^6 fits 20 bits, 10^12 fits 40 and 10^18 fits 60.
        const std::string data = "9" + digits(z.count - 1);
        record_ptr s = make({9});
        ASSERT_EQ(encode_with(code_one, s.get(), data), 0) << s->errtxt;
        EXPECT_EQ(s->rows, 8);
        EXPECT_EQ(s->width, z.width);
        const c1_reading rd = read_code_one(s.get());
        ASSERT_TRUE(rd.ok) << rd.error;
        EXPECT_EQ(rd.text, data);
    }
}

TEST(CodeOne, Messages) {
    // Version T has two limits with separate messages: 90 bytes of input, counted with the ECI
    // prefix and doubled backslashes, and 38 codewords. The prefix takes 7, so 84 digits make 91
    // and so do 42 backslashes (84 + 7), while 83 characters make 90 and fail on the codewords
    // instead.
    struct {
        const char *name;
        std::string data;
        c1_options options;
        int ret;
        const char *errtxt;
    } cases[] = {
        {"size 11", "1", {11}, 8, "513: Invalid symbol size"},
        {"size -1", "1", {-1}, 8, "513: Invalid symbol size"},
        {"version S, 19 digits", digits(19), {9}, 5, "514: Input data too long for Version S"},
        {"version S, a letter", "12A4", {9}, 6, "515: Invalid input data (Version S encodes numeric input only)"},
        {"version T, 91 bytes", digits(91), {10}, 5, "519: Input data too long for Version T"},
        {"version T, ECI prefix past 90", digits(84), {10, 0, 3}, 5, "519: Input data too long for Version T"},
        {"version T, doubled backslashes past 90",
         repeat("\\", 42),
         {10, 0, 3},
         5,
         "519: Input data too long for Version T"},
        {"version T, 39 codewords", repeat("!", 39), {10}, 5, "516: Input data too long for Version T"},
        {"version T, ECI prefix at 90 but too many codewords",
         repeat("!", 83),
         {10, 0, 3},
         5,
         "516: Input data too long for Version T"},
        {"versions A to H, 1481 codewords", repeat("!", 1481), {}, 5, "517: Input data is too long"},
        {"version B for version C data", repeat("!", 20), {2}, 5, "518: Input too long for selected symbol size"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        EXPECT_EQ(encode_with(code_one, s.get(), c.data), c.ret);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        // A failed call must leave the record without a matrix, which is why the size is checked
        // along with the message.
        EXPECT_EQ(s->rows, 0);
        EXPECT_EQ(s->width, 0);
    }
    // The warnings come with a finished symbol.
    struct {
        const char *name;
        std::string data;
        c1_options options;
        const char *errtxt;
    } warnings[] = {
        {"version S with ECI", "123", {9, 0, 3}, "511: ECI and GS1 mode ignored for Version S"},
        {"version S in GS1 mode", "2112345678901", {9, VORN_GS1_MODE}, "511: ECI and GS1 mode ignored for Version S"},
        {"GS1 with ECI", "10ABC", {0, VORN_GS1_MODE, 3}, "512: ECI ignored for GS1 mode"},
        {"GS1 with ECI in version T", "10ABC", {10, VORN_GS1_MODE, 3}, "512: ECI ignored for GS1 mode"},
    };
    for (const auto &w : warnings) {
        SCOPED_TRACE(w.name);
        record_ptr s = make(w.options);
        // The return value 2 is a warning, so the symbol has to be complete and readable besides.
        EXPECT_EQ(encode_with(code_one, s.get(), w.data), 2);
        EXPECT_STREQ(s->errtxt, w.errtxt);
        const c1_reading rd = read_code_one(s.get());
        ASSERT_TRUE(rd.ok) << rd.error;
        EXPECT_EQ(rd.text, w.data);
        EXPECT_EQ(rd.eci_escape, false);
    }
}

// Version S holds the number + 1 in 5-bit words, most significant first.
TEST(CodeOne, VersionSWords) {
    record_ptr s = make({9});
    ASSERT_EQ(encode_with(code_one, s.get(), "123456"), 0);
    const c1_reading rd = read_code_one(s.get());
    ASSERT_TRUE(rd.ok) << rd.error;
    EXPECT_EQ(rd.data, (std::vector<int>{3, 24, 18, 1}));  // 123457 = 3 * 32^3 + 24 * 32^2 + 18 * 32 + 1
    // Six digits still fit the narrowest version S.
    EXPECT_EQ(rd.sub, 1);
    // Leading zeros are not part of the number.
    record_ptr z = make({9});
    // The size follows the number of digits given and not the value: 18 zeros take the widest
    // symbol with its 12 data words, although the stored number is 0 + 1.
    ASSERT_EQ(encode_with(code_one, z.get(), "000000000000000000"), 0);
    const c1_reading rz = read_code_one(z.get());
    ASSERT_TRUE(rz.ok) << rz.error;
    EXPECT_EQ(rz.text, "0");
    std::vector<int> one(12, 0);
    one.back() = 1;
    EXPECT_EQ(rz.data, one);
    // The largest number, 18 nines.
    expect_round_trip(repeat("9", 18), {9});
}

// The ends of data: what is left in C40, Decimal and Byte mode when the symbol is full or not.
TEST(CodeOne, EndsOfData) {
    // The bytes run from 0x80 to 0xE3 and repeat, so all of them lie outside ASCII.
    std::string bytes300;
    for (int i = 0; i < 300; ++i) bytes300 += static_cast<char>(0x80 + i % 100);
    struct {
        const char *name;
        std::string data;
        c1_options options;
        // A byte run of 8 with its latch and count fills the 10 codewords of version 1, so the
        // count is written as 0. With 7 bytes, or in a forced size with room to spare, the real
        // count appears.
        std::vector<int> data_codewords;  // the start of the data codewords (all of them when complete)
        bool complete;
    } cases[] = {
        // Nine codewords of C40 in version A: the unlatch leads the padding.
        {"C40 padded after an unlatch", "ABCDEFGHIJKL", {}, {230, 89, 233, 109, 36, 128, 95, 147, 154, 255}, true},
        // One letter left and one codeword free: the letter in ASCII, no unlatch.
        {"C40 with its last letter in ASCII",
         "ABCDEFGHIJKLM",
         {},
         {230, 89, 233, 109, 36, 128, 95, 147, 154, 78},
         true},
        // Two values left and two codewords free: packed with a Shift 1 as the third.
        {"C40 ends with a Shift 1",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         {},
         {230, 89, 233, 109, 36, 128, 95, 147, 154, 166, 213, 186, 16, 205, 75, 224, 134, 243, 153},
         true},
        {"ASCII padding has no unlatch", "!!", {}, {34, 34, 129, 129, 129, 129, 129, 129, 129, 129}, true},
        {"Byte run of 300 has two counts", bytes300, {}, {231, 250, 50, 0x80, 0x81}, false},
        {"Byte run ending at capacity keeps the count 0", repeat("\xc0", 8), {}, {231, 0, 0xC0}, false},
        {"Byte run one short of capacity", repeat("\xc0", 7), {}, {231, 7, 0xC0}, false},
        {"Byte run in a forced larger size", repeat("\xc0", 8), {3}, {231, 8, 0xC0}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        ASSERT_EQ(encode_with(code_one, s.get(), c.data), 0) << s->errtxt;
        const c1_reading rd = read_code_one(s.get());
        ASSERT_TRUE(rd.ok) << rd.error;
        EXPECT_EQ(rd.text, c.data);
        if (c.complete) {
            EXPECT_EQ(rd.data, c.data_codewords);
        } else {
            ASSERT_GE(rd.data.size(), c.data_codewords.size());
            // Compares just the opening codewords where the case lists no more; the text read back
            // covers the rest.
            EXPECT_EQ(std::vector<int>(rd.data.begin(), rd.data.begin() + c.data_codewords.size()), c.data_codewords);
        }
    }
}

// Mode switches in the middle of the data, in the order the trace lists them, each read back.
TEST(CodeOne, ModeMixturesReadBack) {
    struct {
        const char *name;
        std::string data;
        // Other modes may occur in between. What counts is that the listed names follow one
        // another in the trace.
        const char *modes;  // mode names that must appear in the trace, in order
        int input_mode = 0;
    } cases[] = {
        {"ASCII", "abc 1234 x", "ASCII "},
        {"C40 between lower case", "abcdefABCDEFGHIJKLMNOPQRabcdef", "TEXT C40 TEXT "},
        {"Text between capitals", "ABC\x01hello world, this is text\x02XYZ", "TEXT ASCII "},
        {"EDI", "A*B*C*D*E*F*G*H*I*J*\r", "EDI "},
        {"Byte with letters round it",
         "ab\xe9\xe8\xe7\xe6\xe5\xe4\xe3"
         "cd",
         "BYTE "},
        {"Decimal in the middle", "abc" + digits(30) + "xyz", "DECIMAL ASCII "},
        {"Decimal ends on a digit after the unlatch", "ab" + digits(22) + "x", "DECIMAL ASCII "},
        {"GS1 FNC1 then Decimal", "10ABC[21" + digits(20), "ASCII DECIMAL ", VORN_GS1_MODE},
        {"GS1 FNC1 in C40", "10ABCDEFGHIJKLMNOP[21QRSTUVWXYZ", "C40 ", VORN_GS1_MODE},
        {"upper shifts in C40", "ABCDEFGH\xc1IJKLMNOP\xc2QRST", "C40 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make({0, c.input_mode});
        const traced t = encode_traced(s.get(), c.data);
        ASSERT_EQ(t.ret, 0) << t.errtxt;
        size_t at = 0;
        for (std::istringstream in(c.modes); in;) {
            std::string token;
            if (!(in >> token)) break;
            // The search resumes behind the previous match, so a mode listed twice, as in "TEXT
            // C40 TEXT", needs two entries in the trace.
            at = t.trace.find(token + " ", at);
            ASSERT_NE(at, std::string::npos) << token << " in " << t.trace;
            at += token.size();
        }
        const c1_reading rd = read_code_one(s.get());
        ASSERT_TRUE(rd.ok) << rd.error;
        EXPECT_EQ(rd.text, c.data);
    }
}

// Through the library entry: GS1 brackets reduced to FNC1s, an ECI from the caller, and the warning
// tagged by the pipeline.
TEST(CodeOne, ThroughTheLibrary) {
    record_ptr s = make_symbol(VORN_CODEONE);
    s->input_mode = VORN_GS1_MODE;
    // Field 01 has a fixed length and needs no separator after it. Field 10 has a variable length,
    // so an FNC1 stands before 21 in the expected text.
    const std::string gs1 = "[01]09501101530003[10]AB12[21]XYZ";
    ASSERT_EQ(
        VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(gs1.data()), static_cast<int>(gs1.size())),
        0)
        << s->errtxt;
    c1_reading rd = read_code_one(s.get());
    ASSERT_TRUE(rd.ok) << rd.error;
    EXPECT_TRUE(rd.gs1);
    EXPECT_EQ(rd.text,
              "0109501101530003"
              "10AB12[21XYZ");

    record_ptr w = make_symbol(VORN_CODEONE);
    w->input_mode = VORN_GS1_MODE;
    w->eci = 3;
    EXPECT_EQ(
        VornBarcode_Encode(w.get(), reinterpret_cast<const unsigned char *>(gs1.data()), static_cast<int>(gs1.size())),
        2);
    // A direct call of the encoder leaves the message without the "Warning " in front.
    EXPECT_STREQ(w->errtxt, "Warning 512: ECI ignored for GS1 mode");

    record_ptr e = make_symbol(VORN_CODEONE);
    e->input_mode = VORN_UNICODE_MODE;
    e->eci = 7;  // ISO/IEC 8859-5
    // U+0416 is byte 0xB6 in ISO/IEC 8859-5, and the backslash tests the doubling that goes with
    // ECI escapes.
    const std::string cyrillic = utf8(0x416) + "x\\y";
    ASSERT_EQ(VornBarcode_Encode(e.get(), reinterpret_cast<const unsigned char *>(cyrillic.data()),
                                 static_cast<int>(cyrillic.size())),
              0)
        << e->errtxt;
    rd = read_code_one(e.get());
    ASSERT_TRUE(rd.ok) << rd.error;
    EXPECT_TRUE(rd.eci_escape);
    EXPECT_EQ(rd.text, "\\000007\xb6x\\\\y");
}

// Inputs far past every capacity stop at the codeword limit with the length message and leave the
// matrix empty; the largest symbols of each kind still read back.
TEST(CodeOne, LongInputsFailCleanly) {
    // A fixed seed, so the byte mixture is the same on each run.
    std::mt19937 rng(7);
    std::string noise(20000, '\0');
    for (char &c : noise) c = static_cast<char>(rng() & 0xFF);
    // The 90 high bytes pass version T's limit on input length and fail on its codewords, hence
    // message 516 and not 519.
    const struct {
        const char *name;
        std::string data;
        c1_options options;
        const char *errtxt;
    } cases[] = {
        {"20000 random bytes", noise, {}, "517: Input data is too long"},
        {"20000 random bytes, GS1", noise, {0, VORN_GS1_MODE}, "517: Input data is too long"},
        {"5000 digits", digits(5000), {}, "517: Input data is too long"},
        {"5000 capitals with an ECI", repeat("ABCDE", 1000), {0, 0, 26}, "517: Input data is too long"},
        {"90 high bytes in version T", repeat("\xf7", 90), {10}, "516: Input data too long for Version T"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        EXPECT_EQ(encode_with(code_one, s.get(), c.data), 5);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        EXPECT_EQ(s->rows, 0);
    }
    // In Byte mode 1400 bytes need one latch and two count codewords, 1403 in all, which fits the
    // 1480 of version 8.
    expect_round_trip(noise.substr(0, 1400), {8});
    // Fills the largest version exactly: 4 bits of latch, 1183 groups of 10 bits, a nibble for the
    // last digit and 2 bits of fill are 11840 bits, or 1480 codewords. Digit pairs alone would
    // need 1775.
    expect_round_trip(digits(3550), {});
    // Meets both limits of version T at once: 90 characters of input, and 4 + 30 * 10 = 304 bits,
    // which is 38 codewords.
    expect_round_trip(digits(90), {10});
}

}  // namespace

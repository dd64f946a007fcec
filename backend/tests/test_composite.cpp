// GS1 Composite: the linear components read by zxing-cpp and zxing-wasm with their linkage flags; the
// 2D components read back here, row by row, into codewords (row address patterns, clusters, check
// codewords by GF(929) arithmetic), bits and data; alignment, capacities, messages and rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "dbar_read.h"
#include "decode_util.h"
#include "fixtures.h"
#include "stacked/pdf417.h"

namespace {

// --- Reading the 2D component ----------------------------------------------------------------------

int value_in_cluster(int cluster_index, unsigned int pattern16) {
    // The pattern table is turned round once, on the first call, into one map per cluster. The
    // table holds 929 patterns for each cluster in turn, so value v of cluster c is at c * 929 +
    // v.
    static const std::vector<std::map<unsigned, int>> maps = [] {
        std::vector<std::map<unsigned, int>> m(3);
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 929; ++v) m[c][pdf_bitpattern[c * 929 + v]] = v;
        }
        return m;
    }();
    auto it = maps[cluster_index].find(pattern16);
    // A result of -1 means that the pattern does not belong to this cluster. read_micro_like
    // relies on this to find out which cluster a row uses.
    return it == maps[cluster_index].end() ? -1 : it->second;
}

unsigned int bits_at(const vorn_symbol *s, int row, int col, int n) {
    unsigned int v = 0;
    // The leftmost module becomes the highest bit, the order in which the pattern tables are
    // written.
    for (int i = 0; i < n; ++i) v = (v << 1) | static_cast<unsigned>(module_is_set(s, row, col + i));
    return v;
}

int rap_of(const unsigned short table[52], unsigned int bits) {
    for (int i = 0; i < 52; ++i) {
        // Address patterns are numbered from 1, so the index is raised by one, and the modular
        // sums below take that one off again before they wrap at 52.
        if (table[i] == bits) return i + 1;
    }
    return -1;
}

// c(3^j) = 0 for j = 1..k.
bool syndromes_zero(const std::vector<int> &cw, int k) {
    int root = 1;
    for (int j = 1; j <= k; ++j) {
        root = root * 3 % 929;
        long long sum = 0;
        // Horner's rule takes the first codeword as the highest power. Reducing at each step keeps
        // the product below 929 * 929 plus a codeword, far inside the type.
        for (int c : cw) sum = (sum * root + c) % 929;
        if (sum != 0) return false;
    }
    return true;
}

// The row readers fill in the codewords, and read_cc then checks them and derives the bits.
// decode_cc needs nothing but the bits.
struct cc_read {
    char type = '?';
    int columns = 0, rows = 0;
    std::vector<int> codewords;  // all, checks included
    std::string bits;
};

// Reads the rows of a CC-A or CC-B component (MicroPDF417 rows; CC-A's three-column rows have no left
// address pattern). The address patterns step by one from row to row and the cluster with them; in
// CC-A each address column is 32 patterns on from the one before it.
void read_micro_like(const vorn_symbol *s, int rows, int columns, bool cca, int x0, cc_read &out) {
    // Row 0 sets the starting point; later rows are checked against it and not against the row
    // before, so one bad row does not shift the checks of the next.
    int first_left = -1, first_cluster = -1;
    for (int r = 0; r < rows; ++r) {
        int col = 0, left = -1, centre = -1;
        // Without a left pattern there is nothing to read at the left edge, and its number is
        // derived from the centre one further down.
        const bool has_left = !(cca && columns == 3);
        if (has_left) {
            left = rap_of(rap_side, bits_at(s, r, x0 + col, 10));
            col += 10;
        }
        std::vector<unsigned int> patterns;
        for (int c = 0; c < columns; ++c) {
            // The centre pattern stands before the second of three columns or before the third of
            // four. One and two columns have none, and centre stays -1.
            if ((columns == 3 && c == 1) || (columns == 4 && c == 2)) {
                centre = rap_of(rap_centre, bits_at(s, r, x0 + col, 10));
                col += 10;
            }
            patterns.push_back(bits_at(s, r, x0 + col, 16));
            // A codeword is 17 modules wide and ends with a space. Only the first 16 are looked
            // up, so the last one is checked here to be blank.
            EXPECT_FALSE(module_is_set(s, r, x0 + col + 16));
            col += 17;
        }
        const int right = rap_of(rap_side, bits_at(s, r, x0 + col, 10));
        col += 10;
        // A single bar closes the row. If it is not here, the column count or the shift x0 was
        // wrong and the patterns before it were read out of step.
        EXPECT_TRUE(module_is_set(s, r, x0 + col)) << "row " << r;
        int cluster = -1;
        for (int k = 0; k < 3 && cluster < 0; ++k) {
            // The three clusters share no pattern, so the first codeword is enough to tell which
            // one the row uses.
            if (value_in_cluster(k, patterns[0]) >= 0) cluster = k;
        }
        // A fatal failure leaves this function only. The caller goes on with the codewords of the
        // rows read so far, and its own checks then fail as well.
        ASSERT_GE(cluster, 0) << "row " << r;
        for (unsigned int p : patterns) out.codewords.push_back(value_in_cluster(cluster, p));
        ASSERT_GT(right, 0) << "row " << r;
        if (cca) {
            if (centre > 0) {
                // The step of 32 wraps at 52: after centre 30 comes right (29 + 32) mod 52 + 1 =
                // 10.
                EXPECT_EQ(right, (centre - 1 + 32) % 52 + 1) << "row " << r;
            }
            if (has_left && centre > 0) {
                EXPECT_EQ(centre, (left - 1 + 32) % 52 + 1) << "row " << r;
            }
            if (columns == 2) {
                EXPECT_EQ(right, (left - 1 + 32) % 52 + 1) << "row " << r;
            }
            // This is the same step backwards. Adding 52 first keeps the sum from going negative:
            // centre 10 gives (9 + 52 - 32) mod 52 + 1 = 30.
            if (!has_left) left = (centre - 1 + 52 - 32) % 52 + 1;
        }
        ASSERT_GT(left, 0) << "row " << r;
        if (r == 0) {
            first_left = left;
            first_cluster = cluster;
            // Address pattern n goes with cluster (n - 1) mod 3.
            EXPECT_EQ(cluster, (left - 1) % 3);
        } else {
            // After 52 the numbering starts again at 1, and the cluster goes round in threes
            // beside it.
            EXPECT_EQ(left, (first_left - 1 + r) % 52 + 1) << "row " << r;
            EXPECT_EQ(cluster, (first_cluster + r) % 3) << "row " << r;
        }
    }
}

// Reads a CC-C component as PDF417 rows: start pattern, indicators, codewords, stop pattern.
void read_pdf_rows(const vorn_symbol *s, int rows, int columns, cc_read &out) {
    for (int r = 0; r < rows; ++r) {
        // The start pattern takes modules 0 to 16 and the left indicator 17 to 33. The data
        // columns begin at 34, and after them come the right indicator and an 18-module stop
        // pattern at 17 * columns + 51.
        EXPECT_EQ(bits_at(s, r, 0, 17), 0x1FEA8u);
        for (int c = 0; c < columns; ++c) {
            out.codewords.push_back(value_in_cluster(r % 3, bits_at(s, r, 34 + 17 * c, 16)));
        }
        // Left indicator of row 0: rows; row 1: level; row 2: columns.
        const int left = value_in_cluster(r % 3, bits_at(s, r, 17, 16));
        // Indicators also carry the row group in multiples of 30, which the remainder removes.
        // With 20 rows the value here is 19 / 3 = 6.
        if (r % 3 == 0) {
            EXPECT_EQ(left % 30, (rows - 1) / 3);
        }
        if (r % 3 == 2) {
            EXPECT_EQ(left % 30, columns - 1);
        }
        EXPECT_EQ(bits_at(s, r, 17 * columns + 51, 18), 0x3FA29u);
    }
}

// CC-A bit capacities of ISO/IEC 24723 by data codeword count.
int cca_bits(int data) {
    // These capacities fit the base 928 grouping in read_cc: 59 bits need 59 / 10 + 1 = 6
    // codewords, and 78 bits are 69 + 9, which need 7 + 1 = 8. An unlisted count makes at() throw,
    // which fails the test.
    static const std::map<int, int> bits = {{6, 59},   {8, 78},   {9, 88},   {10, 98}, {11, 108},
                                            {12, 118}, {14, 138}, {17, 167}, {20, 197}};
    return bits.at(data);
}

// CC-A data codewords by size (columns x rows).
int cca_data(int columns, int rows) {
    // The rest of the matrix is check codewords: 2 columns by 5 rows hold 10 codewords, 6 for data
    // and 4 for checks.
    static const std::map<std::pair<int, int>, int> data = {
        {{2, 5}, 6},   {{2, 6}, 8},  {{2, 7}, 9},  {{2, 8}, 11}, {{2, 9}, 12}, {{2, 10}, 14},
        {{2, 12}, 17}, {{3, 4}, 8},  {{3, 5}, 10}, {{3, 6}, 12}, {{3, 7}, 14}, {{3, 8}, 17},
        {{4, 3}, 8},   {{4, 4}, 11}, {{4, 5}, 14}, {{4, 6}, 17}, {{4, 7}, 20}};
    return data.at({columns, rows});
}

std::string bits_of_bytes(const std::vector<int> &bytes) {
    std::string out;
    for (int b : bytes) {
        // Bits go out highest first, the order in which decode_cc takes them.
        for (int k = 7; k >= 0; --k) out += ((b >> k) & 1) ? '1' : '0';
    }
    return out;
}

// Byte compaction back to bytes: with latch 924 groups of five codewords make six bytes; with 901 the
// last one to five codewords are single bytes.
std::string bytes_to_bits(const std::vector<int> &body, bool six) {
    // After latch 901 the last group is written as single bytes even when it is a full five, so 10
    // codewords are one group of six bytes and five singles, 11 bytes in all. After 924 nothing is
    // single, and the length must be a multiple of five.
    const size_t singles = six ? 0 : (body.size() % 5 == 0 ? 5 : body.size() % 5);
    std::vector<int> bytes;
    for (size_t i = 0; i + singles < body.size(); i += 5) {
        unsigned long long v = 0;
        // Five base 900 digits stay below 2 to the power 50, so the sum fits 64 bits. Its low 48
        // bits are the six bytes, taken from the top.
        for (size_t k = 0; k < 5; ++k) v = v * 900 + static_cast<unsigned long long>(body[i + k]);
        for (int k = 5; k >= 0; --k) bytes.push_back(static_cast<int>((v >> (8 * k)) & 0xFF));
    }
    for (size_t i = body.size() - singles; i < body.size(); ++i) {
        EXPECT_LT(body[i], 256);
        bytes.push_back(body[i]);
    }
    return bits_of_bytes(bytes);
}

// Reads the 2D rows [0, rows) of a composite record and returns its bit string.
cc_read read_cc(const vorn_symbol *s, int rows, char type, int columns, int x0 = 0) {
    cc_read out;
    out.type = type;
    out.rows = rows;
    out.columns = columns;
    if (type == 'C') {
        read_pdf_rows(s, rows, columns, out);
        const std::vector<int> &cw = out.codewords;
        // The first codeword counts itself and the data but not the checks, so everything from
        // that index on is error correction.
        const int data = cw[0];
        EXPECT_TRUE(syndromes_zero(cw, static_cast<int>(cw.size()) - data));
        EXPECT_EQ(cw[1], 920);
        const bool six = cw[2] == 924;
        EXPECT_TRUE(six || cw[2] == 901);
        // The count, the 920 that marks a composite component and the latch come first, so the
        // message bytes start at index 3.
        out.bits = bytes_to_bits(std::vector<int>(cw.begin() + 3, cw.begin() + data), six);
        return out;
    }
    read_micro_like(s, rows, columns, type == 'A', x0, out);
    const std::vector<int> &cw = out.codewords;
    if (type == 'A') {
        // CC-A has no codewords for length or mode. The number of data codewords and the capacity
        // follow from the size alone.
        const int data = cca_data(columns, rows);
        EXPECT_TRUE(syndromes_zero(cw, static_cast<int>(cw.size()) - data));
        // Base 928 back to bits: 7 codewords per 69 bits, the last group of b bits in b / 10 + 1.
        const int total = cca_bits(data);
        // Here at counts codewords and left counts bits. Both move on together, group by group.
        int at = 0;
        for (int left = total; left > 0; left -= 69) {
            // Seven base 928 digits hold just over 69 bits, more than a 64-bit integer, hence the
            // 128-bit type. For 88 bits the groups are 69 bits in 7 codewords and 19 bits in 19 /
            // 10 + 1 = 2.
            const int b = std::min(69, left), k = b / 10 + 1;
            unsigned __int128 v = 0;
            for (int j = 0; j < k; ++j) v = v * 928 + static_cast<unsigned>(cw[static_cast<size_t>(at + j)]);
            at += k;
            for (int j = b - 1; j >= 0; --j) out.bits += ((v >> j) & 1) ? '1' : '0';
            // A group of codewords can hold slightly more than b bits. Anything above them would
            // mean the grouping was read wrongly.
            EXPECT_EQ(v >> b, 0u);
        }
        return out;
    }
    // CC-B: the MicroPDF417 size's check codewords; data begin with 920 and the byte latch.
    int variant = -1;
    // The table is searched by size because the number of check codewords is not written in the
    // symbol.
    for (int i = 0; i < 34; ++i) {
        if (MicroVariants[i].columns == columns && MicroVariants[i].rows == rows) variant = i;
    }
    EXPECT_GE(variant, 0);
    const int checks = MicroVariants[variant].check_codewords;
    EXPECT_TRUE(syndromes_zero(cw, checks));
    EXPECT_EQ(cw[0], 920);
    const bool six = cw[1] == 924;
    EXPECT_TRUE(six || cw[1] == 901);
    const micro_rap &rap = RAPTable[variant];
    // read_micro_like checks the address patterns only against row 0. This ties row 0 itself to
    // the pattern that belongs to the size.
    EXPECT_EQ(rap_of(rap_side, bits_at(s, 0, x0, 10)), rap.left);
    out.bits = bytes_to_bits(std::vector<int>(cw.begin() + 2, cw.end() - checks), six);
    return out;
}

// --- Decoding the bit string -----------------------------------------------------------------------

struct bit_reader {
    // The reader refers to the caller's string and does not own it, so the string has to outlive
    // the reader.
    const std::string &bits;
    size_t at = 0;
    size_t left() const { return bits.size() - at; }
    int peek(int n) const {
        int v = 0;
        // There is no bounds check here. decode_general therefore tests left() before it peeks.
        for (int i = 0; i < n; ++i) v = 2 * v + (bits[at + static_cast<size_t>(i)] == '1');
        return v;
    }
    int take(int n) {
        const int v = peek(n);
        at += static_cast<size_t>(n);
        return v;
    }
};

// The general-purpose field of ISO/IEC 24723 and 24724, read from the standard's tables: "[" for FNC1.
std::string decode_general(bit_reader &in, char mode) {
    // The 21 characters stand for the values 232 to 252 in order. The mode letters are n for
    // numeric, a for alphanumeric and i for ISO/IEC 646.
    static const char iso_punct[] = "!\"%&'()*+,-./:;<=>?_ ";
    std::string out;
    for (;;) {
        if (mode == 'n') {
            if (in.left() < 7) {
                // A last single digit may be written in four bits as its value plus one, so 0101
                // is the digit 4. Zero here is padding and adds nothing, and fewer than four bits
                // are dropped.
                if (in.left() >= 4) {
                    const int v = in.take(4);
                    if (v >= 1 && v <= 10) out += static_cast<char>('0' + v - 1);
                }
                return out;
            }
            // Four zero bits switch to alphanumeric. They cannot be the start of a digit pair,
            // because pairs begin at 8, which is 0001000.
            if (in.peek(4) == 0) {
                in.take(4);
                mode = 'a';
                continue;
            }
            // A pair is 11 * first + second + 8, with 10 standing for FNC1. The digits 27 are 22 +
            // 7 + 8 = 37, and 37 - 8 = 29 gives 29 / 11 = 2 and 29 mod 11 = 7.
            const int v = in.take(7) - 8;
            for (int d : {v / 11, v % 11}) out += d == 10 ? '[' : static_cast<char>('0' + d);
            continue;
        }
        if (in.left() < 5) return out;
        // Three zero bits return to numeric from either text mode. This has to be tested before
        // the longer codes, which do not start that way.
        if (in.peek(3) == 0) {
            in.take(3);
            mode = 'n';
            continue;
        }
        // 00100 switches between the two text modes. At the end of a message it serves as padding,
        // where switching to and fro adds no text.
        if (in.peek(5) == 4) {
            in.take(5);
            mode = mode == 'a' ? 'i' : 'a';
            continue;
        }
        const int five = in.peek(5);
        // Digits have the same five-bit code in both text modes, their value plus 5, so they are
        // handled before the modes part.
        if (five >= 5 && five <= 14) {
            in.take(5);
            out += static_cast<char>('0' + five - 5);
            continue;
        }
        // FNC1 also switches to numeric, since an application identifier, which is digits, comes
        // next.
        if (five == 15) {
            in.take(5);
            out += '[';
            mode = 'n';
            continue;
        }
        if (mode == 'a') {
            if (in.left() < 6) return out;
            // Six-bit codes start at 32, so their first five bits are 16 or more and cannot be
            // mistaken for the five-bit codes tested above.
            const int v = in.take(6);
            if (v >= 32 && v <= 57) {
                out += static_cast<char>('A' + v - 32);
            } else if (v >= 58 && v <= 62) {
                out += "*,-./"[v - 58];
            } else {
                ADD_FAILURE() << "alphanumeric value " << v;
                return out;
            }
            continue;
        }
        if (in.left() < 7) return out;
        // Letters take seven bits. The punctuation codes from 232 start with 116 or more in their
        // first seven bits, past the last letter at 115, so looking at seven bits is enough to
        // choose.
        const int seven = in.peek(7);
        if (seven >= 64 && seven <= 89) {
            in.take(7);
            out += static_cast<char>('A' + seven - 64);
        } else if (seven >= 90 && seven <= 115) {
            in.take(7);
            out += static_cast<char>('a' + seven - 90);
        } else {
            if (in.left() < 8) return out;
            const int v = in.take(8);
            if (v < 232 || v > 252) {
                // An unknown value is reported without a fatal assertion, since the function
                // returns a string. Returning at once also keeps the loop from running on with
                // bits out of step.
                ADD_FAILURE() << "ISO/IEC 646 value " << v;
                return out;
            }
            out += iso_punct[v - 232];
        }
    }
}

std::string two(int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); }

// The whole 2D message as a reduced GS1 string ("[" after variable-length fields).
std::string decode_cc(const std::string &bits) {
    bit_reader in{bits};
    // One zero bit stands for method 0, where the whole message is in the general field and begins
    // in numeric mode.
    if (in.peek(1) == 0) {
        in.take(1);
        return decode_general(in, 'n');
    }
    if (in.take(2) == 2) {  // "10": date and lot number
        std::string out;
        // Where a date would start, 11 means that there is none and a lot number follows directly.
        // No date begins that way, since 99 * 384 + 383 = 38399 is below 49152.
        if (in.peek(2) == 3) {
            in.take(2);
            return "10" + decode_general(in, 'n');
        }
        // The date is year * 384 + (month - 1) * 32 + day. 201231 is 20 * 384 + 11 * 32 + 31 =
        // 8063, and the divisions below undo it. A day of 00 fits as well.
        const int date = in.take(16);
        out = in.take(1) ? "17" : "11";
        out += two(date / 384) + two(date % 384 / 32 + 1) + two(date % 32);
        const std::string general = decode_general(in, 'n');
        // The lot number runs up to the first FNC1. When FNC1 comes at once there is no lot
        // number, and the rest starts with an identifier of its own.
        const size_t fnc1 = general.find('[');
        const std::string lot = general.substr(0, fnc1);
        const std::string rest = fnc1 == std::string::npos ? "" : general.substr(fnc1 + 1);
        // The identifier 10 is not in the bits and has to be put back. Its separator is added only
        // when more data follow; after the date none is needed, as its length is fixed.
        if (!lot.empty()) out += "10" + lot + (rest.empty() ? "" : "[");
        return out + rest;
    }
    // "11": AI 90 with a data identifier.
    const int sub = in.peek(1) == 0 ? (in.take(1), 0) : in.take(2);      // 0 alphanumeric, 2 numeric, 3 upper case
    const int follows = in.peek(1) == 0 ? (in.take(1), 0) : in.take(2);  // 2: AI 21, 3: AI 8004
    std::string out = "90";
    int number, letter;
    // The short form has five bits for the number and four for one of 16 common letters: 3H is 3
    // and index 2. Five ones announce the long form, which 12A needs because A is not among the
    // 16.
    if (in.peek(5) == 31) {
        in.take(5);
        number = in.take(10);
        letter = 'A' + in.take(5);
    } else {
        number = in.take(5);
        letter = "BDHIJKLNPQRSTVWZ"[in.take(4)];
    }
    // Zero means that the identifier has no number in front of the letter. That is why a written
    // 0, as in [90]0A12, cannot use this method.
    if (number) out += std::to_string(number);
    out += static_cast<char>(letter);
    if (sub == 3) {
        // Letters in 5 bits (0-25), digits in 6 (52-61), up to "11111".
        while (in.left() >= 5 && in.peek(5) != 31) {
            if (in.peek(5) < 26) {
                out += static_cast<char>('A' + in.take(5));
            } else {
                // Digit codes 52 to 61 are the character codes 48 to 57 plus 4. Their first five
                // bits are 26 to 30, so they collide neither with letters nor with the end mark.
                out += static_cast<char>(in.take(6) - 4);
            }
        }
        if (in.left() >= 5) in.take(5);
        const std::string general = decode_general(in, 'n');
        // With nothing after the end mark, the message is the AI 90 field alone and takes no
        // separator.
        if (general.empty()) return out;
        return out + "[" + (follows == 2 ? "21" : follows == 3 ? "8004" : "") + general;
    }
    // The general field first finishes the AI 90 data, in alphanumeric or numeric mode as the
    // header said.
    std::string general = decode_general(in, sub == 0 ? 'a' : 'n');
    if (follows) {
        const size_t fnc1 = general.find('[');
        // The following identifier 21 or 8004 is given by the header bits and left out of the
        // text, so it goes back in after the first FNC1, where its field begins. Later fields
        // carry their own.
        if (fnc1 != std::string::npos) general.insert(fnc1 + 1, follows == 2 ? "21" : "8004");
    }
    return out + general;
}

// --- Encoding ----------------------------------------------------------------------------------------

struct cc_result {
    // The starting values mark what the listing did not report: '?' for no component and -1 for no
    // shift, as when encoding fails early.
    int ret = -1;
    std::string errtxt, trace;
    char type = '?';
    int columns = 0, cc_rows = 0;
    int top = -1, bottom = -1;
};

// Encodes through the pipeline (GS1 bracket data in the 2D part) with the debug listing captured.
cc_result encode_cc(vorn_symbol *s, int symbology, const std::string &primary, const std::string &data,
                    int option_1 = -1, int option_2 = 0) {
    s->symbology = symbology;
    std::strncpy(s->primary, primary.c_str(), sizeof(s->primary) - 1);
    s->input_mode = VORN_GS1_MODE;
    // Values 1, 2 and 3 ask for CC-A, CC-B and CC-C, and -1 leaves the choice to the encoder. Too
    // much data can still lead to a larger component than the one asked for.
    s->option_1 = option_1;
    s->option_2 = option_2;
    // The component type, its size and the shifts are taken from the debug listing, so these tests
    // depend on its exact wording.
    s->debug = 1;
    testing::internal::CaptureStdout();
    cc_result r;
    r.ret = VornBarcode_Encode(s, reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()));
    r.trace = testing::internal::GetCapturedStdout();
    s->debug = 0;
    r.errtxt = s->errtxt;
    // A later letter overwrites an earlier one, so if the listing names several components, the
    // largest is kept.
    for (char t : {'A', 'B', 'C'}) {
        const std::string key = std::string("CC-") + t + " Columns: ";
        const size_t at = r.trace.find(key);
        if (at == std::string::npos) continue;
        r.type = t;
        std::sscanf(r.trace.c_str() + at + key.size(), "%d, Rows: %d", &r.columns, &r.cc_rows);
    }
    const size_t at = r.trace.find("Top shift: ");
    if (at != std::string::npos)
        std::sscanf(r.trace.c_str() + at, "Top shift: %d, Bottom shift: %d", &r.top, &r.bottom);
    return r;
}

// The reduced form of bracketed GS1 data, as the 2D component carries it.
std::string reduced_of(const std::string &bracketed) {
    std::string r = element_string(bracketed);
    // The group separator becomes "[", the sign that decode_general writes for FNC1, so the two
    // strings can be compared directly.
    for (char &c : r) c = c == '\x1d' ? '[' : c;
    return r;
}

}  // namespace

namespace {

std::string with_check(const std::string &digits) { return digits + gs1_check(digits); }

// GS1 data of n characters spread over AIs 91 to 99 (90 characters each) and others of 30 and 20.
std::string filler(int n, char c = 'A') {
    // Together the fields hold 810 + 180 + 120 = 1110 characters, and a larger n gives the same
    // data as 1110. filler(100) fills AI 91 with 90 characters and puts 10 in AI 92.
    static const std::pair<int, int> fields[] = {{91, 90},  {92, 90},  {93, 90},  {94, 90},  {95, 90},  {96, 90},
                                                 {97, 90},  {98, 90},  {99, 90},  {240, 30}, {241, 30}, {250, 30},
                                                 {251, 30}, {400, 30}, {403, 30}, {10, 20},  {21, 20},  {22, 20},
                                                 {420, 20}, {243, 20}, {254, 20}};
    std::string out;
    for (const auto &f : fields) {
        if (n <= 0) break;
        const int k = std::min(n, f.second);
        out += "[" + std::to_string(f.first) + "]" + std::string(static_cast<size_t>(k), c);
        n -= k;
    }
    return out;
}

// The largest n for which `fits` holds (fits(1) must hold, fits(limit) must not).
template <typename Fits>
int largest(int limit, Fits fits) {
    int lo = 1, hi = limit;
    // Throughout, lo fits and hi does not, and the search ends when they are neighbours. With
    // limit 10 and a true answer of 6 it tries 5, 7 and 6. Fits must not become true again above
    // the answer.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

// Reads the 2D part back and compares it with the data.
void expect_2d_reads(const vorn_symbol *s, const cc_result &r, const std::string &data) {
    // Without a component in the listing the size is unknown, and reading on would only produce
    // misleading failures.
    ASSERT_NE(r.type, '?');
    // A top shift of -1 means that none was listed, and the 2D part is then read from column 0.
    const cc_read cc = read_cc(s, r.cc_rows, r.type, r.columns, std::max(r.top, 0));
    std::string message = decode_cc(cc.bits);
    // A last odd digit is written paired with FNC1, which ends the message.
    if (!message.empty() && message.back() == '[') message.pop_back();
    EXPECT_EQ(message, reduced_of(data));
}

}  // namespace

TEST(Composite, LinearComponentsReadWithTheirLinkage) {
    const std::string gtin = "[01]" + with_check("0331234567890");
    struct {
        int symbology;
        std::string primary;
        const char *reader;  // zxing-cpp format, or "wasm:" and a zxing-wasm format
        // Where zxing-cpp reads DataBar, the text starts with an extra 1 for the linkage flag. The
        // check digit is then calculated with that 1 included, which is why with_check gets it
        // too.
        std::string expected;
        int columns;
    } cases[] = {
        {VORN_EANX_CC, "331234567890", "EAN13", "3312345678903", 4},
        {VORN_EANX_CC, "331234567890+12", "EAN13", "3312345678903 12", 4},
        {VORN_EANX_CC, "1234567", "EAN8", "12345670", 3},
        {VORN_EANX_CC, "1234567+12345", "EAN8", "12345670 12345", 3},
        {VORN_GS1_128_CC, gtin, "Code128", "0103312345678903", 4},
        {VORN_DBAR_OMN_CC, "0331234567890", "DataBar", with_check("10331234567890"), 4},
        {VORN_DBAR_LTD_CC, "0331234567890", "wasm:DataBarLimited", "01" + with_check("0331234567890"), 3},
        {VORN_DBAR_EXP_CC, gtin + "[10]ABC", "DataBarExpanded", "(01)03312345678903(10)ABC", 4},
        {VORN_UPCA_CC, "03312345678", "UPCA", "033123456782", 4},
        {VORN_UPCE_CC, "0123456", "UPCE", "01234565", 2},
        {VORN_DBAR_STK_CC, "0331234567890", "DataBar", with_check("10331234567890"), 2},
        {VORN_DBAR_OMNSTK_CC, "0331234567890", "wasm:DataBar", with_check("0331234567890"), 2},
        {VORN_DBAR_EXPSTK_CC, gtin + "[10]ABCDEFGHIJKL", "wasm:DataBarExpanded", "010331234567890310ABCDEFGHIJKL", 4},
    };
    const std::string data = "[17]201231[10]LOT42";
    for (const auto &c : cases) {
        // Both components are asked for, since the linear part has to signal a 2D part whichever
        // of the two lies above it.
        for (int option_1 : {1, 2}) {
            SCOPED_TRACE(std::to_string(c.symbology) + " " + c.primary + " CC-" + (option_1 == 1 ? "A" : "B"));
            record_ptr s = make_symbol();
            const cc_result r = encode_cc(s.get(), c.symbology, c.primary, data, option_1);
            ASSERT_EQ(r.ret, 0) << r.errtxt;
            EXPECT_EQ(r.type, option_1 == 1 ? 'A' : 'B');
            EXPECT_EQ(r.columns, c.columns);
            expect_2d_reads(s.get(), r, data);
            const std::string reader = c.reader;
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for the prefix.
            if (reader.rfind("wasm:", 0) == 0) {
                EXPECT_EQ(wasm_read_all({s.get()}, reader.substr(5))[0], c.expected);
            } else {
                const decoded d = zxing_read_one(s.get(), reader, 2);
                EXPECT_TRUE(d.ok);
                EXPECT_EQ(d.text, c.expected);
            }
            // The flag that zxing-wasm does not show, read from the element widths.
            const int linear_row = r.cc_rows + 1;
            if (c.symbology == VORN_DBAR_LTD_CC) {
                int checksum;
                std::vector<int> check;
                // DataBar Limited signals the link by adding 2015133531096 to the number it
                // encodes.
                EXPECT_EQ(limited_row_value(s.get(), linear_row, &checksum, &check) - r.bottom * 0,
                          331234567890LL + 2015133531096LL);
            }
            if (c.symbology == VORN_DBAR_EXP_CC || c.symbology == VORN_DBAR_EXPSTK_CC) {
                // The first value has 12 bits and its highest one is the linkage flag, so the
                // shift by 11 leaves just that bit.
                EXPECT_EQ(expanded_first_value(s.get(), linear_row) >> 11, 1);
            }
        }
    }
}

// Method 10 is for data that start with a date (11 or 17) or a lot number (10). Method 11 is for
// AI 90 starting with up to three digits and a capital letter. Everything else takes method 0,
// including data that start with a GTIN.
TEST(Composite, EncodationMethods) {
    const std::string gtin = "[01]" + with_check("0331234567890");
    struct {
        std::string data;
        const char *method;
    } cases[] = {
        {"[10]ABC123", "10"},
        {"[11]991231", "10"},
        {"[17]201231[10]LOT42", "10"},
        {"[17]201200[10]1", "10"},
        {"[11]000101[21]SER", "10"},
        {"[17]201231[10]AB[21]12", "10"},
        {"[90]A123", "11"},
        {"[90]12ABCDEF", "11"},
        {"[90]12ABCDEF[10]X1", "11"},
        {"[90]3Hxyz[21]12345", "11"},
        {"[90]99Z1234[8004]0123456789012", "11"},
        {"[90]A[21]1", "11"},
        {"[90]7QABC12[21]ABC", "11"},
        {"[90]0A12", "0"},
        {gtin + "[21]ABC", "0"},
        {"[21]abc!%&*+-./:;<=>?_", "0"},
        {"[30]123", "0"},
        {"[30]1234", "0"},
        {"[21]A1B2C3D4E5F6G7H8", "0"},
    };
    for (const auto &c : cases) {
        for (int option_1 : {1, 2, 3}) {
            SCOPED_TRACE(c.data + " option_1 " + std::to_string(option_1));
            record_ptr s = make_symbol();
            const cc_result r = encode_cc(s.get(), VORN_GS1_128_CC, gtin, c.data, option_1);
            ASSERT_EQ(r.ret, 0) << r.errtxt;
            // The method is looked up together with the words before it, so that method 0 cannot
            // be found inside 10.
            EXPECT_NE(r.trace.find(std::string("Encodation Method: ") + c.method), std::string::npos) << r.trace;
            // The messages are short enough for each component asked for, so none of them is moved
            // up to a larger one.
            EXPECT_EQ(r.type, "ABC"[option_1 - 1]);
            expect_2d_reads(s.get(), r, c.data);
            const decoded d = zxing_read_one(s.get(), "Code128", 2);
            EXPECT_EQ(d.text, "0103312345678903");
        }
    }
}

// For each linear symbology and component the largest data that fits, read back, and one character more:
// CC-A gives way to CC-B, CC-B to CC-C over GS1-128 only; elsewhere one more character is too long.
TEST(Composite, CapacityOfEachComponent) {
    const std::string gtin = "[01]" + with_check("0331234567890");
    struct {
        int symbology;
        std::string primary;
        int option_1;
        char type, next;  // the component at the largest size, the one chosen for one character more
        // In the general field '!' takes eight bits and 'A' six. The largest component, CC-C, is
        // filled with '!' so that it is full before filler runs out of fields.
        char fill;
    } cases[] = {
        {VORN_GS1_128_CC, gtin, 1, 'A', 'B', 'A'},
        {VORN_GS1_128_CC, gtin, 2, 'B', 'C', 'A'},
        {VORN_GS1_128_CC, gtin, 3, 'C', '-', '!'},
        {VORN_DBAR_OMN_CC, "0331234567890", 2, 'B', '-', 'A'},
        {VORN_UPCE_CC, "0123456", 1, 'A', 'B', 'A'},
        {VORN_UPCE_CC, "0123456", 2, 'B', '-', 'A'},
        {VORN_DBAR_LTD_CC, "0331234567890", 1, 'A', 'B', 'A'},
        {VORN_DBAR_LTD_CC, "0331234567890", 2, 'B', '-', 'A'},
        {VORN_EANX_CC, "1234567", 2, 'B', '-', 'A'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.symbology) + " CC-" + c.type);
        // Each trial needs a new record, because encoding again would add rows to the old one. A
        // refusal gives '-', which equals no component type.
        const auto type_for = [&](int n) {
            record_ptr s = make_symbol();
            const cc_result r = encode_cc(s.get(), c.symbology, c.primary, filler(n, c.fill), c.option_1);
            return r.ret == 0 ? r.type : '-';
        };
        // The limit of 1300 has to fail. For a component that gives way to a larger one it fails
        // because the type changes, and for the others because the data are refused.
        const int n = largest(1300, [&](int k) { return type_for(k) == c.type; });
        record_ptr s = make_symbol();
        const cc_result r = encode_cc(s.get(), c.symbology, c.primary, filler(n, c.fill), c.option_1);
        ASSERT_EQ(r.ret, 0) << r.errtxt;
        expect_2d_reads(s.get(), r, filler(n, c.fill));
        // The largest size of the column count was reached.
        if (c.type == 'A') {
            // These are the last row counts for 2, 3 and 4 columns in cca_data. Fewer rows at the
            // limit would mean that a size had been skipped.
            EXPECT_EQ(r.cc_rows, r.columns == 2 ? 12 : r.columns == 3 ? 8 : 7);
        }
        if (c.type == 'B') {
            EXPECT_EQ(r.cc_rows, r.columns == 2 ? 26 : 44);
        }
        if (c.type == 'C') {
            // The shape of CC-C is not fixed, so only the number of codewords is compared, checks
            // included.
            EXPECT_EQ(r.cc_rows * r.columns >= 800, true) << r.cc_rows << " x " << r.columns;
        }
        // One more character must either move to the next component or fail with code 5. Together
        // with the read-back above, this pins the limit from both sides.
        record_ptr t = make_symbol();
        const cc_result more = encode_cc(t.get(), c.symbology, c.primary, filler(n + 1, c.fill), c.option_1);
        if (c.next == '-') {
            EXPECT_EQ(more.ret, 5);
            EXPECT_TRUE(more.errtxt == "Error 442: Input too long for selected 2D component" ||
                        more.errtxt == "Error 444: Input too long for selected 2D component")
                << more.errtxt;
        } else {
            ASSERT_EQ(more.ret, 0) << more.errtxt;
            EXPECT_EQ(more.type, c.next);
        }
    }
}

TEST(Composite, LargerComponentAfterATooSmallOneLeavesNoMessage) {
    // These 98 characters do not fit CC-A, so the encoder has to start again with CC-B.
    const std::string ones = "[91]" + std::string(32, '1') + "0" + std::string(50, '1') + "[250]" + std::string(15, '1');
    struct {
        int symbology;
        const char *primary;
        std::string data;
        int option_1;
        char type;
    } cases[] = {
        {VORN_GS1_128_CC, "[01]09501101530003", ones, 49, 'B'},
        {VORN_GS1_128_CC, "[01]09501101530003", filler(200), -1, 'C'},
        {VORN_EANX_CC, "1234567", filler(40), -1, 'B'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.symbology) + " CC-" + c.type);
        record_ptr s = make_symbol();
        const cc_result r = encode_cc(s.get(), c.symbology, c.primary, c.data, c.option_1);
        ASSERT_EQ(r.ret, 0) << r.errtxt;
        EXPECT_EQ(r.type, c.type);
        // A component that proves too small must not leave its message behind, since the symbol
        // was built in the end.
        EXPECT_EQ(r.errtxt, "");
    }
}

TEST(Composite, Messages) {
    const std::string gtin = "[01]" + with_check("0331234567890");
    struct {
        int symbology;
        std::string primary, data;
        int option_1;
        int ret;
        // A null pointer means that the wording is left to the linear encoder, and only the words
        // added at its end are checked.
        const char *errtxt;
    } cases[] = {
        {VORN_EANX_CC, "", "[21]A", -1, 8, "Error 445: No primary (linear) message in 2D composite"},
        {VORN_EANX_CC, "331234567890", "[21]A", 3, 8,
         "Error 447: Invalid mode (CC-C only valid with GS1-128 linear component)"},
        {VORN_DBAR_OMN_CC, "0331234567890", "[21]A", 3, 8,
         "Error 447: Invalid mode (CC-C only valid with GS1-128 linear component)"},
        {VORN_EANX_CC, "12345678901234", "[21]A", -1, 5, "Error 448: Input wrong length in linear component"},
        {VORN_EANX_CC, "12345678901234+12345", "[21]A", -1, 5, "Error 449: Input wrong length in linear component"},
        {VORN_EANX_CC, "1234567+123456", "[21]A", -1, 5, "Error 448: Input wrong length in linear component"},
        {VORN_DBAR_OMN_CC, "12A", "[21]A", -1, 6, "Error 381: Invalid characters in data in linear component"},
        {VORN_DBAR_LTD_CC, "2000000000000", "[21]A", -1, 6, "Error 384: Input out of range in linear component"},
        {VORN_GS1_128_CC, "[01]123", "[21]A", -1, 6, nullptr},
        {VORN_DBAR_EXP_CC, "[01]123", "[21]A", -1, 6, nullptr},
        {VORN_GS1_128_CC, gtin, "[8010]A#B", -1, 6, "Error 441: Invalid characters in input data"},
        {VORN_DBAR_OMN_CC, "0331234567890", filler(400), -1, 5, "Error 442: Input too long for selected 2D component"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.symbology) + " " + c.primary + " " + c.data.substr(0, 20));
        record_ptr s = make_symbol();
        const cc_result r = encode_cc(s.get(), c.symbology, c.primary, c.data, c.option_1);
        // Errors of the linear part keep their own return codes, such as 5 for length and 6 for
        // characters. 8 is for a missing primary message or a component that does not suit the
        // linear symbology.
        EXPECT_EQ(r.ret, c.ret);
        if (c.errtxt) {
            EXPECT_EQ(r.errtxt, c.errtxt);
        } else {
            EXPECT_NE(r.errtxt.find(" in linear component"), std::string::npos) << r.errtxt;
        }
    }
    // The 2D data is limited to 2,990 bytes.
    record_ptr s = make_symbol(VORN_GS1_128_CC);
    std::strcpy(s->primary, gtin.c_str());
    std::string long_data(2991, '1');
    // composite is called without the pipeline here, so the message comes without the "Error "
    // that the ones above begin with.
    EXPECT_EQ(encode_with(composite, s.get(), long_data), 5);
    EXPECT_STREQ(s->errtxt, "446: 2D component input data too long");
}

// GS1-128's composite form needs a separator row and its own: a record without room for both fails.
TEST(Composite, Gs1128CompositeRowsStayInTheMatrix) {
    const std::string gtin = "[01]" + with_check("0331234567890");
    for (int used : {197, 198, 199}) {
        record_ptr s = make_symbol(VORN_GS1_128_CC);
        // The row count is set by hand to stand for a record that is already nearly full. Two rows
        // are needed: 198 + 2 = 200 still fits, 199 + 2 does not.
        s->rows = used;
        s->option_1 = 1;
        const int ret = encode_with(ean_128, s.get(), gtin);
        if (used <= 198) {
            EXPECT_EQ(ret, 0) << s->errtxt;
            EXPECT_EQ(s->rows, used + 2);
        } else {
            EXPECT_EQ(ret, 5);
            EXPECT_STREQ(s->errtxt, "343: Too many rows for the symbol record");
            // The check for room has to come before anything is added, so a failure leaves the row
            // count as it was.
            EXPECT_EQ(s->rows, used);
        }
    }
}

// Where the two parts sit: the top shift moves the 2D part right, the bottom shift the linear part.
TEST(Composite, Alignment) {
    const std::string gtin = "[01]" + with_check("0331234567890");
    struct {
        int symbology;
        std::string primary;
        int option_1;
        // At least one of the two shifts is 0 in each case, as moving both would only add blank
        // columns. A column count of 0 means that it is not compared, which is used for CC-C.
        int top, bottom, columns;
    } cases[] = {
        {VORN_EANX_CC, "331234567890", 1, 0, 2, 4},
        {VORN_EANX_CC, "123456789", 2, 0, 2, 4},  // filled to twelve digits
        {VORN_EANX_CC, "331234567890+12345", 1, 0, 2, 4},
        {VORN_EANX_CC, "1234567", 1, 0, 3, 3},
        {VORN_EANX_CC, "1234567", 2, 0, 13, 3},
        {VORN_EANX_CC, "1234567+12345", 1, 0, 3, 3},
        {VORN_EANX_CC, "1234567+12", 2, 0, 13, 3},
        {VORN_GS1_128_CC, gtin, 3, 0, 7, 0},
        {VORN_DBAR_OMN_CC, "0331234567890", 1, 0, 4, 4},
        {VORN_DBAR_LTD_CC, "0331234567890", 1, 1, 0, 3},
        {VORN_DBAR_LTD_CC, "0331234567890", 2, 0, 9, 3},
        {VORN_DBAR_EXP_CC, gtin + "[10]A", 1, 2, 0, 4},
        {VORN_UPCA_CC, "03312345678", 1, 0, 2, 4},
        {VORN_UPCE_CC, "0123456", 1, 0, 2, 2},
        {VORN_DBAR_STK_CC, "0331234567890", 1, 1, 0, 2},
        {VORN_DBAR_OMNSTK_CC, "0331234567890", 2, 1, 0, 2},
        {VORN_DBAR_EXPSTK_CC, gtin + "[10]A", 1, 2, 0, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.symbology) + " " + c.primary + " " + std::to_string(c.option_1));
        record_ptr s = make_symbol();
        const cc_result r = encode_cc(s.get(), c.symbology, c.primary, "[21]A1", c.option_1);
        ASSERT_EQ(r.ret, 0) << r.errtxt;
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.bottom, c.bottom);
        if (c.columns) {
            EXPECT_EQ(r.columns, c.columns);
        }
        // Nothing of the 2D part left of its shift; the linear rows start no further left than theirs.
        for (int row = 0; row < s->rows; ++row) {
            // Rows below the 2D part, the separator included, are held to the bottom shift.
            const int from = row < r.cc_rows ? c.top : c.bottom;
            for (int col = 0; col < from; ++col) EXPECT_FALSE(module_is_set(s.get(), row, col)) << row << " " << col;
        }
        expect_2d_reads(s.get(), r, "[21]A1");
        // The 2D part's rows keep their heights; the linear part brings its own.
        for (int row = 0; row < r.cc_rows; ++row) EXPECT_EQ(s->row_height[row], r.type == 'C' ? 3 : 2);
    }
}

// The renderers lay composites out: the linear part reads from the raster image at every setting of
// the text and add-on, and the vector drawing carries the text exactly when it is shown.
TEST(Composite, RenderedRasterAndVector) {
    const std::string gtin = "[01]" + with_check("0331234567890");
    struct {
        int symbology;
        std::string primary;
        const char *format;
        std::string expected;
        bool has_text;
    } cases[] = {
        {VORN_EANX_CC, "331234567890", "EAN13", "3312345678903", true},
        {VORN_EANX_CC, "331234567890+12", "EAN13", "3312345678903 12", true},
        {VORN_EANX_CC, "1234567+12345", "EAN8", "12345670 12345", true},
        {VORN_UPCA_CC, "03312345678+12345", "UPCA", "033123456782 12345", true},
        {VORN_UPCE_CC, "0123456", "UPCE", "01234565", true},
        {VORN_GS1_128_CC, gtin, "Code128", "0103312345678903", true},
        {VORN_DBAR_OMN_CC, "0331234567890", "DataBar", with_check("10331234567890"), true},
        {VORN_DBAR_EXP_CC, gtin + "[10]ABC", "DataBarExpanded", "(01)03312345678903(10)ABC", true},
        {VORN_DBAR_EXPSTK_CC, gtin + "[10]ABCDEFGHIJKL", "", "", false},
    };
    for (const auto &c : cases) {
        for (int show_hrt : {1, 0}) {
            SCOPED_TRACE(std::to_string(c.symbology) + " " + c.primary + " hrt " + std::to_string(show_hrt));
            record_ptr s = make_symbol();
            s->show_hrt = show_hrt;
            const cc_result r = encode_cc(s.get(), c.symbology, c.primary, "[17]201231[10]LOT42");
            ASSERT_EQ(r.ret, 0) << r.errtxt;
            ASSERT_EQ(VornBarcode_Buffer(s.get(), 0), 0) << s->errtxt;
            ASSERT_NE(s->bitmap, nullptr);
            // An empty format skips the reading of the image. The stacked symbol is then checked
            // for its size and vector drawing only.
            if (*c.format) {
                const std::vector<decoded> all =
                    zxing_read(rgb_to_image(s->bitmap, s->bitmap_width, s->bitmap_height), c.format);
                // Lines through the 2D part miss the add-on, so that partial reads come too.
                bool found = false;
                // One hit among the results is enough, so partial reads beside it do not fail the
                // test.
                for (const decoded &d : all) found |= d.text == c.expected;
                EXPECT_TRUE(found) << (all.empty() ? "nothing read" : all.front().text);
            }
            // The picture is at least as tall as the 2D rows and the linear rows together.
            int fixed = 0;
            // Rows without a height of their own count as 0 here, so the sum is a lower bound. The
            // factor 2 is the number of pixels for each module.
            for (int row = 0; row < s->rows; ++row) fixed += s->row_height[row];
            EXPECT_GE(s->bitmap_height, 2 * fixed);
            EXPECT_GE(s->bitmap_width, 2 * s->width);

            ASSERT_EQ(VornBarcode_Buffer_Vector(s.get(), 0), 0) << s->errtxt;
            ASSERT_NE(s->vector, nullptr);
            int strings = 0;
            for (const vorn_vector_string *t = s->vector->strings; t; t = t->next) strings++;
            // Both directions are tested: text must be there when it is shown and the symbology
            // has it, and must be missing otherwise.
            EXPECT_EQ(strings > 0, show_hrt && c.has_text);
            EXPECT_NE(s->vector->rectangles, nullptr);
            EXPECT_GE(s->vector->width, static_cast<float>(s->width));
        }
    }
    // SVG in memory: a document with the text when shown.
    for (int show_hrt : {1, 0}) {
        record_ptr s = make_symbol();
        s->show_hrt = show_hrt;
        // With this option the drawing goes to rendered_text. The file name is still needed, as
        // its ending selects SVG.
        s->output_options = 0x0008;
        std::strcpy(s->outfile, "out.svg");
        ASSERT_EQ(encode_cc(s.get(), VORN_EANX_CC, "331234567890+12", "[21]A1").ret, 0);
        ASSERT_EQ(VornBarcode_Print(s.get(), 0), 0) << s->errtxt;
        const std::string svg = s->rendered_text;
        EXPECT_NE(svg.find("<svg"), std::string::npos);
        EXPECT_EQ(svg.find("<text") != std::string::npos, show_hrt == 1);
    }
}

// A warning of the linear component reaches the caller with its message, the symbol built.
TEST(Composite, LinearWarningPassedOn) {
    record_ptr s = make_symbol();
    const cc_result r =
        encode_cc(s.get(), VORN_DBAR_EXP_CC, "[01]" + with_check("0331234567890") + "[401]!ABC", "[21]A1");
    // Code 4 is a warning, so the symbol has to be complete. The row count above cc_rows shows
    // that the linear part was added, and the 2D part is read back as usual.
    EXPECT_EQ(r.ret, 4);
    EXPECT_EQ(r.errtxt.rfind("Warning 261: ", 0), 0u) << r.errtxt;
    EXPECT_GT(s->rows, r.cc_rows);
    expect_2d_reads(s.get(), r, "[21]A1");
}

// Random messages over every character class and mode change, read back through the 2D reader.
TEST(Composite, RandomMessagesReadBack) {
    // The digits come first, so drawing from the first ten gives a field of digits only. Such
    // fields are what keeps the encoder in numeric mode.
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!\"%&'()*+,-./:;<=>?_";
    static const char *kAis[] = {"10", "21", "91", "92", "240"};
    const std::string gtin = "[01]" + with_check("0331234567890");
    // The seed is fixed, so each run tests the same messages and a failure can be repeated.
    unsigned int seed = 12345;
    std::map<std::string, int> methods;
    const auto next = [&seed](unsigned int n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short time, so the higher ones are used.
        // The multiplication wraps, which is well defined for unsigned numbers.
        return (seed >> 16) % n;
    };
    int encoded = 0;
    for (int k = 0; k < 600; ++k) {
        // Starts that choose the other encodation methods: a date, a lot number, AI 90.
        static const char *kStarts[] = {"", "", "[11]201231", "[17]000229", "[10]", "[90]", "[90]12", "[90]7Q"};
        std::string data = kStarts[next(8)];
        if (data == "[10]" || data.rfind("[90]", 0) == 0) {
            // These starts would otherwise be empty fields or end without data. The digit is drawn
            // from 1 to 9, because a leading 0 would rule out method 11.
            data += static_cast<char>(next(2) ? 'A' + next(26) : '1' + next(9));
        }
        const int fields = 1 + static_cast<int>(next(3));
        for (int f = 0; f < fields; ++f) {
            static const char *kMore[] = {"10", "21", "91", "92", "240", "8004"};
            // 8004 can come only directly after the start, where method 11 is able to fold it into
            // its header. Later fields use the shorter list.
            data += std::string("[") + (f == 0 ? kMore[next(6)] : kAis[next(5)]) + "]";
            const int len = 1 + static_cast<int>(next(18));
            const bool digits_only = next(3) == 0;
            // The size of the array less one leaves out the terminator, which must not get into
            // the data.
            for (int i = 0; i < len; ++i) data += kChars[next(digits_only ? 10 : sizeof(kChars) - 1)];
        }
        SCOPED_TRACE(data);
        record_ptr s = make_symbol();
        const cc_result r = encode_cc(s.get(), VORN_GS1_128_CC, gtin, data, 1 + static_cast<int>(next(3)));
        if (r.ret == 6 || r.ret == 4) continue;  // AI data GS1 refuses (a repeated AI, a bad combination)
        ASSERT_EQ(r.ret, 0) << r.errtxt;
        expect_2d_reads(s.get(), r, data);
        encoded++;
        for (const char *m : {"Method: 0", "Method: 10", "Method: 11"})
            methods[m] += r.trace.find(m) != std::string::npos;
    }
    // Messages that are refused are skipped above, so this makes sure that enough were really read
    // back.
    EXPECT_GT(encoded, 150);
    // Each of the three methods has to turn up more than ten times, or a change to the starts
    // could leave one of them untested without notice.
    for (const auto &m : methods) EXPECT_GT(m.second, 10) << m.first;
}

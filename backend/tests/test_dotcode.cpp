// DotCode: no reader here knows it, so the tests read each symbol back with their own reader, written
// from the symbology's rules: the dot array is unfolded, the codeword patterns looked up, the
// Reed-Solomon check words over GF(113) verified (one error corrected, as forced corner dots may
// cause), the mask removed and the code sets decoded back to the data.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Reader

// The symbology's codeword patterns: value -> nine dots, first dot in the highest bit.
constexpr unsigned short kPatterns[113] = {
    0x155, 0x0ab, 0x0ad, 0x0b5, 0x0d5, 0x156, 0x15a, 0x16a, 0x1aa, 0x0ae, 0x0b6, 0x0ba, 0x0d6, 0x0da, 0x0ea,
    0x12b, 0x12d, 0x135, 0x14b, 0x14d, 0x153, 0x159, 0x165, 0x169, 0x195, 0x1a5, 0x1a9, 0x057, 0x05b, 0x05d,
    0x06b, 0x06d, 0x075, 0x097, 0x09b, 0x09d, 0x0a7, 0x0b3, 0x0b9, 0x0cb, 0x0cd, 0x0d3, 0x0d9, 0x0e5, 0x0e9,
    0x12e, 0x136, 0x13a, 0x14e, 0x15c, 0x166, 0x16c, 0x172, 0x174, 0x196, 0x19a, 0x1a6, 0x1ac, 0x1b2, 0x1b4,
    0x1ca, 0x1d2, 0x1d4, 0x05e, 0x06e, 0x076, 0x07a, 0x09e, 0x0bc, 0x0ce, 0x0dc, 0x0e6, 0x0ec, 0x0f2, 0x0f4,
    0x117, 0x11b, 0x11d, 0x127, 0x133, 0x139, 0x147, 0x163, 0x171, 0x18b, 0x18d, 0x193, 0x199, 0x1a3, 0x1b1,
    0x1c5, 0x1c9, 0x1d1, 0x02f, 0x037, 0x03b, 0x03d, 0x04f, 0x067, 0x073, 0x079, 0x08f, 0x0c7, 0x0e3, 0x0f1,
    0x11e, 0x13c, 0x178, 0x18e, 0x19c, 0x1b8, 0x1c6, 0x1cc};

// Linear search for the value whose nine dots match. Dots that form none of the 113 patterns give
// -1, which read_dotcode turns into 0 before the check words are tested.
int pattern_value(int dots) {
    for (int v = 0; v < 113; v++) {
        if (kPatterns[v] == dots) return v;
    }
    return -1;
}

// Both operands are expected in 0 to 112. The largest product is then 12544, and the result is
// again in that range.
int gf_mul(int a, int b) { return a * b % 113; }
// Repeated multiplication, reduced at each step so that high powers cannot overflow. An exponent
// of 0 gives 1.
int gf_pow(int a, int e) {
    int r = 1;
    for (int i = 0; i < e; i++) r = gf_mul(r, a);
    return r;
}
// 113 is prime, so a to the power 112 is 1 for a non-zero a, and a to the power 111 is its
// inverse. Zero has no inverse and comes back as 0.
int gf_inv(int a) { return gf_pow(a, 111); }

using position = std::pair<int, int>;  // row, column

// The six corner positions, in the order they take the last six dots of the stream.
std::vector<position> corners_of(int h, int w) {
    // With an odd height the width is even, so the right-hand corners have an odd row plus column
    // and carry no dot. The two grid positions beside each of them stand in: for 9 x 14 these are
    // (0, 12) and (1, 13) at the top, and (8, 12) and (7, 13) at the bottom.
    if (h % 2) return {{0, w - 2}, {h - 1, w - 2}, {1, w - 1}, {h - 2, w - 1}, {0, 0}, {h - 1, 0}};
    // With an even height the width is odd and both bottom corners fall off the grid, so each is
    // replaced by its two neighbours, while the top corners are used themselves.
    return {{h - 2, w - 1}, {h - 2, 0}, {h - 1, w - 2}, {h - 1, 1}, {0, w - 1}, {0, 0}};
}

// Every dot position in stream order: odd heights by rows from the bottom, even heights by columns.
std::vector<position> stream_order(int h, int w) {
    // The corners are held out of the sweep and appended afterwards, so each grid position appears
    // once and the list has h x w / 2 entries: 63 for 9 x 14.
    const auto corners = corners_of(h, w);
    auto is_corner = [&](int r, int c) {
        for (const auto &p : corners) {
            if (p.first == r && p.second == c) return true;
        }
        return false;
    };
    std::vector<position> order;
    if (h % 2) {
        for (int r = h - 1; r >= 0; r--) {
            for (int c = 0; c < w; c++) {
                // Dots sit where row plus column is even; the other half of the array is not part
                // of the stream.
                if ((r + c) % 2 == 0 && !is_corner(r, c)) order.emplace_back(r, c);
            }
        }
    } else {
        for (int c = 0; c < w; c++) {
            for (int r = 0; r < h; r++) {
                if ((r + c) % 2 == 0 && !is_corner(r, c)) order.emplace_back(r, c);
            }
        }
    }
    // The corners come last, so forcing them dark can touch only the final six dots of the stream.
    order.insert(order.end(), corners.begin(), corners.end());
    return order;
}

// Result of one read. When ok is false, why names the step that failed, and the fields set by
// later steps keep their defaults.
struct reading {
    bool ok = false;
    std::string why;
    // Stays -1 until the check words have passed, then holds the mask word.
    int mask = -1;
    int corrected = 0;
    int check_count = 0;
    std::vector<int> data;  // unmasked data codewords after the mask word, padding included
    bool reader_init = false;
    bool fnc1_first = false;  // marks data that are not GS1
    // -1 means that the symbol has no ECI, which keeps it apart from a designator of 0.
    int eci = -1;
    // 0 for ordinary data, otherwise the codeword 97 to 100 that selects the header of a
    // structured message.
    int macro = 0;
    std::string bytes;  // FNC1 as "["
};

// Verifies (and corrects one error in) each interleaved block: the word read as a polynomial, highest
// coefficient first, must vanish at 3^1 ... 3^k.
bool check_blocks(std::vector<int> &words, int data_words, reading &out) {
    // Corrections are written back into words, so the caller must take the mask and data codewords
    // from it after this call. data_words counts the mask word as well.
    const int total = static_cast<int>(words.size());
    // Rounds up to blocks of at most 112 words: 112 words are one block, 113 are two. The powers
    // of 3 modulo 113 repeat after 112 steps, so in a longer block one error position could not be
    // told from another.
    const int blocks = (total + 111) / 112;
    for (int b = 0; b < blocks; b++) {
        std::vector<int> idx;
        // Words are dealt to the blocks in turn. With two blocks the first takes words 0, 2, 4 and
        // the second takes 1, 3, 5.
        for (int i = b; i < total; i += blocks) idx.push_back(i);
        int nd = 0;
        // Data words precede the check words in the whole sequence, so an index below data_words
        // marks a data word of this block, and the rest of the block is its check words.
        for (int i : idx) nd += i < data_words;
        const int len = static_cast<int>(idx.size()), nc = len - nd;
        std::vector<int> syn(nc + 1);
        bool clean = true;
        for (int k = 1; k <= nc; k++) {
            int s = 0;
            const int x = gf_pow(3, k);
            // Horner's scheme evaluates the block at x without storing powers. The first word of
            // the block ends up with the highest power, on which the position arithmetic below
            // depends.
            for (int i : idx) s = (gf_mul(s, x) + words[i]) % 113;
            syn[k] = s;
            clean = clean && s == 0;
        }
        if (clean) continue;
        // Two syndromes are used up in finding the position and size of an error, and a third is
        // needed to confirm them. A single error cannot leave the first syndrome at 0, so that
        // case is already more than one error.
        if (nc < 3 || syn[1] == 0) return false;
        // One error of size e at locator X makes syndrome k equal to e times X to the power k, so
        // X is s2 / s1 and e is s1 squared / s2. With e = 2 and X = 9 the syndromes are 18 and 49;
        // 49 / 18 gives 9 again, and 18 squared / 49 gives 2.
        const int X = gf_mul(syn[2], gf_inv(syn[1]));
        const int e = gf_mul(gf_mul(syn[1], syn[1]), gf_inv(syn[2]));
        int p = -1;
        // Finds the power of 3 that equals X, which is the position counted from the end of the
        // block. Only positions inside the block are tried, so a locator beyond it, or an X of 0
        // from a zero second syndrome, leaves p at -1 and the block is refused.
        for (int q = 0; q < len; q++) {
            if (gf_pow(3, q) == X) p = q;
        }
        if (p < 0) return false;
        // Each syndrome has to agree with the single error just found. Several errors can yield a
        // plausible X from the first two, and this loop is what turns them down instead of
        // changing the wrong word.
        for (int k = 1; k <= nc; k++) {
            if (syn[k] != gf_mul(e, gf_pow(X, k))) return false;
        }
        // The highest power comes first, so power 0 is the last word of the block and power p lies
        // p places before it.
        const int i = idx[len - 1 - p];
        // Adding 113 before the remainder keeps the corrected word from becoming negative.
        words[i] = (words[i] - e + 113) % 113;
        out.corrected++;
    }
    return true;
}

// Decodes the code sets C, B, A and Binary back to bytes.
bool decode_sets(const std::vector<int> &cw, reading &out) {
    // Decoding begins in code set C. The lambdas below share the read position i and append to
    // out.bytes; a false result means that the codewords break a rule or end too early.
    enum { C, B, A, BIN } set = C;
    size_t i = 0;
    auto next = [&](int &v) {
        if (i >= cw.size()) return false;
        v = cw[i++];
        return true;
    };
    std::string &o = out.bytes;
    // Set A holds the characters 32 to 95 at values 0 to 63 and the controls 0 to 31 at values 64
    // to 95. Value 73 is HT, for example. For an upper shift high is 128, so 69 becomes byte 0x85.
    auto put_a = [&](int v, int high) {
        if (v > 95) return false;
        o += static_cast<char>((v < 64 ? v + 32 : v - 64) + high);
        return true;
    };
    // Values 0 to 95 are the characters 32 to 127. The special values above them (CR LF, HT, FS,
    // GS, RS and FNC1) exist only without an upper shift, so after one they are refused.
    auto put_b = [&](int v, int high) {
        if (v < 96) {
            o += static_cast<char>(v + 32 + high);
        } else if (high) {
            return false;
        } else if (v == 96) {
            o += "\r\n";
        } else if (v >= 97 && v <= 100) {
            o += static_cast<char>("\t\x1c\x1d\x1e"[v - 97]);
        } else if (v == 107) {
            o += '[';
        } else {
            return false;
        }
        return true;
    };
    // A value is two digits with the leading zero kept, so 5 gives "05".
    auto put_pair = [&](int v) {
        if (v > 99) return false;
        o += static_cast<char>('0' + v / 10);
        o += static_cast<char>('0' + v % 10);
        return true;
    };
    // Reads exactly count pairs and fails if the codewords run out inside the run or one of them
    // is above 99.
    auto pairs = [&](int count) {
        for (int k = 0, v; k < count; k++) {
            if (!next(v) || !put_pair(v)) return false;
        }
        return true;
    };
    auto b_chars = [&](int count) {
        for (int k = 0, v; k < count; k++) {
            if (!next(v) || !put_b(v, 0)) return false;
        }
        return true;
    };
    std::vector<int> digits;  // pending base-103 digits in Binary
    // Turns the collected digits back into bytes. Six base-103 digits carry five bytes as a
    // base-259 number, and a shorter last group of m digits carries m - 1 bytes. For example 2 and
    // 27 are 2 x 103 + 27 = 233, the single byte 0xE9.
    auto flush = [&]() {
        for (size_t at = 0; at < digits.size(); at += 6) {
            const size_t m = std::min<size_t>(6, digits.size() - at);
            unsigned long long value = 0;
            for (size_t k = 0; k < m; k++) value = value * 103 + digits[at + k];
            // A group of one digit holds no byte at all. It is accepted when that digit is 0, as
            // in the codeword 0 that closes a full group before a latch.
            std::string group(m - 1, '\0');
            // The lowest base-259 digit is the last byte, so the group is filled from its end.
            for (size_t k = m - 1; k-- > 0;) {
                // Base 259 leaves room for the digits 256 to 258, which are not bytes and are
                // refused.
                if (value % 259 > 255) return false;
                group[k] = static_cast<char>(value % 259);
                value /= 259;
            }
            // Anything left over means that the number was too large for the bytes its group can
            // hold.
            if (value) return false;
            o += group;
        }
        digits.clear();
        return true;
    };

    // The prefixes are looked for in one fixed order: reader initialisation 109, FNC1 107, then
    // ECI 108. Each is optional, and a prefix out of this order is left to the main loop.
    if (i < cw.size() && cw[i] == 109) out.reader_init = true, i++;
    if (i < cw.size() && cw[i] == 107) out.fnc1_first = true, i++;
    if (i < cw.size() && cw[i] == 108) {
        int a, b, c;
        // The first call consumes the 108 itself and the second reads the first value of the
        // designator.
        if (!next(a) || !next(a)) return false;
        if (a < 40) {
            out.eci = a;
        } else {
            if (!next(b) || !next(c)) return false;
            // Larger designators are base-113 numbers offset by 40, with 40 also added to the
            // first value. For 40, 8, 56 this is 0 + 904 + 56 + 40 = 1000.
            out.eci = (a - 40) * 12769 + b * 113 + c + 40;
        }
    }
    // A structured message is recognised only when no prefix was read. Elsewhere 106 is a plain
    // latch to B, and 97 to 100 are HT, FS, GS and RS in that set.
    if (i == 0 && cw.size() >= 2 && cw[0] == 106 && cw[1] >= 97 && cw[1] <= 100) {
        out.macro = cw[1];
        static const char *const kHeaders[4] = {
            "[)>\x1e"
            "05\x1d",
            "[)>\x1e"
            "06\x1d",
            "[)>\x1e"
            "12\x1d",
            "[)>\x1e"};
        o += kHeaders[out.macro - 97];
        i = 2;
        // The 106 was also the latch to B, so the text after the header is read in that set.
        set = B;
    }
    for (int v; next(v);) {
        // Binary is handled before the common codewords because it gives 103 to 112 other
        // meanings: 107 is a run of digit pairs here and FNC1 in the other sets.
        if (set == BIN) {
            if (v <= 102) {
                digits.push_back(v);
                continue;
            }
            // The byte groups end wherever Binary is interrupted, so the collected digits must
            // become bytes before the new codeword adds anything; otherwise the output would be
            // out of order.
            if (!flush()) return false;
            if (v <= 108) {
                // 103 to 108 announce two to seven digit pairs, after which decoding carries on in
                // Binary.
                if (!pairs(v - 101)) return false;
            } else if (v == 109) {
                set = A;
            } else if (v == 110) {
                set = B;
            } else if (v == 111) {
                set = C;
            } else {
                return false;
            }
            continue;
        }
        // FNC1 is the same codeword in C, B and A. Within a counted run of B characters it is met
        // by put_b instead.
        if (v == 107) {
            o += '[';
            continue;
        }
        // The shift covers one character and leaves the current set as it was. For example 111
        // then 73 gives 73 + 32 + 128 = 233, or 0xE9.
        if (v == 110 || v == 111) {  // upper shift: the next value in A or B, plus 128
            int u;
            if (!next(u) || !(v == 110 ? put_a(u, 128) : put_b(u, 128))) return false;
            continue;
        }
        if (v == 112) {
            set = BIN;
            continue;
        }
        // ECI and reader initialisation have a meaning only at the head of the message, so in
        // these three sets they are errors.
        if (v == 108 || v == 109) return false;
        bool ok = true;
        if (set == C) {
            if (v < 100) {
                ok = put_pair(v);
            } else if (v == 100) {
                // One codeword stands for the digits around three pairs: 100, 12, 34, 56 reads as
                // "1712345610".
                o += "17";
                ok = pairs(3);
                o += "10";
            } else if (v == 101) {
                set = A;
            } else if (v <= 105) {
                // 102 to 105 borrow one to four characters from B, and decoding then returns to C.
                ok = b_chars(v - 101);
            } else {
                // 106 is what remains here, the latch to B. In B and A the same codeword latches
                // to C, so a run of padding merely switches sets and adds no bytes.
                set = B;
            }
        } else if (set == B) {
            if (v <= 100) {
                ok = put_b(v, 0);
            } else if (v == 101) {
                int u;
                // 101 takes a single character from A and stays in B.
                ok = next(u) && put_a(u, 0);
            } else if (v == 102) {
                set = A;
            } else if (v <= 105) {
                // 103 to 105 are two to four digit pairs written without leaving B.
                ok = pairs(v - 101);
            } else {
                set = C;
            }
        } else {
            if (v <= 95) {
                ok = put_a(v, 0);
            } else if (v <= 101) {
                // From A, 96 to 101 borrow one to six characters of B.
                ok = b_chars(v - 95);
            } else if (v == 102) {
                set = B;
            } else if (v <= 105) {
                ok = pairs(v - 101);
            } else {
                set = C;
            }
        }
        if (!ok) return false;
    }
    // Data may end while still in Binary, with its last group not yet turned into bytes.
    if (!flush()) return false;
    // The trailer is not in the codewords. The three numbered headers imply RS and EOT, while the
    // open header 100 implies EOT alone.
    if (out.macro) o += out.macro == 100 ? "\x04" : "\x1e\x04";
    return true;
}

// Reads a symbol in the encoder's reverse order: grid, dots to codewords, check words, mask, code
// sets. The check words cover the masked codewords, so the mask may be removed only after they
// have passed.
reading read_dotcode(const vorn_symbol *s) {
    reading out;
    const int h = s->rows, w = s->width;
    // The sum of height and width must be odd, because the corner positions and the stream order
    // are chosen on that assumption.
    if (h < 5 || w < 5 || (h + w) % 2 == 0) {
        out.why = "bad size";
        return out;
    }
    for (int r = 0; r < h; r++) {
        for (int c = 0; c < w; c++) {
            if ((r + c) % 2 && module_is_set(s, r, c)) {
                out.why = "dot off the grid";
                return out;
            }
        }
    }
    std::vector<int> bits;
    for (const auto &p : stream_order(h, w)) bits.push_back(module_is_set(s, p.first, p.second));
    // The first two dots are the mask and each codeword takes nine, with up to eight dots left
    // over. A 9 x 14 symbol has 63 dots, so 61 / 9 gives 6 codewords.
    const int total = (static_cast<int>(bits.size()) - 2) / 9;
    int nd = 0;  // the most data words whose check words still fit
    while (nd + 1 + 3 + (nd + 1) / 2 <= total) nd++;
    // The number of data words follows from the size alone, padding included. Six codewords hold 2
    // data and 4 check words, since 3 data words would need 4 more and make 7.
    const int nc = 3 + nd / 2;
    // The mask number becomes word 0 and is protected by the check words like the data.
    std::vector<int> words{bits[0] * 2 + bits[1]};
    for (int k = 0; k < nd + nc; k++) {
        int dots = 0;
        for (int b = 0; b < 9; b++) dots = dots * 2 + bits[2 + 9 * k + b];
        words.push_back(std::max(pattern_value(dots), 0));  // an unknown pattern is left to the check words
    }
    if (!check_blocks(words, nd + 1, out)) {
        out.why = "check words";
        return out;
    }
    static constexpr int kWeights[4] = {0, 3, 7, 17};
    out.mask = words[0];
    out.check_count = nc;
    // Masking adds the weight times the data index modulo 113, and this subtracts it again. The
    // difference can be far below zero, hence the second 113: word 10 at index 50 under weight 3
    // is -140, which leaves -27 and then 86.
    for (int i = 0; i < nd; i++) out.data.push_back(((words[i + 1] - kWeights[out.mask] * i) % 113 + 113) % 113);
    out.ok = decode_sets(out.data, out);
    if (!out.ok) out.why = "code sets";
    return out;
}

// The data codewords without the trailing padding (106, or 109 then 106 after Binary).
std::vector<int> unpadded(const reading &r) {
    // Works on a copy. The single 109 is taken off after the 106s because it is the latch that
    // leaves Binary ahead of the padding.
    std::vector<int> d = r.data;
    while (!d.empty() && d.back() == 106) d.pop_back();
    if (!d.empty() && d.back() == 109) d.pop_back();
    return d;
}

// ---------------------------------------------------------------------------------------------
// Helpers

struct dc_options {
    // The tests fill these fields by position, so their order must not change. option_2 is the
    // wanted width, with 0 for automatic, and option_3 holds the mask choice 1 to 8 shifted left
    // by eight bits.
    int option_2 = 0;
    int option_3 = 0;
    int input_mode = 0;
    int output_options = 0;
    int eci = 0;
};

// Calls the encoder directly, without the library's own input handling. The symbol is returned
// after a refusal too, so that a test can look at its message and size.
record_ptr encoded(const std::string &data, const dc_options &o = {}, int *ret = nullptr) {
    record_ptr s = make_symbol(VORN_DOTCODE);
    s->option_2 = o.option_2;
    s->option_3 = o.option_3;
    s->input_mode = o.input_mode;
    s->output_options = o.output_options;
    s->eci = o.eci;
    const int r = encode_with(dotcode, s.get(), data);
    if (ret) *ret = r;
    return s;
}

// True for forced corners and also for corners that happen to be dark. It therefore tells only
// whether a correction may be excused, not that one must have occurred.
bool corners_dark(const vorn_symbol *s) {
    for (const auto &p : corners_of(s->rows, s->width)) {
        if (!module_is_set(s, p.first, p.second)) return false;
    }
    return true;
}

// Both arguments are evaluated more than once, so they must have no side effects. The do-while
// makes the expansion a single statement.
#define EXPECT_READS(s, data)                                                         \
    do {                                                                              \
        const reading r_ = read_dotcode(s);                                           \
        EXPECT_TRUE(r_.ok) << r_.why << " for " << printable(data);                   \
        EXPECT_EQ(printable(r_.bytes), printable(data));                              \
        /* forced corner dots may hide one codeword, which the check words restore */ \
        EXPECT_LE(r_.corrected, corners_dark(s) ? 1 : 0) << printable(data);          \
    } while (0)

// Takes the bytes as numbers, so that a case can hold a NUL, which would end a C string, as well
// as values above 127.
std::string bytes_from(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Tests

TEST(DotCodeRoundTrip, ReadsBackEveryKindOfData) {
    std::string all_bytes;
    // NUL is left out here and has a case of its own above the long ones.
    for (int c = 1; c < 256; c++) all_bytes += static_cast<char>(c);
    const std::vector<std::string> cases = {
        "A",
        "1",
        "12",
        "12345",
        "DotCode 2D",
        "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        "Line one\r\nLine two\r\n",
        "\tTab first",
        bytes_from({0x1d, 'A', 0x1e, 'b', 0x1c}),
        bytes_from({0x00, 0x01, 0x02, 'a', 0x03, 'B', 0x7f, 0x0d, 'x'}),
        "ABC123456789012345678DEF",
        "1712345610987",
        "a12b3456c78901d",
        "http://www.example.com/path?q=1",
        bytes_from({0xC0, 0xC1, 0xC2, 0xC3, 0xC4}),
        bytes_from({0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 'A', 'B', 'C', 'D'}),
        bytes_from({0x80, '1', 'x', 0x9F, '2', 0xA0, 'y', 0xFF, 'z', 0xE9}),
        bytes_from({0xE9, 0x01, 0xF0, 0x02, 0xFE, 'a', 0x85, '\r', '\n', 0xB0}),
        bytes_from({0xFF, 0xFF, 0xFF, '1', '2', '3', '4', '5', '6', 0xFF, '7', '8', '9', '0', '1',
                    '2',  '3',  '4',  '5', '6', '7', '8', '9', '0', '1',  '2', '3', '4', 0x80}),
        all_bytes,
        digits(300),
        std::string(400, 'x'),
    };
    for (const auto &data : cases) {
        int ret;
        record_ptr s = encoded(data, {}, &ret);
        ASSERT_EQ(ret, 0) << printable(data) << ": " << s->errtxt;
        EXPECT_READS(s.get(), data);
        EXPECT_TRUE(s->output_options & VORN_BARCODE_DOTTY);
        // Each row is one module high, since dots are not stretched like bars.
        for (int r = 0; r < s->rows; r++) EXPECT_EQ(s->row_height[r], 1);
    }
}

// Seeded random data over alphabets that stress the code-set choices: digit runs, CR LF, controls,
// lower and upper case, high bytes; each symbol must read back.
TEST(DotCodeRoundTrip, RandomDataReadsBack) {
    std::mt19937 rng(115);
    const std::vector<std::string> alphabets = {"0123456789",
                                                "0123456789AB",
                                                "aB1\r\n\t",
                                                std::string("\x01\x1d\x1e\x7f ~a0", 8),
                                                "17010203041011",
                                                std::string("\x80\xa0\xff\xe9"
                                                            "0123",
                                                            8),
                                                std::string("\xc0\xc1"
                                                            "Ab12\x05",
                                                            7)};
    for (int round = 0; round < 400; round++) {
        const std::string &alphabet = alphabets[round % alphabets.size()];
        std::string data;
        const int length = 1 + static_cast<int>(rng() % 120);
        for (int i = 0; i < length; i++) {
            // Mostly runs of one character class, so that shifts and latches both occur.
            data += alphabet[(i / (1 + rng() % 5) + rng() % 2) % alphabet.size()];
        }
        dc_options o;
        // The option periods 11, 5, 7 and 3 share no factor, so over 400 rounds the options occur
        // alone and in combination.
        if (round % 11 == 4) {  // GS1: FNC1 as "[" among digits and letters, after a leading AI
            o.input_mode = VORN_GS1_MODE;
            // The cast keeps the index from becoming negative for high bytes. The table has 13
            // entries, so each byte maps to a digit, "[", "A" or "B".
            for (char &c : data) c = "0123456789[AB"[static_cast<unsigned char>(c) % 13];
            data = "01" + data;
        }
        if (round % 5 == 1) o.output_options = VORN_READER_INIT;
        // The random designator can be 0, which means no ECI; the comparison below expects -1 in
        // that case.
        if (round % 7 == 2) o.eci = static_cast<int>(rng() % 1000);
        // Gives one of the choices 1 to 8, so forced corners are among the random cases as well.
        if (round % 3 == 0) o.option_3 = static_cast<int>(1 + rng() % 8) << 8;
        int ret;
        record_ptr s = encoded(data, o, &ret);
        ASSERT_EQ(ret, 0) << printable(data) << ": " << s->errtxt;
        const reading r = read_dotcode(s.get());
        ASSERT_TRUE(r.ok) << r.why << " for " << printable(data);
        EXPECT_EQ(printable(r.bytes), printable(data));
        EXPECT_EQ(r.reader_init, o.output_options == VORN_READER_INIT);
        EXPECT_EQ(r.eci, o.eci ? o.eci : -1);
        EXPECT_LE(r.corrected, corners_dark(s.get()) ? 1 : 0);
    }
}

// Codewords of the encodation rules, read back from the symbol with the reader.
TEST(DotCodeCodewords, RulesWriteTheExpectedCodewords) {
    struct cw_case {
        std::string data;
        dc_options options;
        std::vector<int> codewords;
    };
    const std::vector<cw_case> cases = {
        // Two leading digits in data that are not GS1 get an FNC1 first; the lone 5 is shifted to B.
        {"12345", {}, {107, 12, 34, 102, 21}},
        // A leading HT, FS, GS or RS latches to A with its A value.
        {"\tAB", {}, {101, 73, 33, 34}},
        {"A", {}, {102, 33}},
        {"ABCDE", {}, {106, 33, 34, 35, 36, 37}},
        // "17" six digits "10" packs into 100 and three pairs.
        {"17123456101", {}, {107, 100, 12, 34, 56, 102, 17}},
        // Structured messages: the header becomes 106 and its type, the closing RS EOT is implied.
        {"[)>\x1e"
         "05\x1d"
         "AB\x1e\x04",
         {},
         {106, 97, 33, 34}},
        {"[)>\x1e"
         "06\x1d"
         "AB\x1e\x04",
         {},
         {106, 98, 33, 34}},
        {"[)>\x1e"
         "12\x1d"
         "AB\x1e\x04",
         {},
         {106, 99, 33, 34}},
        {"[)>\x1e"
         "07AB\x04",
         {},
         {106, 100, 16, 23, 33, 34}},
        // Reader initialisation, then ECI designators of one and of three value codewords.
        {"AB", {0, 0, 0, VORN_READER_INIT, 0}, {109, 103, 33, 34}},
        {"AB", {0, 0, 0, 0, 26}, {108, 26, 103, 33, 34}},
        {"AB", {0, 0, 0, 0, 1000}, {108, 40, 8, 56, 103, 33, 34}},
        {"AB", {0, 0, 0, 0, 811799}, {108, 103, 64, 80, 103, 33, 34}},
        // Upper shifts: 110 with the A value of byte - 128, 111 with the B value of byte - 128.
        {bytes_from({0x80, '1'}), {}, {110, 64, 102, 17}},
        {bytes_from({0x9F, '1'}), {}, {110, 95, 102, 17}},
        {bytes_from({0xA0, '1'}), {}, {111, 0, 102, 17}},
        {bytes_from({0xE9, '1'}), {}, {111, 73, 102, 17}},
        {bytes_from({0xFF, '1'}), {}, {111, 95, 102, 17}},
        {bytes_from({'A', 'B', 'C', 'D', 'E', 0xE9, 'F'}), {}, {106, 33, 34, 35, 36, 37, 111, 73, 38}},
        {bytes_from({'\t', 'A', 0x85, 0x01}), {}, {101, 73, 33, 110, 69, 65}},
        // Without a digit after it, a high byte in C latches to Binary; one byte is two codewords.
        {bytes_from({'A', 0xE9, 'B'}), {}, {102, 33, 112, 2, 27, 110, 34}},
        // Five bytes in Binary are six base-103 codewords; before letters the group is closed by a
        // codeword 0 and a latch.
        {bytes_from({0xC0, 0xC1, 0xC2, 0xC3, 0xC4}), {}, {112, 74, 84, 20, 49, 65, 12}},
        {bytes_from({0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 'A', 'B', 'C', 'D'}),
         {},
         {112, 74, 84, 20, 49, 65, 12, 0, 110, 33, 34, 35, 36}},
        // GS1: the leading digits imply GS1, so no FNC1 first; "[" is FNC1.
        {"0112345678901231[10AB", {0, 0, VORN_GS1_MODE, 0, 0}, {1, 12, 34, 56, 78, 90, 12, 31, 107, 10, 103, 33, 34}},
        // An FNC1 inside a run shifted to B stays FNC1.
        {"10AB[2112", {0, 0, VORN_GS1_MODE, 0, 0}, {10, 104, 33, 34, 107, 21, 12}},
    };
    for (const auto &c : cases) {
        int ret;
        record_ptr s = encoded(c.data, c.options, &ret);
        ASSERT_EQ(ret, 0) << printable(c.data) << ": " << s->errtxt;
        const reading r = read_dotcode(s.get());
        ASSERT_TRUE(r.ok) << r.why;
        // Only the trailing padding is dropped, so latches, shifts and prefixes must match
        // codeword for codeword. A different but still readable encodation fails here.
        EXPECT_EQ(unpadded(r), c.codewords) << printable(c.data);
        EXPECT_EQ(printable(r.bytes), printable(c.data));
    }
}

// The tail decides the route: a digit after the high byte leads to an upper shift, a letter to
// another encodation. Only the shift has its codewords checked: 159 must give 110 and 95, and 160
// must give 111 and 0.
TEST(DotCodeCodewords, BinaryShiftValuesStayInTheCodewordRange) {
    for (int byte = 128; byte < 256; byte++) {
        for (const std::string tail : {"1", "x"}) {
            const std::string data = std::string(1, static_cast<char>(byte)) + tail;
            int ret;
            record_ptr s = encoded(data, {}, &ret);
            ASSERT_EQ(ret, 0) << byte;
            const reading r = read_dotcode(s.get());
            ASSERT_TRUE(r.ok) << byte << ": " << r.why;
            EXPECT_EQ(r.bytes, data) << byte;
            ASSERT_GE(r.data.size(), 2u);
            if (tail == "1") {
                EXPECT_EQ(r.data[0], byte < 160 ? 110 : 111) << byte;
                EXPECT_EQ(r.data[1], byte < 160 ? byte - 64 : byte - 160) << byte;
            }
        }
    }
}

TEST(DotCodeReaderInit, FlagsAndEciAreRead) {
    record_ptr s = encoded("12ab", {0, 0, 0, VORN_READER_INIT, 3});
    const reading r = read_dotcode(s.get());
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_TRUE(r.reader_init);
    EXPECT_TRUE(r.fnc1_first);
    EXPECT_EQ(r.eci, 3);
    EXPECT_EQ(r.bytes, "12ab");
}

// Automatic sizes keep height to width near 2 : 3, the sum of the two odd, and room for the data.
TEST(DotCodeSize, AutomaticSizeFitsTheData) {
    for (int n : {1, 2, 5, 10, 20, 40, 80, 160, 320, 640, 1200}) {
        const std::string data = digits(n);
        int ret;
        record_ptr s = encoded(data, {}, &ret);
        ASSERT_EQ(ret, 0) << n << ": " << s->errtxt;
        EXPECT_EQ((s->rows + s->width) % 2, 1) << n;
        EXPECT_LE(s->rows, s->width) << n;
        // Allows small symbols to stray from 2 : 3 through rounding. For a width of 14 the bound
        // is 21 - 6 = 15, which 9 rows meet with 27.
        EXPECT_GE(s->rows * 3, s->width * 3 / 2 - 6) << n;
        EXPECT_READS(s.get(), data);
    }
}

// n letters are n + 1 codewords (a shift or latch to B first); with c = 3 + (n + 1) / 2 check words the
// area is 2 (9 (n + 1 + c) + 2), and the automatic size its nearest 2 : 3 rectangle with an odd sum.
TEST(DotCodeSize, AutomaticSizesOfTheAreaRule) {
    const struct {
        int letters, rows, width;
    } cases[] = {{1, 9, 14},   {2, 10, 13},  {3, 11, 16},  {5, 12, 19},  {8, 14, 21},   {13, 17, 26},
                 {21, 21, 32}, {34, 26, 39}, {55, 33, 48}, {89, 41, 62}, {144, 52, 77}, {233, 66, 97}};
    // Five letters, for instance, are 6 data and 6 check words: 12 x 9 + 2 = 110 dots, or an area
    // of 220, which 12 x 19 = 228 holds.
    for (const auto &c : cases) {
        record_ptr s = encoded(std::string(c.letters, 'K'));
        EXPECT_EQ(s->rows, c.rows) << c.letters;
        EXPECT_EQ(s->width, c.width) << c.letters;
    }
    // A given width takes the least height that holds the area, made odd-sum: "A" needs 112.
    const struct {
        int width, rows;
    } widths[] = {{5, 24}, {6, 19}, {7, 16}, {8, 15}, {9, 14}, {11, 12}, {13, 10}, {20, 7}, {22, 7}};
    // Width 8 needs 112 / 8 = 14 rows, but 14 + 8 is even, so 15 are used. Width 5 rounds 22.4 up
    // to 23 and then goes to 24 for the same reason.
    for (const auto &w : widths) {
        record_ptr s = encoded("A", {w.width});
        EXPECT_EQ(s->rows, w.rows) << w.width;
        EXPECT_EQ(s->width, w.width);
        EXPECT_READS(s.get(), "A");
    }
}

// "A" has 2 data codewords and 4 check words, 56 dots (area 112): 9 x 14 holds them.
TEST(DotCodeSize, SmallestSymbols) {
    record_ptr s = encoded("A");
    EXPECT_EQ(s->rows, 9);
    EXPECT_EQ(s->width, 14);
    const reading r = read_dotcode(s.get());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.size(), 2u);  // 102, 33 and four check words: 56 of the 63 dot positions
}

// With a width given, the height is the least that holds the data, made odd-sum; each width filled to
// capacity takes the next height with one character more.
TEST(DotCodeSize, GivenWidthFilledToCapacity) {
    for (int width : {5, 6, 13, 20, 41, 100, 200}) {
        // 0 means that no length has been accepted yet, which tells the refusals of short data
        // from those of long data.
        int prev_rows = 0;
        int grown = 0;
        for (int n = 1; n <= 2000 && grown < 3; n++) {
            const std::string data(n, 'K');
            int ret;
            record_ptr s = encoded(data, {width}, &ret);
            if (ret != 0) {
                // Short data under a wide width leave the height below 5 dots; long data under a
                // narrow one pass 200.
                EXPECT_EQ(ret, VORN_ERROR_INVALID_OPTION) << width << " " << n;
                // A refusal after accepted lengths means that the height limit is reached, and
                // longer data cannot fit either.
                if (prev_rows) break;
                continue;
            }
            EXPECT_EQ(s->width, width);
            EXPECT_EQ((s->rows + width) % 2, 1);
            if (prev_rows && s->rows != prev_rows) {
                EXPECT_GT(s->rows, prev_rows) << width << " " << n;
                // The last size filled to capacity still reads back.
                record_ptr full = encoded(std::string(n - 1, 'K'), {width});
                EXPECT_EQ(full->rows, prev_rows);
                EXPECT_READS(full.get(), std::string(n - 1, 'K'));
                grown++;
            }
            prev_rows = s->rows;
            EXPECT_READS(s.get(), data);
        }
        // Makes sure that the loop really met three changes of height, and did not end early on a
        // refusal or at 2000 letters.
        if (width >= 13) {
            EXPECT_EQ(grown, 3) << width;
        }
    }
}

TEST(DotCodeSize, TallestSymbolForAWidthThenTooLarge) {
    // Width 200 holds up to 199 rows; past that the size is refused.
    int lo = 1, hi = 4000;
    while (lo < hi) {
        // Rounding up keeps mid above lo, so the loop ends when the two are neighbours. Very short
        // data are refused at this width too, which would mislead the search, but its first probe
        // is 2001 digits and accepted lengths move lo upwards from there.
        const int mid = (lo + hi + 1) / 2;
        int ret;
        encoded(digits(mid), {200}, &ret);
        if (ret == 0) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    int ret;
    record_ptr s = encoded(digits(lo), {200}, &ret);
    ASSERT_EQ(ret, 0);
    // With an even width the height must be odd, so 199 is the last one within the limit of 200.
    EXPECT_EQ(s->rows, 199);
    EXPECT_READS(s.get(), digits(lo));
    record_ptr t = encoded(digits(lo + 1), {200}, &ret);
    EXPECT_EQ(ret, VORN_ERROR_INVALID_OPTION);
    EXPECT_STREQ(t->errtxt, "526: Specified symbol size is too large");
}

TEST(DotCodeErrors, MessagesAndCodes) {
    struct err_case {
        std::string data;
        dc_options options;
        int code;
        const char *message;
    };
    // The first option is the width and the fifth the ECI. Width 1 shows which refusal comes
    // first: "A" passes the upper limit with its 112 rows and is too small, while 30 letters need
    // an area of 886 and are too large.
    const std::vector<err_case> cases = {
        {"A", {0, 0, 0, 0, 811800}, VORN_ERROR_INVALID_OPTION, "525: Invalid ECI"},
        {"A", {201}, VORN_ERROR_INVALID_OPTION, "526: Specified symbol size is too large"},
        {"A", {2147483647}, VORN_ERROR_INVALID_OPTION, "526: Specified symbol size is too large"},
        {std::string(3000, 'a'), {}, VORN_ERROR_INVALID_OPTION, "526: Specified symbol size is too large"},
        {"A", {4}, VORN_ERROR_INVALID_OPTION, "527: Specified symbol size has a dimension which is too small"},
        {"A", {150}, VORN_ERROR_INVALID_OPTION, "527: Specified symbol size has a dimension which is too small"},
        {"A", {1}, VORN_ERROR_INVALID_OPTION, "527: Specified symbol size has a dimension which is too small"},
        {std::string(30, 'a'), {1}, VORN_ERROR_INVALID_OPTION, "526: Specified symbol size is too large"},
        {"A", {-3}, VORN_ERROR_INVALID_OPTION, "527: Specified symbol size has a dimension which is too small"},
    };
    for (const auto &c : cases) {
        int ret;
        record_ptr s = encoded(c.data, c.options, &ret);
        EXPECT_EQ(ret, c.code) << c.message;
        EXPECT_STREQ(s->errtxt, c.message);
        // A refused symbol must not carry a size, or a caller could take it for a drawable one.
        EXPECT_EQ(s->rows, 0);
        EXPECT_EQ(s->width, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Masks

// The scoring rules, applied to a symbol's dots.
long long score_of(const vorn_symbol *s) {
    // Recomputes the score from the finished dots, independently of the encoder. It is the weakest
    // edge, less the square of the isolated positions, less a penalty for empty rows and columns;
    // higher is better.
    const int H = s->rows, W = s->width;
    // Positions outside the symbol count as light, so the neighbour tests below need no bounds
    // checks.
    auto dot = [&](int r, int c) { return r >= 0 && c >= 0 && r < H && c < W && module_is_set(s, r, c); };
    // The number of dots plus the distance from first to last: dots at 0, 4 and 12 score 3 + 12 =
    // 15. The -1 for an edge without dots stays negative after scaling, which is how it is
    // recognised.
    auto extent = [&](std::vector<int> at) -> long long {
        if (at.empty()) return -1;
        return static_cast<long long>(at.size()) + at.back() - at.front();
    };
    std::vector<int> top, bottom, left, right;
    for (int c = 0; c < W; c++) {
        if (dot(0, c)) top.push_back(c);
        if (dot(H - 1, c)) bottom.push_back(c);
    }
    for (int r = 0; r < H; r++) {
        if (dot(r, 0)) left.push_back(r);
        if (dot(r, W - 1)) right.push_back(r);
    }
    // Each edge is scaled by the other dimension, so that the short and long sides can be
    // compared.
    const long long e[4] = {extent(top) * H, extent(bottom) * H, extent(left) * W, extent(right) * W};
    for (long long v : e) {
        if (v < 0) return -99999;
    }
    const long long worst = std::min(std::min(e[0], e[1]), std::min(e[2], e[3]));
    long long penalty = 0;
    auto add_runs = [&](int count, int base, auto empty) {
        int run = 0;
        // Looks at the inner lines only, as the edges are scored above. The loop goes one step
        // past the last inner line to close a run that reaches it.
        for (int k = 1; k <= count - 2 + 1; k++) {
            if (k <= count - 2 && empty(k)) {
                run++;
            } else if (run) {
                // A run costs the line length raised to the run length: in a symbol 14 wide one
                // empty row costs 14, and two together cost 196.
                long long p = 1;
                for (int i = 0; i < run; i++) p *= base;
                penalty += p;
                run = 0;
            }
        }
    };
    add_runs(H, W, [&](int r) {
        for (int c = 0; c < W; c++) {
            if (dot(r, c)) return false;
        }
        return true;
    });
    add_runs(W, H, [&](int c) {
        for (int r = 0; r < H; r++) {
            if (dot(r, c)) return false;
        }
        return true;
    });
    long long lone = 0;
    for (int r = 0; r < H; r++) {
        for (int c = 0; c < W; c++) {
            if ((r + c) % 2) continue;
            const bool diagonal = dot(r - 1, c - 1) || dot(r - 1, c + 1) || dot(r + 1, c - 1) || dot(r + 1, c + 1);
            const bool apart = dot(r, c - 2) || dot(r, c + 2) || dot(r - 2, c) || dot(r + 2, c);
            // A grid position counts when it has no dot diagonally beside it and is either light
            // itself or a dot with no other dot two places away in its row or column.
            if (!diagonal && (!dot(r, c) || !apart)) lone++;
        }
    }
    return worst - lone * lone - penalty;
}

// Sizes are compared first, so the loops stay inside both symbols.
bool same_matrix(const vorn_symbol *a, const vorn_symbol *b) {
    if (a->rows != b->rows || a->width != b->width) return false;
    for (int r = 0; r < a->rows; r++) {
        for (int c = 0; c < a->width; c++) {
            if (module_is_set(a, r, c) != module_is_set(b, r, c)) return false;
        }
    }
    return true;
}

TEST(DotCodeMask, GivenMasksAreApplied) {
    const std::string data = "Mask test 0123";
    for (int option = 1; option <= 8; option++) {
        record_ptr s = encoded(data, {0, option << 8});
        const reading r = read_dotcode(s.get());
        ASSERT_TRUE(r.ok) << option << ": " << r.why;
        // Choices 5 to 8 repeat masks 0 to 3 with the corners forced dark: choice 6 is (6 - 1) & 3
        // = mask 1.
        EXPECT_EQ(r.mask, (option - 1) & 3);
        EXPECT_EQ(r.bytes, data);
        if (option >= 5) {
            EXPECT_TRUE(corners_dark(s.get())) << option;
        }
        EXPECT_LE(r.corrected, 1);
    }
}

// The automatic choice is the best-scoring mask (later ones win ties); when none of the four beats
// height x width / 2, the four with forced corners compete as well.
TEST(DotCodeMask, AutomaticChoiceIsTheBestScore) {
    int fallbacks = 0;
    for (int n = 1; n <= 60; n++) {
        // Every third length is digits and the others repeat one letter that changes with the
        // length, so the masks meet different codewords.
        const std::string data = n % 3 ? std::string(n, static_cast<char>('A' + n % 26)) : digits(n);
        record_ptr automatic = encoded(data);
        const reading r = read_dotcode(automatic.get());
        ASSERT_TRUE(r.ok) << n;
        EXPECT_EQ(r.bytes, data);
        std::vector<record_ptr> forced;
        std::vector<long long> scores;
        for (int k = 0; k < 8; k++) {
            forced.push_back(encoded(data, {0, (k + 1) << 8}));
            scores.push_back(score_of(forced.back().get()));
        }
        int best = 0;
        for (int k = 1; k < 4; k++) {
            // The comparison with >= lets a later mask win a tie, matching the encoder's rule;
            // with > an equal score would pick another matrix.
            if (scores[k] >= scores[best]) best = k;
        }
        if (scores[best] <= automatic->rows * automatic->width / 2) {
            fallbacks++;
            for (int k = 4; k < 8; k++) {
                // Starts from the best unforced mask, so a forced one replaces it only by scoring
                // at least as high.
                if (scores[k] >= scores[best]) best = k;
            }
        }
        // Compares dots instead of mask numbers, as the number read back cannot tell a forced
        // choice from its unforced twin.
        EXPECT_TRUE(same_matrix(automatic.get(), forced[best].get())) << "length " << n << " best " << best;
    }
    // Without a fallback in these 60 lengths the second round of the choice would go untested.
    EXPECT_GT(fallbacks, 0);
}

TEST(DotCodeMask, EmptyEdgeScoresWorst) {
    record_ptr s = encoded("AB");
    for (int c = 0; c < s->width; c++) unset_module(s.get(), 0, c);
    EXPECT_EQ(score_of(s.get()), -99999);
}

// ---------------------------------------------------------------------------------------------
// Pipeline and output

TEST(DotCodePipeline, Gs1AndEciThroughTheLibrary) {
    record_ptr s = make_symbol(VORN_DOTCODE);
    s->input_mode = VORN_GS1_MODE;
    const std::string gs1 = "[01]12345678901231[10]ABC123[17]250101";
    ASSERT_EQ(
        VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(gs1.data()), static_cast<int>(gs1.size())),
        0)
        << s->errtxt;
    reading r = read_dotcode(s.get());
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_FALSE(r.fnc1_first);
    // A separator appears only before 17, because batch number 10 has a variable length while 01
    // is fixed.
    EXPECT_EQ(r.bytes,
              "0112345678901231"
              "10ABC123[17250101");

    record_ptr u = make_symbol(VORN_DOTCODE);
    u->input_mode = VORN_UNICODE_MODE;
    const std::string text =
        "Ж"
        "123";  // not in Latin-1: an ECI is chosen
    const int ret = VornBarcode_Encode(u.get(), reinterpret_cast<const unsigned char *>(text.data()),
                                       static_cast<int>(text.size()));
    // The result is not 0 although a symbol is made, so the symbol is still read back below.
    EXPECT_EQ(ret, 3) << u->errtxt;
    r = read_dotcode(u.get());
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.eci, 7);  // ISO 8859-5
    EXPECT_EQ(r.bytes,
              "\xB6"
              "123");
}

// Only encodes. Each test then calls the drawing function it wants, with the file name and scale
// already in place.
record_ptr rendered_dotcode(const char *outfile) {
    record_ptr s = make_symbol(VORN_DOTCODE);
    std::snprintf(s->outfile, sizeof s->outfile, "%s", outfile);
    s->output_options = VORN_BARCODE_MEMORY;
    s->scale = 5.0f;
    const std::string data = "Dots 2024";
    EXPECT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.data()),
                                 static_cast<int>(data.size())),
              0);
    EXPECT_TRUE(s->output_options & VORN_BARCODE_DOTTY);
    return s;
}

int dots_of(const vorn_symbol *s) {
    int n = 0;
    for (int r = 0; r < s->rows; r++) {
        for (int c = 0; c < s->width; c++) n += module_is_set(s, r, c);
    }
    return n;
}

int count_of(const std::string &hay, const std::string &needle) {
    int n = 0;
    // Moves on by one character after each hit, so overlapping matches would count too.
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) n++;
    return n;
}

TEST(DotCodeOutput, RasterDrawsDiscs) {
    record_ptr s = rendered_dotcode("out.gif");
    ASSERT_EQ(VornBarcode_Buffer(s.get(), 0), 0) << s->errtxt;
    const int f = 10;  // pixels per module at scale 5
    auto dark = [&](int x, int y) {
        const unsigned char *p = s->bitmap + (static_cast<size_t>(y) * s->bitmap_width + x) * 3;
        return p[0] < 128;
    };
    // Guards the pixel reads below, which have no bounds checks of their own.
    ASSERT_GE(s->bitmap_width, s->width * f);
    ASSERT_GE(s->bitmap_height, s->rows * f);
    for (int r = 0; r < s->rows; r++) {
        for (int c = 0; c < s->width; c++) {
            // Samples the middle of each module: column 3 is read at x = 35.
            EXPECT_EQ(dark(c * f + f / 2, r * f + f / 2), module_is_set(s.get(), r, c) == 1) << r << "," << c;
            EXPECT_FALSE(dark(c * f, r * f)) << r << "," << c;  // a disc leaves the module's corner light
        }
    }
}

TEST(DotCodeOutput, VectorSvgAndEpsDrawCircles) {
    record_ptr v = rendered_dotcode("out.svg");
    ASSERT_EQ(VornBarcode_Buffer_Vector(v.get(), 0), 0) << v->errtxt;
    int circles = 0;
    for (const vorn_vector_circle *c = v->vector->circles; c; c = c->next, circles++) {
        // The centre lies inside its module, so dropping the fraction gives the column and row: x
        // = 35 is column 3.
        const int col = static_cast<int>(c->x / 10.0f), row = static_cast<int>(c->y / 10.0f);  // 2 x scale
        EXPECT_TRUE(module_is_set(v.get(), row, col)) << row << "," << col;
    }
    // Each circle was found on a dot above; the equal count guards against dots left undrawn.
    EXPECT_EQ(circles, dots_of(v.get()));
    EXPECT_EQ(v->vector->rectangles, nullptr);

    record_ptr svg = rendered_dotcode("out.svg");
    ASSERT_EQ(VornBarcode_Print(svg.get(), 0), 0) << svg->errtxt;
    EXPECT_EQ(count_of(svg->rendered_text, "<circle "), dots_of(svg.get()));
    EXPECT_EQ(count_of(svg->rendered_text, "<rect "), 1);  // the background only

    record_ptr eps = rendered_dotcode("out.eps");
    ASSERT_EQ(VornBarcode_Print(eps.get(), 0), 0) << eps->errtxt;
    // One such operator is written for each disc, so the count must equal the dots.
    EXPECT_EQ(count_of(eps->rendered_text, " TD\n"), dots_of(eps.get()));
}

}  // namespace

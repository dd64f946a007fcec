// Code 16K: every symbol is read back by an independent reader built from EN 12323 (row patterns, the
// Code 128 character patterns, the mode indicator, both check characters) and its data compared with
// the input.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "c128_patterns.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// Code 16K's value 106, which only a check character takes, is the pattern 211133.
int char_value(const std::string &widths) { return widths == "211133" ? 106 : c128_value_of(widths); }

// Each pattern is four element widths of 7 modules in all; start and stop patterns are both looked
// up here.
const char *const kRowPatterns[8] = {"3211", "2221", "2122", "1411", "1132", "1231", "1114", "3112"};

// Row r is framed by start pattern r mod 8 and stop pattern (r + 4 * (r / 8)) mod 8.
int row_of(int start, int stop) {
    // Rows 0 to 7 have equal start and stop numbers, rows 8 to 15 a stop four further on: row 9 is
    // start 1, stop 5. The pair thus tells 16 rows apart with eight patterns. A pair that no row
    // uses, or a -1 from index_of, gives -1.
    for (int r = 0; r < 16; ++r) {
        if (start == r % 8 && stop == (r + 4 * (r / 8)) % 8) return r;
    }
    return -1;
}

// rows and mode come from the mode indicator, not from the record. After an error the fields hold
// defaults or a partial read, so tests check error first.
struct c16k_read {
    std::string error;  // empty when the symbol reads
    int rows = 0;
    int mode = -1;
    int pads = 0;
    bool reader_init = false;
    std::vector<int> codewords;
    std::string data;  // FNC1 after the first position as "["
};

int index_of(const char *const table[], int size, const std::string &widths) {
    for (int i = 0; i < size; ++i) {
        if (widths == table[i]) return i;
    }
    return -1;
}

// Element widths to codewords, row by row.
bool read_codewords(const vorn_symbol *s, c16k_read &out) {
    for (int r = 0; r < s->rows; ++r) {
        const std::string w = widths_of(s, r);
        int total = 0;
        for (char c : w) total += c - '0';
        // A row is 4 + 1 + 5 * 6 + 4 = 39 elements and 7 + 1 + 5 * 11 + 7 = 70 modules. The comma
        // expression stores the message, then returns false.
        if (w.size() != 39 || total != 70) return out.error = "row " + std::to_string(r) + " size", false;
        const int start = index_of(kRowPatterns, 8, w.substr(0, 4));
        const int stop = index_of(kRowPatterns, 8, w.substr(35, 4));
        // The frame must name the row's own position, so swapped or repeated rows are caught.
        // Element 4 is a one-module separator before the five characters.
        if (row_of(start, stop) != r || w[4] != '1') return out.error = "row " + std::to_string(r) + " frame", false;
        for (int k = 0; k < 5; ++k) {
            const int v = char_value(w.substr(5 + 6 * k, 6));
            if (v < 0) return out.error = "row " + std::to_string(r) + " character", false;
            out.codewords.push_back(v);
        }
    }
    return true;
}

// The last two codewords are the checks, so cw must hold at least those. The first check weighs
// the codewords before it from 2 up; the second weighs from 1 up and includes the first. For 1, 33
// and six pads of 103: 4118 % 107 = 52, then (3466 + 9 * 52) % 107 = 82.
bool checks_hold(const std::vector<int> &cw) {
    const size_t k = cw.size() - 2;
    int c1 = 0, c2 = 0;
    for (size_t i = 0; i < k; ++i) c1 += static_cast<int>(i + 2) * cw[i];
    for (size_t i = 0; i <= k; ++i) c2 += static_cast<int>(i + 1) * cw[i];
    return c1 % 107 == cw[k] && c2 % 107 == cw[k + 1];
}

// The data codewords in Code 128 terms, starting in the mode's code set.
bool decode_data(c16k_read &out) {
    const std::vector<int> &cw = out.codewords;
    // The mode picks the starting set by its position in the string: 0 is A; 1, 3, 5 and 6 are B;
    // 2 and 4 are C. The mode is a remainder of 7, which keeps the index in range.
    char set = "ABCBCBB"[out.mode];
    int until_c = out.mode == 5 ? 1 : out.mode == 6 ? 2 : 0;  // characters left before the implied Code C
    bool shift = false, fnc4 = false;
    for (size_t k = 1; k + 2 < cw.size(); ++k) {
        const int v = cw[k];
        if (v == 103) {
            out.pads++;
            continue;
        }
        if (out.pads) return out.error = "data after padding", false;
        // A shift swaps A and B for one codeword and is cleared before that codeword is handled;
        // set itself does not change.
        const char cur = shift ? (set == 'A' ? 'B' : 'A') : set;
        shift = false;
        if (cur == 'C') {
            if (v < 100) {
                out.data += static_cast<char>('0' + v / 10);
                out.data += static_cast<char>('0' + v % 10);
            } else if (v == 100 || v == 101) {
                set = v == 100 ? 'B' : 'A';
            } else if (v == 102) {
                out.data += '[';
            } else {
                return out.error = "bad set C value", false;
            }
        } else if (v < 96) {
            // Set A has characters 32 to 95 at values 0 to 63 and control characters 0 to 31 at 64
            // to 95; set B is the value plus 32. FNC4 adds 128 to one character: 73 in set B
            // becomes 73 + 32 + 128 = 233, or 0xE9.
            const int c = cur == 'A' ? (v < 64 ? v + 32 : v - 64) : v + 32;
            out.data += static_cast<char>(c + (fnc4 ? 128 : 0));
            fnc4 = false;
        } else if (v == 96) {
            if (k != 1) return out.error = "FNC3 not first", false;
            out.reader_init = true;
        } else if (v == 98) {
            if (set == 'C') return out.error = "shift in set C", false;
            shift = true;
        } else if (v == 99) {
            set = 'C';
        } else if (v == 100) {
            // 100 and 101 each name a set (B and A), and mean FNC4 when that set is already
            // current.
            if (cur == 'A')
                set = 'B';
            else
                fnc4 = true;
        } else if (v == 101) {
            if (cur == 'A')
                fnc4 = true;
            else
                set = 'A';
        } else if (v == 102) {
            out.data += '[';
        } else {
            return out.error = "bad value " + std::to_string(v), false;
        }
        // Every codeword but a pad counts, function characters included. With reader
        // initialisation FNC3 uses up the single step of mode 5, so "1234" follows directly in set
        // C.
        if (until_c && --until_c == 0) set = 'C';
    }
    if (shift || fnc4) return out.error = "dangling shift or FNC4", false;
    return true;
}

c16k_read read_code16k(const vorn_symbol *s) {
    c16k_read out;
    if (!read_codewords(s, out)) return out;
    if (!checks_hold(out.codewords)) return out.error = "check characters", out;
    // The indicator is 7 * (rows - 2) + mode: 11 gives 11 / 7 + 2 = 3 rows and mode 4.
    out.rows = out.codewords[0] / 7 + 2;
    out.mode = out.codewords[0] % 7;
    if (out.rows != s->rows) return out.error = "row count indicator", out;
    decode_data(out);
    return out;
}

struct c16k_case {
    std::string data;
    int input_mode = 0;
    int output_options = 0;
};

// Calls code16k directly, so GS1 data must already be reduced, with "[" for FNC1. The return code
// goes out through ret because the record is returned for its errtxt and rows.
record_ptr encode(const c16k_case &c, int *ret) {
    record_ptr s = make_symbol(VORN_CODE16K);
    s->input_mode = c.input_mode;
    s->output_options = c.output_options;
    *ret = encode_with(code16k, s.get(), c.data);
    return s;
}

TEST(Code16K, ReadsBackWithModeAndRows) {
    // Rows follow from the codeword count. "AB123456CD" in mode 6 is A, B, three pairs, a change
    // to set B, C and D: 8, and with the indicator and two checks 11, one more than two rows hold.
    struct {
        const char *name;
        c16k_case c;
        int rows, mode;
    } cases[] = {
        {"one letter, the two-row minimum", {"A"}, 2, 1},
        {"eight letters need eleven codewords", {"ABCDEFGH"}, 3, 1},
        {"digits start in set C", {"1234"}, 2, 2},
        {"control characters start in set A",
         {"\x01\x02"
          "AB"},
         2,
         0},
        {"one set B character, then set C implied", {"a1234"}, 2, 5},
        {"an odd digit run lends a digit to set B", {"a12345"}, 2, 6},
        {"shifted control character", {"ab\tcd"}, 2, 1},
        {"latched control characters", {"ab\t\tcd"}, 3, 1},
        {"Latin-1 letters through FNC4", {"\xc0\xe9\xff"}, 2, 1},
        {"extended control range in set A", {"\x80\x9f\x01"}, 2, 0},
        {"an extended first character writes Code C",
         {"\xe9"
          "1234"},
         2,
         1},
        {"two set B characters, then set C implied", {"AB123456CD"}, 3, 6},
        {"GS1 in set C", {"0112345678901231", VORN_GS1_MODE}, 3, 4},
        {"GS1 in set B with FNC1", {"10ABC[2112", VORN_GS1_MODE}, 3, 3},
        {"GS1 odd digit runs around FNC1", {"10123[2112345", VORN_GS1_MODE}, 3, 4},
        {"reader initialisation in set B", {"AB", 0, VORN_READER_INIT}, 2, 1},
        {"reader initialisation, then set C", {"1234", 0, VORN_READER_INIT}, 2, 5},
        {"reader initialisation, one B, then set C", {"a1234", 0, VORN_READER_INIT}, 2, 6},
        {"reader initialisation in set A",
         {"\x01"
          "A",
          0, VORN_READER_INIT},
         2,
         0},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        int ret;
        record_ptr s = encode(t.c, &ret);
        ASSERT_EQ(ret, 0) << s->errtxt;
        const c16k_read r = read_code16k(s.get());
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.data, t.c.data);
        EXPECT_EQ(r.rows, t.rows);
        EXPECT_EQ(r.mode, t.mode);
        EXPECT_EQ(r.reader_init, (t.c.output_options & VORN_READER_INIT) != 0);
        EXPECT_EQ(s->width, 70);
        for (int row = 0; row < s->rows; ++row) EXPECT_EQ(s->row_height[row], 10);
        EXPECT_TRUE(s->output_options & VORN_BARCODE_BIND);
        EXPECT_EQ(s->border_width, 1);
    }
}

// A row holds five codewords; the first row also the mode indicator and the last the two checks.
TEST(Code16K, EveryRowCountFilledThenOneMore) {
    for (int rows = 2; rows <= 16; ++rows) {
        SCOPED_TRACE(rows);
        // Two rows hold 10 - 3 = 7 codewords of data, sixteen hold 80 - 3 = 77. A letter takes one
        // codeword and a digit half of one, so both inputs fill the symbol without padding.
        const int capacity = 5 * rows - 3;
        for (const std::string &full : {letters(capacity), digits(2 * capacity)}) {
            int ret;
            record_ptr s = encode({full}, &ret);
            ASSERT_EQ(ret, 0) << s->errtxt;
            const c16k_read r = read_code16k(s.get());
            ASSERT_EQ(r.error, "");
            EXPECT_EQ(r.data, full);
            EXPECT_EQ(r.rows, rows);
            EXPECT_EQ(r.pads, 0);
        }
        int ret;
        record_ptr more = encode({letters(capacity + 1)}, &ret);
        if (rows < 16) {
            ASSERT_EQ(ret, 0) << more->errtxt;
            EXPECT_EQ(read_code16k(more.get()).rows, rows + 1);
        } else {
            EXPECT_EQ(ret, VORN_ERROR_TOO_LONG);
            EXPECT_STREQ(more->errtxt, "421: Input too long");
            EXPECT_EQ(more->rows, 0);
        }
    }
}

TEST(Code16K, Messages) {
    // Error 420 goes by bytes, 421 by codewords, whose limit is 77. 78 letters, 156 digits as 78
    // pairs, and 77 letters with FNC3 each need one too many.
    struct {
        const char *name;
        c16k_case c;
        int ret;
        const char *errtxt;
    } cases[] = {
        {"161 bytes", {std::string(161, '1')}, 5, "420: Input too long"},
        {"78 codewords of data", {letters(78)}, 5, "421: Input too long"},
        {"156 digits", {digits(156)}, 5, "421: Input too long"},
        {"reader initialisation takes a codeword", {letters(77), 0, VORN_READER_INIT}, 5, "421: Input too long"},
        {"GS1 with reader initialisation",
         {"0112345678901231", VORN_GS1_MODE, VORN_READER_INIT},
         8,
         "422: Cannot use both GS1 mode and Reader Initialisation"},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        int ret;
        record_ptr s = encode(t.c, &ret);
        EXPECT_EQ(ret, t.ret);
        EXPECT_STREQ(s->errtxt, t.errtxt);
        EXPECT_EQ(s->rows, 0);
    }
    int ret;
    record_ptr longest = encode({std::string(160, 'A').substr(0, 77)}, &ret);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(longest->rows, 16);
}

// Random mixes of every kind of byte read back exactly, in the fewest rows.
TEST(Code16K, RandomDataReadsBack) {
    std::mt19937 rng(16);
    const std::string pools[] = {"0123456789", "ABCXYZ ", "abcxyz{", "\x01\x09\x1f", "\x80\x9f\xa0\xc9\xe0\xff"};
    for (int n = 0; n < 400; ++n) {
        c16k_case c;
        const int length = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < length; ++i) {
            const std::string &pool = pools[rng() % (n % 3 == 0 ? 2 : 5)];
            c.data += pool[rng() % pool.size()];
        }
        if (n % 7 == 1) c.output_options = VORN_READER_INIT;
        // GS1 mode with reader initialisation is refused with error 422, so inputs with n % 7 == 1
        // stay out. The "[" overwrites characters from index 1 on, as the reader reports FNC1 only
        // after the first position.
        if (n % 3 == 0 && n % 7 != 1) {
            c.input_mode = VORN_GS1_MODE;
            for (size_t i = 1; i < c.data.size(); i += 1 + rng() % 9) c.data[i] = '[';
        }
        SCOPED_TRACE(c.data);
        int ret;
        record_ptr s = encode(c, &ret);
        // Even 40 bytes can pass the limit of 77 codewords, for example when each needs an FNC4 of
        // its own.
        if (ret == VORN_ERROR_TOO_LONG) continue;
        ASSERT_EQ(ret, 0) << s->errtxt;
        const c16k_read r = read_code16k(s.get());
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.data, c.data);
        // Five pads would fill a row that could be dropped, except at the two-row minimum.
        EXPECT_TRUE(r.pads < 5 || r.rows == 2) << r.pads << " pads in " << r.rows << " rows";
    }
}

TEST(Code16K, Gs1ThroughThePipeline) {
    record_ptr s = make_symbol(VORN_CODE16K);
    s->input_mode = VORN_GS1_MODE;
    const std::string data = "[01]12345678901231[10]AB12";
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.data()),
                                 static_cast<int>(data.size())),
              0)
        << s->errtxt;
    const c16k_read r = read_code16k(s.get());
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.mode, 4);
    // Field 01 has a fixed length, so no "[" stands between it and field 10.
    EXPECT_EQ(r.data,
              "0112345678901231"
              "10AB12");
}

}  // namespace

namespace {

// Binding bars: one above and one below the symbol, and a separator between each two rows, all the
// width of the rows.
TEST(Code16K, BindingBarsInTheBitmap) {
    record_ptr s = make_symbol(VORN_CODE16K);
    const std::string data = letters(30);
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.data()),
                                 static_cast<int>(data.size())),
              0);
    ASSERT_EQ(s->rows, 7);
    ASSERT_EQ(VornBarcode_Buffer(s.get(), 0), 0);
    ASSERT_EQ(s->bitmap_height, (10 * s->rows + 2) * 2);
    for (int k = 0; k <= s->rows; ++k) {
        SCOPED_TRACE(k);
        // At two pixels a module, separator k starts 10 * k modules below the one-module top
        // border, so k = 3 gives y = 62. The bar must run from module 10 to module 80.
        const int y = k == 0 ? 0 : k == s->rows ? s->bitmap_height - 1 : (10 * k + 1) * 2;
        EXPECT_TRUE(dark_span(s.get(), y, 2 * 10, 2 * (10 + 70)));
    }
}

TEST(Code16K, DebugListing) {
    record_ptr s = make_symbol(VORN_CODE16K);
    s->debug = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(encode_with(code16k, s.get(), "AB12"), 0);
    const std::string trace = testing::internal::GetCapturedStdout();
    // Only parts of the listing are compared. Two digits stay in set B, where "1" and "2" are 17
    // and 18; the leading 1 is the indicator for two rows in mode 1.
    EXPECT_NE(trace.find(" Set: BBBB"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Codewords (2 rows): 1 33 34 17 18"), std::string::npos) << trace;
}

}  // namespace

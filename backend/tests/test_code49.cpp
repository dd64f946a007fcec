// Code 49: every symbol is read back by an independent reader built from ANSI/AIM BC6 (the row frame,
// the word parities that number the rows, the row checks, the row count and mode indicator, the X, Y
// and Z symbol checks, numeric mode and the shifts) and its data compared with the input. Whole
// symbols are compared with bwip-js in test/code49.test.js.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/encoders.h"
#include "fixtures.h"
#include "stacked/code49_tables.h"

namespace {

constexpr char kSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr int kNs = 48;  // numeric shift, and the pad

// The standard's ASCII table read backwards: the byte that Shift 1 or Shift 2 followed by each base
// character (in character set order) stands for, -1 where it defines none.
constexpr int kAfterShift1[43] = {'\'', 27, 28, 29, 30, 31, '!', '"', '#', '&', 1,   2,   3,  4,  5,
                                  6,    7,  8,  9,  10, 11, 12,  13,  14,  15,  16,  17,  18, 19, 20,
                                  21,   22, 23, 24, 25, 26, '(', ')', 0,   '*', ',', ':', -1};
constexpr int kAfterShift2[43] = {'^', ';', '<', '=', '>', '?', '@', '[', '\\', ']', 'a', 'b', 'c', 'd', 'e',
                                  'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n',  'o', 'p', 'q', 'r', 's', 't',
                                  'u', 'v', 'w', 'x', 'y', 'z', '_', '`', 127,  '{', '|', '}', '~'};

// Rows 1 to 7 are told by the parities of their four words; the last row of a symbol is all even.
const char *const kRowParity[7] = {"OEEO", "EOEO", "OOEE", "EEOO", "OEOE", "EOOE", "OOOO"};

struct word_read {
    char parity;
    int value;  // 49 x first character + second
};

const std::map<uint16_t, word_read> &word_patterns() {
    static const std::map<uint16_t, word_read> patterns = [] {
        std::map<uint16_t, word_read> m;
        for (int v = 0; v < 2401; ++v) {
            m[c49_odd_bitpattern[v]] = {'O', v};
            m[c49_even_bitpattern[v]] = {'E', v};
        }
        return m;
    }();
    return patterns;
}

struct c49_read {
    std::string error;  // empty when the symbol reads
    int rows = 0;
    int mode = -1;
    std::vector<int> words;       // every word, row by row
    std::vector<int> characters;  // the data positions, pads included
    int pads = 0;
    bool gs1 = false;  // FNC1 in the first position
    std::string data;  // FNC1 after the first position as "["
};

bool fail(c49_read &out, const std::string &why) {
    out.error = why;
    return false;
}

// Start "10", four 16-module words, stop bar "1111"; parities as read.
bool read_words(const vorn_symbol *s, int first, int count, c49_read &out, std::string &parities) {
    if (s->width != 70) return fail(out, "width " + std::to_string(s->width));
    for (int r = first; r < first + count; ++r) {
        const std::string where = "row " + std::to_string(r - first);
        if (!module_is_set(s, r, 0) || module_is_set(s, r, 1)) return fail(out, where + " start");
        for (int c = 66; c < 70; ++c) {
            if (!module_is_set(s, r, c)) return fail(out, where + " stop");
        }
        for (int j = 0; j < 4; ++j) {
            uint16_t bits = 0;
            for (int c = 0; c < 16; ++c) bits = static_cast<uint16_t>(bits << 1 | module_is_set(s, r, 2 + 16 * j + c));
            const auto found = word_patterns().find(bits);
            if (found == word_patterns().end()) return fail(out, where + " word " + std::to_string(j));
            parities += found->second.parity;
            out.words.push_back(found->second.value);
        }
    }
    return true;
}

int character(const c49_read &in, int row, int position) {
    const int word = in.words[static_cast<size_t>(4 * row + position / 2)];
    return position % 2 == 0 ? word / 49 : word % 49;
}

// X, Y and Z each weigh the row count indicator and every word before the check's own place, mod 2401:
// word k by entry k (X), k + 1 (Y) or k + 2 (Z) of the weighting factors.
int weighted(const c49_read &in, int words, int offset, int indicator_weight, int indicator) {
    long sum = static_cast<long>(indicator_weight) * indicator;
    for (int k = 0; k < words; ++k) sum += static_cast<long>(c49_weight_sequence[k + offset]) * in.words[k];
    return static_cast<int>(sum % 2401);
}

bool checks_hold(c49_read &out, const std::string &parities) {
    const int last = out.rows - 1;
    for (int r = 0; r <= last; ++r) {
        const std::string expected = r == last ? "EEEE" : kRowParity[r];
        if (parities.substr(static_cast<size_t>(4 * r), 4) != expected) {
            return fail(out, "row " + std::to_string(r) + " parity");
        }
        int sum = 0;
        for (int p = 0; p < 7; ++p) sum += character(out, r, p);
        if (character(out, r, 7) != sum % 49) return fail(out, "row " + std::to_string(r) + " check");
    }
    const int indicator = character(out, last, 6);
    const int n = 4 * last;
    if (out.rows >= 7 && out.words[n] != weighted(out, n, 2, c49_row_count_weight[2], indicator)) {
        return fail(out, "Z check");
    }
    if (out.words[n + 1] != weighted(out, n + 1, 1, c49_row_count_weight[1], indicator)) return fail(out, "Y check");
    if (out.words[n + 2] != weighted(out, n + 2, 0, c49_row_count_weight[0], indicator)) return fail(out, "X check");
    return true;
}

void append_number(std::string &data, long v, int digits) {
    std::string s = std::to_string(v);
    data += std::string(static_cast<size_t>(digits) - s.size(), '0') + s;
}

// Numeric mode to the next numeric shift: three characters for five digits (four when the value is
// 100000 or more), two for three digits, one for one.
bool decode_numeric(c49_read &out, size_t &i, size_t end) {
    const std::vector<int> &v = out.characters;
    size_t stop = i;
    while (stop < end && v[stop] != kNs) stop++;
    for (; stop - i >= 3; i += 3) {
        const long w = 2304L * v[i] + 48L * v[i + 1] + v[i + 2];
        if (w >= 110000) return fail(out, "numeric group " + std::to_string(w));
        append_number(out.data, w < 100000 ? w : w - 100000, w < 100000 ? 5 : 4);
    }
    if (stop - i == 2) {
        const long w = 48L * v[i] + v[i + 1];
        if (w > 999) return fail(out, "three-digit group " + std::to_string(w));
        append_number(out.data, w, 3);
    } else if (stop - i == 1) {
        if (v[i] > 9) return fail(out, "one-digit group");
        append_number(out.data, v[i], 1);
    }
    i = stop < end ? stop + 1 : stop;  // past the numeric shift that ends the run
    return true;
}

bool decode_data(c49_read &out) {
    const std::vector<int> &v = out.characters;
    size_t end = v.size();
    while (end > 0 && v[end - 1] == kNs) end--;
    out.pads = static_cast<int>(v.size() - end);
    if (out.mode != 0 && out.mode != 2 && out.mode != 4 && out.mode != 5) {
        return fail(out, "mode " + std::to_string(out.mode));
    }
    bool numeric = out.mode == 2;
    int shift = out.mode == 4 ? 1 : out.mode == 5 ? 2 : 0;
    for (size_t i = 0; i < end;) {
        if (numeric) {
            if (!decode_numeric(out, i, end)) return false;
            numeric = false;
            continue;
        }
        const int c = v[i++];
        if (shift) {
            const int byte = c < 43 ? (shift == 1 ? kAfterShift1 : kAfterShift2)[c] : -1;
            if (byte < 0) return fail(out, "shifted " + std::to_string(c));
            out.data += static_cast<char>(byte);
            shift = 0;
        } else if (c < 43) {
            out.data += kSet[c];
        } else if (c == 43 || c == 44) {
            shift = c - 42;
        } else if (c == 45) {
            if (i == 1 && out.mode == 0) {
                out.gs1 = true;
            } else if (out.gs1) {
                out.data += '[';
            } else {
                return fail(out, "FNC1 outside GS1 data");
            }
        } else if (c == kNs) {
            numeric = true;
        } else {
            return fail(out, "function character " + std::to_string(c));
        }
    }
    if (shift) return fail(out, "shift at the end");
    return true;
}

// Reads `count` rows from `first` (all rows by default) as one symbol.
c49_read read_code49(const vorn_symbol *s, int first = 0, int count = -1) {
    c49_read out;
    if (count < 0) count = s->rows - first;
    std::string parities;
    if (count < 2 || count > 8) return fail(out, "rows " + std::to_string(count)), out;
    if (!read_words(s, first, count, out, parities)) return out;
    const int indicator = character(out, count - 1, 6);
    out.rows = indicator / 7 + 2;
    out.mode = indicator % 7;
    if (out.rows != count) return fail(out, "row count indicator"), out;
    if (!checks_hold(out, parities)) return out;
    // Seven data positions a row; in the last row of up to 6 rows two more before the checks.
    for (int r = 0; r < count - 1; ++r) {
        for (int p = 0; p < 7; ++p) out.characters.push_back(character(out, r, p));
    }
    if (count <= 6) {
        out.characters.push_back(character(out, count - 1, 0));
        out.characters.push_back(character(out, count - 1, 1));
    }
    decode_data(out);
    return out;
}

record_ptr encode(const std::string &data, int *ret, int input_mode = 0) {
    record_ptr s = make_symbol(VORN_CODE49);
    s->input_mode = input_mode;
    *ret = encode_with(code_49, s.get(), data);
    return s;
}

// The characters of 12345 in numeric mode.
constexpr int k12345[3] = {12345 / 2304, 12345 / 48 % 48, 12345 % 48};

TEST(Code49, ReadsBackWithModeAndValues) {
    struct {
        const char *name;
        std::string data;
        int input_mode;
        int rows, mode;
        std::vector<int> values;  // the data characters without pads; empty: not checked
    } cases[] = {
        {"five digits: numeric mode, three values", "12345", 0, 2, 2, {k12345[0], k12345[1], k12345[2]}},
        {"four digits: four character values", "1234", 0, 2, 0, {1, 2, 3, 4}},
        {"one letter, the two-row minimum", "A", 0, 2, 0, {10}},
        {"lower case starts in Shift 2", "abc", 0, 2, 5, {10, 44, 11, 44, 12}},
        {"a control character starts in Shift 1",
         "\x01"
         "AB",
         0,
         2,
         4,
         {10, 10, 11}},
        {"Shift 1 punctuation", "!#&'", 0, 2, 4, {6, 43, 8, 43, 9, 43, 0}},
        {"Shift 2 punctuation", ";@[`{~", 0, 3, 5, {1, 44, 6, 44, 7, 44, 37, 44, 39, 44, 42}},
        {"NUL, US and DEL", std::string("\x00\x1f\x7f", 3), 0, 2, 4, {38, 43, 5, 44, 38}},
        {"space and the set's own punctuation", "A -.$/+%", 0, 2, 0, {10, 38, 36, 37, 39, 40, 41, 42}},
        // A digit after a shift is the shifted character, not the start of a digit run: ESC is Shift 1 "1".
        {"digits after a shift",
         "\x1b"
         "2345",
         0,
         2,
         4,
         {1, 2, 3, 4, 5}},
        {"a run after a shifted digit", "'123456", 0, 2, 4, {0, 48, k12345[0], k12345[1], k12345[2], 6}},
        // Runs of 5k + 1 digits after other data stay one run in numeric mode, the last digit a group of
        // its own (the numeric mode rules of the standard); bwip-js writes these symbols differently.
        {"A123456: a run of six after a letter", "A123456", 0, 2, 0, {10, 48, k12345[0], k12345[1], k12345[2], 6}},
        {"AB12345678901: a run of eleven",
         "AB12345678901",
         0,
         3,
         0,
         {10, 11, 48, k12345[0], k12345[1], k12345[2], 67890 / 2304, 67890 / 48 % 48, 67890 % 48, 1}},
        {"GS1 01: sixteen digits after FNC1",
         "0109501101530003",
         VORN_GS1_MODE,
         3,
         0,
         {45, 48, 1095 / 2304, 1095 / 48 % 48, 1095 % 48, 1101 / 2304, 1101 / 48 % 48, 1101 % 48, 53000 / 2304,
          53000 / 48 % 48, 53000 % 48, 3}},
        {"GS1 with a second FNC1", "10ABC[21XYZ", VORN_GS1_MODE, 3, 0, {45, 1, 0, 10, 11, 12, 45, 2, 1, 33, 34, 35}},
        {"GS1 with digit runs around FNC1", "1012345[2112", VORN_GS1_MODE, 3, 0, {}},
        {"numeric to the end of 81 digits", digits(81), 0, 8, 2, {}},
        {"seven rows", letters(38), 0, 7, 0, {}},
        {"eight rows", letters(49), 0, 8, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int ret;
        record_ptr s = encode(c.data, &ret, c.input_mode);
        ASSERT_EQ(ret, 0) << s->errtxt;
        const c49_read r = read_code49(s.get());
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.data, c.data);
        EXPECT_EQ(r.gs1, c.input_mode == VORN_GS1_MODE);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.mode, c.mode);
        if (!c.values.empty()) {
            EXPECT_EQ(std::vector<int>(r.characters.begin(), r.characters.end() - r.pads), c.values);
        }
        EXPECT_EQ(s->width, 70);
        for (int row = 0; row < s->rows; ++row) EXPECT_EQ(s->row_height[row], 10);
        EXPECT_TRUE(s->output_options & VORN_BARCODE_BIND);
        EXPECT_EQ(s->border_width, 1);
    }
    // A border that was set is kept.
    record_ptr framed = make_symbol(VORN_CODE49);
    framed->border_width = 3;
    ASSERT_EQ(encode_with(code_49, framed.get(), "A"), 0);
    EXPECT_EQ(framed->border_width, 3);
}

// A run of n digits packs into 3 values per five digits and 0, 1, 2 (four and three digits), 2 or 3
// for the rest; a numeric shift opens it (taken by the mode at the start) and closes it when data
// follow. Every length at the start, in the middle and at the end; runs of 5k + 1 after other data
// are where bwip-js departs from the standard's rules (see ReadsBackWithModeAndValues).
TEST(Code49, DigitRunsOfEveryRemainder) {
    for (int n = 1; n <= 16; ++n) {
        const std::string run = digits(n);
        const int packed = n < 5 ? n : 3 * (n / 5) + std::array<int, 5>{0, 1, 2, 2, 3}[static_cast<size_t>(n % 5)];
        const struct {
            const char *where;
            std::string data;
            int values;
        } placements[] = {
            {"start", run + "AB", n < 5 ? n + 2 : packed + 1 + 2},
            {"middle", "AB" + run + "CD", n < 5 ? n + 4 : 2 + 1 + packed + 1 + 2},
            {"end", "AB" + run, n < 5 ? n + 2 : 2 + 1 + packed},
            {"alone", run, n < 5 ? n : packed},
        };
        for (const auto &p : placements) {
            SCOPED_TRACE(std::to_string(n) + " digits at the " + p.where);
            int ret;
            record_ptr s = encode(p.data, &ret);
            ASSERT_EQ(ret, 0) << s->errtxt;
            const c49_read r = read_code49(s.get());
            ASSERT_EQ(r.error, "");
            EXPECT_EQ(r.data, p.data);
            EXPECT_EQ(static_cast<int>(r.characters.size()) - r.pads, p.values);
            EXPECT_EQ(r.mode, n >= 5 && p.data[0] != 'A' ? 2 : 0);
        }
    }
}

// Capacities in data characters: 7 a row and 2 in the last row up to 6 rows; 7 and 8 rows give their
// whole last row to the checks.
TEST(Code49, EveryRowCountFilledThenOneMore) {
    const int capacity[9] = {0, 0, 9, 16, 23, 30, 37, 42, 49};
    for (int rows = 2; rows <= 8; ++rows) {
        SCOPED_TRACE(rows);
        int ret;
        record_ptr full = encode(letters(capacity[rows]), &ret);
        ASSERT_EQ(ret, 0) << full->errtxt;
        const c49_read r = read_code49(full.get());
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.data, letters(capacity[rows]));
        EXPECT_EQ(r.rows, rows);
        EXPECT_EQ(r.pads, 0);
        record_ptr more = encode(letters(capacity[rows] + 1), &ret);
        if (rows < 8) {
            ASSERT_EQ(ret, 0) << more->errtxt;
            const c49_read m = read_code49(more.get());
            ASSERT_EQ(m.error, "");
            EXPECT_EQ(m.rows, rows + 1);
        } else {
            EXPECT_EQ(ret, VORN_ERROR_TOO_LONG);
            EXPECT_STREQ(more->errtxt, "432: Input too long");
            EXPECT_EQ(more->rows, 0);
        }
    }
}

TEST(Code49, Messages) {
    struct {
        const char *name;
        std::string data;
        int ret;
        const char *errtxt;
    } cases[] = {
        {"82 bytes", digits(82), VORN_ERROR_TOO_LONG, "430: Input too long"},
        {"a byte above 127", "AB\xc4", VORN_ERROR_INVALID_DATA, "431: Invalid characters in input data"},
        {"50 values", "a" + std::string(24, 'b') + "C", VORN_ERROR_TOO_LONG, "432: Input too long"},
        {"81 bytes of too many values", std::string(81, '#'), VORN_ERROR_TOO_LONG, "432: Input too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int ret;
        record_ptr s = encode(c.data, &ret);
        EXPECT_EQ(ret, c.ret);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        EXPECT_EQ(s->rows, 0);
    }
    // The limits themselves encode: 81 digits, and 49 values ("a" shifted by the mode, 24 "b" of two).
    for (const std::string &limit : {digits(81), "a" + std::string(24, 'b')}) {
        int ret;
        record_ptr s = encode(limit, &ret);
        ASSERT_EQ(ret, 0) << s->errtxt;
        const c49_read r = read_code49(s.get());
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.data, limit);
        EXPECT_EQ(r.rows, 8);
    }
    // Through the pipeline, tagged; UTF-8 text becomes Latin-1 first.
    record_ptr tagged = make_symbol(VORN_CODE49);
    tagged->input_mode = VORN_UNICODE_MODE;
    EXPECT_EQ(VornBarcode_Encode(tagged.get(), reinterpret_cast<const unsigned char *>("\xc3\x84"), 2),
              VORN_ERROR_INVALID_DATA);
    EXPECT_STREQ(tagged->errtxt, "Error 431: Invalid characters in input data");
}

// Random ASCII with digit runs, and GS1 data with FNC1 separators.
TEST(Code49, RandomDataReadsBack) {
    std::mt19937 rng(49);
    int encoded = 0;
    for (int it = 0; it < 1500; ++it) {
        const bool gs1 = it % 4 == 3;
        const int length = 1 + static_cast<int>(rng() % 60);
        std::string data;
        while (static_cast<int>(data.size()) < length) {
            const unsigned kind = rng() % 4;
            if (kind == 0) {
                data += digits(1 + static_cast<int>(rng() % 13)).substr(rng() % 2);
            } else if (kind == 1) {
                data += static_cast<char>(gs1 ? 32 + rng() % 95 : rng() % 128);
            } else {
                data += kSet[rng() % 43];
            }
            if (gs1 && rng() % 8 == 0) data += '[';
        }
        SCOPED_TRACE(printable(data));
        int ret;
        record_ptr s = encode(data, &ret, gs1 ? VORN_GS1_MODE : 0);
        if (ret == VORN_ERROR_TOO_LONG) continue;
        ASSERT_EQ(ret, 0) << s->errtxt;
        const c49_read r = read_code49(s.get());
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.data, data);
        encoded++;
    }
    EXPECT_GT(encoded, 1000);
}

// GS1 data reach the encoder reduced: AIs without brackets, "[" for FNC1 after a variable-length field.
TEST(Code49, Gs1ThroughThePipeline) {
    const struct {
        const char *input, *reduced;
    } cases[] = {
        {"[01]09501101530003[10]AB12", "010950110153000310AB12"},
        {"[10]AB12[21]CD34", "10AB12[21CD34"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        record_ptr s = make_symbol(VORN_CODE49);
        s->input_mode = VORN_GS1_MODE;
        ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(c.input), 0), 0) << s->errtxt;
        const c49_read r = read_code49(s.get());
        ASSERT_EQ(r.error, "");
        EXPECT_TRUE(r.gs1);
        EXPECT_EQ(r.data, c.reduced);
    }
}

// A second symbol stacks under the first, and a full matrix takes no rows past its last.
TEST(Code49, StacksWithinTheMatrix) {
    record_ptr s = make_symbol(VORN_CODE49);
    ASSERT_EQ(encode_with(code_49, s.get(), "FIRST"), 0);
    ASSERT_EQ(encode_with(code_49, s.get(), letters(16)), 0);
    ASSERT_EQ(s->rows, 5);
    EXPECT_EQ(read_code49(s.get(), 0, 2).data, "FIRST");
    EXPECT_EQ(read_code49(s.get(), 2, 3).data, letters(16));

    record_ptr full = make_symbol(VORN_CODE49);
    full->rows = VORN_MAX_ROWS - 3;
    ASSERT_EQ(encode_with(code_49, full.get(), letters(49)), 0);
    EXPECT_EQ(full->rows, VORN_MAX_ROWS);
}

// Binding bars above, below and between the rows, the width of the rows, inside a one-module border.
TEST(Code49, BindingBarsInTheBitmap) {
    record_ptr s = make_symbol(VORN_CODE49);
    const std::string data = letters(30);
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.data()),
                                 static_cast<int>(data.size())),
              0);
    ASSERT_EQ(s->rows, 5);
    EXPECT_EQ(read_code49(s.get()).data, data);
    ASSERT_EQ(VornBarcode_Buffer(s.get(), 0), 0);
    ASSERT_EQ(s->bitmap_height, (10 * s->rows + 2) * 2);
    for (int k = 0; k <= s->rows; ++k) {
        SCOPED_TRACE(k);
        const int y = k == 0 ? 0 : k == s->rows ? s->bitmap_height - 1 : (10 * k + 1) * 2;
        EXPECT_TRUE(dark_span(s.get(), y, 2 * 10, 2 * (10 + 70)));
    }
}

}  // namespace

// Codablock-F: every row is a Code 128 symbol. The rows are cut out of the rendered bitmap and read by
// zxing-cpp; the test's own reading of the row structure (start, selector, row indicator, check
// character, stop, K1 and K2) removes the indicators and checks, and the rows' data joined back must
// give the input.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "c128_patterns.h"
#include "core/encoders.h"
#include "decode_util.h"
#include "fixtures.h"

namespace {

// The values are nonzero, so 0 in cbf_row::set can stand for a row whose selector named no set.
enum { kA = 1, kB = 2, kC = 4 };

struct cbf_row {
    int set = 0;  // the row's code set from its selector
    // Stays -1 when the codeword is not one that can stand for a number from 0 to 85; see
    // indicator_value.
    int indicator = -1;
    // The last row needs this to read K1 and K2 and to know how many characters they add to the
    // text zxing returns.
    int end_set = 0;            // set in force after the data columns
    bool fnc4_pending = false;  // the row's last data codeword is an FNC4 for the next row's first byte
    // Index 0 is the start character, 1 the selector, 2 the indicator, data from 3 on, and the
    // check character last. The stop pattern is left out.
    std::vector<int> values;
};

struct cbf_read {
    // Empty means success. Otherwise it holds the first problem met, and the fields below are
    // filled only as far as reading got.
    std::string error;
    // Taken from the first row; a row with another count is an error.
    int columns = 0;  // data columns
    int K1 = -1, K2 = -1;
    // Set when value 96 (FNC3) turns up among the data columns of a row.
    bool reader_init = false;
    std::vector<cbf_row> rows;
    std::string data;  // joined from the zxing reads
};

// A row indicator or K value from its codeword: set C takes it as is, sets A and B as a character.
int indicator_value(int value, int set) {
    // The results span 0 to 85, which is the range of a remainder modulo 86 as checks_of computes
    // it.
    if (set == kC) return value <= 85 ? value : -1;
    // In sets A and B the numbers run through three stretches of codewords: 64 to 95 give 0 to 31,
    // 0 to 15 give 32 to 47, and 26 to 63 give 48 to 85. The gap at 16 to 25 is where the digit
    // characters sit, and it yields -1. For example 89 reads as 25, 11 as 43 and 44 as 66.
    if (value >= 64 && value <= 95) return value - 64;
    if (value <= 15) return value + 32;
    if (value >= 26 && value <= 63) return value + 22;
    return -1;
}

// Walks the data columns in Code 128 terms to find the set in force and a trailing FNC4.
bool walk_data(cbf_row &row, int first, int end, bool *reader_init, std::string &error) {
    // The set starts from the selector in each row; nothing but a pending FNC4 carries over from
    // the row before.
    int set = row.set;
    bool shift = false, fnc4 = false;
    for (int i = first; i < end; ++i) {
        const int v = row.values[static_cast<size_t>(i)];
        // FNC4 applies to the next data character, which a shift may bring from the other set.
        if (fnc4 && ((v >= 96 && v != 98) || set == kC)) return error = "FNC4 without its character", false;
        // In set C values 0 to 99 are digit pairs and 100 and 101 change the set. FNC1 (102) and
        // anything above is refused, since the expected data never holds it.
        if (set == kC) {
            if (v == 100 || v == 101) {
                set = v == 100 ? kB : kA;
            } else if (v > 99) {
                return error = "bad set C value", false;
            }
            continue;
        }
        // A shift changes the set for this one codeword and leaves `set` alone, so the flag is
        // cleared before the value is interpreted.
        const int cur = shift ? (set == kA ? kB : kA) : set;
        shift = false;
        if (v < 96) {
            // A data character uses up the FNC4 before it.
            fnc4 = false;
        } else if (v == 96) {
            *reader_init = true;
        } else if (v == 98) {
            shift = true;
        } else if (v == 99) {
            // No FNC4 can be pending here: the test at the top of the loop has already refused 99
            // after one.
            set = kC;
        } else if (v == 100) {
            // Value 100 has two meanings: seen from set A it switches to B, seen from set B it is
            // FNC4. Value 101 below is the mirror image.
            if (cur == kA)
                set = kB;
            else
                fnc4 = true;
        } else if (v == 101) {
            if (cur == kA)
                fnc4 = true;
            else
                set = kA;
        } else {
            return error = "bad value " + std::to_string(v), false;
        }
    }
    // A shift has to be followed by its character in the same row, while an FNC4 may stay open and
    // is handed to the caller for the next row.
    if (shift) return error = "dangling shift", false;
    row.end_set = set;
    row.fnc4_pending = fnc4;
    return true;
}

// Row structure from the element widths of the module matrix.
cbf_read read_structure(const vorn_symbol *s) {
    cbf_read out;
    for (int r = 0; r < s->rows; ++r) {
        const std::string w = widths_of(s, r);
        cbf_row row;
        // The stop pattern has seven elements, the other characters six. The size is tested first
        // because the unsigned subtraction would wrap on a shorter row.
        if (w.size() < 7 || (w.size() - 7) % 6 != 0 || w.substr(w.size() - 7) != "2331112") {
            out.error = "row " + std::to_string(r) + ": no stop";
            return out;
        }
        // The bound i + 7 < size leaves out the stop pattern, which starts at size - 7.
        for (size_t i = 0; i + 7 < w.size(); i += 6) row.values.push_back(c128_value_of(w.substr(i, 6)));
        const int count = static_cast<int>(row.values.size());
        // Start, selector, indicator and check character are the four codewords that are not data
        // columns.
        const int columns = count - 4;
        if (r == 0) out.columns = columns;
        // 103 is Start A, which opens each row whatever set the selector then chooses.
        if (columns != out.columns || row.values[0] != 103) {
            out.error = "row " + std::to_string(r) + ": width or start";
            return out;
        }
        // The start value counts once and each later codeword is weighted by its index. For the
        // first row of "AB", 103 + 1*100 + 2*64 + 3*33 + 4*34 + 5*99 + 6*100 = 1661, and 1661
        // modulo 103 is the check value 13.
        int sum = 103;
        for (int i = 1; i < count - 1; ++i) {
            // Stops before a pattern without a value can enter the weighted sum or reach
            // walk_data.
            if (row.values[static_cast<size_t>(i)] < 0) return out.error = "unknown pattern", out;
            sum += i * row.values[static_cast<size_t>(i)];
        }
        if (sum % 103 != row.values.back()) return out.error = "row " + std::to_string(r) + ": check", out;
        const int selector = row.values[1];
        row.set = selector == 98 ? kA : selector == 100 ? kB : selector == 99 ? kC : 0;
        if (!row.set) return out.error = "selector", out;
        row.indicator = indicator_value(row.values[2], row.set);
        const bool last = r == s->rows - 1;
        // Data normally fill indexes 3 to columns + 2. The last row gives up its final two columns
        // to K1 and K2, so with four columns its data are at 3 and 4 and the checks at 5 and 6.
        const int data_end = last ? columns + 1 : columns + 3;
        if (!walk_data(row, 3, data_end, &out.reader_init, out.error)) return out;
        if (last) {
            // K1 and K2 are written in the set in force where the data stop, which may differ from
            // the one the selector named.
            out.K1 = indicator_value(row.values[static_cast<size_t>(columns) + 1], row.end_set);
            out.K2 = indicator_value(row.values[static_cast<size_t>(columns) + 2], row.end_set);
        }
        out.rows.push_back(row);
    }
    return out;
}

// The bitmap has 2 pixels per module, a boundary bar of one module above and below, rows of 10.
std::string zxing_row(const vorn_symbol *s, int r) {
    const int top = (1 + 10 * r + 1) * 2, bottom = (1 + 10 * r + 9) * 2;
    grey_image img;
    // The 40 extra pixels make a white margin of 20 on each side, filled in by the 255 below.
    img.width = s->bitmap_width + 40;
    img.height = bottom - top + 40;
    img.pixels.assign(static_cast<size_t>(img.width) * img.height, 255);
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < s->bitmap_width; ++x) {
            // The bitmap has three bytes per pixel; the first is enough to tell dark from light.
            const unsigned char *p = s->bitmap + (static_cast<size_t>(y) * s->bitmap_width + x) * 3;
            img.pixels[static_cast<size_t>(y - top + 20) * img.width + x + 20] = p[0] < 128 ? 0 : 255;
        }
    }
    const std::vector<decoded> found = zxing_read(img, "Code128", true);
    // Anything but exactly one result gives a "<unread" text, which read_codablock looks for.
    return found.size() == 1 ? found[0].bytes : "<unread row " + std::to_string(r) + ">";
}

// Reads the symbol: structure from the matrix, data from zxing on the rendered rows.
cbf_read read_codablock(vorn_symbol *s) {
    // Comes first because the trimming of the zxing texts depends on each row's sets and FNC4
    // state found here.
    cbf_read out = read_structure(s);
    if (!out.error.empty()) return out;
    for (int r = 0; r < s->rows; ++r) {
        // The first row's indicator carries the row count less 2, the others carry their index
        // plus 42. Two rows give 0 and 43; in a symbol of 44 rows the last one gives 85, the top
        // of the range.
        const int expect = r == 0 ? s->rows - 2 : r + 42;
        if (out.rows[static_cast<size_t>(r)].indicator != expect) {
            out.error = "row indicator " + std::to_string(r);
            return out;
        }
    }
    if (VornBarcode_Buffer(s, 0) != 0) return out.error = "render", out;
    bool carry = false;
    for (int r = 0; r < s->rows; ++r) {
        const cbf_row &row = out.rows[static_cast<size_t>(r)];
        std::string text = zxing_row(s, r);
        if (text.rfind("<unread", 0) == 0) return out.error = text, out;
        // The row indicator appears in the text as two digits in set C or as one character in sets
        // A and B. The selector before it prints nothing.
        text.erase(0, row.set == kC ? 2 : 1);
        // K1 and K2 are the last two codewords before the check character: four digits in set C,
        // otherwise two characters.
        if (r == s->rows - 1) text.erase(text.size() - (row.end_set == kC ? 4 : 2));
        // A row read on its own cannot apply an FNC4 from the row above, so the 128 is added here.
        // For "1234\xe9" the second row reads as "i" (0x69) and becomes 0xE9.
        if (carry && !text.empty()) text[0] = static_cast<char>(text[0] + 0x80);
        carry = row.fnc4_pending;
        out.data += text;
    }
    return out;
}

struct cbf_checks {
    int K1, K2;
};
// Both sums weight each byte by its position, K1 counting from 1 and K2 from 0. "AB" gives 65 +
// 2*66 = 197, so K1 is 25, and 0*65 + 66, so K2 is 66. The cast to unsigned char keeps bytes from
// 0x80 up from counting as negative.
cbf_checks checks_of(const std::string &data) {
    int k1 = 0, k2 = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        k1 += static_cast<int>(i + 1) * static_cast<unsigned char>(data[i]);
        k2 += static_cast<int>(i) * static_cast<unsigned char>(data[i]);
    }
    return {k1 % 86, k2 % 86};
}

struct cbf_options {
    // Number of rows; 0 or less leaves the choice to the encoder, and 1 asks for plain Code 128.
    int option_1 = 0;
    // Width in characters including the five that are not data, so 9 means four data columns and
    // 67 means 62.
    int option_2 = 0;
    int output_options = 0;
};

// Calls the encoder without the library pipeline. The return code goes out through `ret` and is
// not asserted, so tests of failures can use this too.
record_ptr encode(const std::string &data, const cbf_options &o, int *ret, int symbology = VORN_CODABLOCKF) {
    record_ptr s = make_symbol(symbology);
    s->option_1 = o.option_1;
    s->option_2 = o.option_2;
    s->output_options = o.output_options;
    *ret = encode_with(codablock, s.get(), data);
    s->height = static_cast<float>(10 * s->rows);  // as the pipeline settles it for fixed-height rows
    return s;
}

// With debug set, the encoder prints its codewords to stdout; this captures and parses them. The
// rows come back with the stop value 106 at the end, unlike cbf_row::values.
std::vector<std::vector<int>> traced_codewords(const std::string &data, const cbf_options &o) {
    record_ptr s = make_symbol(VORN_CODABLOCKF);
    s->option_1 = o.option_1;
    s->option_2 = o.option_2;
    s->debug = 1;
    testing::internal::CaptureStdout();
    encode_with(codablock, s.get(), data);
    const std::string trace = testing::internal::GetCapturedStdout();
    std::vector<std::vector<int>> rows;
    // The heading has 13 characters and the 14th position is its line end. Rows of numbers follow
    // until the line that starts with "rows=".
    std::istringstream in(trace.substr(trace.find("Code Numbers:") + 14));
    for (std::string line; std::getline(in, line) && line.rfind("rows=", 0) != 0;) {
        std::istringstream values(line);
        rows.emplace_back();
        for (int v; values >> v;) rows.back().push_back(v);
    }
    return rows;
}

// Returns void because the ASSERT macros need it; a failed ASSERT leaves this helper, not the
// calling test.
void expect_reads_back(vorn_symbol *s, const std::string &data) {
    const cbf_read r = read_codablock(s);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.data, data);
    const cbf_checks k = checks_of(data);
    EXPECT_EQ(r.K1, k.K1);
    EXPECT_EQ(r.K2, k.K2);
    EXPECT_EQ(r.reader_init, (s->output_options & VORN_READER_INIT) != 0);
    // Each character is 11 modules wide and the stop 13, so four data columns give 11 * 8 + 13 =
    // 101.
    EXPECT_EQ(s->width, 11 * (r.columns + 4) + 13);
    for (int row = 0; row < s->rows; ++row) EXPECT_EQ(s->row_height[row], 10);
    EXPECT_TRUE(s->output_options & VORN_BARCODE_BIND);
    EXPECT_EQ(s->border_width, 1);
}

TEST(CodablockF, TwoLettersCodewords) {
    // The first row reads: Start A, 100 for set B, 64 for indicator 0 (two rows), 33 and 34 for
    // the letters, 99 and 100 as fill, check 13, stop. In the second row 11 is indicator 43, and
    // 89 and 44 are K1 = 25 and K2 = 66.
    const auto rows = traced_codewords("AB", {});
    const std::vector<std::vector<int>> expect = {{103, 100, 64, 33, 34, 99, 100, 13, 106},
                                                  {103, 100, 11, 99, 100, 89, 44, 86, 106}};
    EXPECT_EQ(rows, expect);
    int ret;
    record_ptr s = encode("AB", {}, &ret);
    ASSERT_EQ(ret, 0);
    EXPECT_EQ(s->width, 101);
    EXPECT_EQ(s->rows, 2);
    expect_reads_back(s.get(), "AB");
}

TEST(CodablockF, ReadsBack) {
    struct {
        const char *name;
        // Some literals below are split in two because a hex escape takes in each hex digit that
        // follows it, as the "e" after \xdf would be.
        std::string data;
        cbf_options o;
        int rows, columns;  // 0: not checked
    } cases[] = {
        {"letters", "Hello World", {}, 0, 0},
        {"digits in set C rows", "123456789012345678901234567890", {}, 0, 0},
        {"mixed sets", "Code 128 rows: 0123456789 \t and lower case", {}, 0, 0},
        {"control characters", "\x01\x02\x03\x04\x05\x06\x07\x08\x0a\x0b", {}, 0, 0},
        {"a lone control character is shifted", "abcdefgh\x01ijklmnop", {0, 20}, 0, 15},
        {"Latin-1 through FNC4",
         "\xc0\xe9\xff\x80\xa0 Stra\xdf"
         "e",
         {},
         0,
         0},
        {"an extended digit keeps its FNC4",
         "\xb1"
         "234\xb9"
         "87654",
         {0, 9},
         0,
         4},
        {"a set C row ends on FNC4, its byte opens the next row", "1234\xe9", {0, 9}, 0, 4},
        {"reader initialisation", "ABCDEF", {0, 0, VORN_READER_INIT}, 0, 0},
        {"columns forced", letters(30), {0, 12}, 5, 7},
        {"rows forced, filler rows added", "ABC", {10}, 10, 0},
        {"rows forced, data spread", letters(100), {5}, 5, 0},
        {"rows and columns forced", letters(20), {8, 15}, 8, 10},
        {"long text", letters(600), {}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int ret;
        record_ptr s = encode(c.data, c.o, &ret);
        ASSERT_EQ(ret, 0) << s->errtxt;
        if (c.rows) {
            EXPECT_EQ(s->rows, c.rows);
        }
        if (c.columns) {
            // The columns here are data columns, five fewer than the option_2 that asks for them:
            // 20 gives 15.
            EXPECT_EQ(s->width, 11 * (c.columns + 4) + 13);
        }
        expect_reads_back(s.get(), c.data);
    }
}

// With four data columns a row takes four letters, and the last row two letters besides K1 and K2.
TEST(CodablockF, EveryRowCountFilledThenOneMore) {
    // An option_2 of 9 fixes four data columns, so `full` leaves no free place and one more letter
    // has to add a row.
    for (int rows = 2; rows <= 44; ++rows) {
        SCOPED_TRACE(rows);
        const std::string full = letters(4 * (rows - 1) + 2);
        int ret;
        record_ptr s = encode(full, {0, 9}, &ret);
        ASSERT_EQ(ret, 0) << s->errtxt;
        EXPECT_EQ(s->rows, rows);
        EXPECT_EQ(s->width, 101);
        // Rendering and reading back happens for 2, 8, 14 and so on up to 44 rows; the other
        // counts get the size checks alone.
        if (rows % 6 == 2) expect_reads_back(s.get(), full);
        record_ptr more = encode(full + "Z", {0, 9}, &ret);
        ASSERT_EQ(ret, 0) << more->errtxt;
        // Past 44 rows the rows get wider instead.
        EXPECT_EQ(more->rows, rows < 44 ? rows + 1 : 36);
        EXPECT_EQ(more->width, rows < 44 ? 101 : 112);
    }
}

TEST(CodablockF, RowsForcedByOption) {
    for (int rows = 2; rows <= 44; ++rows) {
        SCOPED_TRACE(rows);
        // The three lengths cover data far too short for the rows, data that fit narrow rows, and
        // data that force wide ones.
        for (const std::string &data : {std::string("AB"), letters(3 * rows), letters(20 * rows)}) {
            int ret;
            record_ptr s = encode(data, {rows}, &ret);
            ASSERT_EQ(ret, 0) << s->errtxt;
            EXPECT_EQ(s->rows, rows);
            if (rows % 7 == 3) expect_reads_back(s.get(), data);
        }
    }
}

TEST(CodablockF, LargestSymbol) {
    // 44 rows of 62 columns: 43 full rows and 60 letters beside K1 and K2.
    const std::string full = letters(62 * 43 + 60);
    int ret;
    // Asks for the full width of 62 columns; left to itself the encoder could settle on other
    // dimensions.
    record_ptr s = encode(full, {0, 67}, &ret);
    ASSERT_EQ(ret, 0) << s->errtxt;
    EXPECT_EQ(s->rows, 44);
    EXPECT_EQ(s->width, 11 * 66 + 13);
    expect_reads_back(s.get(), full);
    // No size is requested here, so the failure comes from the capacity and not from a forced
    // width.
    record_ptr more = encode(full + "A", {}, &ret);
    EXPECT_EQ(ret, VORN_ERROR_TOO_LONG);
    EXPECT_STREQ(more->errtxt, "413: Data string too long");
    EXPECT_EQ(more->rows, 0);
}

TEST(CodablockF, Options) {
    struct {
        const char *name;
        cbf_options o;
        int ret;
        const char *errtxt;
    } cases[] = {
        {"45 rows", {45}, 8, "410: Rows parameter not in 0..44"},
        {"8 columns", {0, 8}, 8, "411: Columns parameter not in 0, 9..67"},
        {"68 columns", {0, 68}, 8, "411: Columns parameter not in 0, 9..67"},
        {"1 column", {3, 1}, 8, "411: Columns parameter not in 0, 9..67"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int ret;
        record_ptr s = encode("ABC", c.o, &ret);
        EXPECT_EQ(ret, c.ret);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        EXPECT_EQ(s->rows, 0);
    }
    int ret;
    // Negative values count as "not set" for both options and give the same 101 modules as the
    // defaults.
    record_ptr automatic = encode("ABC", {-5, -1}, &ret);
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(automatic->width, 101);
    record_ptr narrowest = encode(letters(40), {0, 9}, &ret);
    EXPECT_EQ(narrowest->width, 101);
}

TEST(CodablockF, LowestColumnsOptionIsAutomatic) {
    // Taking the five extra characters off INT_MIN or INT_MIN + 4 would overflow an int, so these
    // values have to be recognised as automatic before any such arithmetic.
    for (int columns : {INT_MIN, INT_MIN + 4, -1}) {
        SCOPED_TRACE(columns);
        int ret;
        record_ptr s = encode("ABC", {-1, columns}, &ret);
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(s->width, 101);
    }
}

TEST(CodablockF, OneRowIsCode128) {
    int ret;
    // With one row requested the column option of 30 has no effect, and the result is still marked
    // as a bound symbol with a border of 1.
    record_ptr s = encode("Code 128", {1, 30}, &ret);
    ASSERT_EQ(ret, 0) << s->errtxt;
    EXPECT_EQ(s->rows, 1);
    EXPECT_STREQ(reinterpret_cast<const char *>(s->text), "");
    EXPECT_TRUE(s->output_options & VORN_BARCODE_BIND);
    EXPECT_EQ(s->border_width, 1);
    EXPECT_EQ(zxing_read_one(s.get(), "Code128").text, "Code 128");
    // Code 128's own failures, and the record left unbound.
    record_ptr fail = encode(std::string(161, 'A'), {1}, &ret);
    EXPECT_EQ(ret, VORN_ERROR_TOO_LONG);
    EXPECT_STREQ(fail->errtxt, "340: Input too long");
    EXPECT_FALSE(fail->output_options & VORN_BARCODE_BIND);
}

// Separator bars between the rows leave the start and stop characters clear; boundary bars above and
// below span the symbol.
TEST(CodablockF, SeparatorAndBoundaryBars) {
    int ret;
    record_ptr s = encode(letters(50), {}, &ret);
    ASSERT_EQ(ret, 0);
    ASSERT_EQ(VornBarcode_Buffer(s.get(), 0), 0);
    // Two pixels per module: ten modules for each row and one for each boundary bar.
    ASSERT_EQ(s->bitmap_height, (10 * s->rows + 2) * 2);
    // The 20 modules added are a quiet zone of 10 on each side, which is why x positions below
    // start from 10.
    ASSERT_EQ(s->bitmap_width, (s->width + 20) * 2);
    const auto dark = [&](int x, int y) { return s->bitmap[(static_cast<size_t>(y) * s->bitmap_width + x) * 3] < 128; };
    EXPECT_TRUE(dark_span(s.get(), 0, 20, 20 + 2 * s->width));
    EXPECT_TRUE(dark_span(s.get(), s->bitmap_height - 1, 20, 20 + 2 * s->width));
    for (int k = 1; k < s->rows; ++k) {
        SCOPED_TRACE(k);
        const int y = (10 * k + 1) * 2;
        // The span starts after the 11 modules of the start character and ends before the 13 of
        // the stop.
        EXPECT_TRUE(dark_span(s.get(), y, 2 * (10 + 11), 2 * (10 + s->width - 13)));
        // The spaces of the start and stop characters stay light.
        EXPECT_FALSE(dark(2 * (10 + 2), y));
        // The stop pattern begins with a bar of two and a space of three modules, so three modules
        // into it lies inside that space.
        EXPECT_FALSE(dark(2 * (10 + s->width - 10), y));
    }
}

TEST(CodablockF, HibcThroughThePipeline) {
    record_ptr s = make_symbol(VORN_HIBC_BLOCKF);
    const std::string data = "A123BJC5D6E71";
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.data()),
                                 static_cast<int>(data.size())),
              0)
        << s->errtxt;
    const cbf_read r = read_codablock(s.get());
    ASSERT_EQ(r.error, "");
    // HIBC adds a "+" in front and a check character behind. The comparison below covers the "+"
    // and the data, not the check character.
    ASSERT_GE(r.data.size(), data.size() + 2);
    EXPECT_EQ(r.data.substr(0, data.size() + 1), "+" + data);
}

TEST(CodablockF, RandomDataReadsBack) {
    // The fixed seed gives the same inputs on each run, so the traced n is enough to repeat a
    // failure.
    std::mt19937 rng(74);
    const std::string pool = std::string("0123456789012345ABCXYZ abcxyz{\x01\x09\x1f\x80\x9f\xa0\xb3\xc9\xe0\xff");
    for (int n = 0; n < 60; ++n) {
        std::string data;
        const int length = 1 + static_cast<int>(rng() % 120);
        for (int i = 0; i < length; ++i) data += pool[rng() % pool.size()];
        cbf_options o;
        // The three conditions are independent, so the options also occur together; n = 58 sets
        // all of them.
        if (n % 3 == 1) o.option_2 = 9 + static_cast<int>(rng() % 20);
        if (n % 4 == 2) o.option_1 = 2 + static_cast<int>(rng() % 20);
        if (n % 5 == 3) o.output_options = VORN_READER_INIT;
        SCOPED_TRACE(n);
        int ret;
        record_ptr s = encode(data, o, &ret);
        ASSERT_EQ(ret, 0) << s->errtxt;
        if (o.option_1 > 0) {
            EXPECT_EQ(s->rows, o.option_1);
        }
        expect_reads_back(s.get(), data);
    }
}

}  // namespace

namespace {

// The vector renderer places the same separators: one module high, centred between the rows, from the
// end of the start character to the start of the stop character.
TEST(CodablockF, VectorSeparators) {
    int ret;
    record_ptr s = encode(letters(50), {}, &ret);
    ASSERT_EQ(ret, 0);
    ASSERT_EQ(VornBarcode_Buffer_Vector(s.get(), 0), 0);
    const float u = 2.0f;  // vector units per module at scale 1
    std::vector<float> tops;
    for (const vorn_vector_rect *r = s->vector->rectangles; r; r = r->next) {
        // Exact comparison of floats works because these are small multiples of 2, which a float
        // holds without rounding. The width is the symbol less 11 modules of start and 13 of stop.
        if (r->height == u && r->x == u * (10 + 11) && r->width == u * (s->width - 24)) tops.push_back(r->y);
    }
    ASSERT_EQ(static_cast<int>(tops.size()), s->rows - 1);
    // Half a module is taken off so that the bar straddles the line between two rows: the first
    // starts at 2 * 10.5 = 21. The list is expected from top to bottom.
    for (int k = 1; k < s->rows; ++k) EXPECT_FLOAT_EQ(tops[static_cast<size_t>(k) - 1], u * (10.0f * k + 1.0f - 0.5f));
}

}  // namespace

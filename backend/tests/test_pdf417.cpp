// PDF417, compact PDF417 and MicroPDF417: codeword tables proven through zxing-cpp and zxing-wasm,
// compaction streams, sizing, messages, and MicroPDF417 rows read back into codewords.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "decode_util.h"
#include "fixtures.h"
#include "stacked/pdf417.h"

namespace {

// --- Reading symbols back ---------------------------------------------------------------------------

// Value of a 16-module pattern in cluster index 0, 1 or 2 (clusters 0, 3, 6); -1 if it is none.
int value_of(int cluster_index, unsigned int pattern16) {
    static const std::vector<std::map<unsigned, int>> maps = [] {
        std::vector<std::map<unsigned, int>> m(3);
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 929; ++v) m[c][pdf_bitpattern[c * 929 + v]] = v;
        }
        return m;
    }();
    auto it = maps[cluster_index].find(pattern16);
    return it == maps[cluster_index].end() ? -1 : it->second;
}

unsigned int bits_at(const vorn_symbol *s, int row, int col, int n) {
    unsigned int v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | static_cast<unsigned>(module_is_set(s, row, col + i));
    return v;
}

int pdf_columns(const vorn_symbol *s) { return (s->width - (s->symbology == VORN_PDF417COMP ? 35 : 69)) / 17; }

// All codewords of a PDF417 symbol (descriptor first), row by row.
std::vector<int> read_pdf(const vorn_symbol *s) {
    const int columns = pdf_columns(s);
    std::vector<int> out;
    for (int r = 0; r < s->rows; ++r) {
        for (int c = 0; c < columns; ++c) out.push_back(value_of(r % 3, bits_at(s, r, 34 + 17 * c, 16)));
    }
    return out;
}

// The data codewords after the length descriptor, without padding.
std::vector<int> pdf_data(const vorn_symbol *s) {
    const std::vector<int> all = read_pdf(s);
    if (all.empty()) return {};
    const int descriptor = all[0];
    std::vector<int> out(all.begin() + 1, all.begin() + std::min<size_t>(descriptor, all.size()));
    while (!out.empty() && out.back() == 900) out.pop_back();
    return out;
}

// c(3^j) = 0 for j = 1..k: the check codewords are those of the generator with roots 3, 3^2, ..., 3^k.
bool syndromes_zero(const std::vector<int> &cw, int k) {
    int root = 1;
    for (int j = 1; j <= k; ++j) {
        root = root * 3 % 929;
        long long sum = 0;
        for (int c : cw) sum = (sum * root + c) % 929;
        if (sum != 0) return false;
    }
    return true;
}

struct micro_row {
    int left = -1, centre = -1, right = -1;
    std::vector<int> codewords;
};

int rap_number(const unsigned short table[52], unsigned int bits) {
    for (int i = 0; i < 52; ++i) {
        if (table[i] == bits) return i + 1;
    }
    return -1;
}

// Reads a MicroPDF417 row: address patterns by number and codewords in the given cluster index.
micro_row read_micro_row(const vorn_symbol *s, int r, int columns, int cluster_index) {
    micro_row row;
    int col = 0;
    auto codeword = [&] {
        row.codewords.push_back(value_of(cluster_index, bits_at(s, r, col, 16)));
        EXPECT_EQ(module_is_set(s, r, col + 16), 0);
        col += 17;
    };
    row.left = rap_number(rap_side, bits_at(s, r, col, 10));
    col += 10;
    for (int c = 0; c < columns; ++c) {
        if ((columns == 3 && c == 1) || (columns == 4 && c == 2)) {
            row.centre = rap_number(rap_centre, bits_at(s, r, col, 10));
            col += 10;
        }
        codeword();
    }
    row.right = rap_number(rap_side, bits_at(s, r, col, 10));
    col += 10;
    EXPECT_EQ(module_is_set(s, r, col), 1);  // closing bar
    EXPECT_EQ(col + 1, s->width);
    return row;
}

// --- Readers ---------------------------------------------------------------------------------------

std::string wasm_read(const vorn_symbol *s) { return zxing_wasm_read(s, 2, 4); }

// --- Building data with chosen codewords -----------------------------------------------------------

// The 44 digits that Numeric Compaction turns into these 15 codewords (the first in 438..874).
std::string digits_for(const int *group) {
    std::vector<int> dec{0};  // little endian decimal
    for (int i = 0; i < 15; ++i) {
        int carry = group[i];
        for (int &d : dec) {
            const int v = d * 900 + carry;
            d = v % 10;
            carry = v / 10;
        }
        for (; carry; carry /= 10) dec.push_back(carry % 10);
    }
    std::string s;
    for (auto it = dec.rbegin(); it != dec.rend(); ++it) s += static_cast<char>('0' + *it);
    EXPECT_EQ(s.size(), 45u);
    EXPECT_EQ(s[0], '1');
    return s.substr(1);
}

record_ptr encode_pdf(const std::string &data, int option_1 = -1, int option_2 = 0, int symbology = VORN_PDF417,
                      int *result = nullptr) {
    record_ptr s = make_symbol(symbology);
    s->option_1 = option_1;
    s->option_2 = option_2;
    const int r = encode_with(pdf417enc, s.get(), data);
    if (result) {
        *result = r;
    } else {
        EXPECT_EQ(r, 0) << s->errtxt;
    }
    return s;
}

std::string spread_letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + (i * 7) % 26);
    return s;
}

std::string binary(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((i * 97 + 13) & 0xFF);
    return s;
}

}  // namespace

// --- Tables ----------------------------------------------------------------------------------------

TEST(Pdf417Tables, PatternsAreTheClustersOfTheStandard) {
    for (int c = 0; c < 3; ++c) {
        std::map<std::vector<int>, int> by_t;  // edge-to-edge widths t1..t6 identify a pattern to a reader
        std::vector<int> previous_key;
        for (int v = 0; v < 929; ++v) {
            const unsigned int bits = static_cast<unsigned>(pdf_bitpattern[c * 929 + v]) << 1;
            std::vector<int> w;
            for (int i = 16, run = 0, last = 1; i >= -1; --i) {
                const int bit = i >= 0 ? (bits >> i) & 1 : -1;
                if (bit == last) {
                    run++;
                } else {
                    w.push_back(run);
                    run = 1;
                    last = bit;
                }
            }
            ASSERT_EQ(w.size(), 8u) << c << " " << v;  // four bars and four spaces, bar first, space last
            for (int x : w) EXPECT_TRUE(x >= 1 && x <= 6) << c << " " << v;
            EXPECT_EQ(((w[0] - w[2] + w[4] - w[6]) % 9 + 9) % 9, 3 * c) << v;
            std::vector<int> t;
            for (int i = 0; i < 6; ++i) t.push_back(w[i] + w[i + 1]);
            EXPECT_TRUE(by_t.emplace(t, v).second) << "cluster " << c << ": " << v << " and " << by_t[t];
            // The standard lists each cluster in order of t2..t6.
            const std::vector<int> key(t.begin() + 1, t.end());
            EXPECT_LE(previous_key, key) << c << " " << v;
            previous_key = key;
        }
    }
    EXPECT_EQ(pdf_bitpattern[0], 60128);
}

TEST(Pdf417Tables, GeneratorCoefficientsHaveRootsThreeToTheI) {
    EXPECT_EQ(coefrs[0], 27);
    EXPECT_EQ(coefrs[1], 917);
    auto check = [](const unsigned short *coefs, int k) {
        int root = 1;
        for (int i = 1; i <= k; ++i) {
            root = root * 3 % 929;
            long long sum = 1;  // leading coefficient
            for (int j = k - 1; j >= 0; --j) sum = (sum * root + coefs[j]) % 929;
            EXPECT_EQ(sum, 0) << "k=" << k << " root 3^" << i;
        }
    };
    for (int level = 0; level <= 8; ++level) check(&coefrs[(2 << level) - 2], 2 << level);
    int start = 0;
    for (int k : {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 21, 26, 32, 38, 44, 50}) {
        check(&Microcoeffs[start], k);
        start += k;
    }
    EXPECT_EQ(start, 344);
}

// Check codewords of random data at every security level and MicroPDF417 check count, in vector lanes and
// without: each is a codeword value, and the codeword, data then checks, vanishes at every root 3^i of the
// generator, counted with plain arithmetic mod 929.
TEST(Pdf417Codewords, CheckCodewordsVanishAtTheGeneratorRoots) {
    std::mt19937 rng(929);
    bool lanes = true;
    auto check = [&rng, &lanes](const unsigned short *coefs, int k) {
        const int count = 1 + static_cast<int>(rng() % 900);
        std::vector<int> words(static_cast<size_t>(count + k));
        for (int i = 0; i < count; ++i)
            words[static_cast<size_t>(i)] = rng() % 5 == 0 ? 0 : static_cast<int>(rng() % 929);
        pdf_check_codewords(words.data(), count, coefs, k, words.data() + count, lanes);
        for (int n = 0; n < k; ++n) {
            const int w = words[static_cast<size_t>(count + n)];
            ASSERT_TRUE(w >= 0 && w < 929) << "check word " << n << " = " << w << ", k=" << k << " lanes " << lanes;
        }
        int root = 1;
        for (int i = 1; i <= k; ++i) {
            root = root * 3 % 929;
            long long sum = 0;
            for (int w : words) sum = (sum * root + w) % 929;
            ASSERT_EQ(sum, 0) << "k=" << k << " root 3^" << i << " count " << count << " lanes " << lanes;
        }
    };
    for (bool with_lanes : {true, false}) {
        lanes = with_lanes;
        for (int level = 0; level <= 8; ++level) check(&coefrs[(2 << level) - 2], 2 << level);
        int start = 0;
        for (int k : {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 21, 26, 32, 38, 44, 50}) {
            check(&Microcoeffs[start], k);
            start += k;
        }
    }
}

TEST(Pdf417Tables, MicroSizesAndAddressPatterns) {
    for (const unsigned short *table : {rap_side, rap_centre}) {
        for (int i = 0; i < 52; ++i) {
            const unsigned int p = table[i];
            int bars = 0, spaces = 0;
            for (int b = 9, last = 0; b >= 0; --b) {
                const int bit = (p >> b) & 1;
                if (bit != last) (bit ? bars : spaces)++;
                last = bit;
            }
            EXPECT_EQ(p >> 9, 1u) << i;  // starts with a bar
            EXPECT_EQ(p & 1, 0u) << i;   // ends with a space
            EXPECT_EQ(bars, 3) << i;
            EXPECT_EQ(spaces, 3) << i;
            for (int j = 0; j < i; ++j) EXPECT_NE(table[j], p);
            for (int j = 0; j < 52; ++j) EXPECT_NE(rap_side[j], rap_centre[i]) << i << " " << j;
            // Neighbouring numbers, 52 wrapping to 1, differ in exactly one module.
            EXPECT_EQ(__builtin_popcount(p ^ table[(i + 1) % 52]), 1) << i;
        }
    }
    // Spot values: patterns 1, 16, 36 and 52 of the left and right RAP table, 1 and 52 of the centre.
    EXPECT_EQ(rap_side[0], 0x322);     // 221311
    EXPECT_EQ(rap_side[15], 0x392);    // 321211
    EXPECT_EQ(rap_side[35], 0x334);    // 222112
    EXPECT_EQ(rap_side[51], 0x362);    // 212311
    EXPECT_EQ(rap_centre[0], 0x2CE);   // 112231
    EXPECT_EQ(rap_centre[51], 0x2DE);  // 112141
    // Coefficient starts follow the check counts; centre patterns only with 3 and 4 columns.
    std::map<int, int> start_of;
    int start = 0;
    for (int k : {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 21, 26, 32, 38, 44, 50}) {
        start_of[k] = start;
        start += k;
    }
    for (int v = 0; v < 34; ++v) {
        EXPECT_EQ(MicroVariants[v].coef_start, start_of.at(MicroVariants[v].check_codewords)) << v;
        EXPECT_EQ(RAPTable[v].centre != 0, MicroVariants[v].columns >= 3) << v;
        // The left pattern tells the row's cluster: it never wraps within a symbol, and pattern n
        // goes with cluster index (n - 1) mod 3. Centre and right patterns keep equal distances.
        const micro_rap &rap = RAPTable[v];
        EXPECT_LE(rap.left + MicroVariants[v].rows - 1, 52) << v;
        EXPECT_EQ((rap.left - 1) % 3, rap.cluster / 3) << v;
        if (rap.centre != 0) {
            EXPECT_EQ((rap.centre - rap.left + 52) % 52, (rap.right - rap.centre + 52) % 52) << v;
        }
    }
}

// --- Every codeword of every cluster through a reader ----------------------------------------------

// Numeric Compaction gives free base-900 digits. Each value goes three times into rows of one cluster
// of a level-0 symbol: a wrong pattern would make more errors than two check codewords can mend.
TEST(Pdf417Codewords, EveryDataValueOfEveryClusterDecodes) {
    constexpr int kGroups = 59, kColumns = 30;
    for (int cluster = 0; cluster < 3; ++cluster) {
        int next_value = 0;
        while (next_value < 900) {
            std::vector<int> data(kGroups * 15);
            std::vector<int> slots;
            for (int j = 0; j < kGroups * 15; ++j) {
                const int p = 2 + j;  // after the descriptor and 902
                if (j % 15 == 0) {
                    data[j] = 500;
                } else if ((p / kColumns) % 3 == cluster) {
                    slots.push_back(j);
                } else {
                    data[j] = (p * 37) % 900;
                }
            }
            const int first_value = next_value;
            size_t i = 0;
            for (; i + 3 <= slots.size() && next_value < 900; i += 3, ++next_value) {
                for (int k = 0; k < 3; ++k) data[slots[i + k]] = next_value;
            }
            for (; i < slots.size(); ++i) data[slots[i]] = first_value;
            std::string digits;
            for (int g = 0; g < kGroups; ++g) digits += digits_for(&data[15 * g]);

            record_ptr s = encode_pdf(digits, 0, kColumns);
            const std::vector<int> read = read_pdf(s.get());
            ASSERT_EQ(read[1], 902);
            for (size_t j = 0; j < data.size(); ++j) ASSERT_EQ(read[2 + j], data[j]) << j;
            const decoded d = zxing_read_one(s.get(), "PDF417", 2);
            EXPECT_TRUE(d.ok) << "cluster " << 3 * cluster << " from value " << first_value;
            EXPECT_EQ(d.bytes, digits);
        }
    }
}

// Values 900 to 928 only appear as check codewords here. A level-0 symbol whose check codeword is the
// value, with one data codeword deliberately spoilt, uses up all the correction there is: a wrong
// pattern for the value would be a second error.
TEST(Pdf417Codewords, FunctionValuesOfEveryClusterDecode) {
    bool done[3][29] = {};
    int remaining = 3 * 29;
    // One column: 44 digits make 902 and 15 codewords, 19 rows with the check codewords in rows 17
    // (cluster 6) and 18 (cluster 0); one more digit moves them to rows 18 and 19 (clusters 0, 3).
    for (const std::string tail : {"", "5"}) {
        for (int seed = 0; seed < 20000 && remaining > 0; ++seed) {
            std::string digits = std::to_string(seed * 7919 + 12345);
            digits = std::string(44 - digits.size(), '3') + digits + tail;
            record_ptr s = encode_pdf(digits, 0, 1);
            const std::vector<int> read = read_pdf(s.get());
            bool wanted = false;
            for (int r = s->rows - 2; r < s->rows; ++r) {
                if (read[r] >= 900 && !done[r % 3][read[r] - 900]) {
                    done[r % 3][read[r] - 900] = true;
                    remaining--;
                    wanted = true;
                }
            }
            if (!wanted) continue;
            // Spoil data codeword 3 (row 3, cluster 0) with another value.
            pdf_row_writer w{s.get(), 3, 34};
            pdf_put_codeword(w, 0, (read[3] + 1) % 900);
            const decoded d = zxing_read_one(s.get(), "PDF417", 3);
            EXPECT_TRUE(d.ok) << "check codewords " << read[s->rows - 2] << " " << read[s->rows - 1];
            EXPECT_EQ(d.bytes, digits) << "check codewords " << read[s->rows - 2] << " " << read[s->rows - 1];
        }
    }
    EXPECT_EQ(remaining, 0);
}

// Bits go in most significant first at any column, over what the row held, and stop at the row's end.
TEST(Pdf417Rows, BitsLandAtEveryAlignment) {
    struct {
        unsigned bits;
        int count;
    } cases[] = {{0x1FEA8, 17}, {0x3FA29, 18}, {1, 1}, {0, 10}, {0x2AB, 10}, {0xFFFFFFFFu, 32}, {0x80000001u, 32}};
    for (const auto &k : cases) {
        for (int start : {0, 1, 5, 7, 8, 13, VORN_MAX_WIDTH - 9, VORN_MAX_WIDTH - 1}) {
            for (int before : {0, 1}) {
                record_ptr s(VornBarcode_Create());
                for (int c = 0; c < VORN_MAX_WIDTH; ++c) {
                    if (before) set_module(s.get(), 1, c);
                }
                pdf_row_writer w{s.get(), 1, start};
                pdf_put_bits(w, k.bits, k.count);
                EXPECT_EQ(w.column, start + k.count);
                for (int c = 0; c < VORN_MAX_WIDTH; ++c) {
                    const int i = c - start;
                    const int expected = i >= 0 && i < k.count ? (k.bits >> (k.count - 1 - i)) & 1 : before;
                    ASSERT_EQ(module_is_set(s.get(), 1, c), expected)
                        << std::hex << k.bits << std::dec << " from " << start << " column " << c;
                }
                EXPECT_EQ(s->encoded_data[0][0], 0);
                EXPECT_EQ(s->encoded_data[2][0], 0);
            }
        }
    }
}

// --- Compaction streams ----------------------------------------------------------------------------

TEST(Pdf417Stream, CompactionAndBlockChoice) {
    const std::vector<int> kNone;
    struct {
        std::string data;
        int eci;
        bool reader_init;
        std::vector<int> expect;  // whole data stream, or empty to check only `has`/`lacks`
        int has;                  // a codeword that must appear (-1 none)
        int lacks;                // a codeword that must not appear (-1 none)
    } cases[] = {
        {"123", 0, false, {902, 1, 223}, -1, -1},
        // 'a' 'b' latch to Lower (27), "12" latch to Mixed (28), "cd" latch back to Lower (27), pad 29.
        {"ab12cd", 0, false, {810, 58, 32, 812, 119}, -1, -1},
        {"abcdefgh123456", 0, false, kNone, -1, 902},
        {"abcdefgh1234567", 0, false, kNone, 902, -1},
        {"1234567abc", 0, false, kNone, -1, 902},
        {"12345678abc", 0, false, kNone, 902, -1},
        // Alpha "ABC", Byte shift for 0x80, then a fresh Text latch.
        {"ABC\x80"
         "DEF",
         0,
         false,
         {1, 89, 913, 128, 900, 94, 179},
         -1,
         -1},
        // After digits the decoder is not in Text Compaction, where alone 913 is defined: latch instead.
        {"abc12345678\x01", 0, false, kNone, 901, 913},
        {"\x80"
         "ABC",
         0,
         false,
         {913, 128, 900, 1, 89},
         -1,
         -1},
        {"\x80\x81\x82\x83\x84\x85", 0, false, kNone, 924, 901},
        {"\x80\x81\x82\x83\x84\x85\x86", 0, false, kNone, 901, 924},
        // ECI 3 then a Text latch; reader initialisation comes first of all.
        {"A", 3, false, {927, 3, 900, 29}, -1, -1},
        {"A", 0, true, {921, 900, 29}, -1, -1},
        {"A", 1000, false, {926, 0, 100, 900, 29}, -1, -1},
        {"A", 811799, false, {925, 899, 900, 29}, -1, -1},
        // Punctuation shift for a lone ';' inside Alpha, Alpha shift inside Lower.
        {"A;B", 0, false, {29, 1}, -1, -1},
        {"abCd", 0, false, {810, 57, 63}, -1, -1},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(VORN_PDF417);
        s->eci = c.eci;
        if (c.reader_init) s->output_options |= VORN_READER_INIT;
        ASSERT_EQ(encode_with(pdf417enc, s.get(), c.data), 0) << s->errtxt;
        const std::vector<int> data = pdf_data(s.get());
        if (!c.expect.empty()) {
            EXPECT_EQ(data, c.expect) << c.data;
        }
        const auto contains = [&](int v) { return std::find(data.begin(), data.end(), v) != data.end(); };
        if (c.has >= 0) {
            EXPECT_TRUE(contains(c.has)) << c.data;
        }
        if (c.lacks >= 0) {
            EXPECT_FALSE(contains(c.lacks)) << c.data;
        }
        if (c.eci == 0) {
            const decoded d = zxing_read_one(s.get(), "PDF417");
            EXPECT_EQ(d.bytes, c.data);
        }
    }
}

// --- Sizing ----------------------------------------------------------------------------------------

TEST(Pdf417Size, SecurityLevelColumnsAndLayout) {
    // 40 and 41 data codewords: automatic levels 2 and 3 (80 and 82 capitals, two per codeword).
    EXPECT_EQ(encode_pdf(spread_letters(80))->option_1, 2);
    EXPECT_EQ(encode_pdf(spread_letters(82))->option_1, 3);
    for (int m : {160, 161, 320, 321, 863, 864}) {
        const int expect = m <= 160 ? 3 : m <= 320 ? 4 : m <= 863 ? 5 : 6;
        int result;
        record_ptr s = encode_pdf(spread_letters(2 * m), -1, 0, VORN_PDF417, &result);
        EXPECT_EQ(s->option_1, expect) << m;
    }
    // Columns by the square-root rule, written back; then rows of 17c + 69 modules at least 3 high.
    record_ptr s = encode_pdf("Hello");
    EXPECT_EQ(s->option_2, 2);  // m = 3, k = 8: sqrt(11 / 3) + 0.5
    EXPECT_EQ(s->rows, 6);      // 1 + 3 + 8 = 12 codewords
    EXPECT_EQ(s->width, 17 * 2 + 69);
    for (int r = 0; r < s->rows; ++r) EXPECT_EQ(s->row_height[r], 3);
    // Fewer than three rows of codewords are padded to three.
    s = encode_pdf("A", 0, 10);
    EXPECT_EQ(s->rows, 3);
    EXPECT_EQ(read_pdf(s.get())[0], 28);  // 30 - 2 check codewords
    // Too many rows for the columns asked: one more column.
    s = encode_pdf(spread_letters(400), 0, 2);
    EXPECT_EQ(s->option_2, 3);
    // Heights share the record's height.
    s = make_symbol(VORN_PDF417);
    s->height = 100;
    encode_with(pdf417enc, s.get(), "Hello");
    EXPECT_EQ(s->row_height[0], 100 / 6);
    // Row indicators: cluster 0 left = rows, cluster 3 left = level and rows, cluster 6 left = columns.
    s = encode_pdf(spread_letters(200), 4, 5);
    const int rows = s->rows;
    for (int r = 0; r < rows; ++r) {
        const int q = 30 * (r / 3);
        const int left = value_of(r % 3, bits_at(s.get(), r, 17, 16));
        const int right = value_of(r % 3, bits_at(s.get(), r, 17 * 7, 16));
        const int row_info = q + (rows - 1) / 3, level_info = q + 12 + (rows - 1) % 3, column_info = q + 4;
        EXPECT_EQ(left, r % 3 == 0 ? row_info : r % 3 == 1 ? level_info : column_info) << r;
        EXPECT_EQ(right, r % 3 == 0 ? column_info : r % 3 == 1 ? row_info : level_info) << r;
        EXPECT_EQ(bits_at(s.get(), r, 0, 17), 0x1FEA8u);
        EXPECT_EQ(bits_at(s.get(), r, s->width - 18, 18), 0x3FA29u);
    }
    EXPECT_TRUE(syndromes_zero(read_pdf(s.get()), 32));
}

TEST(Pdf417Size, CompactRowsEndInOneBar) {
    record_ptr s = encode_pdf("Compact PDF417 symbol", -1, 3, VORN_PDF417COMP);
    EXPECT_EQ(s->width, 17 * 3 + 35);
    for (int r = 0; r < s->rows; ++r) {
        EXPECT_EQ(module_is_set(s.get(), r, s->width - 1), 1);
        EXPECT_EQ(module_is_set(s.get(), r, s->width - 2), 0);  // the last codeword's closing space
    }
    EXPECT_TRUE(syndromes_zero(read_pdf(s.get()), 1 << (s->option_1 + 1)));
}

TEST(Pdf417Size, CapacityLimits) {
    // 2710 digits fit at level 0 with 16 columns (925 data codewords, 928 in all).
    const std::string digits(2710, '7');
    record_ptr s = encode_pdf(digits, 0, 16);
    EXPECT_EQ(read_pdf(s.get()).size(), 928u);
    EXPECT_EQ(zxing_read_one(s.get(), "PDF417", 2).bytes, digits);
    EXPECT_EQ(wasm_read(s.get()), digits);
    // Automatic columns: the square-root rule's 18 columns would need 15 pad codewords (936 in all);
    // the nearest column count that keeps within 928 is taken instead.
    const std::string near_full(2690, '9');
    s = encode_pdf(near_full, 0, 0);
    EXPECT_EQ(s->option_2, 16);
    EXPECT_LE(read_pdf(s.get()).size(), 928u);
    EXPECT_EQ(zxing_read_one(s.get(), "PDF417", 2).bytes, near_full);
    // With 30 columns the 2710 digits would need two pad codewords: 930 codewords are refused.
    int result;
    s = encode_pdf(digits, 0, 30, VORN_PDF417, &result);
    EXPECT_EQ(result, VORN_ERROR_TOO_LONG);
    EXPECT_STREQ(s->errtxt, "464: Input string too long");
    EXPECT_EQ(s->rows, 0);
}

// --- Messages --------------------------------------------------------------------------------------

TEST(Pdf417Messages, EveryMessage) {
    struct {
        int symbology;
        std::string data;
        int option_1, option_2, eci, warn_level;
        int result;
        const char *message;
    } cases[] = {
        {VORN_PDF417, "A", 9, 0, 0, 0, VORN_WARN_INVALID_OPTION, "460: Security value out of range"},
        {VORN_PDF417, "A", -2, 0, 0, VORN_WARN_FAIL_ALL, VORN_ERROR_INVALID_OPTION, "460: Security value out of range"},
        {VORN_PDF417, "A", -1, 31, 0, 0, VORN_WARN_INVALID_OPTION, "461: Number of columns out of range"},
        {VORN_PDF417, "A", -1, -1, 0, VORN_WARN_FAIL_ALL, VORN_ERROR_INVALID_OPTION,
         "461: Number of columns out of range"},
        // Both option messages: the second one stays.
        {VORN_PDF417, "A", 9, 31, 0, 0, VORN_WARN_INVALID_OPTION, "461: Number of columns out of range"},
        {VORN_PDF417, std::string(2711, 'A'), -1, 0, 0, 0, VORN_ERROR_TOO_LONG, "463: Input string too long"},
        {VORN_PDF417, spread_letters(1900), 0, 0, 0, 0, VORN_ERROR_TOO_LONG, "464: Input string too long"},
        {VORN_PDF417, spread_letters(1800), 8, 0, 0, 0, VORN_ERROR_TOO_LONG, "464: Input string too long"},
        {VORN_PDF417, spread_letters(400), 0, 1, 0, 0, VORN_ERROR_TOO_LONG,
         "465: Data too long for specified number of columns"},
        {VORN_PDF417, "A", -1, 0, 811800, 0, VORN_ERROR_INVALID_OPTION, "472: Invalid ECI"},
        {VORN_PDF417COMP, "A", -1, 0, 811800, 0, VORN_ERROR_INVALID_OPTION, "472: Invalid ECI"},
        {VORN_MICROPDF417, std::string(367, '1'), -1, 0, 0, 0, VORN_ERROR_TOO_LONG, "474: Input data too long"},
        {VORN_MICROPDF417, binary(160), -1, 0, 0, 0, VORN_ERROR_TOO_LONG, "467: Input data too long"},
        {VORN_MICROPDF417, spread_letters(252), -1, 0, 0, 0, VORN_ERROR_TOO_LONG, "467: Input data too long"},
        {VORN_MICROPDF417, "A", -1, 5, 0, 0, VORN_WARN_INVALID_OPTION, "468: Specified width out of range"},
        {VORN_MICROPDF417, "A", -1, 5, 0, VORN_WARN_FAIL_ALL, VORN_ERROR_INVALID_OPTION,
         "468: Specified width out of range"},
        {VORN_MICROPDF417, spread_letters(40), -1, 1, 0, 0, VORN_WARN_INVALID_OPTION,
         "469: Specified symbol size too small for data"},
        {VORN_MICROPDF417, spread_letters(40), -1, 1, 0, VORN_WARN_FAIL_ALL, VORN_ERROR_INVALID_OPTION,
         "469: Specified symbol size too small for data"},
        {VORN_MICROPDF417, spread_letters(74), -1, 2, 0, 0, VORN_WARN_INVALID_OPTION,
         "470: Specified symbol size too small for data"},
        {VORN_MICROPDF417, spread_letters(164), -1, 3, 0, 0, VORN_WARN_INVALID_OPTION,
         "471: Specified symbol size too small for data"},
        {VORN_MICROPDF417, "A", -1, 0, 811800, 0, VORN_ERROR_INVALID_OPTION, "473: Invalid ECI"},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(c.symbology);
        s->option_1 = c.option_1;
        s->option_2 = c.option_2;
        s->eci = c.eci;
        s->warn_level = c.warn_level;
        const int result = encode_with(c.symbology == VORN_MICROPDF417 ? micro_pdf417 : pdf417enc, s.get(), c.data);
        EXPECT_EQ(result, c.result) << c.message;
        EXPECT_STREQ(s->errtxt, c.message);
        // An error leaves the matrix alone; a warning still gives a symbol.
        if (result >= VORN_ERROR) {
            EXPECT_EQ(s->rows, 0) << c.message;
        } else {
            EXPECT_GT(s->rows, 0) << c.message;
        }
    }
    // An option warning falls back to the automatic choice.
    record_ptr s = make_symbol(VORN_PDF417);
    s->option_1 = 9;
    s->option_2 = 31;
    encode_with(pdf417enc, s.get(), "Hello");
    EXPECT_EQ(s->option_1, 2);
    EXPECT_EQ(s->option_2, 2);
}

// --- Round trips -----------------------------------------------------------------------------------

TEST(Pdf417RoundTrip, ModesLevelsColumnsThroughBothReaders) {
    struct {
        std::string data;
        int symbology, option_1, option_2, eci;
        std::string text;  // UTF-8 text zxing should report when an ECI is set
    } cases[] = {
        {"Hello, World!", VORN_PDF417, -1, 0, 0, ""},
        {"lower case text with a Shift and #mixed# ;punct; @ts", VORN_PDF417, -1, 0, 0, ""},
        {"Tab\there, CR\r, LF\n, quotes \"' and {braces} [brackets] | ~ `", VORN_PDF417, -1, 0, 0, ""},
        {"00000123456789012345678901234567890123456789012345678901234567890", VORN_PDF417, -1, 0, 0, ""},
        {"ABC1234567890123DEF\x01\x02\x03\xff\xfe"
         "abc789",
         VORN_PDF417, 3, 4, 0, ""},
        {"12\x80"
         "34\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c"
         "a1b2c3",
         VORN_PDF417, 1, 5, 0, ""},
        {binary(256), VORN_PDF417, 4, 12, 0, ""},
        {binary(1100), VORN_PDF417, 2, 0, 0, ""},
        {spread_letters(1700), VORN_PDF417, 1, 0, 0, ""},
        {std::string(2690, '9'), VORN_PDF417, 0, 0, 0, ""},
        {"\xb6\xd2\xe0\xd8\xdd\xd3", VORN_PDF417, -1, 0, 7, "\xd0\x96\xd0\xb2\xd1\x80\xd0\xb8\xd0\xbd\xd0\xb3"},
        {"\xe2\x82\xac 12 \xc3\xa9", VORN_PDF417, -1, 0, 26, "\xe2\x82\xac 12 \xc3\xa9"},
        {"Compact", VORN_PDF417COMP, -1, 0, 0, ""},
        {"Compact PDF417 with more text 1234567890", VORN_PDF417COMP, 5, 6, 0, ""},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(c.symbology);
        s->option_1 = c.option_1;
        s->option_2 = c.option_2;
        s->eci = c.eci;
        ASSERT_EQ(encode_with(pdf417enc, s.get(), c.data), 0) << s->errtxt;
        EXPECT_TRUE(syndromes_zero(read_pdf(s.get()), 2 << s->option_1));
        const decoded d = zxing_read_one(s.get(), "PDF417", 2);
        EXPECT_TRUE(d.ok) << c.data.substr(0, 40);
        if (c.eci == 0) {
            EXPECT_EQ(d.bytes, c.data) << c.data.substr(0, 40);
            EXPECT_EQ(wasm_read(s.get()), c.data) << c.data.substr(0, 40);
        } else {
            EXPECT_EQ(d.text, c.text);
        }
    }
}

TEST(Pdf417RoundTrip, EveryLevelAndColumnCount) {
    const std::string data = "Level and columns 0123456789 \xe9\xe8 mixed";
    for (int level = 0; level <= 8; ++level) {
        record_ptr s = encode_pdf(data, level, level == 8 ? 20 : 0);
        EXPECT_EQ(zxing_read_one(s.get(), "PDF417", 2).bytes, data) << level;
        EXPECT_TRUE(syndromes_zero(read_pdf(s.get()), 2 << level));
        if (level % 4 == 0) {
            EXPECT_EQ(wasm_read(s.get()), data) << level;
        }
    }
    for (int columns = 1; columns <= 30; ++columns) {
        record_ptr s = encode_pdf(data, 2, columns);
        EXPECT_EQ(s->option_2, columns);
        EXPECT_EQ(zxing_read_one(s.get(), "PDF417", 2).bytes, data) << columns;
    }
    record_ptr s = encode_pdf(data, 2, 30);
    EXPECT_EQ(wasm_read(s.get()), data);
}

// --- MicroPDF417 -----------------------------------------------------------------------------------

namespace {

record_ptr encode_micro(const std::string &data, int option_2 = 0, int *result = nullptr) {
    record_ptr s = make_symbol(VORN_MICROPDF417);
    s->option_2 = option_2;
    const int r = encode_with(micro_pdf417, s.get(), data);
    if (result) {
        *result = r;
    } else {
        EXPECT_EQ(r, 0) << s->errtxt;
    }
    return s;
}

// Reads every row of a MicroPDF417 symbol, checking the address patterns and clusters of its variant.
std::vector<int> read_micro(const vorn_symbol *s, int variant) {
    const micro_variant &v = MicroVariants[variant];
    const micro_rap &rap = RAPTable[variant];
    EXPECT_EQ(s->rows, v.rows);
    EXPECT_EQ(s->width, v.columns == 1 ? 38 : v.columns == 2 ? 55 : v.columns == 3 ? 82 : 99);
    std::vector<int> out;
    for (int r = 0; r < v.rows; ++r) {
        const int cluster_index = (rap.cluster / 3 + r) % 3;
        const micro_row row = read_micro_row(s, r, v.columns, cluster_index);
        EXPECT_EQ(row.left, (rap.left - 1 + r) % 52 + 1) << variant << " row " << r;
        EXPECT_EQ(row.right, (rap.right - 1 + r) % 52 + 1) << variant << " row " << r;
        if (v.columns >= 3) {
            EXPECT_EQ(row.centre, (rap.centre - 1 + r) % 52 + 1) << variant << " row " << r;
        }
        for (int cw : row.codewords) {
            EXPECT_GE(cw, 0) << variant << " row " << r;  // a pattern of the row's cluster
            out.push_back(cw);
        }
    }
    return out;
}

int variant_of(const vorn_symbol *s) {
    for (int v = 0; v < 34; ++v) {
        if (MicroVariants[v].columns == s->option_2 && MicroVariants[v].rows == s->rows) return v;
    }
    return -1;
}

// The Text Compaction stream of 2n capitals: 900 then the pairs.
std::vector<int> text_stream(const std::string &capitals) {
    std::vector<int> out{900};
    for (size_t i = 0; i + 1 < capitals.size(); i += 2) out.push_back(30 * (capitals[i] - 'A') + capitals[i + 1] - 'A');
    return out;
}

}  // namespace

TEST(MicroPdf417, EverySizeRowAddressesAndChecks) {
    for (int variant = 0; variant < 34; ++variant) {
        const micro_variant &v = MicroVariants[variant];
        const int capacity = v.columns * v.rows - v.check_codewords;
        // Exactly the capacity: the first size of these columns that holds it is this one.
        const std::string data = spread_letters(2 * (capacity - 1));
        record_ptr s = encode_micro(data, v.columns);
        EXPECT_EQ(s->option_2, v.columns);
        const std::vector<int> cw = read_micro(s.get(), variant);
        const std::vector<int> expect = text_stream(data);
        ASSERT_EQ(cw.size(), static_cast<size_t>(v.columns * v.rows));
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), cw.begin())) << variant;
        EXPECT_TRUE(syndromes_zero(cw, v.check_codewords)) << variant;
        for (int r = 0; r < s->rows; ++r) EXPECT_EQ(s->row_height[r], 2);
    }
}

TEST(MicroPdf417, AutomaticSizeAndFallbacks) {
    // Automatic sizes: each step holds exactly its count (m codewords from 2(m-1) capitals).
    const int steps[28][2] = {{4, 1},   {6, 14},  {7, 2},   {8, 7},   {10, 3},  {12, 25},  {13, 8},
                              {14, 16}, {16, 5},  {18, 17}, {19, 9},  {20, 6},  {24, 10},  {29, 11},
                              {30, 28}, {33, 12}, {34, 19}, {37, 13}, {39, 29}, {46, 20},  {54, 30},
                              {58, 21}, {70, 22}, {72, 31}, {82, 23}, {90, 32}, {108, 33}, {126, 34}};
    int previous = 1;
    for (const auto &step : steps) {
        for (int m : {previous + 1, step[0]}) {
            if (m > step[0]) continue;
            record_ptr s = encode_micro(spread_letters(2 * (m - 1)));
            const std::vector<int> cw = read_micro(s.get(), step[1] - 1);
            EXPECT_EQ(cw.size(), static_cast<size_t>(MicroVariants[step[1] - 1].columns * s->rows)) << m;
        }
        previous = step[0];
    }
    // 21 codewords with one column asked: warning 469 and 2 columns by 17 rows.
    int result;
    record_ptr s = encode_micro(spread_letters(40), 1, &result);
    EXPECT_EQ(result, VORN_WARN_INVALID_OPTION);
    EXPECT_EQ(s->option_2, 2);
    EXPECT_EQ(s->rows, 17);
    // 12 codewords, no columns: 4 columns by 6 rows, not 1 by 20.
    s = encode_micro(spread_letters(22));
    EXPECT_EQ(s->option_2, 4);
    EXPECT_EQ(s->rows, 6);
    // "123" is Numeric from the start; padding follows.
    s = encode_micro("123");
    const std::vector<int> cw = read_micro(s.get(), 0);
    EXPECT_EQ(std::vector<int>(cw.begin(), cw.begin() + 4), (std::vector<int>{902, 1, 223, 900}));
    // A leading lone byte latches to Byte Compaction.
    s = encode_micro(
        "\x80"
        "ABC");
    const std::vector<int> lone = read_micro(s.get(), variant_of(s.get()));
    EXPECT_EQ(std::vector<int>(lone.begin(), lone.begin() + 5), (std::vector<int>{901, 128, 900, 1, 89}));
    // Heights share the record's height.
    s = make_symbol(VORN_MICROPDF417);
    s->height = 110;
    encode_with(micro_pdf417, s.get(), "A");
    EXPECT_EQ(s->row_height[0], 10);
}

// A MicroPDF417 reader assumes no compaction mode at the start: every stream opens with its latch,
// after the reader-initialisation and ECI codewords, and a lone leading byte latches (913 is a Text shift).
TEST(MicroPdf417, EveryModeLatchesAtTheStart) {
    struct {
        std::string data;
        int eci;
        bool reader_init;
        std::vector<int> prefix;
    } cases[] = {
        {"A", 0, false, {900, 29, 900}},
        {"123", 0, false, {902, 1, 223, 900}},
        {"\x80", 0, false, {901, 128, 900}},
        {"\x80\x81\x82\x83\x84\x85", 0, false, {924}},
        {"\x80\x81", 0, false, {901, 128, 129, 900}},
        {"\x80", 3, false, {927, 3, 901, 128}},
        {"A", 0, true, {921, 900, 29, 900}},
        {"A", 1000, true, {921, 926, 0, 100, 900, 29}},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(VORN_MICROPDF417);
        s->eci = c.eci;
        if (c.reader_init) s->output_options |= VORN_READER_INIT;
        ASSERT_EQ(encode_with(micro_pdf417, s.get(), c.data), 0) << s->errtxt;
        const std::vector<int> cw = read_micro(s.get(), variant_of(s.get()));
        ASSERT_GE(cw.size(), c.prefix.size());
        EXPECT_EQ(std::vector<int>(cw.begin(), cw.begin() + c.prefix.size()), c.prefix) << c.data;
    }
}

TEST(MicroPdf417, StreamsMatchPdf417) {
    // Same compaction as PDF417 except the leading Text latch.
    for (std::string data : {"Hello World",
                             "abc\x80"
                             "def 12345678",
                             "\x01\x02\x03\x04\x05\x06 x"}) {
        record_ptr p = encode_pdf(data);
        record_ptr m = make_symbol(VORN_MICROPDF417);
        m->eci = 0;
        ASSERT_LT(encode_with(micro_pdf417, m.get(), data), VORN_ERROR);
        std::vector<int> expect = pdf_data(p.get());
        if (expect.empty() || expect[0] < 900) expect.insert(expect.begin(), 900);
        const int variant = variant_of(m.get());
        ASSERT_GE(variant, 0);
        const std::vector<int> cw = read_micro(m.get(), variant);
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), cw.begin())) << data;
    }
}

// --- Through the pipeline --------------------------------------------------------------------------

TEST(Pdf417Pipeline, HibcAndEci) {
    record_ptr s = make_symbol(VORN_HIBC_PDF);
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("a1"), 2), 0) << s->errtxt;
    EXPECT_EQ(zxing_read_one(s.get(), "PDF417").bytes, "+A19");

    s = make_symbol(VORN_HIBC_MICPDF);
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("A1"), 2), 0) << s->errtxt;
    EXPECT_EQ(read_micro(s.get(), variant_of(s.get()))[0], 900);

    // Cyrillic in Unicode mode gets an ECI of its own.
    s = make_symbol(VORN_PDF417);
    s->input_mode = VORN_UNICODE_MODE;
    const std::string text = "\xd0\x96\xd0\xb0\xd1\x80";
    EXPECT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(text.data()),
                                 static_cast<int>(text.size())),
              VORN_WARN_USES_ECI);
    EXPECT_NE(s->eci, 0);
    EXPECT_EQ(zxing_read_one(s.get(), "PDF417").text, text);
}

TEST(Pdf417Debug, ListsBlocksAndCodewords) {
    record_ptr s = make_symbol(VORN_PDF417);
    s->debug = 1;
    testing::internal::CaptureStdout();
    encode_with(pdf417enc, s.get(),
                "ABC\x80"
                "DEF");
    s = make_symbol(VORN_MICROPDF417);
    s->debug = 1;
    encode_with(micro_pdf417, s.get(), "123");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Blocks (3): T3 B1 T3"), std::string::npos) << out;
    EXPECT_NE(out.find("Codewords (16): 8 1 89 913 128 900 94 179"), std::string::npos) << out;
    EXPECT_NE(out.find("Variant 1: 1 columns, 11 rows"), std::string::npos) << out;
}

// Random mixes of every character class: digits runs of all lengths around the smoothing limits,
// sub-mode changes, lone and long byte runs.
TEST(Pdf417RoundTrip, RandomMixesDecodeAndMicroStreamsAgree) {
    const std::string pieces[] = {"A",        "abc",  "Z",   "0", "12", "1234567",  "12345678",
                                  ";",        "#",    "$-",  " ", "\t", "\r\n",     "\x80",
                                  "\xff\xfe", "\x01", "\"'", "~", "{}", "Mixed+=^%"};
    unsigned int seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int n = 0; n < 150; ++n) {
        std::string data;
        const int count = 1 + static_cast<int>(next() % 12);
        for (int i = 0; i < count; ++i) {
            std::string piece = pieces[next() % 20];
            if (next() % 4 == 0) piece = std::string(1 + next() % 50, piece[0]);
            data += piece;
        }
        // Every third symbol with a forced level and column count.
        const int level = n % 3 == 0 ? static_cast<int>(next() % 6) : -1;
        const int columns = n % 3 == 0 ? 1 + static_cast<int>(next() % 30) : 0;
        int result;
        record_ptr s = encode_pdf(data, level, columns, n % 7 == 0 ? VORN_PDF417COMP : VORN_PDF417, &result);
        if (result >= VORN_ERROR) {
            EXPECT_STREQ(s->errtxt, "465: Data too long for specified number of columns") << n;
            continue;
        }
        const decoded d = zxing_read_one(s.get(), "PDF417", 2);
        EXPECT_EQ(d.bytes, data) << n;
        if (n % 15 == 0) {
            EXPECT_EQ(wasm_read(s.get()), data) << n;
        }

        record_ptr m = make_symbol(VORN_MICROPDF417);
        if (encode_with(micro_pdf417, m.get(), data) >= VORN_ERROR) continue;
        std::vector<int> expect = pdf_data(s.get());
        // MicroPDF417 latches to Text explicitly, and a leading lone byte latches rather than shifts.
        if (expect.empty() || expect[0] < 900) expect.insert(expect.begin(), 900);
        if (expect[0] == 913) expect[0] = 901;
        const std::vector<int> cw = read_micro(m.get(), variant_of(m.get()));
        ASSERT_GE(cw.size(), expect.size());
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), cw.begin())) << n;
    }
}

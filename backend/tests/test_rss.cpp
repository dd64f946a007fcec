// GS1 DataBar: round trips of every form through zxing-cpp (Omnidirectional, Expanded) and the zxing-wasm
// reader (also Limited and the stacked forms), the encodation methods and general-purpose field of
// Expanded, row layouts, separators, the linkage flag and the messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "dbar_read.h"
#include "decode_util.h"
#include "fixtures.h"
#include "gs1/general_field.h"
#include "gs1/rss.h"

namespace {

int encode(vorn_symbol *s, const std::string &data) {
    switch (s->symbology) {
        case VORN_DBAR_LTD:
        case VORN_DBAR_LTD_CC: return encode_with(rsslimited, s, data);
        case VORN_DBAR_EXP:
        case VORN_DBAR_EXPSTK:
        case VORN_DBAR_EXP_CC:
        case VORN_DBAR_EXPSTK_CC: return encode_with(rssexpanded, s, data);
        default: return encode_with(rss14, s, data);
    }
}

record_ptr make(int symbology, int option_1 = -1, int option_2 = 0) {
    record_ptr s = make_symbol(symbology);
    s->option_1 = option_1;
    s->option_2 = option_2;
    return s;
}

// Encodes with the debug listing on and returns it.
std::string encode_traced(vorn_symbol *s, const std::string &data, int *ret) {
    s->debug = 1;
    testing::internal::CaptureStdout();
    *ret = encode(s, data);
    std::string out = testing::internal::GetCapturedStdout();
    s->debug = 0;
    return out;
}

int method_of(const std::string &trace) {
    const size_t at = trace.find("Now using method ");
    return at == std::string::npos ? -1 : std::stoi(trace.substr(at + 17));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Omnidirectional and its stacked forms

// Data values whose characters sit at the edges of the character groups.
std::vector<std::string> omni_edge_values() {
    const int outer_edges[] = {0, 160, 161, 960, 961, 2014, 2015, 2714, 2715, 2840};
    const int inner_edges[] = {0, 335, 336, 1035, 1036, 1515, 1516, 1596};
    std::vector<std::string> out;
    for (size_t k = 0; k < 10; ++k) {
        const long long right = outer_edges[k] * 1597LL + inner_edges[k % 8];
        const long long left = (k % 2 ? 1379 : 0) * 1597LL + inner_edges[(k + 3) % 8];
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%013lld", left * 4537077LL + right);
        out.push_back(buf);
    }
    return out;
}

TEST(DataBar, OmnidirectionalAndStackedRoundTrip) {
    std::vector<std::string> inputs = {"0950110153000", "09501101530003", "1", "0000000000000", "9999999999999",
                                       "2001234567890", "12345678901231"};
    for (const std::string &v : omni_edge_values()) inputs.push_back(v);

    std::vector<record_ptr> records;
    std::vector<const vorn_symbol *> symbols;
    std::vector<std::string> expected;
    for (const std::string &in : inputs) {
        SCOPED_TRACE(in);
        const std::string gtin = gtin14(in.size() == 14 ? in.substr(0, 13) : in);
        record_ptr omni = make(VORN_DBAR_OMN);
        ASSERT_EQ(encode(omni.get(), in), 0) << omni->errtxt;
        EXPECT_EQ(text_of(omni.get()), "(01)" + gtin);
        ASSERT_EQ(omni->rows, 1);
        EXPECT_EQ(omni->width, 96);
        const decoded d = zxing_read_one(omni.get(), "DataBar");
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.text, gtin);
        for (int symbology : {VORN_DBAR_OMN, VORN_DBAR_STK, VORN_DBAR_OMNSTK}) {
            record_ptr s = make(symbology);
            ASSERT_EQ(encode(s.get(), in), 0) << s->errtxt;
            symbols.push_back(s.get());
            records.push_back(std::move(s));
            expected.push_back(gtin);
        }
    }
    const std::vector<std::string> read = wasm_read_all(symbols, "DataBar");
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i], expected[i]) << "symbology " << symbols[i]->symbology;
    }
}

TEST(DataBar, StackedLayouts) {
    record_ptr stacked = make(VORN_DBAR_STK);
    ASSERT_EQ(encode(stacked.get(), "0950110153000"), 0);
    ASSERT_EQ(stacked->rows, 3);
    EXPECT_EQ(stacked->width, 50);
    EXPECT_EQ(stacked->row_height[0], 5);
    EXPECT_EQ(stacked->row_height[1], 1);
    EXPECT_EQ(stacked->row_height[2], 7);
    EXPECT_EQ(text_of(stacked.get()), "");
    // The top row ends in one dark and one light module, the bottom row starts with them.
    EXPECT_TRUE(module_is_set(stacked.get(), 0, 48));
    EXPECT_FALSE(module_is_set(stacked.get(), 0, 49));
    EXPECT_TRUE(module_is_set(stacked.get(), 2, 0));
    EXPECT_FALSE(module_is_set(stacked.get(), 2, 1));

    // Both halves together hold the omnidirectional row's 46 elements.
    record_ptr omni = make(VORN_DBAR_OMN);
    ASSERT_EQ(encode(omni.get(), "0950110153000"), 0);
    // Element runs from column 0, which is light in the top and the omnidirectional rows.
    const std::vector<int> whole = elements_of(omni.get(), 0);
    const std::vector<int> top = elements_of(stacked.get(), 0), bottom = elements_of(stacked.get(), 2, 2);
    ASSERT_EQ(whole.size(), 46u);
    ASSERT_EQ(top.size(), 25u);
    ASSERT_EQ(bottom.size(), 23u);
    EXPECT_EQ(std::vector<int>(top.begin(), top.begin() + 23), std::vector<int>(whole.begin(), whole.begin() + 23));
    EXPECT_EQ(bottom, std::vector<int>(whole.begin() + 23, whole.end()));

    // Separator between the halves: columns 1 to 3 light; where the rows agree, dark over light.
    for (int c = 0; c < 50; ++c) {
        const bool above = module_is_set(stacked.get(), 0, c), below = module_is_set(stacked.get(), 2, c);
        const bool sep = module_is_set(stacked.get(), 1, c);
        if (c < 4 || c > 45) {
            EXPECT_FALSE(sep) << c;
        } else if (above == below) {
            EXPECT_EQ(sep, !above) << c;
        }
    }

    record_ptr omni_stacked = make(VORN_DBAR_OMNSTK);
    ASSERT_EQ(encode(omni_stacked.get(), "0950110153000"), 0);
    ASSERT_EQ(omni_stacked->rows, 5);
    EXPECT_EQ(omni_stacked->width, 50);
    for (int r : {0, 4}) EXPECT_EQ(omni_stacked->row_height[r], 33);
    for (int r : {1, 2, 3}) EXPECT_EQ(omni_stacked->row_height[r], 1);
    for (int c = 0; c < 50; ++c)
        EXPECT_EQ(module_is_set(omni_stacked.get(), 2, c), c >= 5 && c <= 45 && c % 2 == 1) << c;
}

// Element widths of a data row over [from, to).
std::vector<int> runs_of(const vorn_symbol *s, int row, int from, int to) {
    std::vector<int> out;
    for (int c = from; c < to; ++c) {
        if (c > from && module_is_set(s, row, c) == module_is_set(s, row, c - 1)) {
            out.back()++;
        } else {
            out.push_back(1);
        }
    }
    return out;
}

// A separator row over a data row: light over dark and outside [from, to); the complement elsewhere,
// except over the finders, where no two dark separator modules touch (wide light elements alternate).
// Over a right finder of value 3 (1, 1, 9, 1, 3 from its left) the one dark module past its two narrow
// elements stands over the start of the three-module bar instead of over the light module before it.
void expect_separator(const vorn_symbol *s, int sep, int data, int from, int to,
                      const std::vector<rss_finder_span> &finders) {
    int moved = -1;
    for (const rss_finder_span &f : finders) {
        if (runs_of(s, data, f.start, f.start + 15) == std::vector<int>{1, 1, 9, 1, 3}) moved = f.start + 12;
    }
    for (int c = 0; c < s->width; ++c) {
        const bool d = module_is_set(s, data, c), x = module_is_set(s, sep, c);
        bool in_finder = false;
        for (const rss_finder_span &f : finders) in_finder |= c >= f.start && c < f.end;
        if (c == moved || c == moved - 1) {
            EXPECT_EQ(x, c == moved) << "column " << c;
        } else if (c < from || c >= to || d) {
            EXPECT_FALSE(x) << "column " << c;
        } else if (!in_finder) {
            EXPECT_TRUE(x) << "column " << c;
        } else {
            EXPECT_FALSE(x && module_is_set(s, sep, c - 1)) << "column " << c;
            EXPECT_TRUE(x || module_is_set(s, sep, c - 1)) << "column " << c;
        }
    }
}

TEST(DataBar, CompositeSeparatorsAndLinkage) {
    // The linkage flag adds 10^13 to the value; zxing-cpp shows it as a leading "1".
    record_ptr linked = make(VORN_DBAR_OMN, RSS_LINKAGE_FLAG);
    ASSERT_EQ(encode(linked.get(), "0950110153000"), 0);
    const decoded d = zxing_read_one(linked.get(), "DataBar");
    EXPECT_EQ(d.text, std::string("10950110153000") + gs1_check("10950110153000"));
    EXPECT_EQ(text_of(linked.get()), "(01)09501101530003");

    struct {
        int symbology;
        int rows;
        int data_row;
        int from, to;
        std::vector<rss_finder_span> finders;
    } cases[] = {
        {VORN_DBAR_OMN_CC, 2, 1, 4, 92, {{18, 33}, {63, 78}}},
        {VORN_DBAR_STK_CC, 4, 1, 4, 46, {{18, 33}}},
        {VORN_DBAR_OMNSTK_CC, 6, 1, 4, 46, {{18, 33}}},
        {VORN_DBAR_LTD_CC, 2, 1, 4, 70, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.symbology);
        record_ptr s = make(c.symbology, RSS_LINKAGE_FLAG);
        ASSERT_EQ(encode(s.get(), "0950110153000"), 0) << s->errtxt;
        ASSERT_EQ(s->rows, c.rows);
        EXPECT_EQ(s->row_height[0], 1);
        expect_separator(s.get(), 0, c.data_row, c.from, c.to, c.finders);
    }
    // The linked value of 0950110153000 takes the right finder of value 3.
    record_ptr linked_omni = make(VORN_DBAR_OMN_CC, RSS_LINKAGE_FLAG);
    ASSERT_EQ(encode(linked_omni.get(), "0950110153000"), 0);
    EXPECT_EQ(runs_of(linked_omni.get(), 1, 63, 78), (std::vector<int>{1, 1, 9, 1, 3}));
    EXPECT_TRUE(module_is_set(linked_omni.get(), 0, 75));
    EXPECT_FALSE(module_is_set(linked_omni.get(), 0, 74));
    // The separators inside Stacked Omnidirectional follow the same rule over their own rows.
    record_ptr omni_stacked = make(VORN_DBAR_OMNSTK);
    ASSERT_EQ(encode(omni_stacked.get(), "0950110153000"), 0);
    expect_separator(omni_stacked.get(), 1, 0, 4, 46, {{18, 33}});
    expect_separator(omni_stacked.get(), 3, 4, 4, 46, {{17, 32}});
}

// ---------------------------------------------------------------------------------------------
// Limited

TEST(DataBar, LimitedRoundTrip) {
    std::vector<std::string> inputs = {"0950110153000", "09501101530003", "1",
                                       "0000000000000", "1999999999999",  "0000000000017"};
    // Right characters at every group edge, left characters in the first three groups.
    const long long right_edges[] = {0,       183063,  183064,  820063,  820064,  1000775, 1000776,
                                     1491020, 1491021, 1979844, 1979845, 1996938, 1996939, 2013570};
    for (int k = 0; k < 14; ++k) {
        const long long left = k % 3 == 0 ? 183063 : k % 3 == 1 ? 820064 : 993259;
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%013lld", left * 2013571 + right_edges[k]);
        inputs.push_back(buf);
    }
    std::vector<record_ptr> records;
    std::vector<const vorn_symbol *> symbols;
    for (const std::string &in : inputs) {
        SCOPED_TRACE(in);
        record_ptr s = make(VORN_DBAR_LTD);
        ASSERT_EQ(encode(s.get(), in), 0) << s->errtxt;
        EXPECT_EQ(s->width, 79);
        EXPECT_EQ(s->row_height[0], 10);
        EXPECT_EQ(text_of(s.get()), "(01)" + gtin14(in.substr(0, 13)));
        int checksum;
        std::vector<int> check;
        EXPECT_EQ(limited_row_value(s.get(), 0, &checksum, &check), std::stoll(in.substr(0, 13)));
        symbols.push_back(s.get());
        records.push_back(std::move(s));
    }
    const std::vector<std::string> read = wasm_read_all(symbols, "DataBarLimited");
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], "01" + gtin14(inputs[i].substr(0, 13))) << inputs[i];
}

// Values chosen until every check value has occurred: each has one pattern, and each pattern is read.
TEST(DataBar, LimitedEveryCheckPattern) {
    std::map<int, std::vector<int>> patterns;
    std::vector<record_ptr> records;
    std::vector<const vorn_symbol *> symbols;
    std::vector<std::string> expected;
    for (long long i = 0; i < 20000 && patterns.size() < 89; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%013lld", (i * 7654321987LL) % 2000000000000LL);
        record_ptr s = make(VORN_DBAR_LTD);
        ASSERT_EQ(encode(s.get(), buf), 0);
        int checksum;
        std::vector<int> check;
        limited_row_value(s.get(), 0, &checksum, &check);
        if (patterns.count(checksum)) {
            EXPECT_EQ(patterns[checksum], check) << checksum;
            continue;
        }
        patterns[checksum] = check;
        symbols.push_back(s.get());
        records.push_back(std::move(s));
        expected.push_back("01" + gtin14(buf));
    }
    ASSERT_EQ(patterns.size(), 89u);
    std::set<std::vector<int>> distinct;
    for (const auto &p : patterns) distinct.insert(p.second);
    EXPECT_EQ(distinct.size(), 89u);
    const std::vector<std::string> read = wasm_read_all(symbols, "DataBarLimited");
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], expected[i]);
}

TEST(DataBar, LimitedLinkageFlag) {
    record_ptr s = make(VORN_DBAR_LTD_CC, RSS_LINKAGE_FLAG);
    ASSERT_EQ(encode(s.get(), "0950110153000"), 0) << s->errtxt;
    ASSERT_EQ(s->rows, 2);
    int checksum;
    std::vector<int> check;
    EXPECT_EQ(limited_row_value(s.get(), 1, &checksum, &check), 950110153000LL + 2015133531096LL);
    // The flag alone, on a symbol without a composite row, reads the same.
    record_ptr alone = make(VORN_DBAR_LTD, RSS_LINKAGE_FLAG);
    ASSERT_EQ(encode(alone.get(), "1999999999999"), 0);
    EXPECT_EQ(limited_row_value(alone.get(), 0, &checksum, &check), 1999999999999LL + 2015133531096LL);
}

// ---------------------------------------------------------------------------------------------
// Expanded

// "[01]" and a valid GTIN-14 from 13 digits.
std::string ai01(const std::string &digits13) { return "[01]" + digits13 + gs1_check(digits13); }

struct expanded_case {
    std::string data;
    int method;
};

// Reads every expanded case back with zxing-cpp (single row) and zxing-wasm (single row and stacked).
void expect_expanded_round_trips(const std::vector<expanded_case> &cases) {
    std::vector<record_ptr> records;
    std::vector<const vorn_symbol *> symbols;
    std::vector<std::string> expected;
    for (const expanded_case &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = make(VORN_DBAR_EXP);
        int ret;
        const std::string trace = encode_traced(s.get(), c.data, &ret);
        ASSERT_EQ(ret, 0) << s->errtxt;
        if (c.method) {
            EXPECT_EQ(method_of(trace), c.method);
        }
        EXPECT_EQ(text_of(s.get()), hrt_of(c.data));
        EXPECT_EQ(s->row_height[0], 34);
        // zxing-cpp 1.4 reads no symbol whose data is a GTIN alone; zxing-wasm below does.
        if (c.data.size() > 18) {
            const decoded d = zxing_read_one(s.get(), "DataBarExpanded", 2);
            EXPECT_TRUE(d.ok);
            EXPECT_EQ(d.text, hrt_of(c.data));
        }
        for (int cols : {0, 1}) {
            record_ptr t = make(cols ? VORN_DBAR_EXPSTK : VORN_DBAR_EXP, -1, cols);
            ASSERT_EQ(encode(t.get(), c.data), 0);
            symbols.push_back(t.get());
            records.push_back(std::move(t));
            expected.push_back(element_string(c.data));
        }
    }
    const std::vector<std::string> read = wasm_read_all(symbols, "DataBarExpanded");
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], expected[i]) << "case " << i / 2;
}

TEST(DataBar, ExpandedCompressedMethods) {
    const std::string g9 = ai01("9889876543210"), g0 = ai01("0889876543210"), g9b = ai01("9000000000000");
    expect_expanded_round_trips({
        {"[10]ABC123", 2},
        {"[21]1", 2},
        {g0, 1},
        {g9, 1},
        {g0 + "[3202]012345", 1},
        {g0 + "[10]ABC", 1},
        {g9 + "[3103]000000", 3},
        {g9 + "[3103]032767", 3},
        {g9 + "[3103]032768", 7},
        {g9 + "[3102]001234", 7},
        {g9 + "[3103]099999", 7},
        {g9 + "[3103]100000", 1},
        {g9 + "[3202]000000", 4},
        {g9 + "[3202]009999", 4},
        {g9 + "[3202]010000", 8},
        {g9 + "[3203]022767", 4},
        {g9 + "[3203]022768", 8},
        {g9 + "[3201]000100", 8},
        {g9 + "[3103]012345[11]991231", 7},
        {g9 + "[3202]012345[11]000101", 8},
        {g9 + "[3100]099999[13]991231", 9},
        {g9 + "[3205]000000[13]000131", 10},
        {g9 + "[3105]099999[15]000100", 11},
        {g9 + "[3202]012345[15]991231", 12},
        {g9b + "[3100]000001[17]201130", 13},
        {g9 + "[3203]099999[17]010228", 14},
        {g9 + "[3103]012345[10]A", 1},
        {g9 + "[3920]1", 5},
        {g9 + "[3923]123456789012345", 5},
        {g9 + "[3922]1234[10]AB", 5},
        {g9 + "[3930]9781", 6},
        {g9 + "[3933]978123456789012345", 6},
        {g9 + "[3931]9781[21]abc", 6},
        {g9 + "[3924]1", 1},
    });
}

TEST(DataBar, ExpandedGeneralField) {
    expect_expanded_round_trips({
        {"[10]1234567890123", 2},   // numeric, odd: a last digit of 4 or 7 bits
        {"[10]12345678901234", 2},  // numeric, even
        {"[92]300", 2},             // a last digit in a symbol padded to its least size
        {"[21]86", 2},
        {"[10]12[21]34", 2},                        // FNC1 paired with digits on both sides
        {"[10]1[21]2", 2},                          // digit + FNC1, then FNC1-led pairs
        {"[10]ABCDEFGHIJKLMNOPQRST", 2},            // alphanumeric
        {"[21]A*,-./1B", 2},                        // alphanumeric punctuation
        {"[10]AB[21]CD", 2},                        // FNC1 in alphanumeric returns to numeric
        {"[10]A123456B", 2},                        // back to numeric for six digits
        {"[10]A1234", 2},                           // four digits up to the end
        {"[10]abcdefghijklmnopqrst", 2},            // ISO/IEC 646
        {"[21]!\"%&'()*+,-./:[91];<=>?_z", 2},      // its punctuation
        {"[10]ab[21]cd", 2},                        // FNC1 in ISO/IEC 646
        {"[10]a1234B", 2},                          // ISO/IEC 646 to numeric for four digits
        {"[10]a1234b", 2},                          // but not with an ISO/IEC 646 character close behind
        {"[10]aBCDEFGHIJKLMNOP", 2},                // ISO/IEC 646 to alphanumeric
        {ai01("0000000000000") + "[21]x1Y2*z", 1},  // the field after a compressed GTIN
        {"[91]k4026rABCDEFGHIJ", 2},                // ISO/IEC 646 to alphanumeric for ten characters
        {"[91]k1234567890123z", 2},                 // and to numeric for ten
    });
}

// Numeric pairs are 11 x first + second + 8 in 7 bits, FNC1 counting as 10, so that no two pairs share
// a value (10 x first + second would make "1" FNC1 and "20" alike).
TEST(DataBar, GeneralFieldNumericPairs) {
    struct {
        const char *data;
        const char *bits;
        int last_digit;
    } cases[] = {
        {"12", "0010101", -1},          // 11 + 2 + 8 = 21
        {"20", "0011110", -1},          // 22 + 0 + 8 = 30
        {"1[", "0011101", -1},          // 11 + 10 + 8 = 29
        {"[1", "1110111", -1},          // 110 + 1 + 8 = 119
        {"99", "1110100", -1},          // 99 + 9 + 8 = 116
        {"00", "0001000", -1},          // 8
        {"123", "0010101", 3},          // the last digit is left to the caller
        {"1A", "000000110100000", -1},  // latch 0000, "1" in alphanumeric (1 + 5), "A" (32)
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        std::string bits;
        char mode = 'n';
        int last = -2;
        const std::string data = c.data;
        ASSERT_EQ(general_field_encode(reinterpret_cast<const unsigned char *>(data.data()),
                                       static_cast<int>(data.size()), &mode, &last, bits),
                  1);
        EXPECT_EQ(bits.substr(0, std::string(c.bits).size()), c.bits);
        EXPECT_EQ(last, c.last_digit);
    }
    std::string bits;
    char mode = 'n';
    int last;
    const unsigned char tab[] = "A\tB";
    EXPECT_EQ(general_field_encode(tab, 3, &mode, &last, bits), 0);
}

// The linkage flag is the first bit of the first data character (the one after finder A1).
TEST(DataBar, ExpandedLinkageBit) {
    for (int option_1 : {-1, RSS_LINKAGE_FLAG}) {
        record_ptr s = make(VORN_DBAR_EXP_CC, option_1);
        ASSERT_EQ(encode(s.get(), "[10]ABC"), 0) << s->errtxt;
        ASSERT_EQ(s->rows, 2);
        const int value = expanded_first_value(s.get(), 1);
        ASSERT_GE(value, 0);
        EXPECT_EQ(value >> 11, option_1 == RSS_LINKAGE_FLAG ? 1 : 0);
        EXPECT_EQ((value >> 9) & 3, 0);  // method 2 header "00"
    }
}

// Expanded Stacked with 1 to 11 segment pairs per row, for the most characters and for a last row of
// each possible fill (odd and even rows, with and without the special last row).
TEST(DataBar, ExpandedStackedEverySegmentCount) {
    const std::string longest = "[10]12345678901234567890[21]12345678901234567890[22]12345678901234567890";
    std::vector<std::string> data = {longest,
                                     "[10]A",
                                     "[10]ABCDEFGH",
                                     "[10]ABCDEFGHIJKLMNOPQ",
                                     "[10]ABCDEFGHIJKLMNOPQRST[21]1234",
                                     "[10]12345678901234567890[21]12345678901234567890[22]1"};
    std::vector<record_ptr> records;
    std::vector<const vorn_symbol *> symbols;
    std::vector<std::string> expected;
    for (int cols = 1; cols <= 11; ++cols) {
        for (const std::string &d : data) {
            SCOPED_TRACE(std::to_string(cols) + " " + d);
            record_ptr s = make(VORN_DBAR_EXPSTK, -1, cols);
            int ret;
            const std::string trace = encode_traced(s.get(), d, &ret);
            ASSERT_EQ(ret, 0) << s->errtxt;
            EXPECT_EQ(s->option_2, cols);
            const size_t at = trace.find("Data chars: ");
            ASSERT_NE(at, std::string::npos);
            const int chars = std::stoi(trace.substr(at + 12)) + 1;
            const int pairs = (chars + 1) / 2, rows = (pairs + cols - 1) / cols;
            ASSERT_EQ(s->rows, 4 * rows - 3);
            for (int r = 0; r < s->rows; ++r) EXPECT_EQ(s->row_height[r], r % 4 == 0 ? 34 : 1) << r;
            EXPECT_LE(s->width, 49 * cols + 5);
            EXPECT_EQ(text_of(s.get()), "");
            symbols.push_back(s.get());
            records.push_back(std::move(s));
            expected.push_back(element_string(d));
        }
    }
    const std::vector<std::string> read = wasm_read_all(symbols, "DataBarExpanded");
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i], expected[i]) << symbols[i]->option_2 << " pairs per row, " << data[i % data.size()];
    }
}

TEST(DataBar, ExpandedStackedOptions) {
    for (int option_2 : {0, 12, -1}) {
        record_ptr s = make(VORN_DBAR_EXPSTK, -1, option_2);
        ASSERT_EQ(encode(s.get(), "[10]ABCDEFGHIJKLMNOPQ"), 0);
        EXPECT_EQ(s->option_2, 2);
    }
    // One pair per row is not allowed under a 2D component.
    record_ptr linked = make(VORN_DBAR_EXPSTK_CC, RSS_LINKAGE_FLAG, 1);
    ASSERT_EQ(encode(linked.get(), "[10]ABCDEFGHIJKLMNOPQ"), 0);
    EXPECT_EQ(linked->option_2, 2);
    EXPECT_EQ(linked->row_height[0], 1);
    // The last row's layout is listed in debug mode.
    record_ptr s = make(VORN_DBAR_EXPSTK, -1, 2);
    int ret;
    const std::string trace = encode_traced(s.get(), "[10]ABCDEFGHIJKLMNOPQRST[21]1234", &ret);
    EXPECT_NE(trace.find("Last row: number of columns: "), std::string::npos) << trace;
}

// The most data: 22 symbol characters; one more field is too long.
TEST(DataBar, ExpandedCapacity) {
    const std::string longest = "[10]12345678901234567890[21]12345678901234567890[22]12345678901234567890";
    record_ptr s = make(VORN_DBAR_EXP);
    ASSERT_EQ(encode(s.get(), longest), 0);
    EXPECT_EQ(s->width, 4 + 22 * 17 + 11 * 15);
    EXPECT_EQ(wasm_read_all({s.get()}, "DataBarExpanded")[0], element_string(longest));
    record_ptr t = make(VORN_DBAR_EXP);
    EXPECT_EQ(encode(t.get(), longest + "[30]1"), 5);
    EXPECT_STREQ(t->errtxt, "387: Input too long");
}

TEST(DataBar, Messages) {
    struct {
        int symbology;
        std::string data;
        int ret;
        const char *errtxt;
    } cases[] = {
        {VORN_DBAR_OMN, "123456789012345", 5, "380: Input too long"},
        {VORN_DBAR_STK, "12345A", 6, "381: Invalid characters in data"},
        {VORN_DBAR_OMNSTK, "09501101530004", 7, "388: Invalid check digit"},
        {VORN_DBAR_LTD, "123456789012345", 5, "382: Input too long"},
        {VORN_DBAR_LTD, "12345A", 6, "383: Invalid characters in data"},
        {VORN_DBAR_LTD, "2000000000000", 6, "384: Input out of range"},
        {VORN_DBAR_LTD, std::string("2000000000000") + gs1_check("2000000000000"), 6, "384: Input out of range"},
        {VORN_DBAR_LTD, "09501101530004", 7, "389: Invalid check digit"},
        {VORN_DBAR_EXP, "[8010]A#B", 6, "386: Invalid characters in input data"},
        {VORN_DBAR_EXPSTK, "[10]12345678901234567890[21]12345678901234567890[22]1234567890123456789[30]1", 5,
         "387: Input too long"},
        {VORN_DBAR_EXP, "[01]1234", 6, nullptr},  // GS1 verification's own message
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = make(c.symbology);
        EXPECT_EQ(encode(s.get(), c.data), c.ret);
        if (c.errtxt) {
            EXPECT_STREQ(s->errtxt, c.errtxt);
        }
        EXPECT_EQ(s->rows, 0);
    }
    // The edges of those failures encode.
    for (const char *ok : {"12345678901231", "1999999999999", "19999999999991"}) {
        record_ptr s = make(VORN_DBAR_LTD);
        EXPECT_EQ(encode(s.get(), ok), 0) << ok << " " << s->errtxt;
    }
    // A record without room for the rows fails rather than writing past its matrix.
    record_ptr full = make(VORN_DBAR_EXPSTK, -1, 1);
    full->rows = 190;
    EXPECT_EQ(encode(full.get(), "[10]ABCDEFGHIJKLMNOPQ"), 5);
    EXPECT_STREQ(full->errtxt, "379: Too many rows for the symbol record");
}

// The composite forms reserve their separator row before anything can fail.
TEST(DataBar, CompositeRowReservedFirst) {
    record_ptr s = make(VORN_DBAR_EXP_CC, RSS_LINKAGE_FLAG);
    EXPECT_EQ(encode(s.get(), "[01]1234"), 6);
    EXPECT_EQ(s->rows, 1);
    record_ptr t = make(VORN_DBAR_OMN_CC, RSS_LINKAGE_FLAG);
    ASSERT_EQ(encode(t.get(), "0950110153000"), 0);
    EXPECT_EQ(t->rows, 2);
    EXPECT_EQ(t->row_height[0], 1);
}

// Random messages over every character class and mode change, read back by zxing-wasm.
TEST(DataBar, ExpandedRandomMessages) {
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!\"%&'()*+,-./:;<=>?_";
    static const char *kAis[] = {"10", "21", "91", "92", "240"};
    unsigned int seed = 777;
    const auto next = [&seed](unsigned int n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::vector<record_ptr> records;
    std::vector<const vorn_symbol *> symbols;
    std::vector<std::string> expected;
    for (int k = 0; k < 200; ++k) {
        std::string data = next(2) ? ai01("0" + std::to_string(100000000000LL + next(1000000))) : "";
        const int fields = 1 + static_cast<int>(next(2));
        for (int f = 0; f < fields; ++f) {
            data += std::string("[") + kAis[next(5)] + "]";
            const int len = 1 + static_cast<int>(next(12));
            const bool digits_only = next(3) == 0;
            for (int i = 0; i < len; ++i) data += kChars[next(digits_only ? 10 : sizeof(kChars) - 1)];
        }
        record_ptr s = make(next(2) ? VORN_DBAR_EXP : VORN_DBAR_EXPSTK, -1, 1 + static_cast<int>(next(4)));
        if (encode(s.get(), data) != 0) continue;  // too long, or AI data GS1 refuses
        symbols.push_back(s.get());
        records.push_back(std::move(s));
        expected.push_back(element_string(data));
    }
    EXPECT_GT(symbols.size(), 100u);
    const std::vector<std::string> read = wasm_read_all(symbols, "DataBarExpanded");
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], expected[i]);
}

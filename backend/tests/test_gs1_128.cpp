// GS1-128, NVE-18 and EAN-14: symbol characters, composite rows, errors and round trips through
// zxing-cpp (FNC1 after a variable-length field reads as GS) and ZBar.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "linear/code128.h"
#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// Symbol character values of a row, check and stop included.
std::vector<int> values_of(const vorn_symbol *s, int row = 0) {
    // Measures the row as runs of equal modules, writes the run lengths as a string of digits and
    // looks that string up six digits at a time, because a Code 128 character is three bars and
    // three spaces. A group that is not in the table comes back as -1.
    std::string widths;
    int c = 0;
    while (c < s->width) {
        const int start = c;
        // Bars and spaces are measured alike, so the lookup fits only when module 0 is the first
        // bar and the matrix carries no margin.
        const int bit = module_is_set(s, row, c);
        while (c < s->width && module_is_set(s, row, c) == bit) c++;
        widths += static_cast<char>('0' + (c - start));
    }
    std::vector<int> out;
    for (size_t i = 0; i + 6 <= widths.size(); i += 6) {
        // The stop character has seven runs, so n characters and a stop give 6n + 7 digits;
        // exactly seven digits left marks the stop.
        if (widths.size() - i == 7) {
            out.push_back(widths.substr(i) == "2331112" ? 106 : -1);
            break;
        }
        int v = -1;
        // The search ends at 105 because 106, the stop, is recognised above by its seven runs.
        for (int k = 0; k < 106; ++k) {
            if (widths.compare(i, 6, C128Table[k]) == 0) v = k;
        }
        out.push_back(v);
    }
    return out;
}

// Values from the start character up to the check character, after verifying check and stop.
std::vector<int> data_values(const vorn_symbol *s, int row = 0) {
    std::vector<int> v = values_of(s, row);
    EXPECT_GE(v.size(), 3u);
    // EXPECT_GE does not leave the function, so this return is needed: with fewer than three
    // values the unsigned subtractions below would wrap around.
    if (v.size() < 3) return v;
    EXPECT_EQ(v.back(), 106);
    // The start character has weight 1 and the character at index i has weight i. For 105 102 10
    // 12 102 21 34 the sum is 105 + 102 + 20 + 36 + 408 + 105 + 204 = 980, and 980 % 103 = 53 is
    // the check character.
    int sum = v[0];
    for (size_t i = 1; i + 2 < v.size(); ++i) sum += v[i] * static_cast<int>(i);
    EXPECT_EQ(sum % 103, v[v.size() - 2]);
    // With check and stop cut off, back() is the last character ahead of the check, which the
    // linkage tests rely on.
    v.resize(v.size() - 2);
    return v;
}

// Expected strings write GS as a tilde to stay readable, so a case must not contain a real tilde.
std::string with_gs(std::string s) {
    for (char &c : s) {
        if (c == '~') c = '\x1D';
    }
    return s;
}

TEST(Gs1_128, RoundTrip) {
    struct {
        int symbology;
        std::string data;
        std::string read;  // zxing's text, "~" for GS
        // The readable text shows AIs in parentheses and includes the computed check digit. For
        // EAN-14 input "7" the weighted sum is 7 * 3 = 21, so the digit is 30 - 21 = 9.
        std::string text;
    } cases[] = {
        {VORN_GS1_128, "[01]12345678901231", "0112345678901231", "(01)12345678901231"},
        {VORN_GS1_128, "[01]12345678901231[10]ABC123[21]xyz", "011234567890123110ABC123~21xyz",
         "(01)12345678901231(10)ABC123(21)xyz"},
        {VORN_GS1_128, "[10]12345", "1012345", "(10)12345"},
        {VORN_GS1_128, "[10]1[21]2", "101~212", "(10)1(21)2"},
        {VORN_GS1_128, "[90]abc!\"%&'()*+,-./:;<=>?", "90abc!\"%&'()*+,-./:;<=>?", "(90)abc!\"%&'()*+,-./:;<=>?"},
        {VORN_GS1_128, "[21]_zZ9[99]1", "21_zZ9~991", "(21)_zZ9(99)1"},
        {VORN_GS1_128, "[00]123456789012345675[3103]000123[15]991231", "00123456789012345675310300012315991231",
         "(00)123456789012345675(3103)000123(15)991231"},
        {VORN_GS1_128, "[90]A1B2C3D4[91]123456789012345678901234567890", "90A1B2C3D4~91123456789012345678901234567890",
         "(90)A1B2C3D4(91)123456789012345678901234567890"},
        {VORN_GS1_128, "[240]ABC1234[8004]12345ABC", "240ABC1234~800412345ABC", "(240)ABC1234(8004)12345ABC"},
        {VORN_NVE18, "1234567890123456", "00012345678901234560", "(00)012345678901234560"},
        {VORN_NVE18, "12345678901234567", "00123456789012345675", "(00)123456789012345675"},
        {VORN_NVE18, "1", "00000000000000000017", "(00)000000000000000017"},
        {VORN_EAN14, "1234567890123", "0112345678901231", "(01)12345678901231"},
        {VORN_EAN14, "7", "0100000000000079", "(01)00000000000079"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        vorn_encoder e = c.symbology == VORN_NVE18 ? nve_18 : c.symbology == VORN_EAN14 ? ean_14 : ean_128;
        // The readers below need a finished symbol, so a case that does not encode ends the test
        // here.
        ASSERT_EQ(encode_with(e, s.get(), c.data), 0) << c.data << " " << s->errtxt;
        EXPECT_EQ(text_of(s.get()), c.text);
        decoded d = zxing_read_one(s.get(), "Code128");
        ASSERT_TRUE(d.ok) << c.data;
        // ]C1 is the identifier for Code 128 with FNC1 in first position. That leading FNC1 shows
        // up here and not in the bytes.
        EXPECT_EQ(d.symbology_id, "]C1");
        EXPECT_EQ(d.bytes, with_gs(c.read)) << c.data;
        // ZBar reads the same matrix as a second opinion and ends its output with a line break.
        EXPECT_EQ(run_reader(matrix_to_image(s.get()), "zbarimg --raw -q"), with_gs(c.read) + "\n");
    }
}

TEST(Gs1_128, SymbolCharacters) {
    struct {
        const char *data;
        // The list starts with 105 (set C) or 104 (set B) and then 102, FNC1. A set B value is the
        // ASCII code less 32, so in [10]12345 the left-over 5 becomes 53 - 32 = 21, after 100 has
        // switched to set B.
        std::vector<int> values;
    } cases[] = {
        // Start C, FNC1, eight digit pairs.
        {"[01]12345678901231", {105, 102, 1, 12, 34, 56, 78, 90, 12, 31}},
        // An odd digit run at the start gives its last digit to set B.
        {"[10]12345", {105, 102, 10, 12, 34, 100, 21}},
        // FNC1 after a variable-length field, in set C.
        {"[10]12[21]34", {105, 102, 10, 12, 102, 21, 34}},
        // Two leading digits before letters stay in set B; a later odd digit run gives its first
        // digit to set B.
        {"[10]AB12345", {104, 102, 17, 16, 33, 34, 17, 99, 23, 45}},
        {"[21]a", {104, 102, 18, 17, 65}},
        {"[21]12ab", {105, 102, 21, 12, 100, 65, 66}},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(VORN_GS1_128);
        ASSERT_EQ(encode_with(ean_128, s.get(), c.data), 0) << c.data;
        EXPECT_EQ(data_values(s.get()), c.values) << c.data;
    }
}

TEST(Gs1_128, LinkageCharacter) {
    struct {
        int option_1;
        const char *data;
        // The linkage character depends on option_1 and on the code set the data ends in. After
        // digit pairs in set C, option 1 gives 101 and option 3 gives 100; after ABC in set B the
        // same options give 99 and 101.
        int linkage;
    } cases[] = {
        {1, "[01]12345678901231", 101},
        {2, "[01]12345678901231", 101},
        {3, "[01]12345678901231", 100},
        {1, "[10]ABC", 99},
        {3, "[10]ABC", 101},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(VORN_GS1_128);
        s->option_1 = c.option_1;
        ASSERT_EQ(encode_with(ean_128, s.get(), c.data), 0);
        EXPECT_EQ(data_values(s.get()).back(), c.linkage) << c.data << " " << c.option_1;
        // A reader ignores a code set change with nothing after it.
        EXPECT_TRUE(zxing_read_one(s.get(), "Code128").ok);
    }
    // Values outside 1 to 3 add no linkage character, which leaves the start, FNC1 and eight digit
    // pairs: ten values.
    for (int option_1 : {-1, 0, 4}) {
        auto s = make_symbol(VORN_GS1_128);
        s->option_1 = option_1;
        ASSERT_EQ(encode_with(ean_128, s.get(), "[01]12345678901231"), 0);
        EXPECT_EQ(data_values(s.get()).size(), 10u);
    }
}

TEST(Gs1_128, CompositeSeparatorRow) {
    auto s = make_symbol(VORN_GS1_128_CC);
    s->option_1 = 1;
    ASSERT_EQ(encode_with(ean_128, s.get(), "[01]12345678901231"), 0);
    ASSERT_EQ(s->rows, 2);
    EXPECT_EQ(s->row_height[0], 1);
    // The separator is the complement of the linear row, column by column, so a bar in one faces a
    // space in the other.
    for (int c = 0; c < s->width; ++c) EXPECT_NE(module_is_set(s.get(), 0, c), module_is_set(s.get(), 1, c)) << c;
    EXPECT_EQ(data_values(s.get(), 1).back(), 101);

    // The separator row is reserved before verification and stays when it fails.
    s = make_symbol(VORN_GS1_128_CC);
    EXPECT_EQ(encode_with(ean_128, s.get(), "01]12"), 6);
    EXPECT_EQ(s->rows, 1);
}

TEST(Gs1_128, Errors) {
    struct {
        int symbology;
        std::string data;
        int code;
        const char *message;
    } cases[] = {
        {VORN_GS1_128, "[90]" + std::string(157, 'A'), 5, "342: Input too long"},
        // 2 + 28 + 1 + 2 + 28 = 61 symbol characters after the start.
        {VORN_GS1_128, "[90]" + std::string(28, 'A') + "[91]" + std::string(28, 'A'), 5, "344: Input too long"},
        {VORN_GS1_128, "[01]1234567890123", 6, "259: Invalid data length for AI (01)"},
        {VORN_GS1_128, "[01]12345678901231[10]", 6, "258: Empty data field in input data"},
        {VORN_GS1_128, "01]12345678901231", 6, "252: Data does not start with an AI"},
        {VORN_NVE18, "123456789012345678", 5, "345: Input too long"},
        {VORN_NVE18, "12345A", 6, "346: Invalid characters in data"},
        {VORN_EAN14, "12345678901234", 5, "347: Input wrong length"},
        {VORN_EAN14, "1234-", 6, "348: Invalid character in data"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        vorn_encoder e = c.symbology == VORN_NVE18 ? nve_18 : c.symbology == VORN_EAN14 ? ean_14 : ean_128;
        EXPECT_EQ(encode_with(e, s.get(), c.data), c.code) << c.data;
        // Codes 5 and 6 are shared by several messages, so the text is what shows which check
        // refused the input.
        EXPECT_STREQ(s->errtxt, c.message) << c.data;
        EXPECT_EQ(s->rows, 0);
    }
    // 60 symbol characters pass.
    auto s = make_symbol(VORN_GS1_128);
    // 2 + 27 + 1 + 2 + 28 = 60, one A fewer than the refused case in the table.
    EXPECT_EQ(encode_with(ean_128, s.get(), "[90]" + std::string(27, 'A') + "[91]" + std::string(28, 'A')), 0);
    s = make_symbol(VORN_GS1_128);
    // Even packed two digits to a character, the fields take 16 + 46 + 15 characters plus two
    // FNC1, 79 in all. The refusal therefore comes from the character count and not from the input
    // length.
    EXPECT_EQ(
        encode_with(ean_128, s.get(),
                    "[90]" + std::string(30, '1') + "[91]" + std::string(90, '2') + "[92]" + std::string(28, '3')),
        5);  // 159 bytes, too many characters: 344
    EXPECT_STREQ(s->errtxt, "344: Input too long");
}

TEST(Gs1_128, WarningKeepsTheSymbol) {
    auto s = make_symbol(VORN_GS1_128);
    // The correct check digit is 1. Code 4 is a warning, so the symbol is still built and must
    // still be readable.
    ASSERT_EQ(encode_with(ean_128, s.get(), "[01]12345678901234"), 4);  // wrong check digit
    // The 38 characters compared are the whole expected message; anything after them in errtxt is
    // ignored.
    EXPECT_EQ(std::strncmp(s->errtxt, "261: AI (01) position 14: Bad checksum", 38), 0) << s->errtxt;
    EXPECT_EQ(s->rows, 1);
    EXPECT_TRUE(zxing_read_one(s.get(), "Code128").ok);
}

TEST(Gs1_128, NveAndEanKeysIgnoreLeadingZeros) {
    auto a = make_symbol(VORN_NVE18);
    auto b = make_symbol(VORN_NVE18);
    ASSERT_EQ(encode_with(nve_18, a.get(), "1234567890123456"), 0);
    ASSERT_EQ(encode_with(nve_18, b.get(), "01234567890123456"), 0);
    EXPECT_EQ(values_of(a.get()), values_of(b.get()));
    // The weighted sum of these digits is 130, a multiple of ten. The check digit must then be 0,
    // the case where plain 10 - sum % 10 would give 10.
    EXPECT_EQ(text_of(a.get()).back(), '0');
}

TEST(Gs1_128, TextIsBounded) {
    // 160 bytes of input would make a longer text than the record holds.
    std::string data = "[90]" + std::string(26, '1');
    while (data.size() + 30 <= 160) data += "[91]" + std::string(26, '2');
    auto s = make_symbol(VORN_GS1_128);
    // The return code is left unchecked on purpose. The input is five fields of 30 bytes, 150 in
    // all, and what matters is the length of the text the record ends up with, whether or not
    // encoding succeeds.
    encode_with(ean_128, s.get(), data);
    EXPECT_LE(std::strlen(reinterpret_cast<const char *>(s->text)), 127u);
}

}  // namespace

namespace {

TEST(Gs1_128, ThroughThePipeline) {
    struct {
        int symbology;
        const char *data;
        int code;
        const char *read;
    } cases[] = {
        {VORN_GS1_128, "[01]12345678901231[10]AB", 0, "011234567890123110AB"},
        {VORN_EAN14, "1234567890123", 0, "0112345678901231"},
        {VORN_NVE18, "1234", 0, "00000000000000012348"},
        {VORN_GS1_128, "[01]12345678901234", 4, "0112345678901234"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        // The case with code 4 goes on to drawing and reading like the others, so a warning must
        // not stop the pipeline.
        ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(c.data), -1), c.code) << c.data;
        EXPECT_EQ(s->height, 50);
        ASSERT_EQ(VornBarcode_Buffer(s.get(), 0), 0);
        const grey_image image = rgb_to_image(s->bitmap, s->bitmap_width, s->bitmap_height);
        // Here ZBar reads the drawn bitmap, not the module matrix, so bar drawing and scaling are
        // tested too.
        EXPECT_EQ(run_reader(image, "zbarimg --raw -q"), std::string(c.read) + "\n") << c.data;
    }
    auto s = make_symbol(VORN_GS1_128);
    EXPECT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("[01]1234"), -1), 6);
    // Through the library call the message gains the prefix "Error ", which the direct encoder
    // calls above do not show.
    EXPECT_STREQ(s->errtxt, "Error 259: Invalid data length for AI (01)");
}

}  // namespace

namespace {

TEST(Gs1_128, DebugListing) {
    auto s = make_symbol(VORN_GS1_128);
    s->debug = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(encode_with(ean_128, s.get(), "[10]12[21]34"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The comparison stops before the bar widths. In the data line "[" stands for the FNC1 between
    // the fields, the set line has one letter per data character, and the nine codewords run from
    // the start 105 to the check 53 and the stop 106.
    EXPECT_EQ(out.substr(0, out.find("Barspaces")),
              "Data: 1012[2134 (9)\n Set: CCCCCCCCC\nCodewords: 105 102 10 12 102 21 34 53 106 (9)\n");
}

}  // namespace

// Codabar, Pharmacode One-Track and Two-Track, Code 32: errors, worked values and round trips through
// zxing-cpp and ZBar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// Strips line ends from the back only, since zbarimg closes its output with a newline. Spaces and
// inner characters stay, so a wrong decode still shows up in the comparison.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// One encoder call with its expected outcome. Code 0 pairs with an empty message, because a
// successful call must leave errtxt empty.
struct error_case {
    int symbology;
    vorn_encoder encoder;
    std::string data;
    int code;
    const char *message;
};

// Limits are tested from both sides: 60 Codabar characters pass and 61 fail, 131070 passes
// One-Track and 131071 fails. The cases also fix the order of the checks: "1310700" is out of
// range too, but must be reported as too long. "000002" shows that leading zeros do not lift a
// value above the minimum.
TEST(Medical, ErrorMessages) {
    const error_case cases[] = {
        {VORN_CODABAR, codabar, "A" + std::string(58, '1') + "B", 0, ""},
        {VORN_CODABAR, codabar, "A" + std::string(59, '1') + "B", 5, "356: Input too long"},
        {VORN_CODABAR, codabar, "AB", 5, "362: Input too short"},
        {VORN_CODABAR, codabar, "A12", 6, "359: Does not end with \"A\", \"B\", \"C\" or \"D\""},
        {VORN_CODABAR, codabar, "A12X", 6, "359: Does not end with \"A\", \"B\", \"C\" or \"D\""},
        {VORN_CODABAR, codabar, "E123A", 6, "358: Does not begin with \"A\", \"B\", \"C\" or \"D\""},
        {VORN_CODABAR, codabar, "1234B", 6, "358: Does not begin with \"A\", \"B\", \"C\" or \"D\""},
        {VORN_CODABAR, codabar, "A1X4B", 6, "363: Cannot contain \"A\", \"B\", \"C\" or \"D\""},
        {VORN_CODABAR, codabar, "A1C4B", 6, "363: Cannot contain \"A\", \"B\", \"C\" or \"D\""},
        {VORN_CODABAR, codabar, "A1*4B", 6, "363: Cannot contain \"A\", \"B\", \"C\" or \"D\""},
        {VORN_PHARMA, pharma_one, "131070", 0, ""},
        {VORN_PHARMA, pharma_one, "1310700", 5, "350: Input too long"},
        {VORN_PHARMA, pharma_one, "12a", 6, "351: Invalid characters in data"},
        {VORN_PHARMA, pharma_one, "2", 6, "352: Data out of range"},
        {VORN_PHARMA, pharma_one, "131071", 6, "352: Data out of range"},
        {VORN_PHARMA, pharma_one, "000002", 6, "352: Data out of range"},
        {VORN_PHARMA_TWO, pharma_two, "64570080", 0, ""},
        {VORN_PHARMA_TWO, pharma_two, "123456789", 5, "354: Input too long"},
        {VORN_PHARMA_TWO, pharma_two, "12-3", 6, "355: Invalid characters in data"},
        {VORN_PHARMA_TWO, pharma_two, "3", 6, "353: Data out of range"},
        {VORN_PHARMA_TWO, pharma_two, "64570081", 6, "353: Data out of range"},
        {VORN_CODE32, code32, "12345678", 0, ""},
        {VORN_CODE32, code32, "123456789", 5, "360: Input too long"},
        {VORN_CODE32, code32, "1234567A", 6, "361: Invalid characters in data"},
    };
    for (const error_case &c : cases) {
        record_ptr s = make_symbol(c.symbology);
        EXPECT_EQ(encode_with(c.encoder, s.get(), c.data), c.code) << c.data;
        EXPECT_STREQ(s->errtxt, c.message) << c.data;
        // A refused input must leave no rows behind. Success is tested as at least one row,
        // because Two-Track draws two.
        if (c.code) {
            EXPECT_EQ(s->rows, 0) << c.data;
        } else {
            EXPECT_GE(s->rows, 1) << c.data;
        }
    }
}

// ZBar reports Codabar with its start and stop characters, zxing-cpp (by default) without.
TEST(Medical, CodabarDecodes) {
    // text is the readable line, which leaves out the check character even when option_2 asks for
    // one. It is therefore kept apart from read.
    struct {
        std::string data;
        int option_2;
        std::string text;
        std::string read;  // what the readers see, the check character included
    } cases[] = {
        {"A1234B", 0, "A1234B", "A1234B"},
        {"a1234b", 1, "A1234B", "A12345B"},  // positions 16 + 1 + 2 + 3 + 4 + 17 = 43, check 5
        {"C-$:/.+D", 0, "C-$:/.+D", "C-$:/.+D"},
        {"B0123456789A", 0, "B0123456789A", "B0123456789A"},
        {"D9C", 1, "D9C", "D92C"},  // 19 + 9 + 18 = 46, check (16 - 46 mod 16) mod 16 = 2
        {"A" + std::string(58, '7') + "D", 0, "A" + std::string(58, '7') + "D", "A" + std::string(58, '7') + "D"},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(VORN_CODABAR);
        s->option_2 = c.option_2;
        // codabar is called directly on a buffer of our own, so that its in-place change to upper
        // case can be inspected afterwards. The closing zero is not counted in the length passed.
        std::vector<unsigned char> buf(c.data.begin(), c.data.end());
        buf.push_back(0);
        ASSERT_EQ(codabar(s.get(), buf.data(), static_cast<int>(c.data.size())), 0) << c.data;
        EXPECT_EQ(text_of(s.get()), c.text);
        EXPECT_EQ(std::string(buf.begin(), buf.end() - 1), c.text);  // upper-cased in place

        const decoded d = zxing_read_one(s.get(), "Codabar");
        EXPECT_TRUE(d.ok) << c.data;
        // The first and last characters of read are the start and stop, which this reader drops:
        // "A12345B" must come back as "12345".
        EXPECT_EQ(d.text, c.read.substr(1, c.read.size() - 2)) << c.data;
        EXPECT_EQ(trim(run_reader(matrix_to_image(s.get(), 3), "zbarimg --raw -q")), c.read) << c.data;
    }
}

// The sum is 16 + 1 + 2 + 3 + 4 + 17 = 43, and 5 brings it to 48, the next multiple of 16. The
// whole output is compared, so an additional debug line from the encoder would fail the test.
TEST(Medical, CodabarDebugListsCheck) {
    record_ptr s = make_symbol(VORN_CODABAR);
    s->option_2 = 1;
    s->debug = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(encode_with(codabar, s.get(), "A1234B"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Codabar: A1234B, count 43, checksum 5\n");
}

TEST(Medical, CodabarWidths) {
    record_ptr s = make_symbol(VORN_CODABAR);
    ASSERT_EQ(encode_with(codabar, s.get(), "A0D"), 0);
    // Every character is four bars and three spaces with a narrow gap; the last gap is a trailing space.
    // A 1122121, 0 1111122, D 1112221, each followed by "1".
    EXPECT_EQ(widths_of(s.get()), "112212111111122111122211");
    // A and D have seven elements adding up to 10 modules and 0 has 9. Each is followed by a gap
    // of one, which gives 32 with the trailing space counted.
    EXPECT_EQ(s->width, 11 + 10 + 11);
}

// Reads One-Track bars right to left: a narrow bar is worth 2^i, a wide bar 2^(i+1).
long pharma_one_value(const vorn_symbol *s) {
    // For "123" the right bar is wide and gives 2, the left bar is narrow and gives 1 * 2, so the
    // value is 4. A width other than 3 counts as narrow, which is why the tests compare exact
    // width strings as well.
    const std::string w = widths_of(s);
    long value = 0, place = 1;
    // The list of widths must begin and end with a bar. Steps of two then visit bars only; with a
    // trailing space in the list the loop would read the gaps instead.
    for (int i = static_cast<int>(w.size()) - 1; i >= 0; i -= 2) {
        value += (w[i] == '3' ? 2 : 1) * place;
        place *= 2;
    }
    return value;
}

// Exact patterns fix the bar and space widths, then a wider set of numbers is read back by value.
// Sixteen wide bars add up to 2 + 4 + ... + 65536 = 131070, the largest value accepted.
TEST(Medical, PharmacodeOneTrack) {
    struct {
        const char *data;
        const char *widths;
    } exact[] = {
        {"3", "121"},  // two narrow bars; the trailing space is not part of the symbol
        {"4", "123"},
        {"6", "323"},
        {"131070", "3232323232323232323232323232323"},  // sixteen wide bars
    };
    for (const auto &c : exact) {
        record_ptr s = make_symbol(VORN_PHARMA);
        ASSERT_EQ(encode_with(pharma_one, s.get(), c.data), 0) << c.data;
        EXPECT_EQ(widths_of(s.get()), c.widths) << c.data;
        EXPECT_EQ(text_of(s.get()), "");
    }
    // 65535 is sixteen narrow bars, the smallest value with that many, and 131069 differs from the
    // maximum only in a narrow last bar.
    for (long n : {3L, 5L, 7L, 10L, 91L, 1234L, 65535L, 65536L, 99999L, 131069L, 131070L}) {
        record_ptr s = make_symbol(VORN_PHARMA);
        ASSERT_EQ(encode_with(pharma_one, s.get(), std::to_string(n)), 0) << n;
        const std::string w = widths_of(s.get());
        // pharma_one_value skips the spaces, so their width of 2 needs its own check.
        for (size_t i = 1; i < w.size(); i += 2) EXPECT_EQ(w[i], '2') << n;
        EXPECT_EQ(pharma_one_value(s.get()), n);
    }
}

// Reads Two-Track bars right to left as bijective base 3: bottom half 1, top half 2, full 3.
long pharma_two_value(const vorn_symbol *s) {
    // Bars stand in the even columns and the last column is a bar, so the loop starts there and
    // skips the gaps. For 5 the right bar is a top half, worth 2, and the left a bottom half,
    // worth 1 * 3.
    long value = 0, place = 1;
    for (int c = s->width - 1; c >= 0; c -= 2) {
        const int top = module_is_set(s, 0, c), bottom = module_is_set(s, 1, c);
        value += (top && bottom ? 3 : top ? 2 : bottom ? 1 : 0) * place;
        place *= 3;
    }
    return value;
}

// The numbers include the points where a bar is added: 4 is the smallest value with two bars, 12
// is two full bars (3 + 9), and 13 is three bottom halves (1 + 3 + 9).
TEST(Medical, PharmacodeTwoTrack) {
    for (long n : {4L, 5L, 12L, 13L, 117L, 1000L, 123456L, 9999999L, 64570079L, 64570080L}) {
        record_ptr s = make_symbol(VORN_PHARMA_TWO);
        ASSERT_EQ(encode_with(pharma_two, s.get(), std::to_string(n)), 0) << n;
        EXPECT_EQ(s->rows, 2);
        // n bars with n - 1 gaps between them take 2n - 1 columns, so the width is odd.
        EXPECT_EQ(s->width % 2, 1);
        for (int c = 1; c < s->width; c += 2) {
            EXPECT_FALSE(module_is_set(s.get(), 0, c) || module_is_set(s.get(), 1, c)) << n;
        }
        // Every bar column needs at least one dark half. pharma_two_value would count an empty
        // column as 0, a digit this numbering does not have.
        for (int c = 0; c < s->width; c += 2) {
            EXPECT_TRUE(module_is_set(s.get(), 0, c) || module_is_set(s.get(), 1, c)) << n;
        }
        EXPECT_EQ(pharma_two_value(s.get()), n);
        EXPECT_EQ(s->row_height[0], 0);
        EXPECT_EQ(text_of(s.get()), "");
    }
    // 4 is two bottom-half bars; the largest value is sixteen full bars.
    record_ptr s = make_symbol(VORN_PHARMA_TWO);
    ASSERT_EQ(encode_with(pharma_two, s.get(), "4"), 0);
    EXPECT_EQ(s->width, 3);
    EXPECT_FALSE(module_is_set(s.get(), 0, 0));
    EXPECT_TRUE(module_is_set(s.get(), 1, 0));
    record_ptr big = make_symbol(VORN_PHARMA_TWO);
    ASSERT_EQ(encode_with(pharma_two, big.get(), "64570080"), 0);
    // Sixteen bars and fifteen gaps; the full bars add up to 3 * (1 + 3 + ... + 3^15) = 64570080.
    EXPECT_EQ(big->width, 31);
}

// The Code 32 check digit: digits in even places doubled, two-digit products replaced by their digit sum.
char code32_check(const std::string &eight) {
    // Expects eight digits. For "01234567" the terms are 0, 2, 2, 6, 4, 1, 6 and 5, which add up
    // to 26, so the check digit is 6.
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        int d = eight[i] - '0';
        // Index 1 is the second place, so odd indexes are the doubled ones. Subtracting 9 equals
        // adding the two digits: 7 becomes 14, then 5.
        if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return static_cast<char>('0' + sum % 10);
}

long from_base32(const std::string &s) {
    static const std::string kAlphabet = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
    long v = 0;
    for (char c : s) v = v * 32 + static_cast<long>(kAlphabet.find(c));
    return v;
}

// The check digit is recomputed here, and the bars are read as plain Code 39 and turned back into
// a number, so text and bars are tested separately. An empty code39 skips only the literal
// comparison.
TEST(Medical, Code32DecodesAsCode39) {
    struct {
        const char *data;
        const char *text;
        const char *code39;
    } cases[] = {
        {"01234567", "A012345676", "0CSSBD"},  // 12345676 = 11 * 32^4 + 24 * 32^3 + 24 * 32^2 + 10 * 32 + 12
        {"12345678", "A123456788", ""},       {"0", "A000000000", "000000"},  {"1", "A000000012", "00000D"},
        {"99999999", "A999999992", ""},       {"00000005", "A000000051", ""},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(VORN_CODE32);
        ASSERT_EQ(encode_with(code32, s.get(), c.data), 0) << c.data;
        const std::string text = text_of(s.get());
        EXPECT_EQ(text, c.text);
        // Short input is filled with zeros on the left, so "1" becomes "00000001" and gets check
        // digit 2. The data must not exceed eight characters, or the unsigned subtraction would
        // wrap.
        std::string eight = std::string(8 - std::string(c.data).size(), '0') + c.data;
        EXPECT_EQ(text, "A" + eight + code32_check(eight));

        const decoded d = zxing_read_one(s.get(), "Code39");
        ASSERT_TRUE(d.ok) << c.data;
        // Six base-32 characters are enough for nine digits, since 32^6 is 1073741824. Small
        // values keep their leading zeros.
        EXPECT_EQ(d.text.size(), 6u);
        if (*c.code39) {
            EXPECT_EQ(d.text, c.code39);
        }
        // The leading "A" is only in the readable text, not in the bars, so it is cut off before
        // the numbers are compared.
        EXPECT_EQ(from_base32(d.text), std::stol(text.substr(1))) << d.text;
        EXPECT_EQ(trim(run_reader(matrix_to_image(s.get(), 3), "zbarimg --raw -q")), d.text);
    }
}

TEST(Medical, Code32PassesCheckOptionToCode39) {
    record_ptr s = make_symbol(VORN_CODE32);
    s->option_2 = 1;
    ASSERT_EQ(encode_with(code32, s.get(), "12345678"), 0);
    record_ptr plain = make_symbol(VORN_CODE32);
    ASSERT_EQ(encode_with(code32, plain.get(), "12345678"), 0);
    // With narrow elements of 1 and wide ones of 2, the nine elements of a character, three of
    // them wide, take 12 modules and the gap one more. The readable text must not show this added
    // character.
    EXPECT_EQ(s->width, plain->width + 13);  // one more Code 39 character
    EXPECT_EQ(text_of(s.get()), text_of(plain.get()));
}

}  // namespace

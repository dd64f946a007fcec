// EAN/UPC, add-ons and ISBN: check digits, zero-filling, texts, errors, composite rows and round
// trips through zxing-cpp and ZBar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// A maximal stretch of equal modules in one row, with start and width counted in modules.
struct run {
    int bar;  // 1 for a bar
    int start;
    int width;
};

// Splits a row into alternating bars and spaces. Each run starts where the one before ended, so
// the widths add up to s->width, and a row of width zero gives an empty list.
std::vector<run> runs_of(const vorn_symbol *s, int row) {
    std::vector<run> out;
    int c = 0;
    while (c < s->width) {
        const int start = c;
        // The inner loop compares against the module at its own starting column, so it moves on by
        // at least one column and the outer loop must end.
        const int bit = module_is_set(s, row, c);
        while (c < s->width && module_is_set(s, row, c) == bit) c++;
        out.push_back({bit, start, c - start});
    }
    return out;
}

// Independent GS1 modulo-10 check digit.
char check_of(const std::string &digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Weights count from the right, so the last digit weighs 3 whatever the length, and
        // 11-digit UPC-A and 12-digit EAN-13 data share one rule. For 123456789012 the weighted
        // sum is 92, which gives check digit 8.
        const int weight = (digits.size() - i) % 2 ? 3 : 1;
        sum += (digits[i] - '0') * weight;
    }
    // The outer modulo turns 10 into 0 when the sum is a multiple of ten, as for twelve zeros.
    // Without it the result would be the character after '9'.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Encodes each input, compares the human-readable text, then reads the modules back with two
// independent decoders. A wrong digit pattern therefore shows up even when the text is right.
TEST(UpcEan, RoundTrip) {
    struct {
        int symbology;
        // An ISBN-10 contributes its first nine digits: 0306406152 loses its 2, gains the prefix
        // 978 and gets the new check digit 7. The nine-digit 306406152 is first filled with a
        // leading zero, and a lower-case x counts as a check digit of ten.
        std::string data;
        // Zero-filling comes before the check digit: 12 becomes 0000012, whose sum 2*3 + 1 = 7
        // gives 3, hence 00000123. Its add-on 1 becomes 01.
        std::string text;   // human-readable text
        std::string zxing;  // what zxing-cpp reports (add-on after a space)
        // ZBar gives UPC-A as 13 digits with a leading zero, and UPC-E as its expanded UPC-A
        // number in the same form: 654321 expands to 06510000432, takes check digit 7 and is
        // reported as 0065100004327.
        std::string zbar;   // what ZBar reports, add-on first on its own line
    } cases[] = {
        {13, "123456789012", "1234567890128", "1234567890128", "1234567890128"},
        {13, "4006381333931", "4006381333931", "4006381333931", "4006381333931"},
        {13, "5901234123457+12", "5901234123457+12", "5901234123457 12", "12\n5901234123457"},
        {13, "9771234567003+12345", "9771234567003+12345", "9771234567003 12345", "12345\n9771234567003"},
        {13, "1234567+12345", "12345670+12345", "12345670 12345", "12345\n12345670"},
        {13, "123456", "01234565", "01234565", "01234565"},
        {13, "12+1", "00000123+01", "00000123 01", "01\n00000123"},
        {14, "12345670", "12345670", "12345670", "12345670"},
        {14, "1234567890128+99", "1234567890128+99", "1234567890128 99", "99\n1234567890128"},
        {34, "01234567890", "012345678905", "012345678905", "0012345678905"},
        {35, "036000291452+123", "036000291452+00123", "036000291452 00123", "00123\n0036000291452"},
        {34, "12345", "000000123457", "000000123457", "0000000123457"},
        {37, "654321", "06543217", "06543217", "0065100004327"},
        {37, "1234565", "12345656", "12345656", ""},  // number system 1, which ZBar does not read
        {38, "06543217+45", "06543217+45", "06543217 45", "45\n0065100004327"},
        {37, "123453", "01234531", "01234531", "0012300000451"},  // mode 3
        {37, "123414", "01234145", "01234145", "0012340000015"},  // mode 4
        {37, "123457", "01234572", "01234572", "0012345000072"},  // mode 5 to 9
        {69, "0306406152", "9780306406157", "9780306406157", "9780306406157"},
        {69, "306406152", "9780306406157", "9780306406157", "9780306406157"},
        {69, "9791234567896", "9791234567896", "9791234567896", "9791234567896"},
        {69, "080442957x+90000", "9780804429573+90000", "9780804429573 90000", "90000\n9780804429573"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        // A failed ASSERT leaves the whole test, so later cases do not run. That is wanted here
        // because the readers have nothing to read after a failed encode.
        ASSERT_EQ(encode_with(eanx, s.get(), c.data), 0) << c.data << " " << s->errtxt;
        EXPECT_EQ(text_of(s.get()), c.text) << c.data;
        decoded d = zxing_read_one(s.get(), "EAN13|EAN8|UPCA|UPCE");
        EXPECT_TRUE(d.ok) << c.data;
        EXPECT_EQ(d.text, c.zxing) << c.data;
        // An empty expectation marks a case that only zxing-cpp checks.
        if (c.zbar.empty()) continue;
        // The two -S options switch on the two- and five-digit add-on symbologies, which the
        // expected add-on lines depend on.
        std::string zbar = run_reader(matrix_to_image(s.get()), "zbarimg --raw -q -Sean2.enable -Sean5.enable");
        while (!zbar.empty() && zbar.back() == '\n') zbar.pop_back();
        // Only trailing newlines were removed, so the newline between the add-on and the main
        // number is still part of the comparison.
        EXPECT_EQ(zbar, c.zbar) << c.data;
    }
}

TEST(UpcEan, UpceCheckDigitIsThatOfItsUpcaEquivalent) {
    // Readers take a UPC-E check digit from the digit sets, so check it against the expansion here.
    struct {
        const char *data;
        // The 11 digits before the check digit. The last UPC-E digit decides where the zeros go:
        // 654321 ends in 1, so after number system 0 come 65, that 1, four zeros and 432. With
        // seven digits the first is the number system, so 1234565 expands to 12345600005.
        const char *equivalent;
    } cases[] = {
        {"654321", "06510000432"}, {"123453", "01230000045"},  {"123414", "01234000001"},
        {"123457", "01234500007"}, {"1234565", "12345600005"}, {"000000", "00000000000"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(VORN_UPCE);
        ASSERT_EQ(encode_with(eanx, s.get(), c.data), 0);
        // None of these inputs has an add-on, so the last character of the text is the check
        // digit. For 06510000432 the sum is 43 and the digit 7.
        EXPECT_EQ(text_of(s.get()).back(), check_of(c.equivalent)) << c.data;
    }
}

// Up to five digits without a plus sign make an add-on alone, with no main symbol. The plus sign
// matters: in RoundTrip, 12+1 treats the 12 as EAN-8 data instead.
TEST(UpcEan, StandaloneAddOn) {
    for (const char *data : {"12", "7", "12345", "345"}) {
        auto s = make_symbol(VORN_EANX);
        ASSERT_EQ(encode_with(eanx, s.get(), data), 0);
        // One or two digits fill up to two and three to five fill up to five, so 7 becomes 07 and
        // 345 becomes 00345.
        const std::string expected = std::string(data).size() <= 2
                                         ? std::string(2 - std::string(data).size(), '0') + data
                                         : std::string(5 - std::string(data).size(), '0') + data;
        EXPECT_EQ(text_of(s.get()), expected);
        // Start 1 0 11, then 7 modules per digit and 2 per separator.
        const int digits = static_cast<int>(expected.size());
        // A two-digit add-on is 4 + 14 + 2 = 20 modules wide and a five-digit one 4 + 35 + 8 = 47.
        EXPECT_EQ(s->width, 4 + 7 * digits + 2 * (digits - 1));
        std::string zbar = run_reader(matrix_to_image(s.get()), "zbarimg --raw -q -Sean2.enable -Sean5.enable");
        // The output is not trimmed here, so exactly one line is expected and a second detected
        // symbol would fail the test.
        EXPECT_EQ(zbar, expected + "\n");
    }
}

TEST(UpcEan, CheckDigitsAgreeWithGs1) {
    // Every main form computes the same check digit as the independent rule.
    for (const std::string &digits : {std::string("000000000000"), std::string("999999999999"),
                                      std::string("590123412345"), std::string("761234567890")}) {
        auto s = make_symbol(VORN_EANX);
        // Twelve digits are completed with a check digit, while thirteen are taken as complete and
        // verified. The loop below uses the second path.
        ASSERT_EQ(encode_with(eanx, s.get(), digits), 0);
        EXPECT_EQ(text_of(s.get()), digits + check_of(digits));
        // The same 13 digits with every other last digit fail.
        for (char last = '0'; last <= '9'; ++last) {
            // Skips the one correct digit, which leaves nine wrong ones for each number. For
            // twelve nines the sum is 216, so 4 is skipped.
            if (last == check_of(digits)) continue;
            auto bad = make_symbol(VORN_EANX);
            EXPECT_EQ(encode_with(eanx, bad.get(), digits + last), 7);
            EXPECT_STREQ(bad->errtxt, "275: Invalid check digit");
        }
    }
}

TEST(UpcEan, AddOnGap) {
    struct {
        int symbology;
        const char *data;
        // The requested gap in modules. Values outside the accepted range fall back to a default:
        // for UPC-A 0, 8 and 13 all give 9, and for EAN 0 and 6 give 7, while 12 is still
        // honoured.
        int option_2;
        int gap;
    } cases[] = {
        {VORN_UPCA, "01234567890+12", 0, 9},   {VORN_UPCA, "01234567890+12", 8, 9},
        {VORN_UPCA, "01234567890+12", 10, 10}, {VORN_UPCA, "01234567890+12", 12, 12},
        {VORN_UPCA, "01234567890+12", 13, 9},  {VORN_EANX, "123456789012+12", 0, 7},
        {VORN_EANX, "123456789012+12", 7, 7},  {VORN_EANX, "123456789012+12", 11, 11},
        {VORN_EANX, "1234567+12345", 6, 7},    {VORN_UPCE, "654321+12", 12, 12},
        {VORN_ISBNX, "0306406152+12", 9, 9},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        // Must be set before encoding, because the gap becomes part of the encoded row.
        s->option_2 = c.option_2;
        ASSERT_EQ(encode_with(eanx, s.get(), c.data), 0);
        // The gap is the widest space of the row, between the main symbol's guard and the add-on.
        int widest = 0;
        // This works because a bar or space within an EAN/UPC digit is at most 4 modules wide and
        // the smallest gap is 7. The row holds no quiet zones that could be wider.
        for (const run &r : runs_of(s.get(), 0)) {
            if (!r.bar && r.width > widest) widest = r.width;
        }
        EXPECT_EQ(widest, c.gap) << c.data << " " << c.option_2;
        decoded d = zxing_read_one(s.get(), "EAN13|EAN8|UPCA|UPCE");
        EXPECT_TRUE(d.ok);
    }
}

TEST(UpcEan, Widths) {
    auto s = make_symbol(VORN_EANX);
    ASSERT_EQ(encode_with(eanx, s.get(), "123456789012"), 0);
    // Two 3-module guards, a 5-module centre and twelve digits of 7 modules: 3 + 42 + 5 + 42 + 3.
    EXPECT_EQ(s->width, 95);
    EXPECT_EQ(s->rows, 1);
    s = make_symbol(VORN_EANX);
    ASSERT_EQ(encode_with(eanx, s.get(), "1234567"), 0);
    // EAN-8 has the same guards but four digits on each side: 3 + 28 + 5 + 28 + 3.
    EXPECT_EQ(s->width, 67);
    s = make_symbol(VORN_UPCE);
    ASSERT_EQ(encode_with(eanx, s.get(), "654321"), 0);
    // UPC-E has a 3-module start, six digits and a 6-module end guard: 3 + 42 + 6. Number system
    // and check digit take no modules, as the digit sets carry them.
    EXPECT_EQ(s->width, 51);
    s = make_symbol(VORN_EANX);
    ASSERT_EQ(encode_with(eanx, s.get(), "123456789012+12345"), 0);
    // Main symbol, default gap, add-on start, five digits and four separators, 149 modules in
    // total.
    EXPECT_EQ(s->width, 95 + 7 + 4 + 5 * 7 + 4 * 2);
}

TEST(UpcEan, Errors) {
    struct {
        int symbology;
        std::string data;
        // In this table 5 stands for a wrong length, 6 for characters or data that cannot be
        // encoded, and 7 for a check digit that does not match.
        int code;
        // The number in the message tells apart failures that share a code. Errors 271 to 273
        // reject UPC-E data whose last digit does not fit an earlier one: 122343 ends in 3 after a
        // third digit of 2, 123004 ends in 4 after a fourth digit of 0, and 123405 ends in 5 after
        // a fifth digit of 0.
        const char *message;
    } cases[] = {
        {13, "12345678901234567890", 5, "283: Input too long"},
        {69, "12345678901234567890", 5, "283: Input too long"},
        {13, "12345A", 6, "284: Invalid characters in data"},
        {13, "12 45", 6, "284: Invalid characters in data"},
        {34, "0123456789X", 6, "284: Invalid characters in data"},
        {69, "0-306-40615-2", 6, "285: Invalid characters in input"},
        {69, "0306406152+1X", 6, "285: Invalid characters in input"},
        {13, "12++34", 6, "293: Invalid add-on data"},
        {13, "1+2+3", 6, "293: Invalid add-on data"},
        {13, "12345678901234", 5, "294: Input too long"},
        {13, "123+123456", 5, "294: Input too long"},
        {13, "1234567890127", 7, "275: Invalid check digit"},
        {14, "12345678", 7, "276: Invalid check digit"},
        {14, "123456", 7, "276: Invalid check digit"},  // zero-filled to 00123456
        {34, "012345678906", 7, "270: Invalid check digit"},
        {35, "01234567890", 7, "270: Invalid check digit"},  // zero-filled to 001234567890
        {34, "0123456789012", 5, "288: Input wrong length"},
        {35, "1234567890123", 5, "288: Input wrong length"},
        {37, "12345678", 5, "290: Input wrong length"},
        {38, "123456789", 5, "290: Input wrong length"},
        {37, "123405", 6, "273: Invalid UPC-E data"},
        {37, "123004", 6, "272: Invalid UPC-E data"},
        {37, "122343", 6, "271: Invalid UPC-E data"},
        {38, "06543218", 7, "274: Invalid check digit"},
        {38, "6543210", 7, "274: Invalid check digit"},
        {69, "0306406153", 7, "281: Incorrect ISBN check"},
        {69, "306406153", 7, "281: Incorrect SBN check"},
        {69, "9780306406158", 7, "280: Incorrect ISBN check"},
        {69, "9770306406157", 6, "279: Invalid ISBN"},
        {69, "03064061520", 5, "278: Input wrong length"},
        {69, "0X06406152", 6, "277: Invalid characters in input"},
        {69, "978030640615X", 7, "280: Incorrect ISBN check"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        EXPECT_EQ(encode_with(eanx, s.get(), c.data), c.code) << c.data;
        EXPECT_STREQ(s->errtxt, c.message) << c.data;
        if (c.code >= 5) {
            // These symbologies leave no rows after an error, unlike the composite ones, which may
            // already hold their separator rows.
            EXPECT_EQ(s->rows, 0) << c.data;
        }
    }
    // The add-on length is checked after the zero-filling: a four-digit add-on becomes five.
    auto s = make_symbol(VORN_EANX);
    ASSERT_EQ(encode_with(eanx, s.get(), "1234567890128+1234"), 0);
    EXPECT_EQ(text_of(s.get()), "1234567890128+01234");
    // "+" with nothing after it adds nothing.
    s = make_symbol(VORN_EANX);
    ASSERT_EQ(encode_with(eanx, s.get(), "1234567890128+"), 0);
    EXPECT_EQ(text_of(s.get()), "1234567890128");
    // 95 is the bare EAN-13 width, so not even the gap was added.
    EXPECT_EQ(s->width, 95);
}

TEST(UpcEan, UpceNumberSystemOtherThanZeroOrOne) {
    // Only number systems 0 and 1 exist in UPC-E; other leading digits are encoded as 0.
    auto s = make_symbol(VORN_UPCE);
    // The leading 2 is replaced by 0 before the check digit is worked out, so the result equals
    // that of plain 654321, ending in 7.
    ASSERT_EQ(encode_with(eanx, s.get(), "2654321"), 0);
    EXPECT_EQ(text_of(s.get()), "06543217");
    decoded d = zxing_read_one(s.get(), "UPCE");
    EXPECT_EQ(d.text, "06543217");
}

// The composite variants put three separator rows above the linear symbol and widen the row by one
// module on each side. The encoder is called directly, so the symbol holds just these four rows.
TEST(UpcEan, CompositeLinearRows) {
    struct {
        int symbology;
        const char *data;
        int columns;  // width of the linear symbol
        const char *text;
    } cases[] = {
        {VORN_EANX_CC, "1234567", 67, "12345670"},
        {VORN_EANX_CC, "123456789012", 95, "1234567890128"},
        {VORN_UPCA_CC, "01234567890", 95, "012345678905"},
        {VORN_UPCE_CC, "654321", 51, "06543217"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        ASSERT_EQ(encode_with(eanx, s.get(), c.data), 0) << c.data;
        // An ASSERT, because the checks below index rows 0 to 3.
        ASSERT_EQ(s->rows, 4);
        EXPECT_EQ(s->width, c.columns + 2);
        EXPECT_EQ(text_of(s.get()), c.text);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(s->row_height[r], 2);
        for (int col = 0; col < s->width; ++col) {
            // The linear symbol fills columns 1 to c.columns, so these two modules stand right
            // above its first and last bars. In the middle row they move one module outwards: for
            // EAN-8 the pairs are 1 and 67, then 0 and 68.
            const bool outer = col == 1 || col == c.columns;
            const bool middle = col == 0 || col == c.columns + 1;
            EXPECT_EQ(module_is_set(s.get(), 0, col), outer) << col;
            EXPECT_EQ(module_is_set(s.get(), 1, col), middle) << col;
            EXPECT_EQ(module_is_set(s.get(), 2, col), outer) << col;
        }
        // The linear row starts one module in: its left guard bars are at columns 1 and 3.
        EXPECT_FALSE(module_is_set(s.get(), 3, 0));
        EXPECT_TRUE(module_is_set(s.get(), 3, 1));
        EXPECT_FALSE(module_is_set(s.get(), 3, 2));
        EXPECT_TRUE(module_is_set(s.get(), 3, 3));
        // The closing bar of the right guard, one module before the row's right edge.
        EXPECT_TRUE(module_is_set(s.get(), 3, c.columns));
    }
    struct {
        int symbology;
        const char *data;
        // UPC-A and UPC-E use other message numbers here than in their plain forms, 289 instead of
        // 288 and 291 instead of 290, while EAN keeps 294.
        const char *message;
    } errors[] = {
        {VORN_EANX_CC, "12345678901234", "294: Input too long"},
        {VORN_UPCA_CC, "0123456789012", "289: Input wrong length"},
        {VORN_UPCE_CC, "12345678", "291: Input wrong length"},
    };
    for (const auto &c : errors) {
        auto s = make_symbol(c.symbology);
        EXPECT_EQ(encode_with(eanx, s.get(), c.data), 5);
        EXPECT_STREQ(s->errtxt, c.message);
    }
    // The separator rows are written before the main symbol's check digit fails.
    auto s = make_symbol(VORN_EANX_CC);
    EXPECT_EQ(encode_with(eanx, s.get(), "1234567890127"), 7);
    // The same input leaves zero rows in the plain EAN test, so callers must go by the return code
    // and not by the row count.
    EXPECT_EQ(s->rows, 3);
}

}  // namespace

namespace {

// Through the pipeline and the raster renderer, whose EAN/UPC layout places the digits and the
// add-on text: ZBar still reads the main symbol and its add-on.
TEST(UpcEan, RenderedSymbolsRead) {
    struct {
        int symbology;
        const char *data;
        const char *zbar;
    } cases[] = {
        {VORN_EANX, "123456789012+12345", "12345\n1234567890128\n"},
        {VORN_EANX, "1234567+12", "12\n12345670\n"},
        {VORN_UPCA, "01234567890+12", "12\n0012345678905\n"},
        {VORN_UPCE, "654321+12", "12\n0065100004327\n"},
        {VORN_ISBNX, "0306406152", "9780306406157\n"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(c.data), -1), 0) << c.data;
        // The full pipeline sets a height, which the tests that call eanx directly never get.
        EXPECT_EQ(s->height, 50);
        ASSERT_EQ(VornBarcode_Buffer(s.get(), 0), 0);
        // The bitmap and its dimensions exist only after the buffer call above, so the image has
        // to be built here.
        const grey_image image = rgb_to_image(s->bitmap, s->bitmap_width, s->bitmap_height);
        // Compared with its newlines, so printed digits that disturbed the bars or were read as a
        // further symbol would fail the case.
        EXPECT_EQ(run_reader(image, "zbarimg --raw -q -Sean2.enable -Sean5.enable"), c.zbar) << c.data;
    }
}

}  // namespace

namespace {

TEST(UpcEan, DebugListings) {
    struct {
        int symbology;
        const char *data;
        int code;
        // The exact text printed to standard output. On a check digit error it shows the computed
        // digit beside the input: 1234567890127 is listed with gtin 1234567890128 and check digit
        // 8.
        const char *listing;
    } cases[] = {
        {VORN_EANX, "123456789012", 0, "EAN-13: 123456789012, gtin: 1234567890128, Check digit: 8\n"},
        {VORN_EANX, "1234567890127", 7,
         "EAN-13 Invalid check digit: 1234567890127, gtin: 1234567890128, Check digit: 8\n"},
        {VORN_EANX, "1234567", 0, "EAN-8: 1234567, gtin: 12345670, Check digit: 0\n"},
        {VORN_UPCA, "01234567890", 0, "UPC-A: 01234567890, gtin: 012345678905, Check digit: 5\n"},
        {VORN_UPCE, "654321", 0, "UPC-E: 654321, equivalent: 06510000432, hrt: 06543217, Check digit: 7\n"},
        {VORN_UPCE_CHK, "06543218", 7,
         "UPC-E: Invalid check digit 06543218, equivalent: 06510000432, hrt: 06543217, Check digit: 7\n"},
        {VORN_ISBNX, "0306406153", 7, "ISBN(10)/SBN: Invalid check digit 0306406153, Check digit: 2\n"},
        {VORN_ISBNX, "9780306406158", 7, "ISBN: Invalid check digit 9780306406158, Check digit: 7\n"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        s->debug = 1;
        // Capturing starts after the symbol is made, so that only output from the encoder is
        // compared.
        testing::internal::CaptureStdout();
        // An EXPECT, so that a wrong code still reaches the next line, which ends the capture.
        // Leaving the test here would keep standard output redirected.
        EXPECT_EQ(encode_with(eanx, s.get(), c.data), c.code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.listing);
    }
}

}  // namespace

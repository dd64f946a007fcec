// Two-of-five family: element widths read back by the 1-2-4-7-parity rule, check digits, errors, and
// round trips of Interleaved, ITF-14, Leitcode and Identcode through zxing-cpp and ZBar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// A two-of-five character: five elements, two wide, valued by the weights 1, 2, 4, 7 and parity (4 + 7 is 0).
char digit_of(const std::string &five) {
    // The fifth element weighs nothing and only brings the number of wide elements to two. "31113"
    // is 1 + 0 = 1, and "11331" is 4 + 7 = 11, which stands for 0.
    static constexpr int kWeights[5] = {1, 2, 4, 7, 0};
    int wide = 0, value = 0;
    for (int k = 0; k < 5; ++k) {
        if (five[k] == '3') {
            wide++;
            value += kWeights[k];
        } else if (five[k] != '1') {
            // A width other than 1 or 3 gives '?', which can't match an expected digit, so a badly
            // drawn element shows up in the comparison.
            return '?';
        }
    }
    // The count is checked as well as the sum, since a single wide element of weight 4 would
    // otherwise pass for the digit 4.
    if (wide != 2) return '?';
    if (value == 11) return '0';
    return value <= 9 ? static_cast<char>('0' + value) : '?';
}

// Describes one non-interleaved symbology so that decode_plain can read them all with the same
// loop. The guards are written as element widths, bar first, in the form widths_of returns.
struct variant {
    int symbology;
    vorn_encoder encoder;
    const char *start;
    const char *stop;
    int char_width;  // elements per character
    bool bars_only;  // information in the bars, every space narrow
};

// Each start pattern has an even number of elements and so ends in a space, which makes every
// character begin with a bar. Characters take 10 elements where each of five bars has its own
// space, and 6 where bars and spaces both carry information and one narrow space follows.
const variant kVariants[] = {
    {VORN_C25MATRIX, matrix_two_of_five, "411111", "41111", 6, false},
    {VORN_C25IND, industrial_two_of_five, "313111", "31113", 10, true},
    {VORN_C25IATA, iata_two_of_five, "1111", "311", 10, true},
    {VORN_C25LOGIC, logic_two_of_five, "1111", "311", 6, false},
};

// Decodes a non-interleaved symbol, checking guards and inter-character spaces; "" when malformed.
std::string decode_plain(const vorn_symbol *s, const variant &v) {
    const std::string w = widths_of(s);
    const std::string start = v.start, stop = v.stop;
    if (w.compare(0, start.size(), start) != 0) return "";
    // The stop pattern ends in a bar, so the last space is not in the matrix.
    if (w.size() < start.size() + stop.size() || w.compare(w.size() - stop.size(), stop.size(), stop) != 0) {
        return "";
    }
    const std::string body = w.substr(start.size(), w.size() - start.size() - stop.size());
    // A leftover part of a character means an element was lost or added, so the symbol is rejected
    // before any substr could come up short.
    if (body.size() % v.char_width != 0) return "";
    std::string out;
    for (size_t i = 0; i < body.size(); i += v.char_width) {
        const std::string ch = body.substr(i, v.char_width);
        std::string five;
        // Only the even positions are bars. "1111313111" yields "11331", the digit 0, once each
        // space between them has proved narrow.
        if (v.bars_only) {
            for (int k = 0; k < 10; k += 2) {
                five += ch[k];
                if (ch[k + 1] != '1') return "";
            }
        } else {
            // Three bars and the two spaces between them carry the digit; the sixth element is the
            // narrow gap before the next character.
            five = ch.substr(0, 5);
            if (ch[5] != '1') return "";
        }
        out += digit_of(five);
    }
    return out;
}

// Decodes Interleaved 2 of 5 from its widths: start 1111, pairs of digits in bars and spaces, stop 311.
std::string decode_interleaved(const vorn_symbol *s) {
    const std::string w = widths_of(s);
    // The minimum of 7 keeps the start and stop from overlapping and the subtraction below from
    // wrapping round.
    if (w.size() < 7 || w.compare(0, 4, "1111") != 0 || w.compare(w.size() - 3, 3, "311") != 0) return "";
    const std::string body = w.substr(4, w.size() - 7);
    if (body.size() % 10 != 0) return "";
    std::string out;
    // Each group of ten elements holds two digits, the first in the bars and the second in the
    // spaces. "3113111133" splits into bars "31113" and spaces "13113", which read as 1 and 2.
    for (size_t i = 0; i < body.size(); i += 10) {
        std::string bars, spaces;
        for (int k = 0; k < 10; k += 2) {
            bars += body[i + k];
            spaces += body[i + k + 1];
        }
        out += digit_of(bars);
        out += digit_of(spaces);
    }
    return out;
}

// Goes through encode_with so that string literals are never handed to an encoder directly; it
// gets a writable copy.
int encode(vorn_encoder encoder, vorn_symbol *s, const std::string &data) { return encode_with(encoder, s, data); }

TEST(TwoOfFive, PlainVariantsEncodeEveryDigit) {
    // The inputs cover single digits, all ten digits in both orders, a run of zeros and an odd
    // length. The text must equal the input exactly, so padding or an added check digit would fail
    // as well.
    const std::vector<std::string> inputs = {"0", "7", "0123456789", "9876543210", "00000", "1234567890123"};
    for (const variant &v : kVariants) {
        for (const std::string &data : inputs) {
            record_ptr s = make_symbol(v.symbology);
            ASSERT_EQ(encode(v.encoder, s.get(), data), 0) << v.symbology << " " << data;
            EXPECT_EQ(s->rows, 1);
            EXPECT_EQ(decode_plain(s.get(), v), data) << v.symbology << " " << widths_of(s.get());
            EXPECT_EQ(text_of(s.get()), data);
        }
    }
}

TEST(TwoOfFive, PlainVariantWidths) {
    // One digit each: start, the digit, stop, in modules (wide elements are 3).
    struct {
        int symbology;
        vorn_encoder encoder;
        const char *widths;
        int width;
    } cases[] = {
        {VORN_C25MATRIX, matrix_two_of_five,
         "411111"
         "113311"
         "41111",
         9 + 10 + 8},
        {VORN_C25IND, industrial_two_of_five,
         "313111"
         "1111313111"
         "31113",
         10 + 14 + 9},
        {VORN_C25IATA, iata_two_of_five,
         "1111"
         "3111111131"
         "311",
         4 + 14 + 5},
        {VORN_C25LOGIC, logic_two_of_five,
         "1111"
         "311131"
         "311",
         4 + 10 + 5},
    };
    // Paired by index with the cases above: the first two encode 0, whose wide elements are the
    // third and fourth, and the last two encode 1, with the first and fifth wide.
    const char *data[] = {"0", "0", "1", "1"};
    for (int i = 0; i < 4; ++i) {
        record_ptr s = make_symbol(cases[i].symbology);
        ASSERT_EQ(encode(cases[i].encoder, s.get(), data[i]), 0);
        EXPECT_EQ(widths_of(s.get()), cases[i].widths) << cases[i].symbology;
        // The matrix ends with the last bar of the stop pattern, so the totals are 27, 33, 23 and
        // 19 modules with no trailing space.
        EXPECT_EQ(s->width, cases[i].width) << cases[i].symbology;
    }
}

TEST(TwoOfFive, LengthLimitsAndInvalidData) {
    struct {
        int symbology;
        vorn_encoder encoder;
        // The longest input accepted, counted before any padding or check digit is added; ITF-14
        // takes 13 digits and draws 14.
        int limit;
        const char *too_long;
        const char *invalid;
    } cases[] = {
        {VORN_C25MATRIX, matrix_two_of_five, 80, "301: Input too long", "302: Invalid characters in data"},
        {VORN_C25IND, industrial_two_of_five, 45, "303: Input too long", "304: Invalid character in data"},
        {VORN_C25IATA, iata_two_of_five, 45, "305: Input too long", "306: Invalid characters in data"},
        {VORN_C25LOGIC, logic_two_of_five, 80, "307: Input too long", "308: Invalid characters in data"},
        {VORN_C25INTER, interleaved_two_of_five, 90, "309: Input too long", "310: Invalid characters in data"},
        {VORN_ITF14, itf14, 13, "311: Input too long", "312: Invalid character in data"},
        {VORN_DPLEIT, dpleit, 13, "313: Input wrong length", "314: Invalid characters in data"},
        {VORN_DPIDENT, dpident, 11, "315: Input wrong length", "316: Invalid characters in data"},
    };
    for (const auto &c : cases) {
        record_ptr ok = make_symbol(c.symbology);
        // An input exactly at the limit must succeed and still fit the matrix, while one digit
        // more must be refused.
        EXPECT_EQ(encode(c.encoder, ok.get(), std::string(c.limit, '7')), 0) << c.symbology;
        EXPECT_LE(ok->width, VORN_MAX_WIDTH);

        record_ptr s = make_symbol(c.symbology);
        EXPECT_EQ(encode(c.encoder, s.get(), std::string(c.limit + 1, '7')), VORN_ERROR_TOO_LONG) << c.symbology;
        EXPECT_STREQ(s->errtxt, c.too_long);
        // A refused input must leave the symbol without a row or width, so nothing half drawn can
        // be rendered or stacked upon.
        EXPECT_EQ(s->rows, 0);
        EXPECT_EQ(s->width, 0);

        // These are all shorter than the smallest limit, so the error can only come from the
        // character check. The last one ends in a byte above 0x7F, which is negative where char is
        // signed.
        for (const char *bad : {"12A4", "1 2", "-1", "12\xB9"}) {
            record_ptr t = make_symbol(c.symbology);
            EXPECT_EQ(encode(c.encoder, t.get(), bad), VORN_ERROR_INVALID_DATA) << c.symbology << " " << bad;
            EXPECT_STREQ(t->errtxt, c.invalid);
            EXPECT_EQ(t->rows, 0);
        }
    }
}

TEST(TwoOfFive, InterleavedPadsOddLengths) {
    struct {
        const char *data;
        // The digits expected after padding. Digits are drawn in pairs, so an odd count gains one
        // leading zero, as "123" becomes "0123", and an even count is left alone.
        const char *digits;
    } cases[] = {
        {"123", "0123"},
        {"1234", "1234"},
        {"7", "07"},
        {"00", "00"},
        {"0123456789", "0123456789"},
        {"987654321", "0987654321"},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(VORN_C25INTER);
        ASSERT_EQ(encode(interleaved_two_of_five, s.get(), c.data), 0) << c.data;
        EXPECT_EQ(decode_interleaved(s.get()), c.digits) << c.data;
        EXPECT_EQ(text_of(s.get()), c.digits);
    }
    // No digits: just the start and stop patterns.
    record_ptr s = make_symbol(VORN_C25INTER);
    // The encoder is called directly with length 0 and a buffer holding only the terminator, so it
    // still receives a valid pointer.
    unsigned char empty[1] = {0};
    ASSERT_EQ(interleaved_two_of_five(s.get(), empty, 0), 0);
    EXPECT_EQ(widths_of(s.get()), "1111311");
    EXPECT_EQ(text_of(s.get()), "");
}

TEST(TwoOfFive, CheckDigits) {
    struct {
        int symbology;
        vorn_encoder encoder;
        const char *data;
        // The expected digits after zero padding on the left and the check digit on the right. For
        // ITF-14 the last data digit weighs 3, so "1" sums to 3 and needs 7 to reach 10. For
        // Leitcode and Identcode it weighs 4, so "5" gives 20 and check digit 0, while "1" gives 4
        // and check digit 6.
        const char *text;
    } cases[] = {
        {VORN_ITF14, itf14, "1234567890123", "12345678901231"},
        {VORN_ITF14, itf14, "0950110153000", "09501101530003"},  // GS1 General Specifications example
        {VORN_ITF14, itf14, "1", "00000000000017"},
        {VORN_DPLEIT, dpleit, "2045703000360", "20457030003605"},
        {VORN_DPLEIT, dpleit, "5", "00000000000050"},
        {VORN_DPIDENT, dpident, "56310243031", "563102430313"},
        {VORN_DPIDENT, dpident, "1", "000000000016"},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(c.symbology);
        ASSERT_EQ(encode(c.encoder, s.get(), c.data), 0) << c.data;
        EXPECT_EQ(text_of(s.get()), c.text);
        // The bars are read back as well as the text, since a check digit could be right in one
        // and wrong in the other.
        EXPECT_EQ(decode_interleaved(s.get()), c.text);
    }
}

TEST(TwoOfFive, Itf14BearerBox) {
    record_ptr s = make_symbol(VORN_ITF14);
    ASSERT_EQ(encode(itf14, s.get(), "1234567890123"), 0);
    // With no border option set beforehand, the encoder itself turns on the box and gives it a
    // width of 5.
    EXPECT_EQ(s->output_options & VORN_BARCODE_BOX, VORN_BARCODE_BOX);
    EXPECT_EQ(s->border_width, 5);

    // A border the caller chose is kept.
    record_ptr wide = make_symbol(VORN_ITF14);
    wide->border_width = 2;
    ASSERT_EQ(encode(itf14, wide.get(), "1234567890123"), 0);
    EXPECT_EQ(wide->output_options & VORN_BARCODE_BOX, VORN_BARCODE_BOX);
    EXPECT_EQ(wide->border_width, 2);

    // When the caller has already picked bind or box, the encoder must leave both fields alone.
    // The options are compared whole, not masked, so an extra flag would fail, and the width stays
    // 0 instead of becoming 5.
    for (int option : {VORN_BARCODE_BIND, VORN_BARCODE_BOX}) {
        record_ptr t = make_symbol(VORN_ITF14);
        t->output_options = option;
        ASSERT_EQ(encode(itf14, t.get(), "1234567890123"), 0);
        EXPECT_EQ(t->output_options, option);
        EXPECT_EQ(t->border_width, 0);
    }

    // A failed encode changes nothing.
    record_ptr bad = make_symbol(VORN_ITF14);
    // Fourteen digits are one too many, because the check digit is added by the encoder. The
    // border defaults must not be applied before this error is returned.
    EXPECT_EQ(encode(itf14, bad.get(), "12345678901234"), VORN_ERROR_TOO_LONG);
    EXPECT_EQ(bad->output_options, 0);
    EXPECT_EQ(bad->border_width, 0);
}

// ZBar needs its I2/5 minimum length lowered to read the short symbols.
std::string zbar_read(const vorn_symbol *s) {
    // The trailing line break that zbarimg prints after the data is stripped below, so the result
    // compares directly with the digits. An empty string means nothing was read.
    std::string out = run_reader(matrix_to_image(s, 3), "zbarimg --raw -q -Si25.min-length=2");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(TwoOfFive, InterleavedFamilyDecodes) {
    struct {
        int symbology;
        vorn_encoder encoder;
        std::string data;
        // What a reader should report, including any leading zero or check digit. The 89 fives
        // become 90 digits, as long as the largest input of 90 eights.
        std::string digits;
    } cases[] = {
        {VORN_C25INTER, interleaved_two_of_five, "123456", "123456"},
        {VORN_C25INTER, interleaved_two_of_five, "12345", "012345"},
        {VORN_C25INTER, interleaved_two_of_five, "00000000", "00000000"},
        {VORN_C25INTER, interleaved_two_of_five, "9876543210123", "09876543210123"},
        {VORN_C25INTER, interleaved_two_of_five, "31415926535897932384626433832795",
         "31415926535897932384626433832795"},
        {VORN_C25INTER, interleaved_two_of_five, std::string(89, '5'), "0" + std::string(89, '5')},
        {VORN_C25INTER, interleaved_two_of_five, std::string(90, '8'), std::string(90, '8')},
        {VORN_ITF14, itf14, "1234567890123", "12345678901231"},
        {VORN_ITF14, itf14, "9501101530003", "95011015300038"},
        {VORN_ITF14, itf14, "42", "00000000000420"},
        {VORN_DPLEIT, dpleit, "2045703000360", "20457030003605"},
        {VORN_DPLEIT, dpleit, "123", "00000000001236"},
        {VORN_DPIDENT, dpident, "56310243031", "563102430313"},
        {VORN_DPIDENT, dpident, "3102430", "000031024308"},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(c.symbology);
        ASSERT_EQ(encode(c.encoder, s.get(), c.data), 0) << c.data;
        EXPECT_EQ(text_of(s.get()), c.digits);
        // This check needs no image, so a mismatch here points at the encoder, while a failure in
        // the readers alone points at the painting or the reading.
        EXPECT_EQ(decode_interleaved(s.get()), c.digits);

        // Naming the format keeps ZXing from reporting the bars as some other symbology.
        const decoded d = zxing_read_one(s.get(), "ITF");
        EXPECT_TRUE(d.ok) << c.data;
        EXPECT_EQ(d.text, c.digits) << c.data;
        EXPECT_EQ(zbar_read(s.get()), c.digits) << c.data;
    }
}

// zxing-cpp reads ITF from 6 digits on; ZBar, with its minimum lowered, reads the shortest symbols.
TEST(TwoOfFive, ShortInterleavedDecodesWithZbar) {
    for (const std::string data : {"1", "12", "123", "1234"}) {
        record_ptr s = make_symbol(VORN_C25INTER);
        ASSERT_EQ(encode(interleaved_two_of_five, s.get(), data), 0);
        // The count of leading zeros is the length modulo 2: "123" is expected as "0123", while
        // "12" gets none.
        EXPECT_EQ(zbar_read(s.get()), std::string(data.size() % 2, '0') + data);
    }
}

TEST(TwoOfFive, StacksUnderExistingRow) {
    record_ptr s = make_symbol(VORN_C25INTER);
    ASSERT_EQ(encode(interleaved_two_of_five, s.get(), "12"), 0);
    // The second call uses the same symbol without clearing it, so its bars must go to row 1 and
    // leave the first row in place.
    ASSERT_EQ(encode(interleaved_two_of_five, s.get(), "3456"), 0);
    EXPECT_EQ(s->rows, 2);
    EXPECT_EQ(widths_of(s.get(), 1).substr(0, 4), "1111");
    // The width follows the wider row. A pair takes 18 modules, since each of its digits has two
    // wide and three narrow elements (2 * 3 + 3 = 9). Start 4, two pairs 36 and stop 5 make 45,
    // against 27 for the first row.
    EXPECT_EQ(s->width, 4 + 2 * 18 + 5);
}

TEST(TwoOfFive, LinearEncodersAreRegistered) {
    // The table goes beyond the two-of-five family to other linear symbologies such as Codabar,
    // Telepen and Plessey. It ties each public number to the function that lookup must return.
    const struct {
        int number;
        vorn_encoder encoder;
    } expected[] = {
        {VORN_C25MATRIX, matrix_two_of_five},
        {VORN_C25INTER, interleaved_two_of_five},
        {VORN_C25IATA, iata_two_of_five},
        {VORN_C25LOGIC, logic_two_of_five},
        {VORN_C25IND, industrial_two_of_five},
        {VORN_CODABAR, codabar},
        {VORN_DPLEIT, dpleit},
        {VORN_DPIDENT, dpident},
        {VORN_TELEPEN, telepen},
        {VORN_MSI_PLESSEY, msi_handle},
        {VORN_PHARMA, pharma_one},
        {VORN_PHARMA_TWO, pharma_two},
        {VORN_PLESSEY, plessey},
        {VORN_TELEPEN_NUM, telepen_num},
        {VORN_ITF14, itf14},
        {VORN_CODE32, code32},
    };
    for (const auto &e : expected) {
        const symbology_entry *entry = find_symbology(e.number);
        // This one is an assertion that ends the test, because the next check reads through the
        // pointer.
        ASSERT_NE(entry, nullptr) << e.number;
        // Function pointers are compared, so two swapped entries fail here even if both encoders
        // would accept the same data.
        EXPECT_EQ(entry->encoder, e.encoder) << e.number;
    }
}

}  // namespace

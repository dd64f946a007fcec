// MSI Plessey and Plessey: symbols read back from their element widths, check digits, CRC and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// Bits of a run of bar-space pairs: `zero` and `one` are the two pair patterns; -1 marks a bad pair.
std::vector<int> pair_bits(const std::string &w, const char *zero, const char *one) {
    // The widths are taken two at a time and an odd last one is dropped. With "12" for zero and
    // "21" for one, "211212" gives 1, 0, 0.
    std::vector<int> bits;
    for (size_t i = 0; i + 1 < w.size(); i += 2) {
        const std::string pair = w.substr(i, 2);
        bits.push_back(pair == zero ? 0 : pair == one ? 1 : -1);
    }
    return bits;
}

// MSI: start 21, four bits per BCD digit most significant first (0 = 12, 1 = 21), stop 121.
std::string msi_decode(const vorn_symbol *s) {
    const std::string w = widths_of(s);
    // Five widths are the start and the stop with nothing between them. The size has to be tested
    // first, since the unsigned w.size() - 3 would wrap on a shorter string.
    if (w.size() < 5 || w.compare(0, 2, "21") != 0 || w.compare(w.size() - 3, 3, "121") != 0) return "?";
    const std::vector<int> bits = pair_bits(w.substr(2, w.size() - 5), "12", "21");
    if (bits.size() % 4 != 0) return "?";
    std::string out;
    for (size_t i = 0; i < bits.size(); i += 4) {
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            if (bits[i + k] < 0) return "?";
            // The bits arrive most significant first, so each step doubles the value: pairs 21,
            // 12, 12, 21 are 1001, the digit 9.
            v = v * 2 + bits[i + k];
        }
        // A value from 10 to 15 is no BCD digit and becomes "?" in its place, while a pair that is
        // neither pattern gives up the whole symbol.
        out += v <= 9 ? static_cast<char>('0' + v) : '?';
    }
    return out;
}

// Calls the encoder directly, past the pipeline, so its messages come without the "Error " prefix.
int msi(vorn_symbol *s, const std::string &data) { return encode_with(msi_handle, s, data); }

// option_2 picks the check: 0 none, 1 modulo 10, 2 modulo 10 twice, 3 modulo 11, 4 modulo 11 and
// then modulo 10. For "1234" with 4 the first check is 3; over "12343" the digits 133 double to
// 266, and 14 + 2 + 4 = 20 gives 0.
TEST(Msi, CheckDigitSchemes) {
    struct {
        int option_2;
        const char *data;
        const char *text;
    } cases[] = {
        {0, "1234", "1234"},
        {1, "1234", "12344"},        // 24 doubled 48, 4 + 8 + 1 + 3 = 16
        {1, "1234567", "12345674"},  // 1357 doubled 2714, 2 + 7 + 1 + 4 + 6 + 4 + 2 = 26
        {1, "0", "00"},
        {1, "80523", "805234"},      // 853 doubled 1706, 14 + 0 + 2 = 16
        {2, "1234", "123448"},       // second digit over "12344": 134 doubled 268, 16 + 6 = 22
        {3, "1234567", "12345674"},  // weights 2..7 from the right: 106, 11 - 7
        {3, "1234", "12343"},        // 8 + 9 + 8 + 5 = 30, 11 - 8
        {3, "6", "610"},             // 12 mod 11 = 1: the check is 10, written out
        {3, "11", "116"},            // 2 + 3 = 5, 11 - 5
        {3, "5", "51"},
        {3, "0", "00"},         // (11 - 0) mod 11
        {4, "1234", "123430"},  // mod 11 gives 3, then mod 10 over "12343"
        {4, "6", "6106"},       // mod 10 over "610": 60 doubled 120, 3 + 1 = 4
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(VORN_MSI_PLESSEY);
        s->option_2 = c.option_2;
        ASSERT_EQ(msi(s.get(), c.data), 0) << c.option_2 << " " << c.data;
        EXPECT_EQ(text_of(s.get()), c.text) << c.option_2 << " " << c.data;
        // The check digits are read from the bars as well as from the text, so a digit that is
        // written but not drawn would be noticed.
        EXPECT_EQ(msi_decode(s.get()), c.text) << c.option_2 << " " << c.data;
    }
}

TEST(Msi, Widths) {
    record_ptr s = make_symbol(VORN_MSI_PLESSEY);
    ASSERT_EQ(msi(s.get(), "09"), 0);
    EXPECT_EQ(widths_of(s.get()),
              "21"
              "12121212"
              "21121221"
              "121");
    // The start takes 3 modules and the stop 4. Each bit is one wide and one narrow element, 3
    // modules, so a digit takes 12 and the total is 31.
    EXPECT_EQ(s->width, 3 + 12 + 12 + 4);
}

// Values outside 0 to 4 are not an error: option_2 is written back as 0 and the text carries no
// check digit.
TEST(Msi, OutOfRangeOptionIsReset) {
    for (int option : {-1, 5, 10}) {
        record_ptr s = make_symbol(VORN_MSI_PLESSEY);
        s->option_2 = option;
        ASSERT_EQ(msi(s.get(), "1234"), 0);
        EXPECT_EQ(s->option_2, 0);
        EXPECT_EQ(text_of(s.get()), "1234");
    }
}

TEST(Msi, LengthLimitsAndInvalidData) {
    struct {
        int option_2;
        int limit;
        const char *message;
    } cases[] = {
        {0, 55, "372: Input too long"}, {1, 18, "373: Input too long"}, {2, 18, "374: Input too long"},
        {3, 55, "375: Input too long"}, {4, 18, "376: Input too long"},
    };
    // Each option is tried at its limit, one digit above it and with a letter. The limits count
    // the caller's digits without the check digits.
    for (const auto &c : cases) {
        record_ptr ok = make_symbol(VORN_MSI_PLESSEY);
        ok->option_2 = c.option_2;
        ASSERT_EQ(msi(ok.get(), std::string(c.limit, '9')), 0) << c.option_2;
        // Check digits may follow the data, so only the first part is compared. Without them 55
        // digits take 3 + 55 x 12 + 4 = 667 modules.
        EXPECT_EQ(msi_decode(ok.get()).substr(0, c.limit), std::string(c.limit, '9'));
        EXPECT_LE(ok->width, VORN_MAX_WIDTH);

        record_ptr s = make_symbol(VORN_MSI_PLESSEY);
        s->option_2 = c.option_2;
        EXPECT_EQ(msi(s.get(), std::string(c.limit + 1, '9')), VORN_ERROR_TOO_LONG) << c.option_2;
        EXPECT_STREQ(s->errtxt, c.message);
        EXPECT_EQ(s->rows, 0);

        record_ptr bad = make_symbol(VORN_MSI_PLESSEY);
        bad->option_2 = c.option_2;
        // Four characters are below each limit, so the length check passes and the letter is what
        // fails, with one message number for all options.
        EXPECT_EQ(msi(bad.get(), "12A4"), VORN_ERROR_INVALID_DATA);
        EXPECT_STREQ(bad->errtxt, "377: Invalid characters in input data");
        EXPECT_EQ(bad->rows, 0);
    }
}

// Remainder of a bit string (first bit highest power) divided by x^8 + x^7 + x^6 + x^5 + x^3 + 1.
unsigned crc_remainder(const std::vector<int> &bits) {
    // Long division one bit at a time. When bit 8 becomes set, 0x1E9, the divisor with its top
    // term, clears it, so r stays below 256. A one followed by eight zeros gives 0x100 ^ 0x1E9 =
    // 0xE9.
    unsigned r = 0;
    for (int b : bits) {
        r = (r << 1) | static_cast<unsigned>(b);
        if (r & 0x100) r ^= 0x1E9;
    }
    return r;
}

// Plessey: start, four bits per hex digit least significant first (0 = 13, 1 = 31), 8 CRC bits, stop.
// Returns the data; `crc_ok` tells whether data and check bits divide by the generator.
std::string plessey_decode(const vorn_symbol *s, bool *crc_ok) {
    *crc_ok = false;
    const std::string w = widths_of(s);
    const std::string start = "31311331", stop = "331311313";
    // The 16 extra widths are the eight check bits at two widths each, so the shortest symbol
    // accepted here has a start, no digits, the CRC and a stop.
    if (w.size() < start.size() + stop.size() + 16 || w.compare(0, start.size(), start) != 0 ||
        w.compare(w.size() - stop.size(), stop.size(), stop) != 0) {
        return "?";
    }
    const std::vector<int> bits = pair_bits(w.substr(start.size(), w.size() - start.size() - stop.size()), "13", "31");
    for (int b : bits) {
        if (b < 0) return "?";
    }
    if (bits.size() % 4 != 0) return "?";
    std::string out;
    // The last eight bits are the CRC and not data, so the loop ends before them. One digit makes
    // 12 bits: i = 0 is read, and at i = 4 the test 12 < 12 fails.
    for (size_t i = 0; i + 8 < bits.size(); i += 4) {
        // The first bit has the lowest weight, so the bits 1000 are the digit 1 and 0001 is 8.
        const int v = bits[i] | bits[i + 1] << 1 | bits[i + 2] << 2 | bits[i + 3] << 3;
        out += "0123456789ABCDEF"[v];
    }
    *crc_ok = crc_remainder(bits) == 0;
    return out;
}

TEST(Plessey, DataAndCrcReadBack) {
    for (const std::string &data : std::vector<std::string>{"0", "1", "8", "F", "0123456789ABCDEF", "FFFFFFFF",
                                                            "01234567", "A5", std::string(65, 'C')}) {
        record_ptr s = make_symbol(VORN_PLESSEY);
        ASSERT_EQ(encode_with(plessey, s.get(), data), 0) << data;
        bool crc_ok;
        EXPECT_EQ(plessey_decode(s.get(), &crc_ok), data);
        EXPECT_TRUE(crc_ok) << data;
        EXPECT_EQ(text_of(s.get()), data);
        // A bit is 1 + 3 = 4 modules. This gives 16 for each digit and 32 for the CRC, beside a
        // start of 16 and a stop of 19; 65 digits, the longest input, take 1107.
        EXPECT_EQ(s->width, 16 + 16 * static_cast<int>(data.size()) + 32 + 19);
    }
}

TEST(Plessey, ZeroDataHasZeroCrc) {
    record_ptr s = make_symbol(VORN_PLESSEY);
    ASSERT_EQ(encode_with(plessey, s.get(), "00"), 0);
    std::string zeros;
    // Two digits give eight zero bits, and dividing zeros leaves the remainder 0, so the eight
    // check bits are zeros as well.
    for (int i = 0; i < 8 + 8; ++i) zeros += "13";
    EXPECT_EQ(widths_of(s.get()), "31311331" + zeros + "331311313");
}

TEST(Plessey, Errors) {
    record_ptr s = make_symbol(VORN_PLESSEY);
    EXPECT_EQ(encode_with(plessey, s.get(), std::string(66, '1')), VORN_ERROR_TOO_LONG);
    EXPECT_STREQ(s->errtxt, "370: Input too long");
    EXPECT_EQ(s->rows, 0);
    // Lower case is refused and not raised to upper case: "12a" fails although A is a hex digit.
    for (const char *bad : {"12a", "G", "12 3", "-"}) {
        record_ptr t = make_symbol(VORN_PLESSEY);
        EXPECT_EQ(encode_with(plessey, t.get(), bad), VORN_ERROR_INVALID_DATA) << bad;
        EXPECT_STREQ(t->errtxt, "371: Invalid characters in data");
        EXPECT_EQ(t->rows, 0);
    }
}

}  // namespace

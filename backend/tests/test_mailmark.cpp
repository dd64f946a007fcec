// Royal Mail Mailmark barcodes C and L, read back by a reader written from the barcode definition: bars to
// 6-bit symbols, extender groups undone, symbols to data numbers, the Reed-Solomon check verified with its
// own GF(32) arithmetic, the consolidated value rebuilt in 128 bits and split into the fields again.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/encoders.h"
#include "decode_util.h"
#include "fixtures.h"
#include "postal_reader.h"

namespace {

using u128 = unsigned __int128;

// Entry i is the position in the barcode where symbol i stands: symbol 0 of barcode C is read from
// position 3. Each table has to name every position once, or a symbol would be read twice and
// another lost.
const std::vector<int> kExtenderC = {3, 5, 7, 11, 13, 14, 16, 17, 19, 0, 1, 2, 4, 6, 8, 9, 10, 12, 15, 18, 20, 21};
const std::vector<int> kExtenderL = {2, 5, 7, 8, 13, 14, 15, 16, 21, 22, 23, 0,  1,
                                     3, 4, 6, 9, 10, 11, 12, 17, 18, 19, 20, 24, 25};

// GF(32) with x^5 + x^2 + 1.
struct gf32 {
    // The powers are stored twice over, so the sum of two logarithms, at most 60, can be used as
    // an index without reducing it modulo 31. log[0] is not set, which is why mul handles zero
    // first.
    int exp[62], log[32];
    gf32() {
        int v = 1;
        for (int i = 0; i < 31; ++i) {
            exp[i] = exp[i + 31] = v;
            log[v] = i;
            v <<= 1;
            // Reduces by the field polynomial once bit 5 is reached: 16 doubles to 32, which
            // becomes 32 ^ 0x25 = 5.
            if (v & 32) v ^= 0x25;
        }
    }
    int mul(int a, int b) const { return a == 0 || b == 0 ? 0 : exp[log[a] + log[b]]; }
};

bool parity_ok(const std::vector<int> &numbers, int checks) {
    static const gf32 gf;
    for (int j = 1; j <= checks; ++j) {
        int value = 0;
        // Horner evaluation at the j-th power of the generator, with the first number as the
        // highest coefficient. A valid sequence gives zero for each j from 1 to the number of
        // check symbols.
        for (int n : numbers) value = gf.mul(value, gf.exp[j]) ^ n;
        if (value != 0) return false;
    }
    return true;
}

// Index of a 6-bit symbol among the symbols of its parity (even ones without 0 and 63), ascending.
int symbol_index(int symbol, bool even) {
    // There are 30 even symbols once 0 and 63 are left out, and 32 odd ones, which is where the
    // two radices in read_mailmark come from. Even symbols start 3, 5, 6 with indexes 0, 1, 2; odd
    // ones start 1, 2, 4.
    int index = 0;
    for (int v = 1; v < 63; ++v) {
        const bool v_even = __builtin_popcount(static_cast<unsigned>(v)) % 2 == 0;
        if (v_even != even) continue;
        if (v == symbol) return index;
        ++index;
    }
    // Reached for a symbol of the wrong parity and for 0 and 63.
    return -1;
}

// F is any of 26 letters, L one of the 20 in kLimited, N a digit and S a space. The order is part
// of the encoding, since destination_of gives the patterns consecutive ranges in this order.
constexpr const char *kPatterns[6] = {"FNFNLLNLS", "FFNNLLNLS", "FFNNNLLNL", "FFNFNLLNL", "FNNLLNLSS", "FNNNLLNLS"};
constexpr char kLimited[] = "ABDEFGHJLNPQRSTUWXYZ";

// Values of each pattern, counted from 1; type 7 ("XY11" and spaces) is 0.
u128 pattern_count(const char *pattern) {
    // The first pattern alone has 26 * 10 * 26 * 10 * 20 * 20 * 10 * 20 = 5408000000 values, more
    // than 32 bits can hold.
    u128 n = 1;
    for (const char *p = pattern; *p; ++p) n *= *p == 'F' ? 26 : *p == 'L' ? 20 : *p == 'N' ? 10 : 1;
    return n;
}

std::string destination_of(u128 value) {
    if (value == 0) return "XY11     ";
    // Removes the place taken by the empty destination, so value 1 becomes offset 0 of the first
    // pattern and reads "A0A0AA0A ".
    value -= 1;
    for (const char *pattern : kPatterns) {
        const u128 count = pattern_count(pattern);
        // Passes over the whole range of a pattern until the remaining offset falls inside one.
        if (value >= count) {
            value -= count;
            continue;
        }
        std::string out(9, ' ');
        // The rightmost character is the least significant digit. Spaces have radix 1, so they use
        // up nothing and keep the blank already in place.
        for (int i = 8; i >= 0; --i) {
            const char p = pattern[i];
            const int radix = p == 'F' ? 26 : p == 'L' ? 20 : p == 'N' ? 10 : 1;
            const int digit = static_cast<int>(value % radix);
            value /= radix;
            if (p == 'F') out[i] = static_cast<char>('A' + digit);
            if (p == 'L') out[i] = kLimited[digit];
            if (p == 'N') out[i] = static_cast<char>('0' + digit);
        }
        return out;
    }
    // The value lies above the last pattern's range; read_mailmark looks for this mark and reports
    // a bad destination.
    return "?";
}

std::string u128_digits(u128 v, size_t width) {
    std::string s;
    // Writes exactly width digits, leading zeros included, and drops higher ones. Callers reduce
    // the field to its range first.
    for (size_t i = 0; i < width; ++i, v /= 10) s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    return s;
}

struct mailmark_read {
    bool ok = false;
    std::string error;
    std::string data;  // the 22 or 26 characters
};

mailmark_read failed(const char *why) {
    mailmark_read r;
    r.error = why;
    return r;
}

// Takes 66 bars as barcode C and 78 as barcode L, three bars to a symbol. Parity is checked symbol
// by symbol, then the Reed-Solomon sums, and only then are the data numbers joined and split into
// fields.
mailmark_read read_mailmark(const std::string &states) {
    const bool c = states.size() == 66;
    if (!c && states.size() != 78) return failed("bars");
    const std::vector<int> &extender = c ? kExtenderC : kExtenderL;
    const int characters = c ? 22 : 26, data_count = c ? 16 : 19, base30 = c ? 9 : 11;

    // Even positions: ascenders give bits 5 to 3, descenders bits 2 to 0; odd positions the other way.
    std::vector<int> at_position(static_cast<size_t>(characters));
    for (int p = 0; p < characters; ++p) {
        int symbol = 0;
        for (int j = 0; j < 3; ++j) {
            const char s = states[static_cast<size_t>(3 * p + j)];
            const bool up = s == 'F' || s == 'A', down = s == 'F' || s == 'D';
            const bool high = p % 2 == 0 ? up : down, low = p % 2 == 0 ? down : up;
            // Each bar supplies one bit to the upper half of the symbol and one to the lower. Bars
            // F, T, D give 32 + 4 + 1 = 37 at an even position, and 32 + 4 + 8 = 44 at an odd one,
            // where D counts for the upper half.
            symbol |= (high ? 1 : 0) << (5 - j) | (low ? 1 : 0) << (2 - j);
        }
        at_position[static_cast<size_t>(p)] = symbol;
    }
    std::vector<int> numbers;
    for (int i = 0; i < characters; ++i) {
        // The first 9 or 11 symbols must be even and the rest, check symbols included, odd.
        const int n = symbol_index(at_position[static_cast<size_t>(extender[static_cast<size_t>(i)])], i < base30);
        if (n < 0) return failed("symbol parity");
        numbers.push_back(n);
    }
    if (!parity_ok(numbers, characters - data_count)) return failed("Reed-Solomon");

    u128 v = 0;
    // Joins the data numbers, most significant first, in base 30 and then base 32. The check
    // numbers at the end are left out.
    for (int i = 0; i < data_count; ++i) v = v * (i < base30 ? 30 : 32) + static_cast<unsigned>(numbers[i]);
    // The fields come off from the least significant end: version, format, class, supply chain,
    // item, and the destination as what remains. Versions 1 to 4 are stored as 0 to 3.
    const int version = static_cast<int>(v % 4) + 1;
    v /= 4;
    const int format = static_cast<int>(v % 5);
    v /= 5;
    const int mail_class = static_cast<int>(v % 15);
    v /= 15;
    const size_t supply_digits = c ? 2 : 6;
    const std::string supply = u128_digits(v % (c ? 100 : 1000000), supply_digits);
    v /= c ? 100 : 1000000;
    const std::string item = u128_digits(v % 100000000, 8);
    v /= 100000000;

    mailmark_read r;
    r.data = std::string(1, static_cast<char>('0' + format)) + static_cast<char>('0' + version) +
             "0123456789ABCDE"[mail_class] + supply + item + destination_of(v);
    r.ok = r.data.find('?') == std::string::npos;
    if (!r.ok) r.error = "destination";
    return r;
}

std::string encode_states(const std::string &data) {
    record_ptr s = make_symbol(VORN_MAILMARK);
    EXPECT_EQ(encode_with(mailmark, s.get(), data), 0) << data << ": " << s->errtxt;
    return read_four_state(s.get());
}

std::string upper(std::string s) {
    // toupper is undefined for negative values, so the character is made unsigned first.
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(Mailmark, FieldsReadBack) {
    struct {
        std::string data;
        size_t bars;
    } cases[] = {
        {"1100000000000XY11     ", 66},      // no destination
        {"4103842241656EF61AH8T ", 66},      // type 2
        {"0129999999999ZZ9Z9ZZ9Z", 66},      // type 4, the largest destination values
        {"34E1234567890W1A1AA1A ", 66},      // type 1, class E
        {"21A0000000001M11AA1A", 66},        // type 5, filled with two spaces
        {"1234567890123AB123ZZ9Z", 66},      // type 3
        {"1100123456789b331aa9z", 66},       // type 6, lower case, 21 characters
        {"41038422416563762EF61AH8T", 78},   // type 2, 25 characters
        {"11000000000000000XY11     ", 78},  // no destination
        {"21000700000000001A1A2BD3T", 78},   // type 1, 25 characters
        {"44E99999999999999Z999ZZ9Z", 78},   // type 6
        {"01112345612345678ZZ9Z9ZZ9Z", 78},  // type 4
        {"12300000099999999M11AA1A", 78},    // type 5
        {"04000000000000000AB123ZZ9Z", 78},  // type 3
        {"44E99999999999999ZZ9Z9ZZ9Z", 78},  // the largest value of barcode L
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = make_symbol(VORN_MAILMARK);
        const int ret = encode_with(mailmark, s.get(), c.data);
        // Records the failure and moves on, so the other cases still run.
        if (ret != 0) {
            ADD_FAILURE() << s->errtxt;
            continue;
        }
        const std::string states = read_four_state(s.get());
        ASSERT_EQ(states.size(), c.bars);
        // One-module gaps between the bars give 131 columns for barcode C and 155 for L.
        EXPECT_EQ(s->width, static_cast<int>(2 * c.bars - 1));
        EXPECT_EQ(row_heights(s.get()), (std::vector<int>{4, 2, 4}));
        const mailmark_read r = read_mailmark(states);
        EXPECT_TRUE(r.ok) << r.error;
        std::string want = upper(c.data);
        // The reader returns the full 22 or 26 characters, so shorter input is filled with spaces
        // before the comparison.
        want.resize(c.bars / 3, ' ');
        EXPECT_EQ(r.data, want);
    }
}

TEST(Mailmark, RandomFieldsReadBack) {
    std::mt19937 rng(121);
    const char *const kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto pick = [&rng](const char *set) { return set[rng() % std::strlen(set)]; };
    for (int n = 0; n < 300; ++n) {
        const bool c = n % 2 == 0;
        std::string data;
        data += pick("01234");
        data += pick("1234");
        data += pick("0123456789ABCDE");
        // The supply chain digits, two or six, followed by the eight of the item.
        for (int i = 0; i < (c ? 2 : 6) + 8; ++i) data += pick("0123456789");
        std::string destination = "XY11     ";
        if (n % 7 != 0) {
            destination = kPatterns[rng() % 6];
            for (char &d : destination) {
                // The pattern is overwritten in place. The whole choice depends on the old letter,
                // so a drawn 'F' or 'L' is not taken for a pattern letter again.
                d = d == 'F' ? pick(kLetters) : d == 'L' ? pick(kLimited) : d == 'N' ? pick("0123456789") : ' ';
            }
        }
        data += destination;
        SCOPED_TRACE(data);
        const mailmark_read r = read_mailmark(encode_states(data));
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.data, data);
    }
}

TEST(Mailmark, ReaderRejectsAChangedBar) {
    for (const std::string data : {"4103842241656EF61AH8T ", "41038422416563762EF61AH8T "}) {
        const std::string states = encode_states(data);
        // Makes sure the untouched bars are accepted, so that a rejection below comes from the
        // change.
        ASSERT_TRUE(read_mailmark(states).ok);
        for (size_t k = 0; k < states.size(); ++k) {
            std::string changed = states;
            // Changing F to T, or T to F, flips two bits of one symbol and keeps its parity, which
            // mostly leaves the error to the Reed-Solomon check. Changing A or D to F flips one
            // bit and fails on parity.
            changed[k] = changed[k] == 'F' ? 'T' : 'F';
            EXPECT_FALSE(read_mailmark(changed).ok) << data << " bar " << k;
        }
    }
}

TEST(Mailmark, DebugListing) {
    record_ptr s = make_symbol(VORN_MAILMARK);
    s->debug = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(encode_with(mailmark, s.get(), "0100000000000XY11"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // No destination; Item ID, Supply Chain ID, Class and Format 0; Version ID 1: the value 0.
    EXPECT_EQ(out.substr(0, out.find("Codewords")), "Producing Mailmark C\nDPC type 7\nCDV: 0x0\n");
    // Cuts the codeword line out of the listing, from its label up to the line with the bar
    // pattern.
    const std::string codewords = out.substr(out.find("Codewords:  "), out.find("\nBar") - out.find("Codewords:  "));
    // The label has 12 characters and each number here prints as "0" and two spaces, so this
    // compares the 16 data numbers and leaves out the check numbers.
    EXPECT_EQ(
        codewords.substr(0, 12 + 16 * 3), "Codewords:  " + [] {
            std::string zeros;
            for (int i = 0; i < 16; ++i) zeros += "0  ";
            return zeros;
        }());
    EXPECT_NE(out.find("\nBar pattern: " + read_four_state(s.get()) + "\n"), std::string::npos);
}

TEST(Mailmark, Messages) {
    // The cases follow the order of the checks: length, character set, then the fields from left
    // to right. A space passes the character check, so inside a numeric field it is reported as an
    // error of that field.
    struct {
        std::string data;
        int ret;
        const char *errtxt;
    } cases[] = {
        {"41038422416563762EF61AH8T  ", 5, "580: Input too long"},
        {"4103842241656EF61AH8T!", 6, "581: Invalid characters in input data"},
        {"4103842241656EF61-H8T ", 6, "581: Invalid characters in input data"},
        {"5103842241656EF61AH8T ", 6, "582: Invalid format"},
        {" 103842241656EF61AH8T ", 6, "582: Invalid format"},
        {"4003842241656EF61AH8T ", 6, "583: Invalid Version ID"},
        {"4503842241656EF61AH8T ", 6, "583: Invalid Version ID"},
        {"41F3842241656EF61AH8T ", 6, "584: Invalid Class"},
        {"41f3842241656EF61AH8T ", 6, "584: Invalid Class"},
        {"410A842241656EF61AH8T ", 6, "585: Invalid Supply Chain ID"},
        {"41038422 16563762EF61AH8T", 6, "585: Invalid Supply Chain ID"},
        {"41038422416X6EF61AH8T ", 6, "586: Invalid Item ID"},
        {"41038422416563 62EF61AH8T", 6, "586: Invalid Item ID"},
        {"4103842241656EF61CH8T ", 6, "587: Invalid postcode"},  // C is no inward letter
        {"4103842241656M11AA1A Z", 6, "587: Invalid postcode"},  // 8th a space, 9th not
        {"41038422416561EF61AH8T", 6, "587: Invalid postcode"},
        {"410384224165", 6, "586: Invalid Item ID"},  // filled with spaces
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = make_symbol(VORN_MAILMARK);
        EXPECT_EQ(encode_with(mailmark, s.get(), c.data), c.ret);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        // No rows may be left in the record after an error.
        EXPECT_EQ(s->rows, 0);
    }
}

TEST(Mailmark, SizesByLength) {
    // Up to 22 characters give barcode C, 23 to 26 barcode L.
    EXPECT_EQ(encode_states("1100000000000XY11    ").size(), 66u);
    EXPECT_EQ(encode_states("1100000000000XY11     ").size(), 66u);
    EXPECT_EQ(encode_states("11000000000000000XY11  ").size(), 78u);
    EXPECT_EQ(encode_states("11000000000000000XY11     ").size(), 78u);
    // Lower case is upper-cased on a copy.
    record_ptr s = make_symbol(VORN_MAILMARK);
    std::vector<unsigned char> buf = bytes_of("41e3842241656ef61ah8t");
    // The buffer gets a terminating zero, and the length passed to the encoder leaves it out.
    buf.push_back(0);
    ASSERT_EQ(mailmark(s.get(), buf.data(), static_cast<int>(buf.size()) - 1), 0);
    EXPECT_EQ(read_mailmark(read_four_state(s.get())).data, "41E3842241656EF61AH8T ");
}

TEST(Mailmark, ThroughTheLibrary) {
    record_ptr s = make_symbol(VORN_MAILMARK);
    const std::string data = "41038422416563762EF61AH8T";
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.c_str()),
                                 static_cast<int>(data.size())),
              0)
        << s->errtxt;
    EXPECT_EQ(s->rows, 3);
    // 78 bars and the 77 gaps between them.
    EXPECT_EQ(s->width, 155);
    // The row heights 4 + 2 + 4.
    EXPECT_EQ(s->height, 10);
    EXPECT_EQ(s->text[0], 0);
}

}  // namespace

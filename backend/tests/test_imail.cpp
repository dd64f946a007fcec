// USPS Intelligent Mail: the four worked examples of USPS-B-3200, and a reader written from the standard
// (bars to characters, characters to codewords, its own 128-bit arithmetic and CRC-11) that decodes any
// symbol back to its tracking and routing codes.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "core/encoders.h"
#include "fixtures.h"
#include "postal_reader.h"

namespace {

using u128 = unsigned __int128;

// The standard's bar-to-character table: descender, then ascender, as character letter and bit.
const char *const kBarTable[65] = {
    "H2 E3",  "B10 A0", "J12 C8", "F5 G11", "I9 D1", "A1 F12", "C5 B8",   "E4 J11", "G3 I10", "D9 H6",  "F11 B4",
    "I5 C12", "J10 A2", "H1 G7",  "D6 E9",  "A3 I6", "G4 C7",  "B1 J9",   "H10 F2", "E0 D8",  "G2 A4",  "I11 B0",
    "J8 D12", "C6 H7",  "F1 E10", "B12 G9", "H3 I0", "F8 J7",  "E6 C10",  "D4 A5",  "I4 F7",  "H11 B9", "G0 J6",
    "A6 E8",  "C1 D2",  "F9 I12", "E11 G1", "J5 H4", "D3 B2",  "A7 C0",   "B3 E1",  "G10 D5", "I7 J4",  "C11 F6",
    "A8 H12", "E2 I1",  "F10 D0", "J3 A9",  "G5 C4", "H8 B7",  "F0 E5",   "C3 A10", "G12 J2", "D11 B6", "I8 H9",
    "F4 A11", "B5 C2",  "J1 E12", "I3 G6",  "H0 D7", "E7 H5",  "A12 B11", "C9 J0",  "G8 F3",  "D10 I2",
};

// Codeword of each 5-of-13 and 2-of-13 character: characters in ascending order, each with its reversal,
// palindromes from the end of their table.
std::map<unsigned, int> character_codewords() {
    // Starting from base 0 for the 5-of-13 table, the 2-of-13 entries follow at 1287, so both
    // kinds share one lookup and the codewords run from 0 to 1364.
    std::map<unsigned, int> out;
    int base = 0;
    for (int ones : {5, 2}) {
        // 1287 and 78 are the numbers of ways to choose 5 and 2 bits out of 13. Their sum, 1365,
        // is the radix read_imail uses for the codewords.
        const int size = ones == 5 ? 1287 : 78;
        int low = 0, high = size - 1;
        for (unsigned c = 0; c < 8192; ++c) {
            if (__builtin_popcount(c) != ones) continue;
            unsigned r = 0;
            for (int b = 0; b < 13; ++b) r |= ((c >> b) & 1u) << (12 - b);
            // A character whose reversal is smaller was numbered when that reversal came up, so it
            // must be skipped or it would get a second codeword. For example 31 gets codeword 0
            // and its reversal 7936 gets 1.
            if (r < c) continue;
            if (r == c) {
                // Palindromes count down from the end while pairs count up from the start. In the
                // 2-of-13 table the first palindrome is 160 (bits 5 and 7), which gets 1287 + 77 =
                // 1364.
                out[c] = base + high--;
            } else {
                out[c] = base + low++;
                out[r] = base + low++;
            }
        }
        base += size;
    }
    return out;
}

// CRC-11 with x^11 + x^10 + x^9 + x^8 + x^5 + x^4 + x^2 + 1, preset to ones, over 102 bits, top bit first.
unsigned crc11(u128 value) {
    unsigned fcs = 0x7FF;
    for (int bit = 101; bit >= 0; --bit) {
        // The register's top bit is combined with the incoming bit before the shift. The cast
        // drops the upper part of the value, which does no harm because only bit 0 is kept.
        const unsigned feedback = ((fcs >> 10) ^ static_cast<unsigned>(value >> bit)) & 1u;
        // 0x735 holds the polynomial's terms below x^11. The x^11 term itself is the bit that the
        // 0x7FF mask drops.
        fcs = ((fcs << 1) & 0x7FF) ^ (feedback ? 0x735u : 0u);
    }
    return fcs;
}

struct imail_read {
    // Starts false and is set only at the end of read_imail, so each early return counts as a
    // failure.
    bool ok = false;
    std::string error;
    std::string data;  // tracking code, "-" and routing code when there is one
};

imail_read failed(const char *why) {
    imail_read r;
    r.error = why;
    return r;
}

// Undoes the encoding from the outside in: bars to ten 13-bit characters, characters to codewords,
// codewords to one large value, value to digits. Check bits are collected on the way and compared
// once the value is rebuilt. A failure returns the name of the stage that stopped it.
imail_read read_imail(const std::string &states) {
    static const std::map<unsigned, int> codewords = character_codewords();
    imail_read r;
    // The loop below indexes both the states and the table up to 64, so any other length has to be
    // refused first.
    if (states.size() != 65) return failed("bars");
    unsigned character[10] = {};
    for (int k = 0; k < 65; ++k) {
        // An entry such as "H2 E3" means that a descender sets bit 2 of character 7 (H) and an
        // ascender sets bit 3 of character 4 (E). The 65 bars thus supply two bits each, 130 in
        // all, which fills ten characters of 13 bits.
        const std::string entry = kBarTable[k];
        const size_t blank = entry.find(' ');
        const bool down = states[k] == 'F' || states[k] == 'D', up = states[k] == 'F' || states[k] == 'A';
        if (down) character[entry[0] - 'A'] |= 1u << std::stoi(entry.substr(1, blank - 1));
        if (up) character[entry[blank + 1] - 'A'] |= 1u << std::stoi(entry.substr(blank + 2));
    }
    // Characters of 8 or 11 ones were inverted by their frame check bit.
    unsigned fcs = 0;
    int codeword[10];
    for (int i = 0; i < 10; ++i) {
        const int ones = __builtin_popcount(character[i]);
        // Inverting 13 bits turns 5 ones into 8 and 2 ones into 11, so the count alone tells an
        // inverted character from a plain one. Other counts pass through unchanged and fail the
        // lookup.
        if (ones == 8 || ones == 11) {
            fcs |= 1u << i;
            character[i] ^= 0x1FFF;
        }
        const auto found = codewords.find(character[i]);
        if (found == codewords.end()) return failed("character");
        codeword[i] = found->second;
    }
    // The last codeword carries twice its value, so an odd one cannot be right. It is halved when
    // the value is rebuilt.
    if (codeword[9] % 2 != 0) return failed("orientation");
    // The ten characters give check bits 0 to 9; the eleventh is carried by adding 659 to the
    // first codeword. A first codeword of 660 therefore means check bit 10 is set and the real
    // codeword is 1.
    if (codeword[0] >= 659) {
        fcs |= 0x400;
        codeword[0] -= 659;
    }
    u128 value = 0;
    // The codewords are digits of a mixed-radix number, most significant first: nine in base 1365,
    // then a last one in base 636.
    for (int i = 0; i < 9; ++i) value = value * 1365 + static_cast<unsigned>(codeword[i]);
    value = value * 636 + static_cast<unsigned>(codeword[9] / 2);
    if (crc11(value) != fcs) return failed("frame check");

    // The lower 18 tracking digits come off in one step because 10^18 still fits in 64 bits, and
    // std::to_string has no 128-bit overload.
    const u128 e18 = static_cast<u128>(1000000000000000000ULL);
    std::string last18 = std::to_string(static_cast<unsigned long long>(value % e18));
    // Conversion to a number lost the leading zeros, which are part of the tracking code. The
    // remainder has at most 18 digits, so the count cannot go below zero.
    last18.insert(0, 18 - last18.size(), '0');
    value /= e18;
    // Fields come off in the reverse of the order in which they were multiplied in. The second
    // tracking digit has radix 5 because it runs from 0 to 4; the first has radix 10, and what
    // remains is the routing value.
    const int identifier2 = static_cast<int>(value % 5);
    value /= 5;
    const int identifier1 = static_cast<int>(value % 10);
    const unsigned long long routing = static_cast<unsigned long long>(value / 10);
    r.data = std::to_string(identifier1) + std::to_string(identifier2) + last18;
    // The value must have no more than width digits, since the subtraction is unsigned.
    auto padded = [](unsigned long long v, size_t width) {
        std::string s = std::to_string(v);
        return std::string(width - s.size(), '0') + s;
    };
    // Each routing length has its own range, so "01234" and "000001234" stay distinct: 0 is no
    // routing code, 1 to 100000 five digits, 100001 to 1000100000 nine digits, and higher values
    // eleven. "01234" is stored as 1235. The ranges must be tested from the top down.
    if (routing > 1000100000ULL) {
        r.data += "-" + padded(routing - 1000100001ULL, 11);
    } else if (routing > 100000) {
        r.data += "-" + padded(routing - 100001, 9);
    } else if (routing > 0) {
        r.data += "-" + padded(routing - 1, 5);
    }
    r.ok = true;
    return r;
}

std::string encode_states(const std::string &data) {
    record_ptr s = make_symbol(VORN_USPS_IMAIL);
    // EXPECT is used because ASSERT needs a function returning void. A failed encode is recorded
    // and the record is still read.
    EXPECT_EQ(encode_with(imail, s.get(), data), 0) << data << ": " << s->errtxt;
    return read_four_state(s.get());
}

TEST(IntelligentMail, WorkedExamplesOfTheStandard) {
    struct {
        const char *data, *bars;
    } cases[] = {
        {"01234567094987654321", "ATTFATTDTTADTAATTDTDTATTDAFDDFADFDFTFFFFFTATFAAAATDFFTDAADFTFDTDT"},
        {"01234567094987654321-01234", "DTTAFADDTTFTDTFTFDTDDADADAFADFATDDFTAAAFDTTADFAAATDFDTDFADDDTDFFT"},
        {"01234567094987654321-012345678", "ADFTTAFDTTTTFATTADTAAATFTFTATDAAAFDDADATATDTDTTDFDTDATADADTDFFTFA"},
        {"01234567094987654321-01234567891", "AADTFFDFTDADTAADAATFDTDDAAADDTDTTDAFADADDDTFFFDDTTTADFAAADFTDAADA"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = make_symbol(VORN_USPS_IMAIL);
        ASSERT_EQ(encode_with(imail, s.get(), c.data), 0) << s->errtxt;
        EXPECT_EQ(read_four_state(s.get()), c.bars);
        // 65 bars with a one-module gap between neighbours: 2 * 65 - 1.
        EXPECT_EQ(s->width, 129);
        EXPECT_EQ(row_heights(s.get()), (std::vector<int>{3, 2, 3}));
        // Reads the expected bars, not the encoder's output, so the reader is checked
        // independently of the encoder.
        const imail_read r = read_imail(c.bars);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.data, c.data);
        EXPECT_EQ(s->text[0], 0);
    }
}

TEST(IntelligentMail, RandomCodesReadBack) {
    std::mt19937 rng(85);
    for (int n = 0; n < 400; ++n) {
        std::string data;
        // The second digit is kept to 0 to 4, as larger ones are refused with error 454.
        for (int i = 0; i < 20; ++i) data += static_cast<char>('0' + rng() % (i == 1 ? 5 : 10));
        const int routing_lengths[4] = {0, 5, 9, 11};
        const int routing = routing_lengths[n % 4];
        if (routing) data += '-';
        for (int i = 0; i < routing; ++i) data += static_cast<char>('0' + rng() % 10);
        // The largest values of each routing length too.
        if (n == 1) data = "94999999999999999999-99999";
        if (n == 3) data = "94999999999999999999-99999999999";
        SCOPED_TRACE(data);
        const imail_read r = read_imail(encode_states(data));
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.data, data);
    }
}

TEST(IntelligentMail, ReaderRejectsAChangedBar) {
    const std::string states = encode_states("01234567094987654321-01234567891");
    for (int k = 0; k < 65; ++k) {
        std::string changed = states;
        // This switches one or two bits, each in a different character, so the affected characters
        // gain or lose exactly one bit. Counts of 2, 5, 8 and 11 then become invalid, and the
        // lookup fails before the frame check is reached.
        changed[k] = changed[k] == 'T' ? 'A' : 'T';
        EXPECT_FALSE(read_imail(changed).ok) << k;
    }
}

TEST(IntelligentMail, Messages) {
    struct {
        std::string data;
        int ret;
        const char *errtxt;
    } cases[] = {
        {"01234567094987654321-012345678901", 5, "450: Input too long"},
        {"01234567094987654321-0123456789", 6, "453: Invalid ZIP code"},
        {"0123456709498765432A", 6, "451: Invalid characters in data"},
        {"01234567094987654321 01234", 6, "451: Invalid characters in data"},
        {"0123456709498765432", 6, "452: Invalid length tracking code"},
        {"012345670949876543210", 6, "452: Invalid length tracking code"},
        {"0123456709498765432-01234", 6, "452: Invalid length tracking code"},
        {"01234567094987654321-01-234", 6, "452: Invalid length tracking code"},
        {"01234567094987654321--", 6, "452: Invalid length tracking code"},
        {"-01234", 6, "452: Invalid length tracking code"},
        {"01234567094987654321-1234", 6, "453: Invalid ZIP code"},
        {"01234567094987654321-123456", 6, "453: Invalid ZIP code"},
        {"01234567094987654321-1234567890", 6, "453: Invalid ZIP code"},
        {"05234567094987654321", 6, "454: Invalid Barcode Identifier"},
        {"09234567094987654321-01234", 6, "454: Invalid Barcode Identifier"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = make_symbol(VORN_USPS_IMAIL);
        EXPECT_EQ(encode_with(imail, s.get(), c.data), c.ret);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        // A refused input must leave no symbol behind, whichever check turned it down.
        EXPECT_EQ(s->rows, 0);
        EXPECT_EQ(s->width, 0);
    }
    // A "-" with nothing after it is an empty routing code.
    EXPECT_EQ(encode_states("01234567094987654321-"), encode_states("01234567094987654321"));
    // At the length limit: 20 + "-" + 11 = 32 bytes.
    EXPECT_TRUE(read_imail(encode_states("04234567094987654321-01234567891")).ok);
}

TEST(IntelligentMail, ThroughTheLibrary) {
    record_ptr s = make_symbol(VORN_USPS_IMAIL);
    const std::string data = "01234567094987654321-01234567891";
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.c_str()),
                                 static_cast<int>(data.size())),
              0)
        << s->errtxt;
    EXPECT_EQ(s->rows, 3);
    // The sum of the three row heights, 3 + 2 + 3.
    EXPECT_EQ(s->height, 8);
    EXPECT_EQ(read_imail(read_four_state(s.get())).data, data);
}

}  // namespace

// Code 128, HIBC Code 128 and DPD: symbol characters, errors and round trips through zxing-cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "linear/code128.h"
#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// Known inputs are encoded and their element widths turned back into symbol character values for
// comparison with expected lists; longer and random inputs are read by zxing-cpp and compared byte
// for byte. Looking up values relies on C128Table, whose patterns are themselves tested for size
// and duplicates. A record keeps its rows between encode calls, so each input gets a fresh one
// unless stacking is wanted.
record_ptr make(int symbology = VORN_CODE128) { return make_symbol(symbology); }

// Calls the encoder directly, so nothing that the VornBarcode_Encode pipeline adds is present.
// Only VORN_DPD goes to dpd_parcel; every other symbology goes to code_128.
int encode(vorn_symbol *s, const std::string &data) {
    return encode_with(s->symbology == VORN_DPD ? dpd_parcel : code_128, s, data);
}

// Reads row 0 back into symbol character values through the width table.
std::vector<int> values_of(const vorn_symbol *s) {
    const std::string widths = widths_of(s);
    std::vector<int> out;
    // Characters take six elements and the stop seven, so exactly seven elements left means the
    // stop. "12" gives 25: characters at 0, 6 and 12, then 25 - 18 = 7.
    for (size_t i = 0; i + 6 <= widths.size(); i += 6) {
        const std::string chunk = widths.substr(i, 6);
        if (widths.size() - i == 7) {
            out.push_back(widths.substr(i) == "2331112" ? 106 : -1);
            break;
        }
        int v = -1;
        for (int k = 0; k < 106; ++k) {
            if (chunk == C128Table[k]) v = k;
        }
        out.push_back(v);
    }
    return out;
}

// Drops the check and stop characters after verifying the check.
std::vector<int> data_values(const vorn_symbol *s) {
    std::vector<int> v = values_of(s);
    EXPECT_GE(v.size(), 3u);
    if (v.size() < 3) return v;
    EXPECT_EQ(v.back(), 106);
    // The start value counts once, then character i weighs i; the loop ends before the check and
    // the stop. For {105, 12, 34}: 105 + 12 * 1 + 34 * 2 = 185, so the check must be 185 % 103 =
    // 82.
    int sum = v[0];
    for (size_t i = 1; i + 2 < v.size(); ++i) sum += v[i] * static_cast<int>(i);
    EXPECT_EQ(sum % 103, v[v.size() - 2]);
    v.resize(v.size() - 2);
    return v;
}

TEST(Code128, WidthTableIsConsistent) {
    for (int i = 0; i < 106; ++i) {
        ASSERT_EQ(std::strlen(C128Table[i]), 6u) << i;
        int sum = 0, bars = 0;
        for (int k = 0; k < 6; ++k) {
            sum += C128Table[i][k] - '0';
            if (k % 2 == 0) bars += C128Table[i][k] - '0';
        }
        EXPECT_EQ(sum, 11) << i;
        EXPECT_EQ(bars % 2, 0) << i;  // even parity of bar modules
        // values_of looks characters up by pattern, so a duplicate would make its answer
        // ambiguous.
        for (int j = 0; j < i; ++j) EXPECT_STRNE(C128Table[i], C128Table[j]);
    }
    EXPECT_STREQ(C128Table[106], "2331112");
}

TEST(Code128, CodeSetSelection) {
    // Set B values are the byte less 32, control characters in set A the byte plus 64. "A1234B" is
    // start B, 33, 99 to set C, the pairs 12 and 34, 100 back to set B, 34. Within set B, 100 is
    // FNC4: one adds 128 to the next character, two in a row latch, so 0xC0 is 192 - 128 - 32 =
    // 32.
    struct {
        int symbology;
        const char *data;
        std::vector<int> values;
    } cases[] = {
        {20, "12", {105, 12}},
        {20, "123", {104, 17, 18, 19}},
        {20, "1234", {105, 12, 34}},
        {20, "12345", {105, 12, 34, 100, 21}},
        {20, "A1234B", {104, 33, 99, 12, 34, 100, 34}},
        {20, "a\tb", {104, 65, 98, 73, 66}},
        // A one-byte B-only block after a set A latch is shifted, not latched.
        {20, "a\t\tb", {104, 65, 101, 73, 73, 98, 66}},
        {20, "a\t\tbc", {104, 65, 101, 73, 73, 100, 66, 67}},
        {20, "A\tB", {103, 33, 73, 34}},
        {60, "1234", {104, 17, 18, 19, 20}},
        {20, "\xC0\xC0\xC0\xC0\xC0", {104, 100, 100, 32, 32, 32, 32, 32}},
        {20, "a\xC0" "b", {104, 65, 100, 32, 66}},
    };
    for (const auto &c : cases) {
        auto s = make(c.symbology);
        ASSERT_EQ(encode(s.get(), c.data), 0) << c.data;
        EXPECT_EQ(data_values(s.get()), c.values) << c.data;
        EXPECT_EQ(s->rows, 1);
        // Eleven modules for each value and for the check, 13 for the stop: "12" has two values,
        // so 11 * 3 + 13 = 46.
        EXPECT_EQ(s->width, 11 * static_cast<int>(c.values.size() + 1) + 13);
    }
    // "12": start C, 12, check (105 + 12) % 103 = 14, stop.
    auto s = make();
    encode(s.get(), "12");
    EXPECT_EQ(values_of(s.get()), (std::vector<int>{105, 12, 14, 106}));
}

TEST(Code128, ReaderInitialisation) {
    // 96 is FNC3, which sets A and B have but set C does not. That is why six digits start in set
    // B here and move to set C with 99 only after it.
    struct {
        const char *data;
        std::vector<int> values;
    } cases[] = {
        {"123456", {104, 96, 99, 12, 34, 56}},
        {"abc", {104, 96, 65, 66, 67}},
        {"\tA", {103, 96, 73, 33}},
    };
    for (const auto &c : cases) {
        auto s = make();
        s->output_options = VORN_READER_INIT;
        ASSERT_EQ(encode(s.get(), c.data), 0);
        EXPECT_EQ(data_values(s.get()), c.values) << c.data;
    }
}

TEST(Code128, LengthLimits) {
    // Error 340 goes by the byte count, 341 by the symbol characters needed. Digits pack in pairs,
    // so 120 of them need 60 data characters, as do 60 letters; 160 digits need 80.
    auto s = make();
    EXPECT_EQ(encode(s.get(), std::string(120, '7')), 0);
    s = make();
    EXPECT_EQ(encode(s.get(), std::string(160, '7')), 5);
    EXPECT_STREQ(s->errtxt, "341: Input too long");
    EXPECT_EQ(s->rows, 0);
    s = make();
    EXPECT_EQ(encode(s.get(), std::string(161, '7')), 5);
    EXPECT_STREQ(s->errtxt, "340: Input too long");
    EXPECT_EQ(s->rows, 0);
    s = make();
    EXPECT_EQ(encode(s.get(), std::string(60, 'x')), 0);
    s = make();
    EXPECT_EQ(encode(s.get(), std::string(61, 'x')), 5);
    s = make();
    EXPECT_EQ(encode(s.get(), std::string(160, '\xE9')), 5);  // every byte needs extended mode
}

TEST(Code128, HumanReadableText) {
    auto s = make();
    // Tab, 0x7F and 0x85 appear as spaces in the text; 0xA9 and 0xE9 are converted from Latin-1 to
    // UTF-8.
    ASSERT_EQ(encode(s.get(), std::string("A\tB\x7F\x85\xA9\xE9", 7)), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(s->text), "A B  \xC2\xA9\xC3\xA9");
    // Each byte from 160 up becomes two bytes of UTF-8.
    s = make();
    s->output_options = 0;
    std::string many(40, 'a');
    many += std::string(10, '\xE9');
    ASSERT_EQ(encode(s.get(), many), 0);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char *>(s->text)), 60u);
}

TEST(Code128, StacksUnderExistingRows) {
    // The second call adds its row below the first instead of replacing it, since the record is
    // the same.
    auto s = make();
    ASSERT_EQ(encode(s.get(), "ABC"), 0);
    ASSERT_EQ(encode(s.get(), "12345678"), 0);
    EXPECT_EQ(s->rows, 2);
}

std::string decode_bytes(const vorn_symbol *s) {
    decoded d = zxing_read_one(s, "Code128");
    EXPECT_TRUE(d.ok);
    return d.bytes;
}

TEST(Code128, RoundTrip) {
    std::string printable;
    for (int c = 32; c < 127; c += 2) printable += static_cast<char>(c);
    std::string latin1;
    for (int c = 0xA0; c < 0x100; c += 5) latin1 += static_cast<char>(c);
    // Some literals are split because a hex escape takes in every hex digit that follows it:
    // "\xE91234" would be a single escape.
    const std::string cases[] = {
        "Hello, World!",
        printable.substr(0, 45),
        printable.substr(45),
        "12345678901234567890123456789012345678901234567890",
        "ab123456789cd12x34567",
        "\x01\x02\x03 control\x1F\x7F",
        "lower\tUPPER\nmixed\r",
        latin1,
        "caf\xE9 na\xEFve \xC0\xC1\xC2\xC3\xC4\xC5 end",
        "\xE9\xE9\xE9\xE9\xE9" "1234" "\xE9\xE9\xE9",
        "\xE9\xE9\xE9\xE9\xE9" "12345678" "abc",
        "\xE9\xE9\xE9\xE9\xE9" "ab" "\xE9\xE9\xE9\xE9",
        "\x80\x81\x9F\xA0\xFF",
        "X",
        "12",
    };
    for (const std::string &data : cases) {
        auto s = make();
        ASSERT_EQ(encode(s.get(), data), 0) << data;
        EXPECT_EQ(decode_bytes(s.get()), data) << data;
    }
    for (const std::string &data : {std::string("1234567890"), std::string("abc\tdef")}) {
        auto s = make(VORN_CODE128B);
        ASSERT_EQ(encode(s.get(), data), 0);
        EXPECT_EQ(decode_bytes(s.get()), data);
    }
}

// Random mixes of digit runs, extended bytes, control characters and letters, which exercise every
// code set change, shift and extended-mode latch, read back byte for byte.
TEST(Code128, RandomRoundTrip) {
    const std::string pieces[] = {
        "1",    "12",       "1234", "12345", "\xE9", "\xE9\xE9\xE9", "\xC0\xC1\xC2\xC3\xC4\xC5",
        "\x85", "\x85\x86", "\t",   "\t\n",  "a",    "ab",           "A",
        "AB",   "\x7F",     " ",    "1\xF0"};
    std::mt19937 rng(128);
    for (int n = 0; n < 300; ++n) {
        std::string data;
        const int count = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < count; ++k) data += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
        for (const int symbology : {VORN_CODE128, VORN_CODE128B}) {
            auto s = make(symbology);
            s->output_options = n % 5 == 0 ? VORN_READER_INIT : 0;
            const int result = encode(s.get(), data);
            // A mix may need too many symbol characters, so error 5 is accepted and the loop goes
            // on; a different error code fails the test.
            if (result != 0) {
                EXPECT_EQ(result, 5);
                continue;
            }
            decoded d = zxing_read_one(s.get(), "Code128");
            ASSERT_TRUE(d.ok) << symbology << " " << ::testing::PrintToString(data);
            EXPECT_EQ(d.bytes, data) << symbology << " " << ::testing::PrintToString(data);
        }
    }
}

// HIBC Code 128 through the pipeline, which adds the "+" flag and the modulo-43 check character.
TEST(Code128, HibcReadsBack) {
    // For "a1" the text becomes "+A1", whose character values 41 + 10 + 1 = 52 leave 9 modulo 43,
    // hence the final "9".
    struct {
        std::string data, read;
    } cases[] = {
        {"a1", "+A19"}, {"A99912345/$$52001510X3", "+A99912345/$$52001510X33"}, {"A123BJC5D6E71", "+A123BJC5D6E71G"}};
    for (const auto &c : cases) {
        auto s = make(VORN_HIBC_128);
        ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(c.data.data()),
                                     static_cast<int>(c.data.size())),
                  0)
            << s->errtxt;
        EXPECT_EQ(decode_bytes(s.get()), c.read) << c.data;
    }
}

TEST(Dpd, EncodesWithCheckCharacter) {
    auto s = make(VORN_DPD);
    ASSERT_EQ(encode(s.get(), "%000393206219912345678101040"), 0);
    // The bars carry the 28 input characters without the check, while the text drops the "%" and
    // shows the check: 27 characters, 8 spaces and the check make 36.
    EXPECT_EQ(decode_bytes(s.get()), "%000393206219912345678101040");
    // Groups of 4 3 4 4 4 2 3 3, then the MOD 37,36 check character.
    const std::string text = reinterpret_cast<const char *>(s->text);
    EXPECT_EQ(text.size(), 36u);
    EXPECT_EQ(text.substr(0, 35), "0003 932 0621 9912 3456 78 101 040 ");

    auto lower = make(VORN_DPD);
    ASSERT_EQ(encode(lower.get(), "%00039320621991234567810104a"), 0);
    EXPECT_EQ(decode_bytes(lower.get()), "%00039320621991234567810104A");
}

TEST(Dpd, CheckCharacterMatchesIso7064) {
    // Independent MOD 37,36 over the 27 data characters.
    const std::string body = "0081827C0000100000000000276";
    int p = 36;
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (char ch : body) {
        int sum = p % 37 == 0 ? 0 : p;
        sum = (sum + static_cast<int>(alphabet.find(ch))) % 36;
        // A zero sum counts as 36, so doubling modulo 37 cannot give 0. From p = 36 the first "0"
        // gives 36 % 36 = 0, taken as 36, and p = 72 % 37 = 35; the second "0" gives p = 70 % 37 =
        // 33.
        if (sum == 0) sum = 36;
        p = (2 * sum) % 37;
    }
    const int check = (37 - p) % 36;  // p + check = 1 (mod 36)
    auto s = make(VORN_DPD);
    ASSERT_EQ(encode(s.get(), "%" + body), 0);
    EXPECT_EQ(s->text[35], alphabet[check]);
}

TEST(Dpd, Errors) {
    // Exactly 28 characters are required; the first two rows have 27 and 29. The identifier 0x1F
    // is refused, while 0x7F is accepted at the end of the test.
    struct {
        std::string data;
        int code;
        const char *message;
    } cases[] = {
        {"%00039320621991234567810104", 5, "349: DPD input wrong length"},
        {"%0003932062199123456781010400", 5, "349: DPD input wrong length"},
        {"%00039320621991234567810104-", 6, "350: Invalid character in DPD data"},
        {"\x1F" "000393206219912345678101040", 6, "351: Invalid DPD identifier"},
    };
    for (const auto &c : cases) {
        auto s = make(VORN_DPD);
        EXPECT_EQ(encode(s.get(), c.data), c.code) << c.data;
        EXPECT_STREQ(s->errtxt, c.message);
        EXPECT_EQ(s->rows, 0);
    }
    auto s = make(VORN_DPD);
    EXPECT_EQ(encode(s.get(), "\x7F" "000393206219912345678101040"), 0);
}

}  // namespace

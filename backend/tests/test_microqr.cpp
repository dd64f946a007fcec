// Micro QR: every version and level at its capacity through zxing-cpp, the automatic choices,
// masks, options and messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"
#include "test_qr_common.h"

namespace {

using qrtest::read_micro_format;

// The defaults leave level, version and mask to the encoder. option_1 takes 1 to 3 for L, M and Q,
// option_2 the version 1 to 4, and option_3 carries the mask number plus one from bit 8 upwards.
// Nothing is encoded yet, so a test can still change the record.
record_ptr make(int option_1 = -1, int option_2 = 0, int option_3 = 0, int input_mode = VORN_DATA_MODE) {
    record_ptr s = make_symbol(VORN_MICROQR);
    s->option_1 = option_1;
    s->option_2 = option_2;
    s->option_3 = option_3;
    s->input_mode = input_mode;
    return s;
}

// The sides are 11, 13, 15 and 17 modules, so a width of 17 gives (17 - 11) / 2 + 1 = 4. Only
// meaningful after a successful encode.
int version_of(const vorn_symbol *s) { return (s->width - 11) / 2 + 1; }  // 1 = M1

// ISO/IEC 18004: data bits per version M1-M4 and level L, M, Q; count widths N, A, B, K.
constexpr int kCapacity[4][3] = {{20, 0, 0}, {40, 32, 0}, {84, 68, 0}, {128, 112, 80}};
// A zero means that the version lacks the mode: M1 takes digits only, and M2 has neither bytes nor
// Kanji. The loops below rely on this to skip such combinations.
constexpr int kCci[4][4] = {{3, 0, 0, 0}, {4, 3, 0, 0}, {5, 4, 4, 3}, {6, 5, 5, 4}};
// The symbol number is this base plus level - 1. M4 starts at 5, so M4-Q is 7; M1 has the single
// number 0.
constexpr int kSymbolBase[4] = {0, 1, 3, 5};

// The mode indicator takes version - 1 bits and the character count comes on top. For digits in
// M2-L, 40 - 1 - 4 leaves 35 bits, which hold ten digits in 34. Call it only where both table
// entries are nonzero, as the result means nothing otherwise.
int max_chars(int version, int level, int mode) {
    const int bits = kCapacity[version - 1][level - 1] - (version - 1) - kCci[version - 1][mode];
    return qrtest::chars_in_bits(bits, mode);
}

// The content is chosen so that it needs the mode under test: letters come first in the
// alphanumeric set, and lower case fits only bytes. In mode 3 each character is two bytes, so the
// result is 2n bytes long.
std::string data_of(int mode, int n) {
    static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    std::string out;
    for (int i = 0; i < n; ++i) {
        switch (mode) {
            // Steps of 7 run through all ten digits before repeating: 0741852963.
            case 0: out += static_cast<char>('0' + (i * 7) % 10); break;
            case 1: out += letters[i % letters.size()]; break;
            case 2: out += static_cast<char>('a' + i % 26); break;
            // Lead bytes 0x93 to 0x95 with trail bytes 0x40 to 0x7B stay within the Shift JIS
            // range that Kanji mode can encode, and avoid 0x7F, which is not a valid trail byte.
            default: out += static_cast<char>(0x93 + i % 3); out += static_cast<char>(0x40 + (i * 11) % 60);
        }
    }
    return out;
}

// Each version, level and mode filled to the brim; one character more moves up or fails.
TEST(MicroQr, RoundTripEveryVersionLevelAndModeAtCapacity) {
    for (int version = 1; version <= 4; ++version) {
        for (int level = 1; level <= 3; ++level) {
            if (!kCapacity[version - 1][level - 1]) continue;
            for (int mode = 0; mode < 4; ++mode) {
                if (!kCci[version - 1][mode]) continue;
                SCOPED_TRACE("M" + std::to_string(version) + " level " + std::to_string(level) + " mode " +
                             "NABK"[mode]);
                const int n = max_chars(version, level, mode);
                const std::string data = data_of(mode, n);
                record_ptr s = make(level, 0, mode == 3 ? 200 : 0);
                ASSERT_EQ(encode_with(microqr, s.get(), data), 0) << s->errtxt;
                EXPECT_EQ(version_of(s.get()), version);
                const qrtest::micro_format f = read_micro_format(s.get());
                EXPECT_TRUE(f.valid);
                // The number comes from the format information and the version from the width, so
                // the two must agree. It also confirms the level, which the size alone cannot
                // show.
                EXPECT_EQ(f.symbol_number, kSymbolBase[version - 1] + level - 1);
                const decoded d = zxing_read_one(s.get(), "MicroQRCode", 4);
                EXPECT_TRUE(d.ok);
                EXPECT_EQ(d.bytes, data);

                record_ptr over = make(level, 0, mode == 3 ? 200 : 0);
                const std::string more = data_of(mode, n + 1);
                const int ret = encode_with(microqr, over.get(), more);
                // The index is zero-based, so kCapacity[version] is the row of the next version.
                // Where that version offers the same level, one more character must move up. In
                // this table that holds for every version below M4, so only M4 reaches the failing
                // branches.
                if (version < 4 && kCapacity[version][level - 1]) {
                    ASSERT_EQ(ret, 0) << over->errtxt;
                    EXPECT_GT(version_of(over.get()), version);
                } else if (more.size() > 35) {
                    // M4-L holds 35 digits, so the 36th meets the general length limit before a
                    // version is looked for. This is why the message differs from the ones below.
                    EXPECT_EQ(ret, VORN_ERROR_TOO_LONG);
                    EXPECT_STREQ(over->errtxt, "562: Input data too long");
                } else {
                    // Indexed by level L, M, Q; the numbers do not rise with the level.
                    static const char *const messages[3] = {"565: Input data too long", "568: Input data too long",
                                                            "567: Input data too long"};
                    EXPECT_EQ(ret, VORN_ERROR_TOO_LONG);
                    EXPECT_STREQ(over->errtxt, messages[level - 1]);
                    EXPECT_EQ(over->rows, 0);
                }
            }
        }
    }
}

// The smallest version that fits is taken first, then the highest level that still fits in it. Six
// digits are too many for M1, and M2-M holds eight, so the result is symbol number 2. Ten digits
// fit M2 only at level L and give 1.
TEST(MicroQr, AutomaticVersionAndLevel) {
    struct choice {
        std::string data;
        int option_1;
        int symbol_number;
    };
    const choice cases[] = {
        {"12345", -1, 0},
        {"123456", -1, 2},
        {"1234567890", -1, 1},
        {"12345678901", -1, 4},
        {"1", 2, 2},
        {"1", 3, 7},
        {"1", 1, 0},
        {"ABCDEF", -1, 1},
        {"abc", -1, 4},
        {data_of(2, 15), -1, 5},
        {data_of(2, 10), -1, 6},
    };
    for (const choice &c : cases) {
        record_ptr s = make(c.option_1);
        ASSERT_EQ(encode_with(microqr, s.get(), c.data), 0) << c.data;
        EXPECT_EQ(read_micro_format(s.get()).symbol_number, c.symbol_number) << c.data << " " << c.option_1;
        EXPECT_EQ(zxing_read_one(s.get(), "MicroQRCode", 4).bytes, c.data);
    }
    // A larger version than needed is taken as asked.
    record_ptr s = make(-1, 4);
    // One digit would fit M1. In the requested M4 the spare room goes to the level, hence Q and
    // symbol number 7.
    ASSERT_EQ(encode_with(microqr, s.get(), "1"), 0);
    EXPECT_EQ(s->width, 17);
    EXPECT_EQ(read_micro_format(s.get()).symbol_number, 7);
    EXPECT_EQ(s->rows, 17);
    EXPECT_EQ(s->row_height[16], 1);
}

TEST(MicroQr, TextConversion) {
    // Latin-1 where it can, else Shift JIS (Kanji mode); GS1 mode is taken as Unicode.
    record_ptr s = make(-1, 0, 0, VORN_UNICODE_MODE);
    // The two UTF-8 bytes of the accented letter become the single Latin-1 byte 0xE9, which is
    // what the reader must return.
    ASSERT_EQ(encode_with(microqr, s.get(), "caf\xC3\xA9"), 0);
    EXPECT_EQ(zxing_read_one(s.get(), "MicroQRCode", 4).bytes, "caf\xE9");
    s = make(-1, 0, 0, VORN_UNICODE_MODE);
    ASSERT_EQ(encode_with(microqr, s.get(), "\xE6\xBC\xA2\xE5\xAD\x97"), 0);
    EXPECT_EQ(s->width, 13 + 2);  // two Kanji: M3
    // The symbol holds Shift JIS, so the comparison uses the reader's decoded text instead of its
    // raw bytes.
    EXPECT_EQ(zxing_read_one(s.get(), "MicroQRCode", 4).text, "\xE6\xBC\xA2\xE5\xAD\x97");
    s = make(-1, 0, 0, VORN_GS1_MODE);
    // The bracket must come back as an ordinary character and not be taken as GS1 syntax.
    ASSERT_EQ(encode_with(microqr, s.get(), "01[21"), 0);
    EXPECT_EQ(zxing_read_one(s.get(), "MicroQRCode", 4).bytes, "01[21");
    s = make(-1, 0, 0, VORN_UNICODE_MODE);
    // U+0100 is in neither Latin-1 nor Shift JIS, so both conversions fail and the input is
    // refused.
    EXPECT_EQ(encode_with(microqr, s.get(), "\xC4\x80"), VORN_ERROR_INVALID_DATA);
    EXPECT_STREQ(s->errtxt, "800: Invalid character in input data");
}

TEST(MicroQr, FixedMasks) {
    for (int mask = 0; mask < 4; ++mask) {
        // Adding one keeps zero free to mean automatic: mask 0 is passed as 0x100 and mask 3 as
        // 0x400.
        record_ptr s = make(-1, 0, (mask + 1) << 8);
        ASSERT_EQ(encode_with(microqr, s.get(), "MICRO 42"), 0);
        EXPECT_EQ(read_micro_format(s.get()).mask, mask);
        EXPECT_EQ(zxing_read_one(s.get(), "MicroQRCode", 4).bytes, "MICRO 42") << mask;
    }
    record_ptr automatic = make();
    ASSERT_EQ(encode_with(microqr, automatic.get(), "MICRO 42"), 0);
    // 0x500 and 0x900 would ask for masks 4 and 8, which do not exist. Like zero, they must give
    // the automatic symbol, module for module.
    for (int option : {0x000, 0x500, 0x900}) {
        record_ptr s = make(-1, 0, option);
        ASSERT_EQ(encode_with(microqr, s.get(), "MICRO 42"), 0);
        EXPECT_EQ(std::memcmp(s->encoded_data, automatic->encoded_data, sizeof s->encoded_data), 0) << option;
    }
}

// Dark modules on the right and bottom edges (row 0 and column 0 left out); highest score wins.
int edge_score(const vorn_symbol *s) {
    // The smaller count is weighted by 16, so a mask with both edges fairly dark wins over a
    // lopsided one: 6 and 6 give 102, while 3 and 12 give 60.
    int s1 = 0, s2 = 0;
    for (int i = 1; i < s->width; ++i) {
        s1 += qrtest::dark(s, i, s->width - 1);
        s2 += qrtest::dark(s, s->width - 1, i);
    }
    return s1 <= s2 ? 16 * s1 + s2 : 16 * s2 + s1;
}

// The best mask is worked out again from four symbols with fixed masks, scored from their finished
// modules, and compared with the encoder's own choice.
TEST(MicroQr, AutomaticMaskHasHighestScore) {
    for (const std::string &data : {std::string("1"), std::string("12345678"), std::string("HELLO"),
                                    std::string("hello world"), data_of(2, 15), data_of(0, 30)}) {
        record_ptr automatic = make();
        ASSERT_EQ(encode_with(microqr, automatic.get(), data), 0);
        int best = -1, best_score = -1;
        for (int mask = 0; mask < 4; ++mask) {
            record_ptr s = make(-1, 0, (mask + 1) << 8);
            ASSERT_EQ(encode_with(microqr, s.get(), data), 0);
            const int score = edge_score(s.get());
            // The strict comparison keeps the lowest mask number on a tie, and the encoder has to
            // settle ties the same way.
            if (score > best_score) {
                best = mask;
                best_score = score;
            }
        }
        EXPECT_EQ(read_micro_format(automatic.get()).mask, best) << data;
    }
}

TEST(MicroQr, DebugListing) {
    record_ptr s = make();
    s->debug = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(encode_with(microqr, s.get(), "12345"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The listing has one mode letter per input character, so five digits give five times N.
    EXPECT_NE(out.find("  Mode: NNNNN"), std::string::npos) << out;
    EXPECT_NE(out.find("Mask: "), std::string::npos);
    EXPECT_NE(out.find("(automatic) 0:"), std::string::npos);
    // The 4-bit last data codeword of M1 and M3 pads with 0000, not with half a pad codeword.
    const std::pair<const char *, const char *> pads[] = {
        {"1", "Codewords: 0x22 0x00 0x00 //"},                                 // M1
        {"a", "Codewords: 0x85 0x84 0x00 0xEC 0x11 0xEC 0x11 0xEC 0x00 //"}};  // M3-M
    // The "//" in each listing ends the data codewords, so their number is checked too. For "1" in
    // M1 the count 001, the digit 0001 and a terminator bit make 0x22. For "a" in M3 the mode 10,
    // the count 0001 and 0x61 run together as 0x85 0x84, and the pad codewords start after one
    // zero codeword.
    for (const auto &[data, listing] : pads) {
        record_ptr p = make();
        p->debug = 1;
        testing::internal::CaptureStdout();
        ASSERT_EQ(encode_with(microqr, p.get(), data), 0);
        const std::string trace = testing::internal::GetCapturedStdout();
        EXPECT_NE(trace.find(listing), std::string::npos) << trace;
    }
}

// Each case is a refusal. The three automatic-version cases at the end are one byte over what M4
// holds: 15 at L, 13 at M and 9 at Q. "A" in M1 and "a" in M2 fail because those versions lack the
// mode, though the message speaks of length.
TEST(MicroQr, Messages) {
    struct message_case {
        std::string data;
        int option_1;
        int option_2;
        int result;
        const char *message;
    };
    const message_case cases[] = {
        {std::string(36, '1'), -1, 0, VORN_ERROR_TOO_LONG, "562: Input data too long"},
        {"1", 4, 0, VORN_ERROR_INVALID_OPTION, "566: Error correction level H not available"},
        {"1", 2, 1, VORN_ERROR_INVALID_OPTION, "574: Version M1 supports error correction level L only"},
        {"1", 3, 1, VORN_ERROR_INVALID_OPTION, "574: Version M1 supports error correction level L only"},
        {"1", 3, 2, VORN_ERROR_INVALID_OPTION, "575: Error correction level Q requires Version M4"},
        {"1", 3, 3, VORN_ERROR_INVALID_OPTION, "575: Error correction level Q requires Version M4"},
        {"A", -1, 1, VORN_ERROR_TOO_LONG, "570: Input too long for selected symbol size"},
        {"a", 2, 2, VORN_ERROR_TOO_LONG, "570: Input too long for selected symbol size"},
        {data_of(2, 16), -1, 0, VORN_ERROR_TOO_LONG, "565: Input data too long"},
        {data_of(2, 14), 2, 0, VORN_ERROR_TOO_LONG, "568: Input data too long"},
        {data_of(2, 10), 3, 0, VORN_ERROR_TOO_LONG, "567: Input data too long"},
    };
    for (const message_case &c : cases) {
        record_ptr s = make(c.option_1, c.option_2);
        EXPECT_EQ(encode_with(microqr, s.get(), c.data), c.result) << c.message;
        EXPECT_STREQ(s->errtxt, c.message);
        EXPECT_EQ(s->rows, 0);
    }
}

}  // namespace

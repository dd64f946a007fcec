// rMQR: every size at both levels filled to capacity and read back by the zxing-wasm reader (one
// node process for the whole table), the size and level choice, and the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"
#include "matrix/qr.h"
#include "test_qr_common.h"

namespace {

// The defaults leave the choice to the encoder: option_1 -1 picks the level and option_2 0 the
// size. Level 2 is M and 4 is H; option_2 1 to 32 fixes the size with that index plus one, and 33
// to 38 fix only the height.
record_ptr make(int option_1 = -1, int option_2 = 0, int option_3 = 0, int input_mode = VORN_DATA_MODE) {
    record_ptr s = make_symbol(VORN_RMQR);
    s->option_1 = option_1;
    s->option_2 = option_2;
    s->option_3 = option_3;
    s->input_mode = input_mode;
    return s;
}

// index is the size number 0 to 31, one less than the matching option_2, and valid tells whether
// the 18-bit word passed its BCH check.
struct rmqr_format {
    bool valid = false;
    bool high = false;
    int index = -1;
};

// Finder-side format information: 3 x 5 modules right of the separator plus three in column 11.
rmqr_format read_rmqr_format(const vorn_symbol *s) {
    unsigned int word = 0;
    for (int i = 0; i < 18; ++i) {
        // Bits run down the columns: i of 7 gives row 1 + 7 % 5 = 3 and column 8 + 7 / 5 = 9. The
        // last three, i of 15 to 17, fall in rows 1 to 3 of column 11.
        const int row = i < 15 ? 1 + i % 5 : 1 + i - 15;
        const int col = i < 15 ? 8 + i / 5 : 11;
        word |= static_cast<unsigned int>(qrtest::dark(s, row, col)) << i;
    }
    // The symbol stores the word XORed with this mask, which has to come off before the BCH check
    // and the field extraction. Below it, bit 17 is the level, bits 12 to 16 the size and the low
    // 12 bits the checks.
    word ^= 0x1FAB2;
    rmqr_format f;
    f.valid = qrtest::bch_valid(word, 0x1F25, 12, 18);
    f.high = (word >> 17) & 1;
    f.index = (word >> 12) & 0x1F;
    return f;
}

// Values for n characters of one mode (digits, upper case, lower case, kanji) and their bytes.
struct sample {
    std::string bytes;
    std::vector<unsigned int> values;
};

sample sample_of(int mode, int n) {
    static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    sample out;
    for (int i = 0; i < n; ++i) {
        switch (mode) {
            // As 3 and 10 share no factor, the digits run 0, 3, 6, 9, 2 and so on through all ten
            // before repeating.
            case 0: out.values.push_back('0' + (i * 3) % 10); break;
            // The set holds no digits, so no part of the sample can be packed more tightly as
            // numeric.
            case 1: out.values.push_back(static_cast<unsigned char>(letters[i % letters.size()])); break;
            case 2: out.values.push_back('a' + i % 26); break;
            default: out.values.push_back(0x8890u + static_cast<unsigned int>(i % 100) + (i % 100 >= 0x6F ? 1 : 0));
        }
    }
    for (unsigned int v : out.values) {
        // A two-byte value is written high byte first, so 0x8890 becomes 0x88 0x90. For such
        // samples bytes is twice as long as values.
        if (v > 0xFF) out.bytes += static_cast<char>(v >> 8);
        out.bytes += static_cast<char>(v & 0xFF);
    }
    return out;
}

int estimate(int index, const sample &s) {
    std::string modes(s.values.size() + 1, ' ');
    // An rMQR size is passed to the length function as 100 + index. The result is in bits, which
    // is why callers compare it with 8 times the capacity in codewords.
    return getBinaryLength(100 + index, &modes[0], s.values.data(), static_cast<int>(s.values.size()), 0, 0, 0);
}

// Most characters of one mode that fit a size at a level.
int max_chars(int index, bool high, int mode) {
    // The search steps up one character at a time and stops at the first length that no longer
    // fits, so it relies on the estimate growing with n. It returns 0 when not even one character
    // fits.
    int n = 0;
    while (estimate(index, sample_of(mode, n + 1)) <= 8 * rmqr_capacity(index, high)) ++n;
    return n;
}

TEST(Rmqr, RoundTripEverySizeAndLevelAtCapacity) {
    std::vector<grey_image> images;
    std::vector<std::string> expected;
    std::vector<std::string> names;
    for (int index = 0; index < 32; ++index) {
        for (bool high : {false, true}) {
            // Each size and level meets one mode, which keeps the table at 64 symbols. Index 0
            // uses mode 0 at M and mode 1 at H, index 1 uses modes 1 and 2, and so on around.
            const int mode = (index + high) % 4;
            const int n = max_chars(index, high, mode);
            const std::string name = "size " + std::to_string(index) + (high ? " H" : " M") + " mode " + "NABK"[mode];
            SCOPED_TRACE(name);
            const sample data = sample_of(mode, n);
            // option_2 counts sizes from 1, hence index + 1. Mode 3 adds option_3 200 so that its
            // byte pairs are packed as the two-byte values the estimate was made with.
            record_ptr s = make(high ? 4 : 2, index + 1, mode == 3 ? 200 : 0);
            ASSERT_EQ(encode_with(rmqr, s.get(), data.bytes), 0) << s->errtxt;
            int height, width;
            rmqr_size(index, &height, &width);
            EXPECT_EQ(s->rows, height);
            EXPECT_EQ(s->width, width);
            const rmqr_format f = read_rmqr_format(s.get());
            EXPECT_TRUE(f.valid);
            EXPECT_EQ(f.high, high);
            EXPECT_EQ(f.index, index);
            images.push_back(matrix_to_image(s.get(), 4));
            expected.push_back(data.bytes);
            names.push_back(name);

            // One character more must fail and leave no rows. Index 31 has no larger size to turn
            // to, so its message names the level, while the others name the size.
            record_ptr over = make(high ? 4 : 2, index + 1, mode == 3 ? 200 : 0);
            EXPECT_EQ(encode_with(rmqr, over.get(), sample_of(mode, n + 1).bytes), VORN_ERROR_TOO_LONG);
            EXPECT_STREQ(over->errtxt, index == 31 ? "578: Input too long for selected error correction level"
                                                   : "580: Input too long for selected symbol size");
            EXPECT_EQ(over->rows, 0);
        }
    }
    const std::vector<decoded> read = qrtest::wasm_read_batch(images, "rMQRCode");
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_TRUE(read[i].ok) << names[i];
        EXPECT_EQ(read[i].bytes, expected[i]) << names[i];
    }
}

TEST(Rmqr, RoundTripContent) {
    struct content_case {
        std::string data;
        int input_mode;
        int option_3;
        std::string expected;
    };
    std::string binary;
    // Since 73 is odd, the 100 products are all different modulo 256, so the data mixes control,
    // printable and high bytes: 5, 78, 151 and so on.
    for (int i = 0; i < 100; ++i) binary += static_cast<char>((i * 73 + 5) & 0xFF);
    // An empty expected means the input bytes come back unchanged. It is filled where the text is
    // converted from UTF-8 to Shift JIS or Latin-1, and where the GS1 bracket returns as the
    // separator 0x1D.
    const content_case cases[] = {
        {"rMQR 2024: ABC-123456789", VORN_DATA_MODE, 0, ""},
        {binary, VORN_DATA_MODE, 0, ""},
        {"\xE6\xBC\xA2\xE5\xAD\x97 kanji", VORN_UNICODE_MODE, 0, "\x8A\xBF\x8E\x9A kanji"},
        {"\x8A\xBF\x8E\x9A", VORN_DATA_MODE, 200, ""},
        {"caf\xC3\xA9", VORN_UNICODE_MODE, 0, "caf\xE9"},
        {"0101234567890128[10ABC%1", VORN_GS1_MODE, 0,
         "0101234567890128\x1D"
         "10ABC%1"},
    };
    std::vector<grey_image> images;
    for (const content_case &c : cases) {
        record_ptr s = make(-1, 0, c.option_3, c.input_mode);
        ASSERT_EQ(encode_with(rmqr, s.get(), c.data), 0) << s->errtxt;
        images.push_back(matrix_to_image(s.get(), 4));
    }
    const std::vector<decoded> read = qrtest::wasm_read_batch(images, "rMQRCode");
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_TRUE(read[i].ok) << i;
        EXPECT_EQ(read[i].bytes, cases[i].expected.empty() ? cases[i].data : cases[i].expected) << i;
    }
}

// Automatic size: the smallest area whose capacity holds the data, the larger index first on a tie.
TEST(Rmqr, AutomaticSizeAndLevel) {
    for (int mode = 0; mode < 3; ++mode) {
        for (int n = 1; n <= 200; n += (n < 40 ? 1 : 7)) {
            const sample data = sample_of(mode, n);
            int expected = -1, best_area = 0;
            // Going down with a strict area comparison lets the larger index win a tie. Index 31
            // is kept out of the search and serves only as the fallback when nothing else fits.
            for (int index = 30; index >= 0; --index) {
                int height, width;
                rmqr_size(index, &height, &width);
                if (estimate(index, data) <= 8 * rmqr_capacity(index, false) &&
                    (expected < 0 || height * width < best_area)) {
                    expected = index;
                    best_area = height * width;
                }
            }
            if (expected < 0) expected = 31;
            // Once the largest size cannot hold the data at M, no longer sample of this mode can
            // fit either, so the mode is finished.
            if (estimate(31, data) > 8 * rmqr_capacity(31, false)) break;
            record_ptr s = make();
            ASSERT_EQ(encode_with(rmqr, s.get(), data.bytes), 0) << n;
            const rmqr_format f = read_rmqr_format(s.get());
            EXPECT_EQ(f.index, expected) << "mode " << mode << " n " << n;
            // The level rises to H only when the data fits there with at least one bit to spare;
            // because the comparison is strict, an exact fit at H stays at M.
            EXPECT_EQ(f.high, estimate(expected, data) < 8 * rmqr_capacity(expected, true)) << n;
        }
    }
    // Only option_1 -1 raises the level; other values keep M.
    for (int option_1 : {0, 5}) {
        record_ptr s = make(option_1);
        ASSERT_EQ(encode_with(rmqr, s.get(), "1"), 0);
        EXPECT_FALSE(read_rmqr_format(s.get()).high) << option_1;
    }
}

TEST(Rmqr, FixedHeightBands) {
    // option_2 33 to 38 select these heights in order, so band 3 passes 35 and expects 11 rows.
    static constexpr int heights[6] = {7, 9, 11, 13, 15, 17};
    for (int band = 1; band <= 6; ++band) {
        for (int n : {1, 20, 40}) {
            const sample data = sample_of(2, n);
            record_ptr s = make(2, 32 + band);
            const int ret = encode_with(rmqr, s.get(), data.bytes);
            int expected = -1;
            // The loop has no early exit, so the last match wins, which is the lowest index of
            // this height that holds the data.
            for (int index = 31; index >= 0; --index) {
                int height, width;
                rmqr_size(index, &height, &width);
                if (height == heights[band - 1] && estimate(index, data) <= 8 * rmqr_capacity(index, false)) {
                    expected = index;
                }
            }
            if (expected < 0) {
                EXPECT_EQ(ret, VORN_ERROR_TOO_LONG) << band << " " << n;
                EXPECT_STREQ(s->errtxt, "580: Input too long for selected symbol size");
                continue;
            }
            ASSERT_EQ(ret, 0) << s->errtxt;
            EXPECT_EQ(s->rows, heights[band - 1]);
            EXPECT_EQ(read_rmqr_format(s.get()).index, expected) << band << " " << n;
        }
    }
}

TEST(Rmqr, DebugListing) {
    record_ptr s = make();
    s->debug = 1;
    // The listing goes to standard output, so the capture has to start before the encode and be
    // collected before any check prints.
    testing::internal::CaptureStdout();
    ASSERT_EQ(encode_with(rmqr, s.get(), "RMQR"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Alpha block (length 4)"), std::string::npos) << out;
    EXPECT_NE(out.find("Resulting codewords:"), std::string::npos);
    EXPECT_NE(out.find("Data Stream: "), std::string::npos);
}

TEST(Rmqr, Messages) {
    struct message_case {
        std::string data;
        int option_1;
        int option_2;
        int result;
        const char *message;
    };
    // The lengths 75 at H and 151 at M are one more than the 74 and 150 accepted below, and
    // option_2 39 is the first value past the last height band.
    const message_case cases[] = {
        {"1", 1, 0, VORN_ERROR_INVALID_OPTION, "576: Error correction level L not available in rMQR"},
        {"1", 3, 0, VORN_ERROR_INVALID_OPTION, "577: Error correction level Q not available in rMQR"},
        {"1", 2, 39, VORN_ERROR_INVALID_OPTION, "579: Invalid rMQR symbol size"},
        {"1", 2, 40, VORN_ERROR_INVALID_OPTION, "579: Invalid rMQR symbol size"},
        {"1", 2, -1, VORN_ERROR_INVALID_OPTION, "579: Invalid rMQR symbol size"},
        {std::string(75, 'a'), 4, 0, VORN_ERROR_TOO_LONG, "578: Input too long for selected error correction level"},
        {std::string(151, 'a'), 2, 0, VORN_ERROR_TOO_LONG, "578: Input too long for selected error correction level"},
        {std::string(20, 'a'), 2, 1, VORN_ERROR_TOO_LONG, "580: Input too long for selected symbol size"},
    };
    for (const message_case &c : cases) {
        record_ptr s = make(c.option_1, c.option_2);
        EXPECT_EQ(encode_with(rmqr, s.get(), c.data), c.result) << c.message;
        EXPECT_STREQ(s->errtxt, c.message);
        EXPECT_EQ(s->rows, 0);
    }
    // The last byte that fits R17x139 at each level.
    for (const auto &[option_1, n] : {std::pair<int, int>{4, 74}, std::pair<int, int>{2, 150}}) {
        record_ptr s = make(option_1);
        EXPECT_EQ(encode_with(rmqr, s.get(), std::string(n, 'a')), 0) << s->errtxt;
        // Both lengths leave option_2 at 0, so reaching width 139 shows that the automatic choice
        // goes up to the largest size.
        EXPECT_EQ(s->width, 139);
    }
    // The bytes C4 80 are U+0100, which neither Latin-1 nor Shift JIS can represent, so the
    // conversion has nothing to fall back on.
    record_ptr s = make(-1, 0, 0, VORN_UNICODE_MODE);
    EXPECT_EQ(encode_with(rmqr, s.get(), "\xC4\x80"), VORN_ERROR_INVALID_DATA);
    EXPECT_STREQ(s->errtxt, "800: Invalid character in input data");
}

}  // namespace

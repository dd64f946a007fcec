// QR Code and UPNQR: round trips through zxing-cpp (and zxing-wasm where zxing-cpp falls short),
// version and level choice at every capacity edge, masks, options and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "decode_util.h"
#include "fixtures.h"
#include "matrix/qr.h"
#include "test_qr_common.h"

namespace {

using qrtest::read_qr_format;

// A QR symbol is 17 + 4 * version modules wide, so 21 gives version 1 and 177 gives version 40.
// The result means something only after a successful encode.
int version_of(const vorn_symbol *s) { return (s->width - 17) / 4; }

// The defaults leave level, version and mask to the encoder and pass the input bytes on
// unconverted. option_3 carries two settings: the value 200, which these tests set for Shift JIS
// pairs in data mode, and the mask choice from bit 8 upwards.
record_ptr make(int option_1 = -1, int option_2 = 0, int option_3 = 0, int input_mode = VORN_DATA_MODE) {
    record_ptr s = make_symbol(VORN_QRCODE);
    s->option_1 = option_1;
    s->option_2 = option_2;
    s->option_3 = option_3;
    s->input_mode = input_mode;
    return s;
}

// Character-count widths of ISO/IEC 18004 Table 3 for N, A, B, K.
int cci_width(int version, int mode) {
    static constexpr int widths[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};
    // The rows cover versions 1 to 9, 10 to 26 and 27 to 40. The byte count therefore jumps from 8
    // to 16 bits between versions 9 and 10, which is why several tests use that pair.
    return widths[version < 10 ? 0 : version < 27 ? 1 : 2][mode];
}

// Most characters of one mode that fit a version and level.
int max_chars(int version, int level, int mode) {
    // The 4 bits are the mode indicator; what remains after it and the character count is for
    // data. Version 1 at M has 16 codewords, so 128 - 4 - 10 = 114 bits are left for digits: 33
    // digits take 110 and one more takes the last 4, giving 34.
    const int bits = 8 * qr_data_codewords(version, level) - 4 - cci_width(version, mode);
    return qrtest::chars_in_bits(bits, mode);
}

// n characters of one mode: digits, alphanumerics without digits, lower-case bytes, Shift JIS kanji.
std::string data_of(int mode, int n) {
    // The 35 alphanumeric characters that are not digits. Without digits the optimiser has no
    // numeric run to split off, so the length worked out by max_chars for one mode holds.
    static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    std::string out;
    for (int i = 0; i < n; ++i) {
        switch (mode) {
            case 0: out += static_cast<char>('0' + i % 10); break;
            case 1: out += letters[i % letters.size()]; break;
            case 2: out += static_cast<char>('a' + i % 26); break;
            default: {
                // The sequence runs through 15 lead bytes of 188 pairs each, 0x89 to 0x97, and
                // then repeats. Trail bytes go from 0x40 to 0xFC and step over 0x7F, which Shift
                // JIS does not use: k % 188 = 63 gives 0x7F and becomes 0x80.
                const int k = i % (15 * 188);
                const int lead = 0x89 + k / 188;
                int trail = 0x40 + k % 188;
                if (trail >= 0x7F) ++trail;
                out += static_cast<char>(lead);
                out += static_cast<char>(trail);
            }
        }
    }
    // For mode 3 the string is 2 * n bytes long, for the other modes n bytes.
    return out;
}

TEST(QrCode, ComputedTablesMatchStandard) {
    // ISO/IEC 18004 Annex C and D.
    EXPECT_EQ(qr_format_word(1, 0), 0x77C4u);
    // Level M has the format bits 00 and mask 0 adds nothing, so data and check bits are all zero
    // and the word is the bare XOR pattern 0x5412, the same one read_qr_format takes off again.
    EXPECT_EQ(qr_format_word(2, 0), 0x5412u);
    EXPECT_EQ(qr_format_word(3, 0), 0x355Fu);
    EXPECT_EQ(qr_format_word(4, 0), 0x1689u);
    EXPECT_EQ(qr_format_word(4, 7), 0x083Bu);
    // The version itself sits above 12 check bits: 0x07C94 >> 12 is 7 and 0x28C69 >> 12 is 40.
    EXPECT_EQ(qr_version_word(7), 0x07C94u);
    EXPECT_EQ(qr_version_word(8), 0x085BCu);
    EXPECT_EQ(qr_version_word(40), 0x28C69u);
    // Again the all-zero word, so the expected value is the Micro QR XOR pattern that
    // read_micro_format removes.
    EXPECT_EQ(microqr_format_word(0, 0), 0x4445u);
    // Annex E alignment centres.
    const std::vector<std::pair<int, std::vector<int>>> alignment = {{1, {}},
                                                                     {2, {6, 18}},
                                                                     {7, {6, 22, 38}},
                                                                     {14, {6, 26, 46, 66}},
                                                                     {32, {6, 34, 60, 86, 112, 138}},
                                                                     {36, {6, 24, 50, 76, 102, 128, 154}},
                                                                     {40, {6, 30, 58, 86, 114, 142, 170}}};
    for (const auto &[version, expected] : alignment) {
        // Seven entries are the most a QR version needs, reached here by versions 36 and 40.
        // Version 1 has no alignment pattern and must return 0, which makes an empty vector.
        int pos[7];
        const int n = qr_alignment_positions(version, pos);
        EXPECT_EQ(std::vector<int>(pos, pos + n), expected) << version;
    }
    // Table 7 and 9.
    EXPECT_EQ(qr_total_codewords(1), 26);
    EXPECT_EQ(qr_total_codewords(7), 196);
    EXPECT_EQ(qr_total_codewords(14), 581);
    EXPECT_EQ(qr_total_codewords(40), 3706);
    // Both arrays are in the order L, M, Q, H, matching levels 1 to 4.
    const int v1[4] = {19, 16, 13, 9}, v40[4] = {2956, 2334, 1666, 1276};
    for (int level = 1; level <= 4; ++level) {
        EXPECT_EQ(qr_data_codewords(1, level), v1[level - 1]);
        EXPECT_EQ(qr_data_codewords(40, level), v40[level - 1]);
    }
    // Version 15 at level M is the one form UPNQR uses, so its capacity and block count are pinned
    // here as well.
    EXPECT_EQ(qr_data_codewords(15, 2), 415);
    EXPECT_EQ(qr_block_count(15, 2), 10);
    // Every version's check codewords split evenly over its blocks.
    for (int version = 1; version <= 40; ++version) {
        for (int level = 1; level <= 4; ++level) {
            // For version 1 at L this is 26 - 19 = 7 check codewords in a single block. An uneven
            // split would mean that the capacity and block tables disagree.
            const int ecc = qr_total_codewords(version) - qr_data_codewords(version, level);
            EXPECT_EQ(ecc % qr_block_count(version, level), 0) << version << " " << level;
        }
    }
}

// The function patterns leave exactly the codewords of the capacity tables plus the remainder bits
// of ISO/IEC 18004 Table 1 (QR), the 4-bit codewords of M1 and M3, and the rMQR totals.
TEST(QrCode, FunctionPatternsLeaveTheCapacity) {
    for (int version = 1; version <= 40; ++version) {
        // Remainder bits are the modules left over when the data area is not a multiple of 8.
        const int remainder = version == 1    ? 0
                              : version <= 6  ? 7
                              : version <= 13 ? 0
                              : version <= 20 ? 3
                              : version <= 27 ? 4
                              : version <= 34 ? 3
                                              : 0;
        EXPECT_EQ(qr_family_data_modules(version), 8 * qr_total_codewords(version) + remainder) << version;
    }
    // M1 and M3 end in a half codeword, so their counts are not multiples of 8: 36 = 4 * 8 + 4 and
    // 132 = 16 * 8 + 4. The argument numbers the families: 1 to 40 for QR, from 100 for rMQR and
    // from 200 for Micro QR.
    const int micro[4] = {36, 80, 132, 192};
    for (int m = 0; m < 4; ++m) EXPECT_EQ(qr_family_data_modules(200 + m), micro[m]) << "M" << m + 1;
    for (int index = 0; index < 32; ++index) {
        // The integer division drops the modules that do not fill a whole codeword.
        EXPECT_EQ(qr_family_data_modules(100 + index) / 8, rmqr_total(index)) << index;
    }
}

// Checks the mode chosen for each input value, which depends on the version through the width of
// the character counts.
TEST(QrCode, ModeOptimiser) {
    struct mode_case {
        std::string data;
        int version;
        std::string modes;
    };
    // "ab1234567cd" shows the version edge. At version 9 the split costs 28 + 38 + 28 = 94 bits
    // against 100 for bytes throughout; at version 10 it costs 36 + 40 + 36 = 112 against 108, so
    // one byte segment wins. "ABCDEFabc" costs 82 split against 84 at version 1, but 92 either way
    // at version 10, where the single segment is expected.
    const mode_case cases[] = {
        {"12345678", 1, "NNNNNNNN"},
        {"A1", 1, "AA"},
        {"a", 1, "B"},
        {"AB1234567CD", 1, "AAAAAAAAAAA"},
        {"AB1234567CD", 20, "AAAAAAAAAAA"},
        {"AB1234567CD", 40, "AAAAAAAAAAA"},
        {"ab1234567cd", 9, "BBNNNNNNNBB"},
        {"ab1234567cd", 10, "BBBBBBBBBBB"},
        {"ABCDEFabc", 1, "AAAAAABBB"},
        {"ABCDEFabc", 10, "BBBBBBBBB"},
    };
    for (const mode_case &c : cases) {
        std::vector<unsigned int> vals(c.data.begin(), c.data.end());
        // The mode string needs one character per input value before the call, because the
        // optimiser writes into it through the pointer.
        std::string modes(c.data.size(), ' ');
        qr_define_mode(&modes[0], vals.data(), static_cast<int>(vals.size()), 0, c.version, 0);
        EXPECT_EQ(modes, c.modes) << c.data << " v" << c.version;
    }
    // Double-byte values outside the Kanji ranges (user-defined area) can only travel as bytes.
    const std::vector<unsigned int> vals = {0x8ABF, 0x8ABF, 0x8ABF, 0x8ABF, 0x8ABF, 0x8ABF, 0xF040};
    std::string modes(7, ' ');
    // A 12-bit header and six kanji of 13 bits, then a 12-bit byte header and 16 bits, 118 in all.
    // The last value is one entry of the array but two bytes in the stream, so it takes 16 bits
    // and not 8.
    EXPECT_EQ(getBinaryLength(1, &modes[0], vals.data(), 7, 0, 0, 0), 4 + 8 + 6 * 13 + 4 + 8 + 16);
    EXPECT_EQ(modes, "KKKKKKB");
    // GS1: FNC1 indicator, "[" as "%" and a data "%" doubled.
    const std::string gs1 = "[A%";
    const std::vector<unsigned int> gvals(gs1.begin(), gs1.end());
    std::string gmodes(3, ' ');
    // 4 bits for FNC1, 4 for the mode and 9 for the count, then four characters in two pairs of 11
    // bits: "A", "%" for the separator and "%%" for the data sign. The mode string still has one
    // entry per input value, not per encoded character.
    EXPECT_EQ(getBinaryLength(1, &gmodes[0], gvals.data(), 3, 1, 0, 0), 4 + 4 + 9 + 22);
    EXPECT_EQ(gmodes, "AAA");
    // ECI header widths.
    const std::vector<unsigned int> one = {'1'};
    std::string m1(1, ' ');
    // One digit takes 4 + 10 + 4 = 18 bits. The ECI adds a 4-bit indicator and an assignment
    // number of 8 bits up to 127, 16 bits up to 16383 and 24 bits above, so 128 and 16384 are the
    // first values of the longer forms.
    EXPECT_EQ(getBinaryLength(1, &m1[0], one.data(), 1, 0, 127, 0), 12 + 18);
    EXPECT_EQ(getBinaryLength(1, &m1[0], one.data(), 1, 0, 128, 0), 20 + 18);
    EXPECT_EQ(getBinaryLength(1, &m1[0], one.data(), 1, 0, 16384, 0), 28 + 18);
}

// Every version at every level, filled to the brim in one of the four modes: the automatic choice is
// that version, one more character moves to the next version (or fails past version 40), and the
// symbol reads back.
TEST(QrCode, RoundTripEveryVersionAndLevelAtCapacity) {
    for (int version = 1; version <= 40; ++version) {
        for (int level = 1; level <= 4; ++level) {
            // The four levels of a version give four different remainders, so each version is
            // filled once in each mode, and each level meets all the modes as the version rises.
            const int mode = (version + level) % 4;
            const int n = max_chars(version, level, mode);
            const std::string data = data_of(mode, n);
            SCOPED_TRACE("version " + std::to_string(version) + " level " + std::to_string(level) + " mode " +
                         "NABK"[mode]);
            // Kanji data arrives as raw Shift JIS in data mode, so option_3 = 200 is needed to
            // have the byte pairs treated as kanji.
            record_ptr s = make(level, 0, mode == 3 ? 200 : 0);
            ASSERT_EQ(encode_with(qr_code, s.get(), data), 0) << s->errtxt;
            EXPECT_EQ(version_of(s.get()), version);
            EXPECT_EQ(read_qr_format(s.get()).level, level);
            const decoded d = zxing_read_one(s.get(), "QRCode", 2);
            EXPECT_TRUE(d.ok);
            EXPECT_EQ(d.bytes, data);

            record_ptr over = make(level, 0, mode == 3 ? 200 : 0);
            const int ret = encode_with(qr_code, over.get(), data_of(mode, n + 1));
            if (version < 40) {
                ASSERT_EQ(ret, 0) << over->errtxt;
                EXPECT_EQ(version_of(over.get()), version + 1);
            } else {
                EXPECT_EQ(ret, VORN_ERROR_TOO_LONG);
                EXPECT_STREQ(over->errtxt, "561: Input too long for selected error correction level");
                // A failed encode must leave no rows behind, so a caller cannot draw a half-made
                // symbol.
                EXPECT_EQ(over->rows, 0);
            }
        }
    }
}

TEST(QrCode, RoundTripContent) {
    // An empty expected_bytes means that the reader must return the input bytes unchanged. It is
    // filled in where the encoder converts the text, as from UTF-8 to Latin-1 or Shift JIS, or
    // turns a GS1 separator into the byte 0x1D.
    struct content_case {
        const char *name;
        std::string data;
        int input_mode;
        int eci;
        int option_3;
        std::string expected_bytes;
    };
    std::string all_bytes;
    // The string begins with a zero byte, so this case fails if any step measures the data by its
    // terminator instead of the passed length.
    for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
    const content_case cases[] = {
        {"mixed", "Invoice 2024-000123456789 total: EUR 1234.50 paid", VORN_DATA_MODE, 0, 0, ""},
        {"mixed-numeric-alpha", "ABC123456789012DEF", VORN_DATA_MODE, 0, 0, ""},
        {"binary", all_bytes, VORN_DATA_MODE, 0, 0, ""},
        {"latin1", "caf\xC3\xA9", VORN_UNICODE_MODE, 0, 0, "caf\xE9"},
        {"kanji-unicode", "\xE6\xBC\xA2\xE5\xAD\x97", VORN_UNICODE_MODE, 0, 0, "\x8A\xBF\x8E\x9A"},
        {"kanji-full-multibyte",
         "\x8A\xBF\x8E\x9A"
         "ABC",
         VORN_DATA_MODE, 0, 200, ""},
        {"eci-utf8", "\xE6\xBC\xA2\xE5\xAD\x97", VORN_UNICODE_MODE, 26, 0, ""},
        {"eci-shift-jis", "\xE6\xBC\xA2\xE5\xAD\x97", VORN_UNICODE_MODE, 20, 0, "\x8A\xBF\x8E\x9A"},
        {"eci-latin2",
         "\xC4\x8C"
         "a\xC5\xA1",
         VORN_UNICODE_MODE, 4, 0,
         "\xC8"
         "a\xB9"},
        {"eci-data-mode",
         "\xC8"
         "a\xB9",
         VORN_DATA_MODE, 4, 0, ""},
        {"eci-large", "ABC", VORN_DATA_MODE, 899, 0, ""},
        // UCS-2 doubles every ASCII byte and Shift JIS every backslash: the value array must grow.
        {"eci-ucs2", "AB\\c\xC3\xA9", VORN_UNICODE_MODE, 25, 0, std::string("\0A\0B\0\\\0c\0\xE9", 10)},
        {"eci-shift-jis-backslash", "a\\b\\", VORN_UNICODE_MODE, 20, 0,
         "a\x81\x5F"
         "b\x81\x5F"},
        // Pairs with a trail byte below 0x40, and the user-defined area, are not Kanji: sent as bytes.
        {"full-multibyte-non-kanji", "\x82\x30\x81\x7F\xF0\x40", VORN_DATA_MODE, 0, 200, ""},
        {"user-defined-area", "\xEE\x80\x80", VORN_UNICODE_MODE, 0, 0, "\xF0\x40"},
        {"gs1", "01095011010209171719050810ABCD1234[2110", VORN_GS1_MODE, 0, 0,
         "01095011010209171719050810ABCD1234\x1D"
         "2110"},
    };
    for (const content_case &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(-1, 0, c.option_3, c.input_mode);
        // Zero asks for no ECI. The other values here cover both header widths in practical use:
        // 899 needs the two-byte assignment number, the smaller ones fit in one byte.
        s->eci = c.eci;
        ASSERT_EQ(encode_with(qr_code, s.get(), c.data), 0) << s->errtxt;
        const decoded d = zxing_read_one(s.get(), "QRCode");
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.bytes, c.expected_bytes.empty() ? c.data : c.expected_bytes);
        if (c.input_mode == VORN_GS1_MODE) {
            // The identifier ]Q3 tells a reader that FNC1 stands in first position. Comparing the
            // bytes alone would not show a lost GS1 indicator.
            EXPECT_EQ(d.symbology_id, "]Q3");
        }
    }
    // A data "%" in GS1 alphanumeric data is doubled; zxing-cpp 1.4 drops what follows "%%", so the
    // wasm reader checks it.
    record_ptr s = make(-1, 0, 0, VORN_GS1_MODE);
    // Each "[" stands for an FNC1 separator and must come back as 0x1D, while both data "%" signs
    // must come back single.
    ASSERT_EQ(encode_with(qr_code, s.get(), "0101234567890128[10AB%C%[21X"), 0);
    const std::vector<decoded> d = qrtest::wasm_read_batch({matrix_to_image(s.get(), 4)}, "QRCode");
    ASSERT_TRUE(d[0].ok);
    EXPECT_EQ(d[0].bytes,
              "0101234567890128\x1D"
              "10AB%C%\x1D"
              "21X");
}

TEST(QrCode, FixedMasks) {
    const std::string data = "Fixed mask test 0123456789";
    for (int mask = 0; mask < 8; ++mask) {
        // The mask is stored plus one so that zero can mean automatic: mask 0 is 0x100 and mask 7
        // is 0x800.
        record_ptr s = make(2, 0, (mask + 1) << 8);
        ASSERT_EQ(encode_with(qr_code, s.get(), data), 0);
        const qrtest::qr_format f = read_qr_format(s.get());
        EXPECT_TRUE(f.valid);
        EXPECT_EQ(f.mask, mask);
        EXPECT_EQ(zxing_read_one(s.get(), "QRCode").bytes, data) << mask;
    }
    // 0 and 9-15 choose automatically.
    record_ptr automatic = make(2);
    ASSERT_EQ(encode_with(qr_code, automatic.get(), data), 0);
    // Comparing the whole module array also proves that an out-of-range mask value changes neither
    // version nor level.
    for (int option : {0x000, 0x900, 0xF00}) {
        record_ptr s = make(2, 0, option);
        ASSERT_EQ(encode_with(qr_code, s.get(), data), 0);
        EXPECT_EQ(std::memcmp(s->encoded_data, automatic->encoded_data, sizeof s->encoded_data), 0) << option;
    }
}

// Penalty of a finished symbol, computed from its modules alone.
int symbol_penalty(const vorn_symbol *s) {
    const int n = s->width;
    auto at = [&](int r, int c) { return qrtest::dark(s, r, c) ? 1 : 0; };
    int penalty = 0;
    for (int line = 0; line < n; ++line) {
        for (int vertical = 0; vertical < 2; ++vertical) {
            // Positions outside the symbol read as light, so the quiet zone can supply the light
            // modules beside a finder-like pattern at the edge.
            auto m = [&](int i) { return i < 0 || i >= n ? 0 : vertical ? at(i, line) : at(line, i); };
            for (int i = 0, run = 0; i < n; ++i) {
                run = i > 0 && m(i) == m(i - 1) ? run + 1 : 1;
                // A run scores 3 when it reaches five modules and 1 for each module after that, so
                // a run of seven costs 5.
                if (run == 5) penalty += 3;
                if (run > 5) penalty += 1;
            }
            for (int i = 0; i + 7 <= n; ++i) {
                const int pattern[7] = {1, 0, 1, 1, 1, 0, 1};
                bool match = true;
                for (int k = 0; k < 7; ++k) match = match && m(i + k) == pattern[k];
                if (!match) continue;
                // Four light modules on one side are enough, and having them on both sides still
                // costs 40 once.
                const bool before = !m(i - 1) && !m(i - 2) && !m(i - 3) && !m(i - 4);
                const bool after = !m(i + 7) && !m(i + 8) && !m(i + 9) && !m(i + 10);
                if (before || after) penalty += 40;
                // With the loop's own increment this moves on four modules. No match is lost,
                // because 1011101 cannot overlap a copy of itself shifted by one, two or three; a
                // shift of four can match, as in 10111011101.
                i += 3;
            }
        }
    }
    int darks = 0;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            darks += at(r, c);
            // The 2 by 2 blocks may overlap, so a uniform 3 by 3 area holds four of them and costs
            // 12.
            if (r + 1 < n && c + 1 < n && at(r, c) == at(r, c + 1) && at(r, c) == at(r + 1, c) &&
                at(r, c) == at(r + 1, c + 1)) {
                penalty += 3;
            }
        }
    }
    // Each full 5 percent away from an even split costs 10. With 43 percent dark modules the
    // deviation is 7, which floors to one step, and anything under 5 costs nothing.
    penalty += 10 * static_cast<int>(std::floor(std::fabs(100.0 * darks / (n * n) - 50.0) / 5.0));
    return penalty;
}

// Encodes each text with all eight masks forced, scores the finished symbols with symbol_penalty
// and expects the automatic choice to be the cheapest. The scoring shares no code with the
// encoder's own.
TEST(QrCode, AutomaticMaskHasLowestPenalty) {
    for (const std::string &data :
         {std::string("1"), std::string("HELLO WORLD"), std::string(120, 'x'), data_of(0, 400), data_of(2, 700)}) {
        record_ptr automatic = make();
        ASSERT_EQ(encode_with(qr_code, automatic.get(), data), 0);
        int best = -1, best_penalty = 0;
        for (int mask = 0; mask < 8; ++mask) {
            record_ptr s = make(-1, 0, (mask + 1) << 8);
            ASSERT_EQ(encode_with(qr_code, s.get(), data), 0);
            const int p = symbol_penalty(s.get());
            // The strict comparison keeps the first mask on a tie, so the encoder has to settle
            // equal penalties in favour of the lower mask number too.
            if (best < 0 || p < best_penalty) {
                best = mask;
                best_penalty = p;
            }
        }
        EXPECT_EQ(read_qr_format(automatic.get()).mask, best) << data.size();
    }
}

// Sizes of one, two and three 64-bit words per line, with and without version information, random data.
TEST(QrCode, AutomaticMaskHasLowestPenaltyAtEverySize) {
    // A fixed seed and plain remainders, without a library distribution, make the same data on
    // every run and platform.
    std::mt19937 rng(58);
    for (int version : {1, 2, 6, 7, 9, 10, 11, 20, 25, 26, 27, 33, 40}) {
        std::string data;
        // Three codewords are held back because a byte segment needs at most 4 + 16 = 20 header
        // bits. A text of qr_data_codewords - 3 bytes therefore fits the forced version even if it
        // all goes as bytes.
        const int length = 1 + static_cast<int>(rng() % (qr_data_codewords(version, 1) - 3));
        for (int i = 0; i < length; ++i) data += static_cast<char>(' ' + rng() % 95);
        // The version is fixed for the automatic symbol and the forced ones alike, so that they
        // differ in nothing but the mask.
        record_ptr automatic = make(1, version);
        ASSERT_EQ(encode_with(qr_code, automatic.get(), data), 0) << version;
        int best = -1, best_penalty = 0;
        for (int mask = 0; mask < 8; ++mask) {
            record_ptr s = make(1, version, (mask + 1) << 8);
            ASSERT_EQ(encode_with(qr_code, s.get(), data), 0);
            const int p = symbol_penalty(s.get());
            if (best < 0 || p < best_penalty) {
                best = mask;
                best_penalty = p;
            }
        }
        EXPECT_EQ(read_qr_format(automatic.get()).mask, best) << "version " << version;
    }
}

// Every mask's penalty, as the scorer counts it with the processor's population count and with the portable
// one, is the penalty of the symbol made with that mask forced, counted module by module; sizes on both
// sides of each line word edge.
TEST(QrCode, MaskPenaltiesOfBothBitCountsMatchTheModuleCount) {
    std::mt19937 rng(33);
    // Versions 11 and 12 are 61 and 65 modules wide, versions 27 and 28 are 125 and 129, so the
    // pairs lie on either side of 64 and 128 bits.
    for (int version : {1, 5, 7, 9, 10, 11, 12, 25, 26, 27, 28, 40}) {
        std::string data;
        const int length = 1 + static_cast<int>(rng() % (qr_data_codewords(version, 2) - 3));
        for (int i = 0; i < length; ++i) data += static_cast<char>(rng() % 256);
        std::vector<unsigned char> buf(data.begin(), data.end());
        int hardware[8], portable[8];
        record_ptr a = make(2, version), b = make(2, version);
        // The fourth argument selects the processor's bit count (1) or the portable one (0). Each
        // call gets its own record, so the finished modules can be compared as well as the eight
        // penalties.
        ASSERT_EQ(qr_mask_penalties(a.get(), buf.data(), length, 1, hardware), 0) << version;
        ASSERT_EQ(qr_mask_penalties(b.get(), buf.data(), length, 0, portable), 0) << version;
        EXPECT_EQ(std::memcmp(a->encoded_data, b->encoded_data, sizeof a->encoded_data), 0) << version;
        for (int mask = 0; mask < 8; ++mask) {
            record_ptr s = make(2, version, (mask + 1) << 8);
            ASSERT_EQ(encode_with(qr_code, s.get(), data), 0);
            // This ties the scorer to the independent module count. Comparing the two bit counts
            // with each other would miss an error they share.
            EXPECT_EQ(hardware[mask], symbol_penalty(s.get())) << "version " << version << " mask " << mask;
            EXPECT_EQ(portable[mask], hardware[mask]) << "version " << version << " mask " << mask;
        }
    }
}

TEST(QrCode, LevelAndVersionOptions) {
    record_ptr s = make(-1);
    ASSERT_EQ(encode_with(qr_code, s.get(), "HELLO"), 0);
    // With no level asked for, spare room goes into error correction. HELLO takes 4 + 9 + 28 = 41
    // bits and even level H of version 1 has 72, so the highest level is used.
    EXPECT_EQ(read_qr_format(s.get()).level, 4);
    EXPECT_EQ(version_of(s.get()), 1);
    s = make(1);
    ASSERT_EQ(encode_with(qr_code, s.get(), "HELLO"), 0);
    EXPECT_EQ(read_qr_format(s.get()).level, 1);
    // Automatic level rises only as far as the version allows: 34 digits fill version 1 at M.
    s = make(-1);
    ASSERT_EQ(encode_with(qr_code, s.get(), data_of(0, 34)), 0);
    EXPECT_EQ(version_of(s.get()), 1);
    EXPECT_EQ(read_qr_format(s.get()).level, 2);

    s = make(-1, 10);
    ASSERT_EQ(encode_with(qr_code, s.get(), "HELLO"), 0);
    EXPECT_EQ(s->width, 57);
    EXPECT_EQ(s->rows, 57);
    EXPECT_EQ(zxing_read_one(s.get(), "QRCode").bytes, "HELLO");
    // Values outside 1 to 40 are treated as no request, and the smallest fitting version is used
    // instead of an error.
    for (int option_2 : {0, 41, -1}) {
        s = make(-1, option_2);
        ASSERT_EQ(encode_with(qr_code, s.get(), "HELLO"), 0);
        EXPECT_EQ(s->width, 21) << option_2;
    }
    // Version 1 at L holds 152 bits and 18 bytes need 12 + 144 = 156. With the version fixed the
    // encoder must not grow the symbol, and it reports 569, not the 561 of an automatic version.
    s = make(1, 1);
    EXPECT_EQ(encode_with(qr_code, s.get(), data_of(2, 18)), VORN_ERROR_TOO_LONG);
    EXPECT_STREQ(s->errtxt, "569: Input too long for selected symbol size");
    EXPECT_EQ(s->rows, 0);
}

// A stream that ends exactly on the capacity carries no terminator and no pad codewords.
TEST(QrCode, StreamFillingCapacityExactly) {
    int found = 0;
    // The count is tested between versions, so the version in which the third case turns up is
    // still finished.
    for (int version = 1; version <= 12 && found < 3; ++version) {
        for (int level = 1; level <= 4; ++level) {
            for (int mode = 0; mode < 4; ++mode) {
                const int n = max_chars(version, level, mode);
                const std::string data = data_of(mode, n);
                std::vector<unsigned int> vals;
                if (mode == 3) {
                    for (size_t i = 0; i < data.size(); i += 2) {
                        // The casts keep bytes from 0x80 up from being sign-extended before they
                        // are joined: 0x89 and 0x40 must give 0x8940.
                        vals.push_back(static_cast<unsigned char>(data[i]) << 8 |
                                       static_cast<unsigned char>(data[i + 1]));
                    }
                } else {
                    vals.assign(data.begin(), data.end());
                }
                std::string modes(vals.size(), ' ');
                const int bits =
                    getBinaryLength(version, &modes[0], vals.data(), static_cast<int>(vals.size()), 0, 0, 0);
                // Most fills leave a few bits over and are skipped. Version 1 at M with 34 digits
                // is one that comes out even, at 128 bits.
                if (bits != 8 * qr_data_codewords(version, level)) continue;
                ++found;
                record_ptr s = make(level, 0, mode == 3 ? 200 : 0);
                ASSERT_EQ(encode_with(qr_code, s.get(), data), 0);
                EXPECT_EQ(version_of(s.get()), version);
                EXPECT_EQ(zxing_read_one(s.get(), "QRCode", 2).bytes, data);
            }
        }
    }
    // Without this check the test would pass without having encoded anything if no fill met the
    // capacity.
    EXPECT_GE(found, 1);
}

TEST(QrCode, Messages) {
    // Past the version-40 capacity of each level (bytes: 4 + 16 bits of header).
    const int byte_max[4] = {2953, 2331, 1663, 1273};
    for (int level = 1; level <= 4; ++level) {
        record_ptr ok = make(level);
        EXPECT_EQ(encode_with(qr_code, ok.get(), data_of(2, byte_max[level - 1])), 0) << level;
        EXPECT_EQ(version_of(ok.get()), 40);
        record_ptr s = make(level);
        EXPECT_EQ(encode_with(qr_code, s.get(), data_of(2, byte_max[level - 1] + 1)), VORN_ERROR_TOO_LONG);
        EXPECT_STREQ(s->errtxt, "561: Input too long for selected error correction level");
    }
    // Text the requested ECI cannot hold.
    record_ptr s = make(-1, 0, 0, VORN_UNICODE_MODE);
    // ECI 3 is ISO/IEC 8859-1, which has no kanji. The requested ECI is kept and the input
    // refused, without a change to another character set.
    s->eci = 3;
    EXPECT_EQ(encode_with(qr_code, s.get(), "\xE6\xBC\xA2"), VORN_ERROR_INVALID_DATA);
    EXPECT_STREQ(s->errtxt, "575: Invalid characters in input data");
    EXPECT_EQ(s->rows, 0);
    // Neither Latin-1 nor Shift JIS.
    s = make(-1, 0, 0, VORN_UNICODE_MODE);
    EXPECT_EQ(encode_with(qr_code, s.get(), "A\xC4\x80"), VORN_ERROR_INVALID_DATA);
    EXPECT_STREQ(s->errtxt, "800: Invalid character in input data");
    s = make(-1, 0, 0, VORN_UNICODE_MODE);
    // ECI 20 is Shift JIS, which has no e acute. The failure carries the same message as text
    // without an ECI, not the 575 of the other character sets.
    s->eci = 20;
    EXPECT_EQ(encode_with(qr_code, s.get(), "\xC3\xA9"), VORN_ERROR_INVALID_DATA);
    EXPECT_STREQ(s->errtxt, "800: Invalid character in input data");
}

TEST(QrCode, ThroughThePipeline) {
    record_ptr s = make_symbol(VORN_HIBC_QR);
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("A123BJC5D6E71"), 0), 0) << s->errtxt;
    const decoded d = zxing_read_one(s.get(), "QRCode");
    // The pipeline puts "+" in front of the 13 characters and a check character behind them, 15 in
    // all. The check character is tested here through the length alone.
    EXPECT_EQ(d.bytes.substr(0, 14), "+A123BJC5D6E71");
    EXPECT_EQ(d.bytes.size(), 15u);

    s = make_symbol(VORN_QRCODE);
    s->input_mode = VORN_GS1_MODE;
    ASSERT_EQ(
        VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("[01]09501101020917[10]AB12[21]7"), 0), 0)
        << s->errtxt;
    const decoded gs1 = zxing_read_one(s.get(), "QRCode");
    EXPECT_EQ(gs1.symbology_id, "]Q3");
    // The brackets are gone from the data. The 01 field has a fixed length and needs no separator,
    // the 10 field varies and is closed by 0x1D before 21, and the last field needs none.
    EXPECT_EQ(gs1.bytes,
              "0109501101020917"
              "10AB12\x1D"
              "217");

    s = make_symbol(VORN_QRCODE);
    s->input_mode = VORN_UNICODE_MODE;
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("\xE6\xBC\xA2\xE5\xAD\x97"), 0), 0)
        << s->errtxt;
    // The symbol carries Shift JIS bytes, so the comparison uses the reader's text, which is UTF-8
    // again.
    EXPECT_EQ(zxing_read_one(s.get(), "QRCode").text, "\xE6\xBC\xA2\xE5\xAD\x97");
}

TEST(QrCode, AutomaticEciThroughThePipeline) {
    // Neither Latin-1 nor Shift JIS holds U+0100: the pipeline retries with the first ECI that does.
    record_ptr s = make_symbol(VORN_QRCODE);
    s->input_mode = VORN_UNICODE_MODE;
    // The same character makes qr_code itself fail with error 800 in the Messages test. Here the
    // caller gets a warning, a finished symbol and the chosen ECI in the record.
    EXPECT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("\xC4\x80 A"), 0),
              VORN_WARN_USES_ECI);
    // ECI 6 is ISO/IEC 8859-4, which has U+0100; the Latin sets of ECI 3, 4 and 5 do not.
    EXPECT_EQ(s->eci, 6);
    EXPECT_EQ(zxing_read_one(s.get(), "QRCode").text, "\xC4\x80 A");
}

TEST(QrCode, EmptyInputAndDebugListing) {
    record_ptr s = make();
    // Empty input is no error for the encoder itself and gives a version 1 symbol.
    ASSERT_EQ(encode_with(qr_code, s.get(), ""), 0);
    EXPECT_EQ(s->width, 21);
    // 0x300 is mask 2 stored plus one, which the listing must show as the specified mask.
    s = make(-1, 0, 0x300);
    s->debug = 1;
    s->eci = 26;
    // The listing goes to standard output, so capturing has to start before the encode and is
    // closed by fetching the text.
    testing::internal::CaptureStdout();
    ASSERT_EQ(encode_with(qr_code, s.get(), "123456789012ab"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  Mode: NNNNNNNNNNNNBB"), std::string::npos) << out;
    EXPECT_NE(out.find("Estimated Binary Length: "), std::string::npos);
    EXPECT_NE(out.find("Number block (length 12)"), std::string::npos);
    EXPECT_NE(out.find("Mask: 2 (specified)"), std::string::npos);
    EXPECT_NE(out.find("Block 1: "), std::string::npos);
    s = make();
    s->debug = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(encode_with(qr_code, s.get(), "auto"), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("(automatic) 0:"), std::string::npos);
}

// UPNQR: version 15, level M, ECI 4 (ISO/IEC 8859-2), eight QR masks.
TEST(Upnqr, FixedFormRoundTrip) {
    record_ptr s = make_symbol(VORN_UPNQR);
    s->input_mode = VORN_UNICODE_MODE;
    const std::string text =
        "UPNQR\nPla\xC4\x8D"
        "ilo \xC5\xA1ole, \xC4\x8C"
        "esnova 12, 1000 Ljubljana\n00000012345";
    ASSERT_EQ(encode_with(upnqr, s.get(), text), 0) << s->errtxt;
    // The encoder sets the ECI itself; the test never asked for one.
    EXPECT_EQ(s->eci, 4);
    // 17 + 4 * 15 = 77: the size stays that of version 15 however short the text is, as the
    // one-letter pair further down also shows.
    EXPECT_EQ(s->width, 77);
    EXPECT_EQ(s->rows, 77);
    const qrtest::qr_format f = read_qr_format(s.get());
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.level, 2);
    const decoded d = zxing_read_one(s.get(), "QRCode");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.text, text);
    // Data mode passes ISO/IEC 8859-2 bytes as they are.
    s = make_symbol(VORN_UPNQR);
    // 0xC8 is C with caron in ISO/IEC 8859-2. Reading it back correctly shows that the ECI is
    // written in data mode too, since the byte alone would mean another letter in Latin-1.
    ASSERT_EQ(encode_with(upnqr, s.get(),
                          "\xC8"
                          "a"),
              0);
    EXPECT_EQ(zxing_read_one(s.get(), "QRCode").text,
              "\xC4\x8C"
              "a");
    EXPECT_EQ(s->width, 77);
}

TEST(Upnqr, Messages) {
    record_ptr s = make_symbol(VORN_UPNQR);
    s->input_mode = VORN_GS1_MODE;
    // GS1 input is refused outright, whatever its content, because the form leaves no room for an
    // FNC1 indicator beside its fixed ECI.
    EXPECT_EQ(encode_with(upnqr, s.get(), "[01]12345678901231"), VORN_ERROR_INVALID_OPTION);
    EXPECT_STREQ(s->errtxt, "571: UPNQR does not support GS-1 encoding");
    s = make_symbol(VORN_UPNQR);
    s->input_mode = VORN_UNICODE_MODE;
    EXPECT_EQ(encode_with(upnqr, s.get(), "\xE6\xBC\xA2"), VORN_ERROR_INVALID_DATA);
    EXPECT_STREQ(s->errtxt, "572: Invalid characters in input data");
    // 415 codewords less 32 header bits hold 411 bytes.
    s = make_symbol(VORN_UPNQR);
    // The header is 12 bits of ECI and 20 bits of byte mode and count: 415 * 8 - 32 = 3288 bits,
    // exactly 411 bytes. One more must fail, since the version cannot grow.
    ASSERT_EQ(encode_with(upnqr, s.get(), data_of(2, 411)), 0);
    EXPECT_EQ(zxing_read_one(s.get(), "QRCode").bytes, data_of(2, 411));
    s = make_symbol(VORN_UPNQR);
    EXPECT_EQ(encode_with(upnqr, s.get(), data_of(2, 412)), VORN_ERROR_TOO_LONG);
    EXPECT_STREQ(s->errtxt, "573: Input too long for selected symbol");
    EXPECT_EQ(s->rows, 0);
}

}  // namespace

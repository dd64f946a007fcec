// Code 39, LOGMARS, Extended Code 39, PZN and VIN: errors, texts and round trips through zxing-cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linear/code.h"
#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// Bar/space widths of row 0, one digit per element.
std::string read39(const vorn_symbol *s) {
    // The reader's text leaves out the start and stop asterisks but keeps a check character when
    // one was encoded, so "ABC" with a check comes back as "ABCX". The expected strings in the
    // tests below follow that.
    decoded d = zxing_read_one(s, "Code39");
    // A failed read has to be a non-fatal EXPECT, because ASSERT needs a function that returns
    // void. The text is returned all the same, and the caller's comparison reports a second
    // failure.
    EXPECT_TRUE(d.ok) << text_of(s);
    return d.text;
}

// Undoes the Full ASCII pairs of Code 39, independently of the encoder's table.
std::string full_ascii_decode(const std::string &raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // A shift character with nothing after it is no pair and falls through to the plain
        // branch, which copies it as it stands.
        if ((c == '$' || c == '%' || c == '/' || c == '+') && i + 1 < raw.size()) {
            const char n = raw[++i];
            if (c == '$') out += static_cast<char>(n - 'A' + 1);
            if (c == '+') out += static_cast<char>(n - 'A' + 'a');
            // /A onwards counts up from '!', so /L gives 33 + 11 = 44, the comma. /Z is the one
            // exception and stands for the colon.
            if (c == '/') out += n == 'Z' ? ':' : static_cast<char>(n - 'A' + '!');
            // The ranges are tested in rising order, so each needs only its upper bound: %G is
            // past 'E' and within 'J', and gives 'G' - 'F' + ';' = '<'. A letter that matches no
            // branch adds nothing, so the comparison with the data would then fail.
            if (c == '%') {
                if (n == 'U')
                    out += '\0';
                else if (n <= 'E')
                    out += static_cast<char>(n - 'A' + 27);
                else if (n <= 'J')
                    out += static_cast<char>(n - 'F' + ';');
                else if (n <= 'O')
                    out += static_cast<char>(n - 'K' + '[');
                else if (n <= 'S')
                    out += static_cast<char>(n - 'P' + '{');
                else if (n == 'T')
                    out += '\x7F';
                else if (n == 'V')
                    out += '@';
                else if (n == 'W')
                    out += '`';
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Each table entry lists nine bar and space widths and then the gap to the next character. A wrong
// entry here would show up in the round trips only as an unreadable symbol, so the structure is
// tested on its own first.
TEST(Code39, TableHasThreeWideElements) {
    for (int i = 0; i < 43; ++i) {
        std::string w = C39Table[i];
        ASSERT_EQ(w.size(), 10u);
        int wide = 0;
        // Wide elements are stored as '2' at this level; LOGMARS draws them three modules wide
        // later on.
        for (int k = 0; k < 9; ++k) wide += w[k] == '2';
        EXPECT_EQ(wide, 3) << kCode39Set[i];
        EXPECT_EQ(w[9], '1');
    }
}

// The check character is the sum of the character values mod 43. For "ABC" that is 10 + 11 + 12 =
// 33, which is X. For PZN the digits are padded to seven and weighted by position: 0012345 gives 3
// + 8 + 15 + 24 + 35 = 85, and 85 mod 11 = 8.
TEST(Code39, RoundTrip) {
    const std::string all = kCode39Set;
    struct {
        int symbology;
        // A value of 1 asks for the check character. A value such as 5 counts as 0, which
        // TextsAndRatio checks directly.
        int option_2;
        std::string data;
        std::string expected;  // what the reader reports (data and the check character, if any)
    } cases[] = {
        {VORN_CODE39, 0, all, all},
        {VORN_CODE39, 0, "A", "A"},
        {VORN_CODE39, 0, "abc", "ABC"},
        {VORN_CODE39, 1, "ABC", "ABCX"},
        {VORN_CODE39, 1, "CODE 39", "CODE 39R"},  // 113 mod 43 = 27
        {VORN_CODE39, 0, std::string(85, '7'), std::string(85, '7')},
        {VORN_CODE39, 5, "12345", "12345"},
        {VORN_LOGMARS, 0, "LOGMARS-1", "LOGMARS-1"},
        {VORN_LOGMARS, 1, std::string(30, 'Z'), std::string(30, 'Z') + kCode39Set[(30 * 35) % 43]},
        {VORN_HIBC_39, 0, "+A19", "+A19"},
        {VORN_PZN, 0, "12345", "-00123458"},
        {VORN_PZN, 0, "1234567", "-12345678"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        s->option_2 = c.option_2;
        // PZN has its own encoder, which pads the digits and adds the leading hyphen and the check
        // digit. The other symbologies here go straight to c39, so the HIBC data must already
        // carry its plus sign and check.
        const int r =
            c.symbology == VORN_PZN ? encode_with(pharmazentral, s.get(), c.data) : encode_with(c39, s.get(), c.data);
        ASSERT_EQ(r, 0) << c.data;
        EXPECT_EQ(read39(s.get()), c.expected) << c.data;
    }
}

TEST(Code39, TextsAndRatio) {
    auto s = make_symbol(VORN_CODE39);
    // The test keeps this buffer itself and calls c39 on it directly, so that it can look at the
    // change c39 makes to its input.
    std::vector<unsigned char> buf = bytes_of("abc");
    buf.push_back(0);
    ASSERT_EQ(c39(s.get(), buf.data(), 3), 0);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 3), "ABC");  // upper-cased in place
    EXPECT_EQ(text_of(s.get()), "*ABC*");
    // Plain Code 39 is drawn at 2:1, so no element is three modules wide. LOGMARS further down is
    // the opposite case, with 3 and no 2.
    EXPECT_EQ(widths_of(s.get()).find('3'), std::string::npos);

    s = make_symbol(VORN_CODE39);
    s->option_2 = 1;
    ASSERT_EQ(encode_with(c39, s.get(), "ABC"), 0);
    EXPECT_EQ(text_of(s.get()), "*ABCX*");

    s = make_symbol(VORN_CODE39);
    s->option_2 = 5;
    ASSERT_EQ(encode_with(c39, s.get(), "ABC"), 0);
    // An option outside the accepted range is written back as 0 in the record, so the caller can
    // see which setting was used.
    EXPECT_EQ(s->option_2, 0);
    EXPECT_EQ(text_of(s.get()), "*ABC*");

    s = make_symbol(VORN_LOGMARS);
    s->option_2 = 1;
    ASSERT_EQ(encode_with(c39, s.get(), "ABC"), 0);
    EXPECT_EQ(text_of(s.get()), "ABCX");
    // At 3:1 a character takes 3 * 3 + 6 = 15 modules and its gap one more. Six characters, the
    // last without a gap, make 5 * 16 + 15 = 95.
    const std::string w = widths_of(s.get());
    EXPECT_EQ(w.find('2'), std::string::npos);
    EXPECT_NE(w.find('3'), std::string::npos);
    // Start, three data characters, check, stop: 3 wide of 9 elements at 3:1, plus gaps.
    EXPECT_EQ(s->width, 5 * 16 + 15);

    s = make_symbol(VORN_PZN);
    // The text below the bars has the prefix "PZN " that the bars themselves do not carry.
    ASSERT_EQ(encode_with(pharmazentral, s.get(), "12345"), 0);
    EXPECT_EQ(text_of(s.get()), "PZN -00123458");
}

// Lengths are tested one past the limit. Fifty lower-case letters pass the length test of Extended
// Code 39 but double to 100 characters, more than the 85 that Code 39 takes, so the message is
// then 323 and not 328.
TEST(Code39, Errors) {
    struct {
        int symbology;
        std::string data;
        int code;
        const char *message;
    } cases[] = {
        {VORN_CODE39, std::string(86, 'A'), 5, "323: Input too long"},
        {VORN_CODE39, "AB*", 6, "324: Invalid characters in data"},
        {VORN_CODE39, "a_b", 6, "324: Invalid characters in data"},
        {VORN_LOGMARS, std::string(31, 'A'), 5, "322: Input too long"},
        {VORN_HIBC_39, std::string(69, 'A'), 5, "319: Input too long"},
        {VORN_EXCODE39, std::string(86, 'a'), 5, "328: Input too long"},
        {VORN_EXCODE39, "caf\xE9", 6, "329: Invalid characters in input data"},
        {VORN_EXCODE39, std::string(50, 'a'), 5, "323: Input too long"},
        {VORN_PZN, "12345678", 5, "325: Input wrong length"},
        {VORN_PZN, "12a", 6, "326: Invalid characters in data"},
        // "0000032": 3 * 6 + 2 * 7 = 32, and 32 mod 11 = 10.
        {VORN_PZN, "32", 6, "327: Invalid PZN Data"},
        {VORN_VIN, "1M8GDM9A_KP042788", 6, "337: Invalid characters in input data"},
        {VORN_VIN, "1M8GDM9AXKP04278", 5, "336: Input wrong length, 17 characters required"},
        {VORN_VIN, "1m8gdm9axkp042788", 6, "337: Invalid characters in input data"},
        {VORN_VIN, "1M8GDM9AIKP042788", 6, "337: Invalid characters in input data"},
        {VORN_VIN, "1M8GDM9A1KP042788", 6, "338: Invalid check digit in input data"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        vorn_encoder e = c.symbology == VORN_EXCODE39 ? ec39
                         : c.symbology == VORN_PZN    ? pharmazentral
                         : c.symbology == VORN_VIN    ? vin
                                                      : c39;
        EXPECT_EQ(encode_with(e, s.get(), c.data), c.code) << c.data;
        EXPECT_STREQ(s->errtxt, c.message) << c.data;
        // A refused input must leave the record without rows or width, or a caller could draw half
        // a symbol.
        EXPECT_EQ(s->rows, 0);
        EXPECT_EQ(s->width, 0);
    }
    // The longest accepted lengths, 30 and 68, are the other side of the limits tested above.
    auto s = make_symbol(VORN_LOGMARS);
    EXPECT_EQ(encode_with(c39, s.get(), std::string(30, 'A')), 0);
    s = make_symbol(VORN_HIBC_39);
    EXPECT_EQ(encode_with(c39, s.get(), std::string(68, 'A')), 0);
}

TEST(ExtendedCode39, RoundTripsAllAscii) {
    std::string all;
    for (int c = 0; c < 128; ++c) all += static_cast<char>(c);
    // The 128 characters are split because most of them become pairs and a symbol holds 85. The
    // last slice, 80 to 127, has 11 capitals and 37 characters that need a pair: 11 + 74 = 85,
    // exactly full.
    const std::string cases[] = {
        all.substr(0, 40), all.substr(40, 40), all.substr(80, 48), "Hello, World!", "a", "$%/+-.", "@`~\x7F",
    };
    for (const std::string &data : cases) {
        auto s = make_symbol(VORN_EXCODE39);
        ASSERT_EQ(encode_with(ec39, s.get(), data), 0) << data;
        EXPECT_EQ(full_ascii_decode(read39(s.get())), data);
    }
    auto s = make_symbol(VORN_EXCODE39);
    // The literal is in two pieces because "\x7Fc" would be read as one longer hex escape. Tab and
    // DEL cannot be printed and appear as spaces in the text.
    ASSERT_EQ(encode_with(ec39, s.get(),
                          std::string("a\tb\x7F"
                                      "c",
                                      5)),
              0);
    EXPECT_EQ(text_of(s.get()), "a b c");
    s = make_symbol(VORN_EXCODE39);
    s->option_2 = 1;
    ASSERT_EQ(encode_with(ec39, s.get(), "ab"), 0);
    EXPECT_EQ(text_of(s.get()), "ab");  // the check character is in the bars only
    // The check runs over the expanded characters and not over "ab": 41 + 10 + 41 + 11 = 103, and
    // 103 mod 43 = 17, which is H.
    EXPECT_EQ(read39(s.get()), std::string("+A+B") + kCode39Set[(41 + 10 + 41 + 11) % 43]);
}

TEST(Vin, ChecksAndEncodes) {
    struct {
        std::string data;
        int option_2;
    } cases[] = {
        {"1M8GDM9AXKP042788", 0},                            // check digit X
        {"1M8GDM9AXKP042788", 1},                            // import indicator
        {"5GZCZ43D13S812715", 0}, {"WP0ZZZ99ZTS392124", 0},  // not North American: position 9 is not checked
        {"9BWZZZ377VT004251", 0}, {"6T1BF3EK0EU123456", 0},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(VORN_VIN);
        s->option_2 = c.option_2;
        ASSERT_EQ(encode_with(vin, s.get(), c.data), 0) << c.data;
        EXPECT_EQ(text_of(s.get()), c.data);
        EXPECT_EQ(read39(s.get()), (c.option_2 & 1 ? "I" : "") + c.data);
    }
}

}  // namespace

namespace {

// The whole path from data to bitmap is read by zbarimg, a second reader besides zxing-cpp. For
// HIBC the pipeline turns "a1" into "+A1" and adds its check: 41 + 10 + 1 = 52, and 52 mod 43 = 9.
TEST(Code39, ThroughThePipeline) {
    struct {
        int symbology;
        const char *data;
        int option_2;
        const char *text;
        const char *read;
    } cases[] = {
        {VORN_HIBC_39, "a1", 1, "*+A19*", "+A19"},  // HIBC adds its own check, never Code 39's
        {VORN_CODE39, "CODE39", 1, "*CODE39W*", "CODE39W"},
        {VORN_LOGMARS, "LOG-1", 0, "LOG-1", "LOG-1"},
        {VORN_PZN, "12345", 0, "PZN -00123458", "-00123458"},
        {VORN_VIN, "1M8GDM9AXKP042788", 0, "1M8GDM9AXKP042788", "1M8GDM9AXKP042788"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        s->option_2 = c.option_2;
        // With length -1 the pipeline has to find the end of the string itself.
        ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(c.data), -1), 0) << c.data;
        EXPECT_EQ(text_of(s.get()), c.text);
        ASSERT_EQ(VornBarcode_Buffer(s.get(), 0), 0);
        const grey_image image = rgb_to_image(s->bitmap, s->bitmap_width, s->bitmap_height);
        // zbarimg ends its result with a newline, which the expected text therefore needs too.
        EXPECT_EQ(run_reader(image, "zbarimg --raw -q"), std::string(c.read) + "\n") << c.data;
    }
}

}  // namespace

namespace {

TEST(Code39, DebugListings) {
    auto s = make_symbol(VORN_PZN);
    s->debug = 1;
    // Only one capture of standard output can be active in GoogleTest, so each has to be fetched
    // before the next one starts.
    testing::internal::CaptureStdout();
    ASSERT_EQ(encode_with(pharmazentral, s.get(), "12345"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PZN: -00123458, check digit 8\n");

    s = make_symbol(VORN_VIN);
    s->debug = 1;
    testing::internal::CaptureStdout();
    // The listing is printed even though the number is refused, and shows the digit given beside
    // the one calculated.
    EXPECT_EQ(encode_with(vin, s.get(), "1M8GDM9A1KP042788"), 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Producing VIN code: 1M8GDM9A1KP042788\nInput check was 1, calculated check is X\n");
}

}  // namespace

namespace {

TEST(Code39, StackingStopsAtTheLastRow) {
    auto s = make_symbol(VORN_CODE39);
    // Encoding again into the same record adds a row each time. The return value is ignored
    // because the last five calls find no room, and only the row count matters here.
    for (int i = 0; i < VORN_MAX_ROWS + 5; ++i) encode_with(c39, s.get(), "ABC");
    EXPECT_EQ(s->rows, VORN_MAX_ROWS);
}

}  // namespace

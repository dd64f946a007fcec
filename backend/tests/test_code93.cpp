// Code 93: full ASCII expansion, check characters, errors and round trips through zxing-cpp.
#include <gtest/gtest.h>

#include <string>

#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

TEST(Code93, RoundTripsAllAscii) {
    std::string all;
    for (int c = 1; c < 128; ++c) all += static_cast<char>(c);
    const std::string cases[] = {
        "CODE 93",          "TEST93",        "A",
        "Hello, World!",    "$%+/-. ",       all.substr(0, 50),
        all.substr(50, 50), all.substr(100), std::string(107, '9'),
    };
    for (const std::string &data : cases) {
        auto s = make_symbol(VORN_CODE93);
        ASSERT_EQ(encode_with(c93, s.get(), data), 0) << data;
        decoded d = zxing_read_one(s.get(), "Code93");
        ASSERT_TRUE(d.ok) << data;
        EXPECT_EQ(d.text, data);
    }
}

TEST(Code93, CheckCharactersAndText) {
    // "TEST93": the worked example of the AIM Uniform Symbology for Code 93 has C = "+" (value 41) and K = "6".
    auto s = make_symbol(VORN_CODE93);
    ASSERT_EQ(encode_with(c93, s.get(), "TEST93"), 0);
    EXPECT_EQ(text_of(s.get()), "TEST93+6");
    // Start, 6 data, C, K, stop with its termination bar: 9 modules each, plus one.
    EXPECT_EQ(s->width, 10 * 9 + 1);

    // A lone NUL expands to the two characters (%) U.
    s = make_symbol(VORN_CODE93);
    const unsigned char nul[] = {0};
    ASSERT_EQ(c93(s.get(), const_cast<unsigned char *>(nul), 1), 0);
    EXPECT_EQ(s->width, 6 * 9 + 1);
    const std::string text = text_of(s.get());
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0], ' ');
    // C: U (30) * 1 + (%) (44) * 2 = 118, mod 47 = 24 ("O"); K: 24 + 60 + 132 = 216, mod 47 = 28 ("S").
    EXPECT_EQ(text.substr(1), "OS");
}

TEST(Code93, Errors) {
    struct {
        std::string data;
        int code;
        const char *message;
    } cases[] = {
        {std::string(108, 'A'), 5, "330: Input too long"},
        {"caf\xE9", 6, "331: Invalid characters in input data"},
        {std::string(54, 'a'), 5, "332: Input too long"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(VORN_CODE93);
        EXPECT_EQ(encode_with(c93, s.get(), c.data), c.code);
        EXPECT_STREQ(s->errtxt, c.message);
        EXPECT_EQ(s->rows, 0);
    }
    auto s = make_symbol(VORN_CODE93);
    EXPECT_EQ(encode_with(c93, s.get(), std::string(53, 'a') + "A"), 0);  // exactly 107 characters
}

}  // namespace

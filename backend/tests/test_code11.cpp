// Code 11: check digits against worked examples, widths and errors.
#include <gtest/gtest.h>

#include <string>

#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

TEST(Code11, CheckDigits) {
    struct {
        const char *data;
        int option_2;
        const char *text;
    } cases[] = {
        {"123-45", 0, "123-4552"},  // C = 71 mod 11 = 5, K = 101 mod 11 = 2
        {"123-45", 1, "123-455"},
        {"123-45", 2, "123-45"},
        // C: ten 1s weigh 1 to 10, 55 = 0 mod 11; K: C weighs 1, the 1s 2 to 9, 1, 2: 47 = 3 mod 11.
        {"1111111111", 0, "111111111103"},
        {"-", 1, "--"},  // a check value of 10 is written "-"
        // Weights cycle after 10 for C: twelve 9s weigh 1..10, 1, 2 = 58 * 9 = 522 mod 11 = 5.
        {"999999999999", 1, "9999999999995"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(VORN_CODE11);
        s->option_2 = c.option_2;
        ASSERT_EQ(encode_with(code_11, s.get(), c.data), 0) << c.data;
        EXPECT_EQ(text_of(s.get()), c.text);
    }
}

TEST(Code11, Widths) {
    auto s = make_symbol(VORN_CODE11);
    s->option_2 = 2;
    ASSERT_EQ(encode_with(code_11, s.get(), "0-9"), 0);
    // Start, "0", "-", "9", stop; every character ends in a narrow gap except the stop.
    EXPECT_EQ(widths_of(s.get()),
              "112211"
              "111121"
              "112111"
              "211111"
              "11221");
    s = make_symbol(VORN_CODE11);
    ASSERT_EQ(encode_with(code_11, s.get(), "123-45"), 0);
    // After the start and six data characters: C = 5, K = 2, stop.
    EXPECT_EQ(widths_of(s.get()).substr(6 * 7),
              "212111"
              "121121"
              "11221");
}

TEST(Code11, Errors) {
    struct {
        std::string data;
        int option_2;
        int code;
        const char *message;
    } cases[] = {
        {std::string(122, '1'), 0, 5, "320: Input too long"},
        {"12A", 0, 6, "321: Invalid characters in data"},
        {"123-45", 3, 8, "339: Invalid check digit version"},
        {"123-45", -1, 8, "339: Invalid check digit version"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(VORN_CODE11);
        s->option_2 = c.option_2;
        EXPECT_EQ(encode_with(code_11, s.get(), c.data), c.code);
        EXPECT_STREQ(s->errtxt, c.message);
        EXPECT_EQ(s->rows, 0);
    }
    auto s = make_symbol(VORN_CODE11);
    EXPECT_EQ(encode_with(code_11, s.get(), std::string(121, '-')), 0);
}

}  // namespace

namespace {

TEST(Code11, DebugListing) {
    struct {
        int option_2;
        const char *listing;
    } cases[] = {{0, "Check digit (2): 52\n"}, {1, "Check digit (1): 5\n"}, {2, "Check digit (0): <none>\n"}};
    for (const auto &c : cases) {
        auto s = make_symbol(VORN_CODE11);
        s->option_2 = c.option_2;
        s->debug = 1;
        testing::internal::CaptureStdout();
        ASSERT_EQ(encode_with(code_11, s.get(), "123-45"), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.listing);
    }
}

}  // namespace

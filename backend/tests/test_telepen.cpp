// Telepen and Telepen Numeric: characters read back from the element widths, check character, errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// Reads Telepen elements back into bits, least significant first, as a reader does: a narrow pair is
// a 1, a wide bar and narrow space 00, a wide bar and wide space 010; a narrow bar and wide space is 01
// and opens a run of narrow pairs (1s) that the next narrow bar and wide space (10) closes. Each
// character is 16 modules with even parity. Returns -1 values on malformed input.
std::vector<int> telepen_values(const std::string &elements) {
    std::vector<int> bits;
    bool open = false;  // inside a 01 ... 10 run
    for (size_t i = 0; i + 1 < elements.size(); i += 2) {
        const std::string pair = elements.substr(i, 2);
        if (pair == "11") {
            bits.push_back(1);
        } else if (pair == "13") {
            bits.push_back(open ? 1 : 0);
            bits.push_back(open ? 0 : 1);
            open = !open;
        } else if (!open && pair == "31") {
            bits.insert(bits.end(), {0, 0});
        } else if (!open && pair == "33") {
            bits.insert(bits.end(), {0, 1, 0});
        } else {
            return {-1};
        }
    }
    if (open) return {-1};
    std::vector<int> values;
    if (bits.size() % 8 != 0) return {-1};
    for (size_t c = 0; c < bits.size(); c += 8) {
        int v = 0, ones = 0;
        for (int k = 0; k < 8; ++k) {
            ones += bits[c + k];
            if (k < 7) v |= bits[c + k] << k;
        }
        values.push_back(ones % 2 == 0 ? v : -1);
    }
    return values;
}

// Start "_", data, check, stop "z" (whose final narrow space is part of the row).
std::vector<int> data_values(const vorn_symbol *s) {
    std::vector<int> v = telepen_values(widths_of(s));
    EXPECT_GE(v.size(), 3u);
    if (v.size() < 3) return {};
    EXPECT_EQ(v.front(), '_');
    EXPECT_EQ(v.back(), 'z');
    int sum = 0;
    for (size_t i = 1; i + 1 < v.size(); ++i) sum += v[i];
    EXPECT_EQ(sum % 127, 0) << "check character";
    return std::vector<int>(v.begin() + 1, v.end() - 2);
}

std::vector<int> ascii(const std::string &s) { return std::vector<int>(s.begin(), s.end()); }

TEST(Telepen, CharacterPatterns) {
    struct {
        unsigned char c;
        const char *widths;
    } cases[] = {
        {0, "31313131"},
        {'0', "3131111131"},
        {'A', "11313133"},
        // Published character table: 0110 is 01 and 10, each a narrow bar and wide space.
        {6, "13133131"},
        {13, "1113133111"},
        {14, "1311133111"},
        {30, "1311111331"},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(VORN_TELEPEN);
        unsigned char buf[2] = {c.c, 0};
        ASSERT_EQ(telepen(s.get(), buf, 1), 0);
        const std::string w = widths_of(s.get());
        EXPECT_EQ(w.substr(0, 12), "111111111133");  // start "_"
        EXPECT_EQ(w.substr(12, std::string(c.widths).size()), c.widths) << int(c.c);
    }
    // Every ASCII character is 16 modules and reads back as itself.
    for (int c = 0; c < 128; ++c) {
        record_ptr s = make_symbol(VORN_TELEPEN);
        unsigned char buf[2] = {static_cast<unsigned char>(c), 0};
        ASSERT_EQ(telepen(s.get(), buf, 1), 0);
        EXPECT_EQ(s->width, 4 * 16) << c;
        EXPECT_EQ(data_values(s.get()), std::vector<int>{c}) << c;
    }
}

TEST(Telepen, AsciiReadsBack) {
    for (const std::string &data :
         std::vector<std::string>{"ABC", "Telepen 123", "~!@#$%^&*()_+{}|:<>?", std::string(30, 'z'),
                                  std::string("A\0B", 3), std::string(1, '\x7F')}) {
        record_ptr s = make_symbol(VORN_TELEPEN);
        ASSERT_EQ(encode_with(telepen, s.get(), data), 0);
        EXPECT_EQ(data_values(s.get()), ascii(data));
        std::string text = data;
        for (char &ch : text) {
            if (ch == '\0') ch = ' ';
        }
        EXPECT_EQ(text_of(s.get()), text);
    }
}

TEST(Telepen, CheckCharacter) {
    // "A" is 65: the check is 127 - 65 = 62, ">". A sum that is a multiple of 127 gives NUL.
    record_ptr s = make_symbol(VORN_TELEPEN);
    ASSERT_EQ(encode_with(telepen, s.get(), "A"), 0);
    std::vector<int> v = telepen_values(widths_of(s.get()));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[2], '>');

    record_ptr zero = make_symbol(VORN_TELEPEN);
    ASSERT_EQ(encode_with(telepen, zero.get(), "?@"), 0);  // 63 + 64 = 127
    v = telepen_values(widths_of(zero.get()));
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[3], 0);
}

TEST(Telepen, NumericPairs) {
    struct {
        const char *data;
        const char *text;
        std::vector<int> values;
    } cases[] = {
        {"123", "0123", {1 + 27, 23 + 27}},
        {"1X", "1X", {1 + 17}},
        {"1x", "1X", {1 + 17}},
        {"00", "00", {27}},
        {"99", "99", {126}},
        {"0X", "0X", {17}},
        {"123456", "123456", {39, 61, 83}},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(VORN_TELEPEN_NUM);
        std::string data = c.data;
        std::vector<unsigned char> buf(data.begin(), data.end());
        buf.push_back(0);
        ASSERT_EQ(telepen_num(s.get(), buf.data(), static_cast<int>(data.size())), 0) << data;
        EXPECT_EQ(text_of(s.get()), c.text);
        EXPECT_EQ(data_values(s.get()), c.values) << data;
        EXPECT_EQ(std::string(buf.begin(), buf.end() - 1), data);  // the caller's buffer is not changed
    }
}

TEST(Telepen, Errors) {
    struct {
        int symbology;
        vorn_encoder encoder;
        std::string data;
        int code;
        const char *message;
    } cases[] = {
        {VORN_TELEPEN, telepen, std::string(30, 'A'), 0, ""},
        {VORN_TELEPEN, telepen, std::string(31, 'A'), 5, "390: Input too long"},
        {VORN_TELEPEN, telepen, "AB\x80", 6, "391: Invalid characters in input data"},
        {VORN_TELEPEN, telepen, "\xFF", 6, "391: Invalid characters in input data"},
        {VORN_TELEPEN_NUM, telepen_num, std::string(60, '5'), 0, ""},
        {VORN_TELEPEN_NUM, telepen_num, std::string(59, '5'), 0, ""},
        {VORN_TELEPEN_NUM, telepen_num, std::string(61, '5'), 5, "392: Input too long"},
        {VORN_TELEPEN_NUM, telepen_num, "12A4", 6, "393: Invalid characters in data"},
        {VORN_TELEPEN_NUM, telepen_num, "12 4", 6, "393: Invalid characters in data"},
        {VORN_TELEPEN_NUM, telepen_num, "X1", 6, "394: Invalid position of X in Telepen data"},
        {VORN_TELEPEN_NUM, telepen_num, "12XX", 6, "394: Invalid position of X in Telepen data"},
        {VORN_TELEPEN_NUM, telepen_num, "X", 0, ""},  // read as "0X"
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(c.symbology);
        EXPECT_EQ(encode_with(c.encoder, s.get(), c.data), c.code) << c.data;
        EXPECT_STREQ(s->errtxt, c.message) << c.data;
        EXPECT_EQ(s->rows, c.code ? 0 : 1) << c.data;
    }
}

}  // namespace

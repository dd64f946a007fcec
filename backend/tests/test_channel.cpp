// Channel Code: the characters against a brute-force enumeration of the standard's character set,
// channel selection, texts and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// No bar is narrow after four narrow elements (the finder's last three elements count): five narrow
// elements ending in a bar would read as part of a finder.
bool bars_allowed(const std::string &data) {
    const std::string all = "111" + data;
    for (size_t bar = 4; bar < all.size(); bar += 2) {
        if (all.compare(bar - 4, 5, "11111") == 0) return false;
    }
    return true;
}

// Every data part of N channels in the generation order of ANSI/AIM BC12: (space, bar) pairs in
// lexicographic order, space and bar widths each summing to 2N - 1, and bars_allowed.
void enumerate(int n, std::string &current, std::vector<std::string> &out, int spaces = 0, int bars = 0) {
    const int budget = 2 * n - 1;
    const int placed = static_cast<int>(current.size());
    if (placed == 2 * n) {
        if (spaces == budget && bars == budget && bars_allowed(current)) out.push_back(current);
        return;
    }
    const bool is_bar = placed % 2 == 1;
    const int used = is_bar ? bars : spaces;
    const int left_after = n - 1 - placed / 2;  // elements of this kind still to come
    for (int w = 1; used + w + left_after <= budget; ++w) {
        current += static_cast<char>('0' + w);
        enumerate(n, current, out, spaces + (is_bar ? 0 : w), bars + (is_bar ? w : 0));
        current.pop_back();
    }
}

std::string encode_value(int value, int channels) {
    auto s = make_symbol(VORN_CHANNEL);
    s->option_2 = channels;
    EXPECT_EQ(encode_with(channel_code, s.get(), std::to_string(value)), 0) << value;
    const std::string w = widths_of(s.get());
    // Finder of nine narrow elements; the final bar of the data part ends the row.
    EXPECT_EQ(w.substr(0, 9), "111111111");
    return w.substr(9);
}

TEST(ChannelCode, MatchesTheStandardEnumeration) {
    for (int n = 3; n <= 5; ++n) {
        std::vector<std::string> all;
        std::string current;
        enumerate(n, current, all);
        const int largest[] = {26, 292, 3493};
        ASSERT_EQ(static_cast<int>(all.size()), largest[n - 3] + 1);
        for (size_t v = 0; v < all.size(); v += n == 5 ? 7 : 1) {
            EXPECT_EQ(encode_value(static_cast<int>(v), n), all[v]) << n << " " << v;
        }
        EXPECT_EQ(encode_value(static_cast<int>(all.size()) - 1, n), all.back());
    }
}

TEST(ChannelCode, WideChannelCountsStayOrdered) {
    // For 6 to 8 channels: consecutive values give increasing, valid characters.
    const int largest[] = {44072, 576688, 7742862};
    for (int n = 6; n <= 8; ++n) {
        const int top = largest[n - 6];
        std::string previous;
        for (int v : {0, 1, 2, 115337, 115338, 119120, 119121, top / 2, top / 2 + 1, top - 1, top}) {
            if (v > top) continue;
            const std::string w = encode_value(v, n);
            ASSERT_EQ(static_cast<int>(w.size()), 2 * n);
            int spaces = 0, bars = 0;
            for (size_t i = 0; i < w.size(); ++i) (i % 2 ? bars : spaces) += w[i] - '0';
            EXPECT_EQ(spaces, 2 * n - 1);
            EXPECT_EQ(bars, 2 * n - 1);
            EXPECT_TRUE(bars_allowed(w)) << v;
            EXPECT_LT(previous, w) << v;
            previous = w;
        }
    }
}

TEST(ChannelCode, ChannelSelectionAndText) {
    struct {
        const char *data;
        int option_2;
        int channels;
        const char *text;
    } cases[] = {
        {"26", 0, 3, "26"},           {"27", 0, 4, "027"},    {"0", 0, 3, "00"}, {"292", 0, 4, "292"},
        {"293", 0, 5, "0293"},        {"007", 0, 4, "007"},  // three digits need 4
        {"7742862", 0, 8, "7742862"}, {"5", 8, 8, "0000005"}, {"5", 2, 3, "05"}, {"12", 9, 3, "12"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(VORN_CHANNEL);
        s->option_2 = c.option_2;
        ASSERT_EQ(encode_with(channel_code, s.get(), c.data), 0) << c.data;
        EXPECT_EQ(text_of(s.get()), c.text);
        EXPECT_EQ(s->width, 9 + 2 * (2 * c.channels - 1)) << c.data;
    }
}

TEST(ChannelCode, Errors) {
    struct {
        const char *data;
        int option_2;
        int code;
        const char *message;
    } cases[] = {
        {"12345678", 0, 5, "333: Input too long"},   {"12a", 0, 6, "334: Invalid characters in data"},
        {"27", 3, 6, "335: Value out of range"},     {"7742863", 0, 6, "335: Value out of range"},
        {"576689", 7, 6, "335: Value out of range"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(VORN_CHANNEL);
        s->option_2 = c.option_2;
        EXPECT_EQ(encode_with(channel_code, s.get(), c.data), c.code);
        EXPECT_STREQ(s->errtxt, c.message);
        EXPECT_EQ(s->rows, 0);
    }
}

}  // namespace

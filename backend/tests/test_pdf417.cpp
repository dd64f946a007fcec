#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common.h"
#include "decode_util.h"
#include "encoders.h"
#include "fixtures.h"
#include "pdf417.h"

namespace {

int value_of(int cluster_index, unsigned int pattern16) {
    static const std::vector<std::map<unsigned, int>> maps = [] {
        std::vector<std::map<unsigned, int>> m(3);
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 929; ++v) m[c][pdf_bitpattern[c * 929 + v]] = v;
        return m;
    }();
    auto it = maps[cluster_index].find(pattern16);
    return it == maps[cluster_index].end() ? -1 : it->second;
}

unsigned int bits_at(const vorn_symbol *s, int row, int col, int n) {
    unsigned int v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | module_is_set(s, row, col + i);
    return v;
}

// Data codewords of a PDF417 symbol, row by row, read back through the pattern table.
std::vector<int> read_pdf(const vorn_symbol *s) {
    const int columns = (s->width - 69) / 17;
    std::vector<int> out;
    for (int r = 0; r < s->rows; ++r)
        for (int c = 0; c < columns; ++c) out.push_back(value_of(r % 3, bits_at(s, r, 34 + 17 * c, 16)));
    return out;
}

// Decimal digits (without the leading 1) of 15 base-900 codewords.
std::string digits_of(const std::vector<int> &group) {
    std::vector<int> dec{0};  // little endian
    for (int cw : group) {
        int carry = cw;
        for (int &d : dec) {
            const int v = d * 900 + carry;
            d = v % 10;
            carry = v / 10;
        }
        while (carry) {
            dec.push_back(carry % 10);
            carry /= 10;
        }
    }
    std::string s;
    for (auto it = dec.rbegin(); it != dec.rend(); ++it) s += static_cast<char>('0' + *it);
    EXPECT_EQ(s.size(), 45u);
    EXPECT_EQ(s[0], '1');
    return s.substr(1);
}

}  // namespace

TEST(Pdf417Sweep, DataValues) {
    constexpr int kGroups = 59, kColumns = 30;
    for (int cluster = 0; cluster < 3; ++cluster) {
        int next_value = 0;
        int symbols = 0;
        while (next_value < 900) {
            // Each value fills three slots of this cluster's rows in one symbol, so that a wrong pattern
            // makes more errors than the two check codewords of level 0 can mend.
            std::vector<int> data(kGroups * 15);
            std::vector<int> slots;
            for (int j = 0; j < kGroups * 15; ++j) {
                const int p = 2 + j;
                if (j % 15 == 0) {
                    data[j] = 500;
                } else if ((p / kColumns) % 3 == cluster) {
                    slots.push_back(j);
                } else {
                    data[j] = (p * 37) % 900;
                }
            }
            const int first_value = next_value;
            size_t i = 0;
            for (; i + 3 <= slots.size() && next_value < 900; i += 3, ++next_value) {
                for (int k = 0; k < 3; ++k) data[slots[i + k]] = next_value;
            }
            for (; i < slots.size(); ++i) data[slots[i]] = first_value;
            std::string digits;
            for (int g = 0; g < kGroups; ++g)
                digits += digits_of(std::vector<int>(data.begin() + 15 * g, data.begin() + 15 * g + 15));
            record_ptr s = make_symbol(VORN_PDF417);
            s->option_1 = 0;
            s->option_2 = kColumns;
            ASSERT_EQ(encode_with(pdf417enc, s.get(), digits), 0) << s->errtxt;
            const std::vector<int> read = read_pdf(s.get());
            ASSERT_EQ(read[1], 902);
            for (size_t j = 0; j < data.size(); ++j) ASSERT_EQ(read[2 + j], data[j]) << j;
            decoded d = zxing_read_one(s.get(), "PDF417", 2);
            EXPECT_TRUE(d.ok) << "cluster " << cluster << " symbol " << symbols;
            EXPECT_EQ(d.bytes, digits);
            symbols++;
        }
    }
}

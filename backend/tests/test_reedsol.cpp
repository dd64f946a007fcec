// Reed-Solomon coder: generator shape, known codewords, and the root property of every codeword.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/reedsol.h"

namespace {

// Plain shift-and-add multiplication in GF(2^m), independent of the coder's tables.
unsigned int gf_mul(unsigned int a, unsigned int b, unsigned int poly, int m) {
    unsigned int r = 0;
    while (b) {
        // Each set bit of b adds a copy of a already multiplied by that bit's power of x. XOR is
        // the field's addition, so no carries arise.
        if (b & 1) r ^= a;
        b >>= 1;
        a <<= 1;
        // poly contains the x^m term, so this XOR clears the overflow bit and keeps a within m
        // bits; a must therefore start below 2^m. With poly 0x13 and m 4, 8 times 2 shifts a to
        // 16, which reduces to 3.
        if (a & (1u << m)) a ^= poly;
    }
    return r;
}

// Repeated multiplication by 2 from 1, so e = 0 yields 1. It serves as the table-free reference
// for alog and as the source of the roots.
unsigned int gf_pow2(int e, unsigned int poly, int m) {
    unsigned int r = 1;
    for (int i = 0; i < e; ++i) r = gf_mul(r, 2, poly, m);
    return r;
}

// Evaluates data followed by the checks (in transmission order) at x by Horner's rule.
unsigned int eval_codeword(const std::vector<unsigned int> &cw, unsigned int x, unsigned int poly, int m) {
    unsigned int acc = 0;
    // The first word is the highest coefficient: {c0, c1, c2} becomes (c0*x + c1)*x + c2, with XOR
    // as the sum.
    for (unsigned int c : cw) acc = gf_mul(acc, x, poly, m) ^ c;
    return acc;
}

// Builds the sent order from the coder's storage order: res[k] is the coefficient of x^k, so the
// checks are appended from the highest index down.
template <typename Word>
std::vector<unsigned int> transmission(const std::vector<Word> &data, const std::vector<Word> &res) {
    std::vector<unsigned int> cw(data.begin(), data.end());
    // The test compares k before decrementing it, so the body sees size-1 down to 0 and an empty
    // res runs no pass, although k is unsigned.
    for (size_t k = res.size(); k-- > 0;) cw.push_back(res[k]);
    return cw;
}

// poly includes its leading term, so its highest set bit is bit m: 0x11d has bit 8 set and goes
// with m = 8. The helpers above rely on the two agreeing.
struct field_case {
    unsigned int poly;
    int m;
};
// Fields of at most 8 bits, so that a symbol fits the unsigned char buffers of rs_encode. Larger
// fields are tested through rs_uint_coder.
constexpr field_case kFieldCases[] = {{0x13, 4}, {0x25, 5}, {0x43, 6}, {0x89, 7}, {0x11d, 8}, {0x12d, 8}, {0x163, 8}};

TEST(ReedSolomon, GeneratorOfOneCheckWord) {
    rs_coder rs;
    rs_init_gf(&rs, 0x11d);
    rs_init_code(&rs, 1, 0);
    // gen_poly[k] is the coefficient of x^k. With one check word and first root a^0 the generator
    // is x + 1; with first root a^1 it becomes x + 2. The second rs_init_code reuses the field
    // tables set up once above.
    EXPECT_EQ(rs.gen_poly[0], 1);
    EXPECT_EQ(rs.gen_poly[1], 1);
    rs_init_code(&rs, 1, 1);
    EXPECT_EQ(rs.gen_poly[0], 2);
    EXPECT_EQ(rs.gen_poly[1], 1);
}

TEST(ReedSolomon, TablesAreInverseAndCycleTwice) {
    for (const field_case &f : kFieldCases) {
        rs_coder rs;
        rs_init_gf(&rs, f.poly);
        ASSERT_NE(rs.logt, nullptr) << f.poly;
        // The number of nonzero field elements, 255 for m = 8, which is also the period of the
        // powers of 2.
        const int order = (1 << f.m) - 1;
        for (int i = 0; i < order; ++i) {
            EXPECT_EQ(rs.alog[i], gf_pow2(i, f.poly, f.m)) << f.poly << " " << i;
            // The repeated period lets the sum of two logarithms index alog directly: for m = 8
            // the largest sum is 254 + 254 = 508, within the 510 entries.
            EXPECT_EQ(rs.alog[i + order], rs.alog[i]);
            // Only powers are looked up, because zero has no logarithm.
            EXPECT_EQ(rs.logt[rs.alog[i]], i);
        }
    }
    rs_coder bad;
    // This polynomial is irreducible but not primitive: the powers of 2 repeat after 51 steps and
    // miss most elements, so no logarithm table exists. A null logt is how the refusal shows.
    rs_init_gf(&bad, 0x11b);
    EXPECT_EQ(bad.logt, nullptr);
}

// ISO/IEC 18004 Annex I: "01234567" as version 1-M.
TEST(ReedSolomon, QrVersion1MExample) {
    const std::vector<unsigned char> data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                                             0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    const std::vector<unsigned int> expected = {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    rs_coder rs;
    rs_init_gf(&rs, 0x11d);
    rs_init_code(&rs, 10, 0);
    std::vector<unsigned char> res(10);
    rs_encode(&rs, static_cast<int>(data.size()), data.data(), res.data());
    std::vector<unsigned int> got;
    // The expected list is in sent order, so res[9] comes first.
    for (int k = 9; k >= 0; --k) got.push_back(res[k]);
    EXPECT_EQ(got, expected);
}

// ISO/IEC 16022: "123456" in Data Matrix 10x10 gives data 142 164 186 and checks 114 25 5 88 102.
TEST(ReedSolomon, DataMatrixExample) {
    const std::vector<unsigned char> data = {142, 164, 186};
    rs_coder rs;
    rs_init_gf(&rs, 0x12d);
    // The first root is a^1 here but a^0 in the QR example; swapping them gives different checks
    // for the same data.
    rs_init_code(&rs, 5, 1);
    std::vector<unsigned char> res(5);
    rs_encode(&rs, 3, data.data(), res.data());
    EXPECT_EQ(transmission(data, res), (std::vector<unsigned int>{142, 164, 186, 114, 25, 5, 88, 102}));
}

TEST(ReedSolomon, ZeroDataAndEmptyBlockGiveZeroChecks) {
    rs_coder rs;
    rs_init_gf(&rs, 0x11d);
    rs_init_code(&rs, 7, 0);
    const std::vector<unsigned char> zeros(20, 0);
    // The nonzero fill makes the test fail if rs_encode leaves res untouched, which matters most
    // for the call with length 0.
    std::vector<unsigned char> res(7, 0xAA);
    rs_encode(&rs, 20, zeros.data(), res.data());
    EXPECT_EQ(res, std::vector<unsigned char>(7, 0));
    res.assign(7, 0xAA);
    rs_encode(&rs, 0, zeros.data(), res.data());
    EXPECT_EQ(res, std::vector<unsigned char>(7, 0));
}

// Every codeword of a code with roots a^s .. a^(s+n-1) vanishes at all of them; the same record
// encodes block after block like a fresh one.
TEST(ReedSolomon, CodewordsVanishAtEveryRoot) {
    std::mt19937 rng(42);
    for (const field_case &f : kFieldCases) {
        for (int first_root : {0, 1}) {
            for (int n : {1, 2, 5, 10, 13}) {
                // Data and checks together may not exceed the period of 2. For m = 4 and n = 13
                // that leaves 2 data words, so len below is 1 or 2.
                const int max_len = (1 << f.m) - 1 - n;
                rs_coder reused;
                rs_init_gf(&reused, f.poly);
                rs_init_code(&reused, n, first_root);
                for (int trial = 0; trial < 3; ++trial) {
                    const int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(max_len, 40)));
                    std::vector<unsigned char> data(len);
                    std::vector<unsigned int> data_uint(len);
                    // One draw feeds both arrays, so the byte and the unsigned int entry points
                    // see equal data. The mask keeps symbols inside the field, and within 8 bits
                    // nothing is lost through data[i].
                    for (int i = 0; i < len; ++i) data_uint[i] = data[i] = rng() & ((1u << f.m) - 1);
                    std::vector<unsigned char> res(n);
                    rs_encode(&reused, len, data.data(), res.data());
                    const std::vector<unsigned int> cw = transmission(data, res);
                    for (int i = 0; i < n; ++i) {
                        // Vanishing at all n roots means that the codeword is a multiple of the
                        // generator, whatever the data were.
                        EXPECT_EQ(eval_codeword(cw, gf_pow2(first_root + i, f.poly, f.m), f.poly, f.m), 0u)
                            << f.poly << " n=" << n << " s=" << first_root;
                    }
                    rs_coder fresh;
                    rs_init_gf(&fresh, f.poly);
                    rs_init_code(&fresh, n, first_root);
                    std::vector<unsigned char> res_fresh(n);
                    // The reused record was set up outside the trial loop, so from the second
                    // trial on, state left by an earlier block would show as a difference here.
                    rs_encode(&fresh, len, data.data(), res_fresh.data());
                    EXPECT_EQ(res, res_fresh);
                    std::vector<unsigned int> res_uint(n);
                    rs_encode_uint(&fresh, len, data_uint.data(), res_uint.data());
                    EXPECT_EQ(transmission(data_uint, res_uint), cw);
                }
            }
        }
    }
}

// Remainder of data(x) * x^n modulo g(x) = (x + a^s)...(x + a^(s+n-1)) by schoolbook long division, index k
// holding the coefficient of x^k.
std::vector<unsigned int> long_division(const std::vector<unsigned int> &data, int n, int first_root, unsigned int poly,
                                        int m) {
    std::vector<unsigned int> g(1, 1);  // g[k] is the coefficient of x^k
    for (int i = 0; i < n; ++i) {
        const unsigned int root = gf_pow2(first_root + i, poly, m);
        // Multiplying by (x + root) raises the degree by one: the x part moves g[k] up to k + 1,
        // the root part stays at k. For roots 1 and 2, g goes from {1} to {1, 1} to {2, 3, 1}.
        std::vector<unsigned int> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k + 1] ^= g[k];
            next[k] ^= gf_mul(g[k], root, poly, m);
        }
        g = next;
    }
    std::vector<unsigned int> r(data.begin(), data.end());  // data(x) * x^n, highest power first
    // The n zeros appended after the data are the multiplication by x^n, which makes room for the
    // checks.
    r.resize(data.size() + static_cast<size_t>(n), 0);
    for (size_t i = 0; i < data.size(); ++i) {
        // g is monic, so the step for k = 0 cancels r[i] itself and the rest changes only the next
        // n places. With g = {2, 3, 1} and data {1}, r goes from {1, 0, 0} to {0, 3, 2}.
        const unsigned int lead = r[i];
        for (int k = 0; k <= n; ++k)
            r[i + static_cast<size_t>(k)] ^= gf_mul(lead, g[static_cast<size_t>(n - k)], poly, m);
    }
    std::vector<unsigned int> rem(static_cast<size_t>(n));
    // r runs from the highest power down, so its end is reversed to match res: {0, 3, 2} gives
    // rem[0] = 2 and rem[1] = 3.
    for (int k = 0; k < n; ++k) rem[static_cast<size_t>(k)] = r[r.size() - 1 - static_cast<size_t>(k)];
    return rem;
}

// Short blocks divide coefficient by coefficient, long ones with tabulated products: both give the
// schoolbook remainder, in every field, for data lengths on either side of the switch.
TEST(ReedSolomon, ShortAndLongBlocksGiveTheLongDivisionRemainder) {
    std::mt19937 rng(113);
    for (const field_case &f : kFieldCases) {
        for (int trial = 0; trial < 16; ++trial) {
            const int order = (1 << f.m) - 1;
            // n stays at least one below the period, so the range for len on the next line is
            // never empty: for m = 4, n is 1 to 14 and len 1 to 15 - n.
            const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(order - 1, 150)));
            const int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(order - n, 120)));
            const int first_root = static_cast<int>(rng() % 2);
            std::vector<unsigned char> data(static_cast<size_t>(len));
            std::vector<unsigned int> data_uint(static_cast<size_t>(len));
            for (int i = 0; i < len; ++i) data_uint[i] = data[i] = rng() & order;
            // Zero leading words make the division meet a zero lead coefficient, which has no
            // logarithm, over several steps in a row.
            if (trial % 4 == 0)
                std::fill(data.begin(), data.begin() + len / 2, 0),
                    std::fill(data_uint.begin(), data_uint.begin() + len / 2, 0);
            rs_coder rs;
            rs_init_gf(&rs, f.poly);
            rs_init_code(&rs, n, first_root);
            std::vector<unsigned char> res(static_cast<size_t>(n));
            rs_encode(&rs, len, data.data(), res.data());
            const std::vector<unsigned int> expected = long_division(data_uint, n, first_root, f.poly, f.m);
            EXPECT_EQ(std::vector<unsigned int>(res.begin(), res.end()), expected)
                << f.poly << " n=" << n << " len=" << len;
            std::vector<unsigned int> res_uint(static_cast<size_t>(n));
            rs_encode_uint(&rs, len, data_uint.data(), res_uint.data());
            EXPECT_EQ(res_uint, expected) << f.poly << " n=" << n << " len=" << len;
        }
    }
    for (const field_case &f : {field_case{0x409, 10}, field_case{0x1069, 12}}) {
        rs_uint_coder rs;
        ASSERT_EQ(rs_uint_init_gf(&rs, static_cast<int>(f.poly), (1 << f.m) - 1), 1);
        for (int len : {3, 60, 128, 129, 400}) {
            // With at most 300 checks and 400 data words the block has 700 symbols, within the
            // 1023 of the 10-bit field.
            const int n = 1 + static_cast<int>(rng() % 300);
            rs_uint_init_code(&rs, n, 1);
            std::vector<unsigned int> data(static_cast<size_t>(len));
            for (unsigned int &v : data) v = rng() & ((1u << f.m) - 1);
            std::vector<unsigned int> res(static_cast<size_t>(n));
            rs_uint_encode(&rs, len, data.data(), res.data());
            EXPECT_EQ(res, long_division(data, n, 1, f.poly, f.m)) << f.poly << " n=" << n << " len=" << len;
        }
        rs_uint_free(&rs);
    }
}

// Codes of up to 32 check words keep the remainder in 64-bit words: every count around a word's edge, in
// every field, both coders, against the schoolbook remainder.
TEST(ReedSolomon, ShortCodesGiveTheLongDivisionRemainderAtEveryWordEdge) {
    std::mt19937 rng(33);
    for (const field_case &f : kFieldCases) {
        const int order = (1 << f.m) - 1;
        for (int n : {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 30, 31, 32, 33}) {
            for (int len : {8, 9, 10, 26, 55, 200}) {
                // Small fields drop the combinations that do not fit: in the 4-bit field n = 7
                // with len = 8 is exactly 15 and stays, n = 8 does not.
                if (n + len > order) continue;
                std::vector<unsigned char> data(static_cast<size_t>(len));
                std::vector<unsigned int> data_uint(static_cast<size_t>(len));
                for (int i = 0; i < len; ++i) data_uint[i] = data[i] = rng() & order;
                rs_coder rs;
                rs_init_gf(&rs, f.poly);
                rs_init_code(&rs, n, 1);
                std::vector<unsigned char> res(static_cast<size_t>(n));
                rs_encode(&rs, len, data.data(), res.data());
                const std::vector<unsigned int> expected = long_division(data_uint, n, 1, f.poly, f.m);
                EXPECT_EQ(std::vector<unsigned int>(res.begin(), res.end()), expected)
                    << f.poly << " n=" << n << " len=" << len;
                std::vector<unsigned int> res_uint(static_cast<size_t>(n));
                rs_encode_uint(&rs, len, data_uint.data(), res_uint.data());
                EXPECT_EQ(res_uint, expected) << f.poly << " n=" << n << " len=" << len;
            }
        }
    }
}

TEST(ReedSolomon, WideCoderMatchesByteCoderAndVanishesAtRoots) {
    rs_uint_coder wide;
    ASSERT_EQ(rs_uint_init_gf(&wide, 0x12d, 255), 1);
    rs_uint_init_code(&wide, 6, 1);
    rs_coder byte;
    rs_init_gf(&byte, 0x12d);
    rs_init_code(&byte, 6, 1);
    // Includes 0 and 255, the two ends of the byte field's symbol range.
    const std::vector<unsigned int> data = {1, 2, 3, 200, 0, 255, 17};
    std::vector<unsigned int> res_wide(6), res_byte(6);
    rs_uint_encode(&wide, 7, data.data(), res_wide.data());
    rs_encode_uint(&byte, 7, data.data(), res_byte.data());
    EXPECT_EQ(res_wide, res_byte);
    rs_uint_free(&wide);

    struct wide_case {
        unsigned int poly;
        int m;
    };
    std::mt19937 rng(7);
    for (const wide_case &f : {wide_case{0x409, 10}, wide_case{0x1069, 12}}) {
        rs_uint_coder rs;
        ASSERT_EQ(rs_uint_init_gf(&rs, static_cast<int>(f.poly), (1 << f.m) - 1), 1);
        rs_uint_init_code(&rs, 20, 1);
        std::vector<unsigned int> d(50);
        for (unsigned int &v : d) v = rng() & ((1u << f.m) - 1);
        std::vector<unsigned int> res(20);
        rs_uint_encode(&rs, 50, d.data(), res.data());
        const std::vector<unsigned int> cw = transmission(d, res);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(eval_codeword(cw, gf_pow2(1 + i, f.poly, f.m), f.poly, f.m), 0u);
        rs_uint_free(&rs);
        // Freeing also resets the pointer, so a freed record looks like one without tables.
        EXPECT_EQ(rs.logt, nullptr);
    }
}

}  // namespace

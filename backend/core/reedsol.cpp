// Reed-Solomon check codewords: a shift register over the generator, multiplications by log/antilog.
#include "core/reedsol.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

// One field's tables, generated at compile time: alpha = 2, the antilog cycle stored twice so that
// the sum of two logarithms indexes alog without a modulo.
template <int M>
struct gf_tables {
    // Zero has no logarithm, so logt[0] keeps its initial 0, the same value as the logarithm of 1.
    // Code that multiplies must therefore test for zero operands before looking here.
    std::array<unsigned char, (1 << M)> logt{};
    std::array<unsigned char, 2 * (1 << M)> alog{};
};

template <int M>
constexpr gf_tables<M> make_tables(unsigned int poly) {
    gf_tables<M> t{};
    constexpr int size = 1 << M;
    unsigned int v = 1;
    // The powers of alpha repeat after size - 1 steps, which is why the second copy starts at that
    // offset and not at size.
    for (int i = 0; i < size - 1; ++i) {
        t.alog[i] = static_cast<unsigned char>(v);
        t.alog[i + size - 1] = static_cast<unsigned char>(v);
        t.logt[v] = static_cast<unsigned char>(i);
        v <<= 1;
        // Reduces v back below size. With poly 0x13, v = 8 doubles to 16, and 16 ^ 0x13 = 3, so
        // alog[4] = 3 and logt[3] = 4.
        if (v & size) v ^= poly;
    }
    return t;
}

constexpr auto kGf0x13 = make_tables<4>(0x13);
constexpr auto kGf0x25 = make_tables<5>(0x25);
constexpr auto kGf0x43 = make_tables<6>(0x43);
constexpr auto kGf0x89 = make_tables<7>(0x89);
constexpr auto kGf0x11d = make_tables<8>(0x11d);
constexpr auto kGf0x12d = make_tables<8>(0x12d);
constexpr auto kGf0x163 = make_tables<8>(0x163);

struct table_pair {
    unsigned int poly;
    int bits;
    const unsigned char *logt;
    const unsigned char *alog;
};

// Indexed by polynomial / 32; empty slots have poly 0.
constexpr table_pair kFields[12] = {
    {0x13, 4, kGf0x13.logt.data(), kGf0x13.alog.data()},
    {0x25, 5, kGf0x25.logt.data(), kGf0x25.alog.data()},
    {0x43, 6, kGf0x43.logt.data(), kGf0x43.alog.data()},
    {0, 0, nullptr, nullptr},
    {0x89, 7, kGf0x89.logt.data(), kGf0x89.alog.data()},
    {0, 0, nullptr, nullptr},
    {0, 0, nullptr, nullptr},
    {0, 0, nullptr, nullptr},
    {0x11d, 8, kGf0x11d.logt.data(), kGf0x11d.alog.data()},
    {0x12d, 8, kGf0x12d.logt.data(), kGf0x12d.alog.data()},
    {0, 0, nullptr, nullptr},
    {0x163, 8, kGf0x163.logt.data(), kGf0x163.alog.data()},
};

// Generator built in place, two roots at a time: multiplying by (x + a)(x + b) = x^2 + (a + b) x + ab makes
// coefficient k old[k - 2] + (a + b) old[k - 1] + ab old[k], and the logarithm of old[k - 1] found for one
// coefficient serves the next. An odd last root is multiplied in alone.
template <typename Coef, typename Log, typename Alog>
void build_generator(Coef *gen, int n, int first_root, const Log *logt, const Alog *alog, int m) {
    const int logmod = (1 << m) - 1;
    gen[0] = 1;
    int degree = 0;
    for (; degree + 2 <= n; degree += 2) {
        const int e = first_root + degree;
        const unsigned int a = alog[e], b = alog[e + 1];
        const int log_sum = logt[a ^ b], log_product = (2 * e + 1) % logmod;
        gen[degree + 1] = 0;
        gen[degree + 2] = 0;
        // k = degree + 2 down to 0; old[k] is gen[k] for k <= degree, else 0.
        int log_high = -1;  // logarithm of old[k], or -1 for 0 (old[degree + 2] is 0)
        for (int k = degree + 2; k >= 0; --k) {
            const unsigned int mid = k >= 1 ? gen[k - 1] : 0;  // old[k - 1]
            const int log_mid = mid ? static_cast<int>(logt[mid]) : -1;
            unsigned int v = k >= 2 ? gen[k - 2] : 0;
            if (log_mid >= 0) v ^= alog[log_mid + log_sum];
            if (log_high >= 0) v ^= alog[log_high + log_product];
            gen[k] = static_cast<Coef>(v);
            log_high = log_mid;
        }
    }
    if (degree < n) {
        const int e = first_root + degree;
        gen[degree + 1] = 1;
        for (int k = degree; k > 0; --k) {
            gen[k] = gen[k] ? static_cast<Coef>(gen[k - 1] ^ alog[logt[gen[k]] + e]) : gen[k - 1];
        }
        gen[0] = static_cast<Coef>(alog[logt[gen[0]] + e]);
    }
}

// Shift register division of data(x) * x^n by the generator; the remainder lands in res.
template <typename Word, typename Coef, typename Log, typename Alog>
void encode_direct(int n, const Coef *gen, const Log *logt, const Alog *alog, int datalen, const Word *data,
                   Word *res) {
    for (int k = 0; k < n; ++k) res[k] = 0;
    if (n <= 0) return;
    for (int i = 0; i < datalen; ++i) {
        const unsigned int feedback = static_cast<unsigned int>(res[n - 1] ^ data[i]);
        if (feedback == 0) {
            for (int k = n - 1; k > 0; --k) res[k] = res[k - 1];
            res[0] = 0;
            continue;
        }
        const int l = logt[feedback];
        for (int k = n - 1; k > 0; --k) {
            res[k] = gen[k] ? static_cast<Word>(res[k - 1] ^ alog[l + logt[gen[k]]]) : res[k - 1];
        }
        res[0] = static_cast<Word>(alog[l + logt[gen[0]]]);
    }
}

// out = x ^ y ^ z over `bytes` bytes of separate buffers, a 64-bit word at a time (which compilers widen to
// the vector registers the target has).
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void
xor3_body(void *out, const void *x, const void *y, const void *z, size_t bytes) {
    unsigned char *o = static_cast<unsigned char *>(out);
    const unsigned char *p = static_cast<const unsigned char *>(x), *q = static_cast<const unsigned char *>(y),
                        *r = static_cast<const unsigned char *>(z);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t u, v, w;
        std::memcpy(&u, p + i, 8);
        std::memcpy(&v, q + i, 8);
        std::memcpy(&w, r + i, 8);
        u ^= v ^ w;
        std::memcpy(o + i, &u, 8);
    }
    for (; i < bytes; ++i) o[i] = static_cast<unsigned char>(p[i] ^ q[i] ^ r[i]);
}

void xor3(void *out, const void *x, const void *y, const void *z, size_t bytes) { xor3_body(out, x, y, z, bytes); }

using xor3_fn = void (*)(void *, const void *, const void *, const void *, size_t);

// Long blocks spend their time here; x86-64 processors with AVX2 take twice the bytes an instruction, chosen
// at run time so that the library still runs on any x86-64.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void xor3_avx2(void *out, const void *x, const void *y, const void *z, size_t bytes) {
    xor3_body(out, x, y, z, bytes);
}
xor3_fn widest_xor3() { return __builtin_cpu_supports("avx2") ? xor3_avx2 : xor3; }
#else
xor3_fn widest_xor3() { return xor3; }
#endif

// The same division with the products of the generator tabulated once per call: the feedback splits into
// a low part of `low_bits` bits and a high part, and row v of each table holds v (times 2^low_bits for
// the high table) times every generator coefficient, so that a step is whole-row XORs. Rows are built from
// the single-bit rows by linearity. Returns false, having done nothing, when the tables cannot be had.
template <typename Cell, typename Word, typename Coef, typename Log, typename Alog>
bool encode_tabulated(int n, const Coef *gen, const Log *logt, const Alog *alog, int m, int datalen, const Word *data,
                      Word *res) {
    const int low_bits = (m + 1) / 2, high_bits = m - low_bits;
    const int low_rows = 1 << low_bits, high_rows = 1 << high_bits;
    const size_t row = static_cast<size_t>(n);
    // Both tables, then two registers that take turns as the shifted state.
    Cell *space = new (std::nothrow) Cell[(static_cast<size_t>(low_rows + high_rows) + 2) * row];
    if (!space) return false;
    Cell *low = space, *high = space + low_rows * row, *reg = high + high_rows * row, *next = reg + row;
    const xor3_fn step_xor = widest_xor3();
    auto fill = [&](Cell *table, int rows, int shift) {
        for (int k = 0; k < n; ++k) table[k] = 0;
        for (int b = 0; b < (rows == low_rows ? low_bits : high_bits); ++b) {
            Cell *t = table + (static_cast<size_t>(1) << b) * row;
            for (int k = 0; k < n; ++k) t[k] = gen[k] ? static_cast<Cell>(alog[logt[gen[k]] + b + shift]) : 0;
        }
        for (int v = 3; v < rows; ++v) {
            if ((v & (v - 1)) == 0) continue;
            const Cell *a = table + static_cast<size_t>(v & (v - 1)) * row,
                       *b = table + static_cast<size_t>(v & -v) * row;
            step_xor(table + static_cast<size_t>(v) * row, a, b, table, row * sizeof(Cell));  // row 0 is zero
        }
    };
    fill(low, low_rows, 0);
    fill(high, high_rows, low_bits);
    for (int k = 0; k < n; ++k) reg[k] = 0;
    const unsigned int low_mask = static_cast<unsigned int>(low_rows - 1);
    for (int i = 0; i < datalen; ++i) {
        const unsigned int feedback = static_cast<unsigned int>(reg[n - 1] ^ data[i]);
        const Cell *a = low + (feedback & low_mask) * row, *b = high + (feedback >> low_bits) * row;
        next[0] = static_cast<Cell>(a[0] ^ b[0]);
        step_xor(next + 1, reg, a + 1, b + 1, (row - 1) * sizeof(Cell));
        std::swap(reg, next);
    }
    for (int k = 0; k < n; ++k) res[k] = static_cast<Word>(reg[k]);
    delete[] space;
    return true;
}

// The same division for at most 32 check words of a field of up to 8 bits, the register in Words 64-bit
// words (coefficient k at bits 8 (k % 8) of word k / 8), so that a step is a shift and two row XORs: rows
// of the generator's multiples by the feedback's low and high four bits, built from the single-bit rows.
// Bytes shifted past the top coefficient are never read.
template <int Words, typename Word, typename Coef, typename Log, typename Alog>
void encode_short(int n, const Coef *gen, const Log *logt, const Alog *alog, int m, int datalen, const Word *data,
                  Word *res) {
    uint64_t low[16][Words] = {}, high[16][Words] = {};
    for (int b = 0; b < 4; ++b) {
        for (int k = 0; k < n; ++k) {
            if (!gen[k]) continue;
            const int shift = 8 * (k % 8);
            low[1 << b][k / 8] |= uint64_t(alog[logt[gen[k]] + b]) << shift;
            if (b + 4 < m) high[1 << b][k / 8] |= uint64_t(alog[logt[gen[k]] + b + 4]) << shift;
        }
    }
    for (int v = 3; v < 16; ++v) {
        if ((v & (v - 1)) == 0) continue;
        for (int w = 0; w < Words; ++w) {
            low[v][w] = low[v & (v - 1)][w] ^ low[v & -v][w];
            high[v][w] = high[v & (v - 1)][w] ^ high[v & -v][w];
        }
    }
    uint64_t r[Words] = {};
    const int top_word = (n - 1) / 8, top_shift = 8 * ((n - 1) % 8);
    for (int i = 0; i < datalen; ++i) {
        const unsigned int feedback = (static_cast<unsigned int>(r[top_word] >> top_shift) ^ data[i]) & 0xFF;
        const uint64_t *a = low[feedback & 15], *b = high[feedback >> 4];
        for (int w = Words - 1; w > 0; --w) r[w] = ((r[w] << 8) | (r[w - 1] >> 56)) ^ a[w] ^ b[w];
        r[0] = (r[0] << 8) ^ a[0] ^ b[0];
    }
    for (int k = 0; k < n; ++k) res[k] = static_cast<Word>((r[k / 8] >> (8 * (k % 8))) & 0xFF);
}

// Tabulating pays once the data outnumbers the table rows; both ways give the same words. Short codes of
// byte fields keep the register in as few words as hold it.
template <typename Cell, typename Word, typename Coef, typename Log, typename Alog>
void encode_block(int n, const Coef *gen, const Log *logt, const Alog *alog, int m, int datalen, const Word *data,
                  Word *res) {
    if constexpr (sizeof(Cell) == 1) {
        if (n > 0 && n <= 32 && m <= 8 && datalen > 8) {
            switch ((n + 7) / 8) {
                case 1: encode_short<1>(n, gen, logt, alog, m, datalen, data, res); break;
                case 2: encode_short<2>(n, gen, logt, alog, m, datalen, data, res); break;
                case 3: encode_short<3>(n, gen, logt, alog, m, datalen, data, res); break;
                default: encode_short<4>(n, gen, logt, alog, m, datalen, data, res); break;
            }
            return;
        }
    }
    if (n > 0 && datalen > (2 << ((m + 1) / 2)) && encode_tabulated<Cell>(n, gen, logt, alog, m, datalen, data, res)) {
        return;
    }
    encode_direct(n, gen, logt, alog, datalen, data, res);
}

}  // namespace

void rs_init_gf(rs_coder *rs, unsigned int prime_poly) {
    rs->logt = nullptr;
    rs->alog = nullptr;
    rs->field_bits = 0;
    const unsigned int slot = prime_poly >> 5;
    if (slot < 12 && kFields[slot].poly == prime_poly) {
        rs->logt = kFields[slot].logt;
        rs->alog = kFields[slot].alog;
        rs->field_bits = kFields[slot].bits;
    }
}

void rs_init_code(rs_coder *rs, int check_count, int first_root) {
    if (check_count < 0) check_count = 0;
    if (check_count > 255) check_count = 255;
    rs->check_count = check_count;
    std::memset(rs->gen_poly, 0, sizeof(rs->gen_poly));
    if (!rs->logt) return;
    build_generator(rs->gen_poly, check_count, first_root, rs->logt, rs->alog, rs->field_bits);
}

void rs_encode(const rs_coder *rs, int datalen, const unsigned char *data, unsigned char *res) {
    if (!rs->logt) {
        std::memset(res, 0, static_cast<size_t>(rs->check_count));
        return;
    }
    encode_block<unsigned char>(rs->check_count, rs->gen_poly, rs->logt, rs->alog, rs->field_bits, datalen, data, res);
}

void rs_encode_uint(const rs_coder *rs, int datalen, const unsigned int *data, unsigned int *res) {
    if (!rs->logt) {
        for (int k = 0; k < rs->check_count; ++k) res[k] = 0;
        return;
    }
    encode_block<unsigned char>(rs->check_count, rs->gen_poly, rs->logt, rs->alog, rs->field_bits, datalen, data, res);
}

int rs_uint_init_gf(rs_uint_coder *rs, int prime_poly, int logmod) {
    const int q = logmod + 1;
    rs->field_bits = 0;
    while ((1 << rs->field_bits) < q) ++rs->field_bits;
    rs->logt = new (std::nothrow) unsigned short[q]();
    rs->alog = new (std::nothrow) unsigned short[2 * q]();
    if (!rs->logt || !rs->alog) {
        rs_uint_free(rs);
        return 0;
    }
    int v = 1;
    for (int i = 0; i < logmod; ++i) {
        rs->alog[i] = static_cast<unsigned short>(v);
        rs->alog[i + logmod] = static_cast<unsigned short>(v);
        rs->logt[v] = static_cast<unsigned short>(i);
        v <<= 1;
        if (v & q) v ^= prime_poly;
    }
    return 1;
}

void rs_uint_init_code(rs_uint_coder *rs, int check_count, int first_root) {
    if (check_count < 0) check_count = 0;
    if (check_count > 4095) check_count = 4095;
    rs->check_count = check_count;
    std::memset(rs->gen_poly, 0, sizeof(rs->gen_poly));
    if (!rs->logt) return;
    build_generator(rs->gen_poly, check_count, first_root, rs->logt, rs->alog, rs->field_bits);
}

void rs_uint_encode(const rs_uint_coder *rs, int datalen, const unsigned int *data, unsigned int *res) {
    if (!rs->logt) {
        for (int k = 0; k < rs->check_count; ++k) res[k] = 0;
        return;
    }
    encode_block<unsigned short>(rs->check_count, rs->gen_poly, rs->logt, rs->alog, rs->field_bits, datalen, data, res);
}

void rs_uint_free(rs_uint_coder *rs) {
    delete[] rs->logt;
    delete[] rs->alog;
    // Null tables make a repeated free do nothing and turn later encodes into zero check words.
    rs->logt = nullptr;
    rs->alog = nullptr;
}

// The PNG scanline encoder of the Node.js binding (src/binding/png_deflate.*), checked through zlib's own
// inflate on data that reaches its corners: incompressible bytes, rows repeated far and near, alphabets
// skewed enough for codes longer than deflate's 15 bits, and outputs that do not fit.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "png_deflate.h"

namespace {

// Deterministic bytes: the same sequence on every run.
struct lcg {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
};

size_t stored_bound(size_t size) { return size + (size + 7) / 8 + (size + 63) / 64 + 11; }

// Compresses and inflates back; returns the compressed size after checking the round trip.
size_t round_trip(const std::vector<unsigned char> &raw, size_t stride, size_t pixel, const std::string &what) {
    std::vector<unsigned char> packed(stored_bound(raw.size()));
    const size_t size =
        barsmith::deflate_scanlines(packed.data(), packed.size(), raw.data(), raw.size(), stride, pixel);
    EXPECT_GT(size, 0u) << what;
    std::vector<unsigned char> back(raw.size() + 1);
    uLongf back_size = back.size();
    EXPECT_EQ(uncompress(back.data(), &back_size, packed.data(), size), Z_OK) << what;
    back.resize(back_size);
    EXPECT_TRUE(back == raw) << what;
    return size;
}

// `rows` scanlines of `stride` bytes (filter byte 0), each row from `row_of(y, bytes)`.
template <typename F>
std::vector<unsigned char> scanlines(size_t stride, size_t rows, F row_of) {
    std::vector<unsigned char> raw(stride * rows);
    for (size_t y = 0; y < rows; ++y) {
        raw[y * stride] = 0;
        row_of(y, raw.data() + y * stride + 1);
    }
    return raw;
}

TEST(PngDeflate, IncompressibleBytesRoundTripWithinTheStoredBound) {
    for (const size_t size : {1, 2, 3, 4, 100, 8191, 8192, 8193, 70000}) {
        lcg r{static_cast<uint32_t>(size)};
        std::vector<unsigned char> raw(size);
        for (auto &b : raw) b = static_cast<unsigned char>(r.next() >> 24);
        const size_t packed = round_trip(raw, std::min<size_t>(size, 37), 1, std::to_string(size) + " bytes");
        EXPECT_LE(packed, stored_bound(size));
    }
}

TEST(PngDeflate, RepeatedRowsShrinkManyTimesOver) {
    // [stride, pixel, rows, at least this many times smaller]: 1-bit rows, RGBA rows, and RGBA rows wider
    // than deflate reaches back, where only the runs inside a row match.
    const struct {
        size_t stride, pixel, rows, ratio;
    } cases[] = {{11, 1, 2000, 100}, {1 + 4 * 300, 4, 500, 100}, {1 + 4 * 9000, 4, 40, 30}};
    for (const auto &c : cases) {
        const auto raw = scanlines(c.stride, c.rows, [&](size_t, unsigned char *row) {
            for (size_t x = 0; x + 1 < c.stride; ++x) row[x] = (x / (8 * c.pixel)) & 1 ? 0xFF : 0x00;
        });
        const size_t packed = round_trip(raw, c.stride, c.pixel, "stride " + std::to_string(c.stride));
        EXPECT_LE(packed * c.ratio, raw.size()) << "stride " << c.stride << ": " << packed << " bytes";
    }
}

TEST(PngDeflate, RowsRecurringAModuleApartRoundTrip) {
    // Rows of dots: the same row every fourth row, different ones between, in an image large enough for
    // the look further back.
    lcg r{7};
    std::vector<std::vector<unsigned char>> kinds(4, std::vector<unsigned char>(99));
    for (auto &k : kinds) {
        for (auto &b : k) b = static_cast<unsigned char>(r.next() >> 24);
    }
    const auto raw = scanlines(
        100, 400, [&](size_t y, unsigned char *row) { std::copy(kinds[y % 4].begin(), kinds[y % 4].end(), row); });
    EXPECT_LE(round_trip(raw, 100, 1, "recurring rows"), 1000u);
}

TEST(PngDeflate, SkewedAlphabetsKeepCodesWithinFifteenBits) {
    // Literal counts that grow like the Fibonacci numbers (2, 3, 5 ... 2584, with the end-of-block code
    // once) give an optimal code 16 bits deep in one block. No byte equals the one before it, so that all
    // are literals; the row is longer than the data.
    std::vector<uint32_t> left;
    for (uint32_t a = 2, b = 3; a <= 2584; std::swap(a, b), b += a) left.push_back(a);
    std::vector<unsigned char> raw;
    for (size_t last = left.size();;) {
        size_t most = left.size();
        for (size_t s = 0; s < left.size(); ++s) {
            if (s != last && left[s] && (most == left.size() || left[s] > left[most])) most = s;
        }
        if (most == left.size()) break;
        raw.push_back(static_cast<unsigned char>(most * 10 + 1));
        --left[most];
        last = most;
    }
    ASSERT_GT(raw.size(), 6700u);
    round_trip(raw, 100000, 1, "Fibonacci counts");
}

TEST(PngDeflate, OutputThatDoesNotFitGivesZero) {
    lcg r{11};
    std::vector<unsigned char> raw(5000);
    for (auto &b : raw) b = static_cast<unsigned char>(r.next() >> 24);
    std::vector<unsigned char> packed(stored_bound(raw.size()));
    for (const size_t capacity : {size_t{0}, size_t{5}, size_t{100}, raw.size() / 2, raw.size()}) {
        EXPECT_EQ(barsmith::deflate_scanlines(packed.data(), capacity, raw.data(), raw.size(), 50, 1), 0u) << capacity;
    }
}

}  // namespace

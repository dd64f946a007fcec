// How encode cost grows with the data: DotCode, Aztec Code, PDF417, Han Xin and QR Code, with mixed text,
// digits and bytes, from 100 bytes up to the most each holds (found once by bisection, shown as "max"). The
// "us_per_byte" counter at the maximum divided by its lowest value from 100 bytes up is the growth figure;
// "ns_per_module" compares the matrix symbologies' cost per module.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vorn.h"

namespace {

enum text_kind { kMixed, kDigits, kBytes, kChinese };

struct symbology {
    const char *name;
    int id;
};
const symbology kSymbologies[] = {
    {"dotcode", VORN_DOTCODE}, {"aztec", VORN_AZTEC}, {"pdf417", VORN_PDF417},
    {"hanxin", VORN_HANXIN},   {"qr", VORN_QRCODE},
};
const char *const kKindNames[] = {"mixed", "digits", "bytes", "chinese"};

struct growth_case {
    const char *name;
    int symbology;
    text_kind kind;
};

// Mixed text moves between the modes; digits stay in the densest; bytes (a fixed pseudo-random sequence)
// need the byte or binary mode throughout.
std::vector<unsigned char> text(const growth_case &c, int length) {
    static const char kLatin[] = "Growth test 2024, mixed: text; digits 0123456789 & lower case \x01\xe9. ";
    static const char *const kChinesePieces[5] = {"\xba\xba\xd0\xc5\xc2\xeb", "Han Xin ", "20241221",
                                                  "\xd8\xa1\xf7\xfe", "\x81\x40\xff"};
    std::string s;
    unsigned int state = 12345;
    for (int i = 0; static_cast<int>(s.size()) < length; ++i) {
        switch (c.kind) {
            case kMixed: s += kLatin[i % (sizeof(kLatin) - 1)]; break;
            case kDigits: s += static_cast<char>('0' + (i * 7 + i / 10) % 10); break;
            case kBytes:
                state = state * 1103515245u + 12345u;
                s += static_cast<char>(state >> 24);
                break;
            case kChinese: s += kChinesePieces[i % 5]; break;
        }
    }
    s.resize(static_cast<size_t>(length));
    return {s.begin(), s.end()};
}

int encode(vorn_symbol *symbol, const growth_case &c, const std::vector<unsigned char> &data) {
    VornBarcode_Clear(symbol);
    symbol->symbology = c.symbology;
    if (c.kind == kChinese) symbol->option_3 = 200;  // GB pairs as Chinese characters
    return VornBarcode_Encode(symbol, data.data(), static_cast<int>(data.size()));
}

// The longest text of this kind the symbology holds.
int max_length(const growth_case &c) {
    vorn_symbol *symbol = VornBarcode_Create();
    int lo = 1, hi = 12000;  // encodes at lo, fails at hi
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (encode(symbol, c, text(c, mid)) < 5 ? lo : hi) = mid;
    }
    VornBarcode_Delete(symbol);
    return lo;
}

void BM_Growth(benchmark::State &state) {
    const symbology &sym = kSymbologies[state.range(0)];
    const growth_case c{sym.name, sym.id, static_cast<text_kind>(state.range(1))};
    const int length = state.range(2) > 0 ? static_cast<int>(state.range(2)) : max_length(c);
    const std::vector<unsigned char> data = text(c, length);
    vorn_symbol *symbol = VornBarcode_Create();
    if (encode(symbol, c, data) >= 5) {
        state.SkipWithError("more than the symbology holds");
        VornBarcode_Delete(symbol);
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(encode(symbol, c, data));
    const double modules = static_cast<double>(symbol->rows) * symbol->width;
    state.SetLabel(std::string(c.name) + " " + kKindNames[c.kind] + (state.range(2) > 0 ? "" : " max") + " " +
                   std::to_string(length) + "B " + std::to_string(symbol->rows) + "x" + std::to_string(symbol->width));
    VornBarcode_Delete(symbol);
    state.counters["us_per_byte"] =
        benchmark::Counter(length / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ns_per_module"] =
        benchmark::Counter(modules / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
const std::vector<int64_t> kLengths = {100, 200, 400, 800, 1600, 3200, 6400, -1};  // -1: the maximum
BENCHMARK(BM_Growth)
    ->ArgsProduct({{0, 1, 2}, {kMixed, kDigits, kBytes}, kLengths})
    ->ArgsProduct({{3}, {kChinese}, kLengths})
    ->ArgsProduct({{4}, {kMixed, kBytes}, kLengths})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

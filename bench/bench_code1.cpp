// Code One encode cost: a short text in version A, and mixed text, digits and bytes that fill most of
// version H, so that the look-ahead, every mode, eight Reed-Solomon blocks and the largest layout run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/encoders.h"
#include "vorn.h"

namespace {

std::vector<unsigned char> mixed_text(size_t size) {
    const char *pieces[5] = {"Code One ", "20241221", "ORDER*REF>", "\xe9\xe8\xe7\xe6", "lower case text, "};
    std::string data;
    for (int i = 0; data.size() < size; ++i) data += pieces[i % 5];
    data.resize(size);
    return {data.begin(), data.end()};
}

void BM_CodeOneEncode(benchmark::State &state) {
    std::vector<unsigned char> buf = mixed_text(static_cast<size_t>(state.range(0)));
    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_CODEONE;
    for (auto _ : state) {
        benchmark::DoNotOptimize(code_one(symbol, buf.data(), static_cast<int>(buf.size())));
    }
    if (symbol->rows == 0) state.SkipWithError(symbol->errtxt);
    state.SetLabel(std::to_string(symbol->rows) + "x" + std::to_string(symbol->width));
    VornBarcode_Delete(symbol);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}
BENCHMARK(BM_CodeOneEncode)->Arg(8)->Arg(1400)->Unit(benchmark::kMicrosecond);

void BM_CodeOneDigits(benchmark::State &state) {
    std::string digits;
    for (int i = 0; i < 3500; ++i) digits += static_cast<char>('0' + (i * 7) % 10);
    std::vector<unsigned char> buf(digits.begin(), digits.end());
    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_CODEONE;
    for (auto _ : state) {
        benchmark::DoNotOptimize(code_one(symbol, buf.data(), static_cast<int>(buf.size())));
    }
    if (symbol->rows == 0) state.SkipWithError(symbol->errtxt);
    VornBarcode_Delete(symbol);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}
BENCHMARK(BM_CodeOneDigits)->Unit(benchmark::kMicrosecond);

}  // namespace

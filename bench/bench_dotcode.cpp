// DotCode and Ultracode encode cost: DotCode's eight-candidate mask search grows with the dot array,
// Ultracode's mode selection with the data under compression.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/encoders.h"
#include "vorn.h"

namespace {

// Times the DotCode and Ultracode encoders on generated letters and digits whose length is the
// first benchmark argument. One symbol serves a whole run and is cleared before every pass, so the
// figures include the cost of clearing. A row count of zero after the loop marks the run as
// failed.
std::vector<unsigned char> text_of_length(int length) {
    std::vector<unsigned char> data;
    // Every third byte, from the first, is a digit and the rest are lower-case letters: indexes 0
    // to 3 give '0', 'h', 'o', '3'.
    for (int i = 0; i < length; ++i)
        data.push_back(static_cast<unsigned char>(i % 3 ? 'a' + (i * 7) % 26 : '0' + i % 10));
    return data;
}

void BM_DotCodeEncode(benchmark::State &state) {
    std::vector<unsigned char> data = text_of_length(static_cast<int>(state.range(0)));
    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_DOTCODE;
    for (auto _ : state) {
        VornBarcode_Clear(symbol);
        benchmark::DoNotOptimize(dotcode(symbol, data.data(), static_cast<int>(data.size())));
    }
    if (symbol->rows == 0) state.SkipWithError(symbol->errtxt);
    state.SetLabel(std::to_string(symbol->rows) + "x" + std::to_string(symbol->width));
    VornBarcode_Delete(symbol);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DotCodeEncode)->Arg(10)->Arg(100)->Arg(600)->Unit(benchmark::kMicrosecond);

void BM_UltracodeEncode(benchmark::State &state) {
    std::vector<unsigned char> data = text_of_length(static_cast<int>(state.range(0)));
    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_ULTRA;
    // Set once before the loop, so the passes measure the same work only while VornBarcode_Clear
    // leaves this field alone.
    symbol->option_3 = static_cast<int>(state.range(1));
    for (auto _ : state) {
        VornBarcode_Clear(symbol);
        benchmark::DoNotOptimize(ultracode(symbol, data.data(), static_cast<int>(data.size())));
    }
    if (symbol->rows == 0) state.SkipWithError(symbol->errtxt);
    VornBarcode_Delete(symbol);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// The product makes four runs: lengths 10 and 200, each with option_3 at 0 and at 128.
BENCHMARK(BM_UltracodeEncode)->ArgsProduct({{10, 200}, {0, 128}})->Unit(benchmark::kMicrosecond);

}  // namespace

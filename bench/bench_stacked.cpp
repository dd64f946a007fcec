// Stacked Code 128 symbologies: Code 16K with a mixed text of 13 rows, and Codablock-F planning its rows
// for a mixed text and for the largest symbol (44 rows of 62 columns, the row search included).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/encoders.h"
#include "vorn.h"

namespace {

std::vector<unsigned char> mixed_text(size_t size) {
    const char *pieces[5] = {"Codablock ", "20241221", "\x01\x09", "\xe9\xe8\xe7\xe6", "lower case text, "};
    std::string data;
    for (int i = 0; data.size() < size; ++i) data += pieces[i % 5];
    data.resize(size);
    return {data.begin(), data.end()};
}

// Encodes into a cleared record each time: stacked encoders append their rows.
void run(benchmark::State &state, int symbology, int (*encoder)(vorn_symbol *, unsigned char[], int),
         std::vector<unsigned char> buf, int option_1 = 0) {
    vorn_symbol *symbol = VornBarcode_Create();
    for (auto _ : state) {
        VornBarcode_Clear(symbol);
        symbol->symbology = symbology;
        symbol->option_1 = option_1;
        benchmark::DoNotOptimize(encoder(symbol, buf.data(), static_cast<int>(buf.size())));
    }
    if (symbol->rows == 0) state.SkipWithError(symbol->errtxt);
    state.SetLabel(std::to_string(symbol->rows) + "x" + std::to_string(symbol->width));
    VornBarcode_Delete(symbol);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}

void BM_Code16KFull(benchmark::State &state) { run(state, VORN_CODE16K, code16k, mixed_text(60)); }
BENCHMARK(BM_Code16KFull)->Unit(benchmark::kMicrosecond);

void BM_CodablockFMixed(benchmark::State &state) {
    run(state, VORN_CODABLOCKF, codablock, mixed_text(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_CodablockFMixed)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_CodablockFRowSearch(benchmark::State &state) { run(state, VORN_CODABLOCKF, codablock, mixed_text(1500), 44); }
BENCHMARK(BM_CodablockFRowSearch)->Unit(benchmark::kMicrosecond);

}  // namespace

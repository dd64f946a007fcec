// Grid Matrix encode cost at versions 1, 7 and 13 (fixed, default level) for Chinese text mixed with
// letters and digits, so that the optimiser, every block and the whole placement are exercised.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/encoders.h"
#include "vorn.h"

namespace {

void BM_GridMatrixEncode(benchmark::State &state) {
    const int version = static_cast<int>(state.range(0));
    static const int kChars[14] = {2, 0, 0, 0, 0, 0, 110, 0, 0, 0, 0, 0, 400};  // fits at the default level
    std::string data;
    const char *pieces[4] = {"\xd6\xd0\xce\xc4", "Grid ", "2024", "\xba\xba\xd7\xd6\xc2\xeb"};
    for (int i = 0; data.size() < static_cast<size_t>(kChars[version - 1] * 2); ++i) data += pieces[i % 4];
    std::vector<unsigned char> buf(data.begin(), data.end());

    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_GRIDMATRIX;
    symbol->option_2 = version;
    symbol->option_3 = 200;
    for (auto _ : state) {
        benchmark::DoNotOptimize(grid_matrix(symbol, buf.data(), static_cast<int>(buf.size())));
    }
    if (symbol->width != 12 * version + 6) state.SkipWithError(symbol->errtxt);
    VornBarcode_Delete(symbol);
    state.SetLabel("v" + std::to_string(version));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}
BENCHMARK(BM_GridMatrixEncode)->Arg(1)->Arg(7)->Arg(13)->Unit(benchmark::kMicrosecond);

}  // namespace

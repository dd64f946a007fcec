// Han Xin Code encode cost: short mixed text (version 1 to 3), and Chinese text mixed with letters,
// digits and bytes that fills versions of about 40 and 84, so that the optimiser, many Reed-Solomon
// blocks, the alignment staircases and the four-mask penalty run at full size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/encoders.h"
#include "vorn.h"

namespace {

std::vector<unsigned char> mixed_gb_text(size_t size) {
    const char *pieces[5] = {"\xba\xba\xd0\xc5\xc2\xeb", "Han Xin ", "20241221", "\xd8\xa1\xf7\xfe", "\x81\x40\xff"};
    std::string data;
    for (int i = 0; data.size() < size; ++i) data += pieces[i % 5];
    return {data.begin(), data.end()};
}

void BM_HanXinEncode(benchmark::State &state) {
    std::vector<unsigned char> buf = mixed_gb_text(static_cast<size_t>(state.range(0)));
    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_HANXIN;
    symbol->option_3 = 200;  // GB pairs as Chinese characters
    for (auto _ : state) {
        benchmark::DoNotOptimize(han_xin(symbol, buf.data(), static_cast<int>(buf.size())));
    }
    if (symbol->rows == 0) state.SkipWithError(symbol->errtxt);
    state.SetLabel(std::to_string(symbol->rows) + "x" + std::to_string(symbol->width));
    VornBarcode_Delete(symbol);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}
BENCHMARK(BM_HanXinEncode)->Arg(12)->Arg(800)->Arg(2600)->Unit(benchmark::kMicrosecond);

}  // namespace

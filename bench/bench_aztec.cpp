// Aztec Code encode cost by symbol size (text that moves between the modes, filling the size), and
// MaxiCode encode cost in modes 2 and 4.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/encoders.h"
#include "vorn.h"

namespace {

// Times the Aztec and MaxiCode encoders by calling them directly, on text that repeats one mixed
// sentence up to the wanted byte count. Each benchmark creates one symbol and reuses it for all
// its iterations, so creation and deletion stay outside the timing. Error text is looked at once,
// after the loop, while the symbol still exists.
std::vector<unsigned char> mixed_text(int bytes) {
    static const char kUnit[] = "Aztec Code 2024, mixed: text; digits 0123456789 & CR\r\nlower case \x01\xe9. ";
    std::vector<unsigned char> out;
    // The minus one leaves out the terminating NUL, so the text wraps from its last space straight
    // back to the first letter.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(kUnit[i % (sizeof(kUnit) - 1)]));
    return out;
}

void BM_AztecEncode(benchmark::State &state) {
    const int bytes = static_cast<int>(state.range(0));
    const std::vector<unsigned char> data = mixed_text(bytes);
    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_AZTEC;
    for (auto _ : state) {
        // The reused symbol still holds the modules of the previous pass. Clearing them is part of
        // the measured time.
        std::memset(symbol->encoded_data, 0, sizeof(symbol->encoded_data));
        benchmark::DoNotOptimize(aztec(symbol, const_cast<unsigned char *>(data.data()), bytes));
    }
    if (symbol->errtxt[0]) state.SkipWithError(symbol->errtxt);
    state.SetLabel(std::to_string(symbol->width) + "x" + std::to_string(symbol->rows));
    VornBarcode_Delete(symbol);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_AztecEncode)->Arg(10)->Arg(100)->Arg(500)->Arg(1500)->Unit(benchmark::kMicrosecond);

void BM_MaxiCodeEncode(benchmark::State &state) {
    const int mode = static_cast<int>(state.range(0));
    const std::vector<unsigned char> data = mixed_text(60);
    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_MAXICODE;
    symbol->option_1 = mode;
    // Only mode 2 gets a primary message; the mode 4 run leaves the field as VornBarcode_Create
    // set it.
    if (mode == 2) std::strcpy(symbol->primary, "152382802840001");
    for (auto _ : state) {
        benchmark::DoNotOptimize(maxicode(symbol, const_cast<unsigned char *>(data.data()), 60));
    }
    if (symbol->errtxt[0]) state.SkipWithError(symbol->errtxt);
    VornBarcode_Delete(symbol);
}
BENCHMARK(BM_MaxiCodeEncode)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

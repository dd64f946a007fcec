// Cost of one encode of the Code 39 family, Code 93, Channel Code, EAN/UPC and GS1-128 (encoder only,
// on a record reused between runs).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/encoders.h"
#include "vorn.h"

namespace {

void run(benchmark::State &state, int symbology, vorn_encoder encoder, const std::string &data, int option_2 = 0) {
    vorn_symbol *symbol = VornBarcode_Create();
    std::vector<unsigned char> buffer(data.size() + 1);
    for (auto _ : state) {
        VornBarcode_Clear(symbol);
        symbol->symbology = symbology;
        symbol->option_2 = option_2;
        std::memcpy(buffer.data(), data.c_str(), data.size() + 1);
        benchmark::DoNotOptimize(encoder(symbol, buffer.data(), static_cast<int>(data.size())));
    }
    VornBarcode_Delete(symbol);
}

void BM_Code39(benchmark::State &state) { run(state, VORN_CODE39, c39, std::string(85, 'Q'), 1); }
BENCHMARK(BM_Code39);

void BM_ExtendedCode39(benchmark::State &state) { run(state, VORN_EXCODE39, ec39, "Hello, World! 0123456789"); }
BENCHMARK(BM_ExtendedCode39);

void BM_Code93(benchmark::State &state) { run(state, VORN_CODE93, c93, std::string(53, 'a')); }
BENCHMARK(BM_Code93);

// The largest 8-channel value: unranking costs the same for every value.
void BM_ChannelCode8(benchmark::State &state) { run(state, VORN_CHANNEL, channel_code, "7742862"); }
BENCHMARK(BM_ChannelCode8);

void BM_Ean13AddOn(benchmark::State &state) { run(state, VORN_EANX, eanx, "123456789012+12345"); }
BENCHMARK(BM_Ean13AddOn);

void BM_Gs1_128(benchmark::State &state) {
    run(state, VORN_GS1_128, ean_128, "[01]12345678901231[10]ABC123[17]251231[21]xyz0123456789");
}
BENCHMARK(BM_Gs1_128);

}  // namespace

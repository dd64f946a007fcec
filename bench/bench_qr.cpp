// QR Code encode cost at versions 1, 10, 25 and 40 for each error correction level, with data that
// fills the version (byte mode), so that the mask search covers the whole symbol.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/encoders.h"
#include "matrix/qr.h"
#include "vorn.h"

namespace {

void BM_QrEncode(benchmark::State &state) {
    const int version = static_cast<int>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    const int count_bits = version < 10 ? 8 : 16;
    const int bytes = (8 * qr_data_codewords(version, level) - 4 - count_bits) / 8;
    std::string data;
    for (int i = 0; i < bytes; ++i) data += static_cast<char>('a' + (i * 7) % 26);
    std::vector<unsigned char> buf(data.begin(), data.end());

    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_QRCODE;
    symbol->option_1 = level;
    symbol->option_2 = version;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qr_code(symbol, buf.data(), static_cast<int>(buf.size())));
    }
    if (symbol->width != 17 + 4 * version) state.SkipWithError("unexpected symbol size");
    VornBarcode_Delete(symbol);
    state.SetLabel("v" + std::to_string(version) + "-" + "LMQH"[level - 1]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_QrEncode)->ArgsProduct({{1, 10, 25, 40}, {1, 2, 3, 4}})->Unit(benchmark::kMicrosecond);

}  // namespace

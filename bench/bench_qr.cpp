// QR Code encode cost at versions 1, 10, 25 and 40 for each error correction level, with data that
// fills the version (byte mode), so that the mask search covers the whole symbol; then short texts of
// each kind at their smallest version, the common case of a URL or a label.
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

struct text_case {
    const char *name;
    int level;
    const char *text;
};

const text_case kTexts[] = {
    {"url-L", 1, "https://example.com/products/item?id=1234567890"},  // version 3: byte and a digit run
    {"hello-M", 2, "Hello, world!"},                                  // version 1 byte
    {"digits-L", 1, "31415926535897932384626433832795028841971693"},  // version 1 numeric
    {"upper-Q", 3, "HTTPS://EXAMPLE.COM/A1B2C3"},                     // version 3 alphanumeric
    {"label-H", 4, "ACME Ltd. order 2027-0001, lot 445566778899, ship to Warehouse 12 bay C"},
    {"text-M-v10", 2,
     "The quick brown fox jumps over the lazy dog; 1234567890 PACK-ID: QX-77 (batch 42). The quick brown fox "
     "jumps over the lazy dog again, with 0987654321 and ALPHA NUMERIC PARTS 12/34."},
};

void BM_QrText(benchmark::State &state) {
    const text_case &c = kTexts[state.range(0)];
    std::vector<unsigned char> buf(c.text, c.text + std::char_traits<char>::length(c.text));
    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_QRCODE;
    symbol->option_1 = c.level;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qr_code(symbol, buf.data(), static_cast<int>(buf.size())));
    }
    state.SetLabel(std::string(c.name) + " " + std::to_string(symbol->width) + "x" + std::to_string(symbol->rows));
    VornBarcode_Delete(symbol);
}
BENCHMARK(BM_QrText)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// Short texts (the URL, the version-10 text) and a full version 40, with the mask scorer counting in each of
// its ways: 0 portable, 1 population count.
void BM_QrCounting(benchmark::State &state) {
    const int kind = static_cast<int>(state.range(0));
    const int which = static_cast<int>(state.range(1));
    std::string data = which < 2 ? std::string(kTexts[which == 0 ? 0 : 5].text) : std::string(2900, 'x');
    std::vector<unsigned char> buf(data.begin(), data.end());
    vorn_symbol *symbol = VornBarcode_Create();
    symbol->symbology = VORN_QRCODE;
    symbol->option_1 = which == 1 ? 2 : 1;
    int penalties[8];
    for (auto _ : state) {
        benchmark::DoNotOptimize(qr_mask_penalties(symbol, buf.data(), static_cast<int>(buf.size()), kind, penalties));
    }
    state.SetLabel(std::to_string(symbol->width) + "x" + std::to_string(symbol->rows));
    VornBarcode_Delete(symbol);
}
BENCHMARK(BM_QrCounting)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

}  // namespace

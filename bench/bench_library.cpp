// Cost of one encode and render through the C API.
#include <benchmark/benchmark.h>

#include <cstring>

#include "vorn.h"

namespace {

// Times complete calls through the public C interface: encoding alone, encoding to a bitmap, and
// encoding to SVG with the memory option. Every pass creates and deletes its own symbol, so the
// figures include that cost and no state passes from one iteration to the next.
const unsigned char kData[] = "barsmith-0123456789";

void BM_Code128Encode(benchmark::State &state) {
    for (auto _ : state) {
        vorn_symbol *symbol = VornBarcode_Create();
        // Length 0 goes with a NUL-terminated string. No symbology is set, so the default from
        // VornBarcode_Create applies.
        benchmark::DoNotOptimize(VornBarcode_Encode(symbol, kData, 0));
        VornBarcode_Delete(symbol);
    }
}
BENCHMARK(BM_Code128Encode);

void BM_Code128Bitmap(benchmark::State &state) {
    for (auto _ : state) {
        vorn_symbol *symbol = VornBarcode_Create();
        benchmark::DoNotOptimize(VornBarcode_Encode_and_Buffer(symbol, kData, 0, 0));
        VornBarcode_Delete(symbol);
    }
}
BENCHMARK(BM_Code128Bitmap);

void BM_Code128SvgMemory(benchmark::State &state) {
    for (auto _ : state) {
        vorn_symbol *symbol = VornBarcode_Create();
        // Both fields must be set again on every pass, because each pass has a new symbol.
        symbol->output_options = VORN_BARCODE_MEMORY;
        std::strcpy(symbol->outfile, "out.svg");
        benchmark::DoNotOptimize(VornBarcode_Encode_and_Print(symbol, kData, 0, 0));
        VornBarcode_Delete(symbol);
    }
}
BENCHMARK(BM_Code128SvgMemory);

void BM_Code128Long(benchmark::State &state) {
    // Digit runs, a tab and both letter cases make the encoder deal with changing kinds of data.
    const unsigned char data[] = "Mixed 1234567890 text with \tcontrols and lower-case letters 98765432";
    for (auto _ : state) {
        vorn_symbol *symbol = VornBarcode_Create();
        benchmark::DoNotOptimize(VornBarcode_Encode(symbol, data, 0));
        VornBarcode_Delete(symbol);
    }
}
BENCHMARK(BM_Code128Long);

}  // namespace

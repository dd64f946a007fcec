// Encode-only and encode-plus-SVG (memory mode) cost of the common symbols, through the C API, each call
// with a fresh record as a caller would make it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "vorn.h"

namespace {

// Times complete library calls on a table of sample inputs. The benchmark argument picks a row of
// the table, and the shared loop creates, fills, encodes and deletes a record in every iteration,
// so allocation counts towards the result. The two entry points differ only in whether an SVG is
// rendered as well.
struct symbol_case {
    const char *name;
    int symbology;
    int option_1;
    std::string data;
};

const symbol_case kCases[] = {
    {"code128", VORN_CODE128, -1, "barsmith-0123456789"},
    {"ean13", VORN_EANX, -1, "501234567890"},
    {"qr-url-L", VORN_QRCODE, 1, "https://example.com/products/item?id=1234567890"},
    {"qr-1500-bytes", VORN_QRCODE, 1, std::string(1500, 'x')},
    {"datamatrix", VORN_DATAMATRIX, -1, "barsmith-0123456789"},
    {"pdf417", VORN_PDF417, -1, "barsmith-0123456789 PDF417 text"},
};

void run(benchmark::State &state, bool svg) {
    // The argument is used as an index without a bounds check, so registered ranges must stay
    // within the table.
    const symbol_case &c = kCases[state.range(0)];
    const auto *data = reinterpret_cast<const unsigned char *>(c.data.data());
    const int length = static_cast<int>(c.data.size());
    for (auto _ : state) {
        vorn_symbol *symbol = VornBarcode_Create();
        symbol->symbology = c.symbology;
        symbol->option_1 = c.option_1;
        if (svg) {
            symbol->output_options = VORN_BARCODE_MEMORY;
            // The file extension selects the format; with the memory flag set, the name does not
            // lead to a file on disk.
            std::strcpy(symbol->outfile, "out.svg");
            benchmark::DoNotOptimize(VornBarcode_Encode_and_Print(symbol, data, length, 0));
        } else {
            benchmark::DoNotOptimize(VornBarcode_Encode(symbol, data, length));
        }
        VornBarcode_Delete(symbol);
    }
    state.SetLabel(c.name);
}

void BM_Encode(benchmark::State &state) { run(state, false); }
void BM_EncodeSvg(benchmark::State &state) { run(state, true); }

// Both ends are included, so 0 to 5 covers the six rows; a new row needs a higher upper bound here
// and in the SVG registration.
BENCHMARK(BM_Encode)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeSvg)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
